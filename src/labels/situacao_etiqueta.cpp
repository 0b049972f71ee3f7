#include "labels/situacao_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorka {

namespace {

// Dates are kept as {"data": ISO text} so they come back as dates.
QJsonValue ValorJson(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QJsonValue::Null;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return QJsonObject{{QStringLiteral("data"), v.toDateTime().toString(Qt::ISODateWithMs)}};
    case QMetaType::QString:
        return v.toString();
    default:
        return v.toDouble();
    }
}

QVariant VarianteJson(const QJsonValue& j) {
    if (j.isObject()) return QDateTime::fromString(j.toObject().value(QStringLiteral("data")).toString(), Qt::ISODateWithMs);
    if (j.isString()) return j.toString();
    if (j.isDouble()) return j.toDouble();
    if (j.isBool()) return j.toBool();
    return QVariant();
}

QJsonValue DataJson(const QDateTime& d) { return ValorJson(d.isValid() ? QVariant(d) : QVariant()); }
QDateTime DataDeJson(const QJsonValue& j) { return VarianteJson(j).toDateTime(); }

}  // namespace

QString EtiquetaParaJson(const TEtiqueta& e) {
    QJsonObject o;
    o[QStringLiteral("qtdEtiquetas")] = e.qtdEtiquetas;
    o[QStringLiteral("imprimeTesteira")] = e.imprimeTesteira;
    o[QStringLiteral("usaSpoolImpressora")] = e.usaSpoolImpressora;
    o[QStringLiteral("numeroCaixa")] = e.numeroCaixa;
    o[QStringLiteral("codigoFabricaCodBar")] = e.codigoFabricaCodBar;
    o[QStringLiteral("dataProducao")] = DataJson(e.dataProducao);
    o[QStringLiteral("dataImpressa")] = DataJson(e.dataImpressa);
    o[QStringLiteral("dataValidade")] = DataJson(e.dataValidade);
    o[QStringLiteral("dataAbate")] = ValorJson(e.dataAbate);
    o[QStringLiteral("numeroLote")] = e.numeroLote;
    o[QStringLiteral("pesoLiquido")] = double(e.pesoLiquido);
    o[QStringLiteral("pesoBruto")] = double(e.pesoBruto);
    o[QStringLiteral("taraEmbalagem")] = double(e.taraEmbalagem);
    o[QStringLiteral("taraCaixa")] = double(e.taraCaixa);
    o[QStringLiteral("idIdioma")] = ValorJson(e.idIdioma);
    o[QStringLiteral("idLayoutImpressao")] = e.idLayoutImpressao;
    o[QStringLiteral("idLayoutImpressaoSecundaria")] = e.idLayoutImpressaoSecundaria;
    o[QStringLiteral("portaImpressora")] = e.portaImpressora;
    o[QStringLiteral("idLinhaProducao")] = double(e.idLinhaProducao);
    o[QStringLiteral("idTabelaPcp")] = ValorJson(e.idTabelaPcp);
    o[QStringLiteral("idItemTabelaPcp")] = ValorJson(e.idItemTabelaPcp);
    o[QStringLiteral("idLoteEntrada")] = ValorJson(e.idLoteEntrada);
    o[QStringLiteral("sequencialProduto")] = e.sequencialProduto;
    o[QStringLiteral("codigoProduto")] = e.codigoProduto;
    o[QStringLiteral("qtdPC")] = e.qtdPC;
    o[QStringLiteral("codigoEmpresa")] = ValorJson(e.codigoEmpresa);
    o[QStringLiteral("codigoCliente")] = ValorJson(e.codigoCliente);
    o[QStringLiteral("nomeTerminal")] = e.nomeTerminal;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TEtiqueta EtiquetaDeJson(const QString& json) {
    QJsonParseError erro{};
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8(), &erro);
    if (erro.error != QJsonParseError::NoError || !d.isObject())
        throw EVorka(QStringLiteral("Etiqueta registrada ilegível: %1").arg(erro.errorString()));
    const QJsonObject o = d.object();
    TEtiqueta e;
    e.qtdEtiquetas = o.value(QStringLiteral("qtdEtiquetas")).toInt();
    e.imprimeTesteira = o.value(QStringLiteral("imprimeTesteira")).toBool();
    e.usaSpoolImpressora = o.value(QStringLiteral("usaSpoolImpressora")).toBool();
    e.numeroCaixa = o.value(QStringLiteral("numeroCaixa")).toString();
    e.codigoFabricaCodBar = o.value(QStringLiteral("codigoFabricaCodBar")).toString();
    e.dataProducao = DataDeJson(o.value(QStringLiteral("dataProducao")));
    e.dataImpressa = DataDeJson(o.value(QStringLiteral("dataImpressa")));
    e.dataValidade = DataDeJson(o.value(QStringLiteral("dataValidade")));
    e.dataAbate = VarianteJson(o.value(QStringLiteral("dataAbate")));
    e.numeroLote = o.value(QStringLiteral("numeroLote")).toDouble();
    e.pesoLiquido = o.value(QStringLiteral("pesoLiquido")).toDouble();
    e.pesoBruto = o.value(QStringLiteral("pesoBruto")).toDouble();
    e.taraEmbalagem = o.value(QStringLiteral("taraEmbalagem")).toDouble();
    e.taraCaixa = o.value(QStringLiteral("taraCaixa")).toDouble();
    e.idIdioma = VarianteJson(o.value(QStringLiteral("idIdioma")));
    e.idLayoutImpressao = o.value(QStringLiteral("idLayoutImpressao")).toDouble();
    e.idLayoutImpressaoSecundaria = o.value(QStringLiteral("idLayoutImpressaoSecundaria")).toDouble();
    e.portaImpressora = o.value(QStringLiteral("portaImpressora")).toString();
    e.idLinhaProducao = o.value(QStringLiteral("idLinhaProducao")).toDouble();
    e.idTabelaPcp = VarianteJson(o.value(QStringLiteral("idTabelaPcp")));
    e.idItemTabelaPcp = VarianteJson(o.value(QStringLiteral("idItemTabelaPcp")));
    e.idLoteEntrada = VarianteJson(o.value(QStringLiteral("idLoteEntrada")));
    e.sequencialProduto = o.value(QStringLiteral("sequencialProduto")).toDouble();
    e.codigoProduto = o.value(QStringLiteral("codigoProduto")).toString();
    e.qtdPC = o.value(QStringLiteral("qtdPC")).toInt();
    e.codigoEmpresa = VarianteJson(o.value(QStringLiteral("codigoEmpresa")));
    e.codigoCliente = VarianteJson(o.value(QStringLiteral("codigoCliente")));
    e.nomeTerminal = o.value(QStringLiteral("nomeTerminal")).toString();
    return e;
}

void RegistrarSituacaoEtiqueta(const QString& conexao, double idLoteEntrada, bool impressa, const QString& mensagem) {
    Consulta q(conexao);
    q.Recurso(QStringLiteral("Q_SituacaoEtiquetaCaixa"))
        .Bind(QStringLiteral("situacao"), QString(QLatin1Char(impressa ? kEtiquetaImpressa : kEtiquetaFalhou)))
        .Bind(QStringLiteral("mensagem"), mensagem.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(mensagem.left(4000)))
        .Bind(QStringLiteral("impressas"), impressa ? 1 : 0, TipoBind::Inteiro)
        .Bind(QStringLiteral("id_lote_entrada"), idLoteEntrada)
        .ExecSQL();
}

QList<TCaixaSemEtiqueta> CaixasSemEtiqueta(const QDate& dia, const QVariant& idLinhaProducao) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_CaixasSemEtiqueta"))
        .Bind(QStringLiteral("dia"), dia, TipoBind::Data)
        .Bind(QStringLiteral("id_linha"), idLinhaProducao.isNull() ? 0.0 : idLinhaProducao.toDouble(), TipoBind::Numero)
        .Open();
    QList<TCaixaSemEtiqueta> r;
    for (; !q.Eof(); q.Next()) {
        TCaixaSemEtiqueta c;
        c.idLoteEntrada = q.Campo(QStringLiteral("id_lote_entrada")).toDouble();
        c.idPreEtiqueta = q.Campo(QStringLiteral("id_pre_etiqueta"));
        c.idLinhaProducao = q.Campo(QStringLiteral("id_linha_producao"));
        c.numeroCaixa = q.Campo(QStringLiteral("numero_caixa")).toString();
        c.codigoProduto = q.Campo(QStringLiteral("codigo_produto")).toString();
        c.descricao = q.Campo(QStringLiteral("descricao")).toString();
        c.mensagem = q.Campo(QStringLiteral("mensagem")).toString();
        c.peso = q.Campo(QStringLiteral("peso")).toDouble();
        const QString s = q.Campo(QStringLiteral("situacao")).toString();
        c.situacao = s.isEmpty() ? QChar(u' ') : s.at(0);
        c.registro = q.Campo(QStringLiteral("data_criacao")).toDateTime();
        r << c;
    }
    return r;
}

double EntradaSemEtiqueta(double idPreEtiqueta) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_EtiquetaPendentePreEtiqueta")).Bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta).Open();
    return q.Eof() ? 0 : q.Campo(QStringLiteral("id_lote_entrada")).toDouble();
}

TConclusaoEtiquetaPtr ReimprimirEtiqueta(double idLoteEntrada, const QString& porta, std::function<bool()> semOperador) {
    QString json;
    {
        Consulta q;
        q.Recurso(QStringLiteral("Q_EtiquetaCaixa")).Bind(QStringLiteral("id_lote_entrada"), idLoteEntrada).Open();
        if (!q.Eof()) json = q.Campo(QStringLiteral("etiqueta")).toString();
    }
    if (json.isEmpty())
        throw EVorka(QStringLiteral("A caixa %1 não tem etiqueta registrada para reimprimir.").arg(idLoteEntrada, 0, 'f', 0));
    TEtiqueta e = EtiquetaDeJson(json);
    e.idLoteEntrada = idLoteEntrada;
    e.qtdEtiquetas = 1;   // the box's own label, with its own number
    if (!porta.trimmed().isEmpty()) e.portaImpressora = porta.trimmed();
    return TGeraEtiquetaTesteira::CriarEtq(e, false, std::move(semOperador));
}

}  // namespace vorka
