/*
 * Turns a label record into JSON text and back, writes a box's print outcome, lists boxes with
 * their label state and prints a recorded box again. Both JSON directions run through one field
 * list, CamposGuardados, which is given either a writer or a reader. A reprint takes the stored
 * text, rebuilds the record, adjusts a few fields and hands it to the label run. The database
 * functions each use their own query object and share no state in memory.
 */
#include "labels/situacao_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorka {

namespace {

// Dates are kept as {"data": ISO text} so they come back as dates.
QJsonValue ValorJson(const QVariant& v) {
    // A null becomes JSON null whatever its type was, and VarianteJson gives it back as an invalid
    // QVariant, so the type is not kept.
    if (v.isNull() || !v.isValid()) return QJsonValue::Null;
    switch (v.metaType().id()) {
    // A plain date passes through toDateTime, so it is stored as midnight and comes back as a
    // QDateTime, not a QDate.
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return QJsonObject{{QStringLiteral("data"), v.toDateTime().toString(Qt::ISODateWithMs)}};
    case QMetaType::QString:
        return v.toString();
    // Integers and booleans held in a QVariant end up here too: true is stored as 1 and reads back
    // as the double 1.0. Whole numbers stay exact up to 2^53.
    default:
        return v.toDouble();
    }
}

// Chooses the type by the JSON shape alone: an object is a date, so a text that merely looks like
// a date stays text.
QVariant VarianteJson(const QJsonValue& j) {
    if (j.isObject()) return QDateTime::fromString(j.toObject().value(QStringLiteral("data")).toString(), Qt::ISODateWithMs);
    if (j.isString()) return j.toString();
    if (j.isDouble()) return j.toDouble();
    if (j.isBool()) return j.toBool();
    return QVariant();
}

// The fields kept, under the names stored rows carry: one list for both ways.
template <class E, class F>
void CamposGuardados(E& e, F&& f) {
    // When writing, E is deduced as a const record, and when reading as a mutable one, so the same
    // calls pass values out or references in. The texts are keys of stored rows: renaming one
    // makes rows already stored read as zero or empty for that field. A field left out here is
    // neither stored nor restored.
    f("qtdEtiquetas", e.qtdEtiquetas);
    f("imprimeTesteira", e.imprimeTesteira);
    f("usaSpoolImpressora", e.usaSpoolImpressora);
    f("numeroCaixa", e.numeroCaixa);
    f("codigoFabricaCodBar", e.codigoFabricaCodBar);
    f("dataProducao", e.dataProducao);
    f("dataImpressa", e.dataImpressa);
    f("dataValidade", e.dataValidade);
    f("dataAbate", e.dataAbate);
    f("numeroLote", e.numeroLote);
    f("pesoLiquido", e.pesoLiquido);
    f("pesoBruto", e.pesoBruto);
    f("taraEmbalagem", e.taraEmbalagem);
    f("taraCaixa", e.taraCaixa);
    f("idIdioma", e.idIdioma);
    f("idLayoutImpressao", e.idLayoutImpressao);
    f("idLayoutImpressaoSecundaria", e.idLayoutImpressaoSecundaria);
    f("portaImpressora", e.portaImpressora);
    f("idLinhaProducao", e.idLinhaProducao);
    f("idTabelaPcp", e.idTabelaPcp);
    f("idItemTabelaPcp", e.idItemTabelaPcp);
    f("idLoteEntrada", e.idLoteEntrada);
    f("sequencialProduto", e.sequencialProduto);
    f("codigoProduto", e.codigoProduto);
    f("qtdPC", e.qtdPC);
    f("codigoEmpresa", e.codigoEmpresa);
    f("codigoCliente", e.codigoCliente);
    f("nomeTerminal", e.nomeTerminal);
}

// Fills the object it refers to, which must outlive it. The overload is picked by the field's
// declared type, so a field of a new type needs one here and one in Leitor.
struct Gravador {
    QJsonObject& o;
    void operator()(const char* n, qint32 v) { o[QLatin1String(n)] = v; }
    void operator()(const char* n, bool v) { o[QLatin1String(n)] = v; }
    void operator()(const char* n, double v) { o[QLatin1String(n)] = v; }
    // JSON numbers are doubles, so the extra precision of a long double is dropped.
    void operator()(const char* n, long double v) { o[QLatin1String(n)] = double(v); }
    void operator()(const char* n, const QString& v) { o[QLatin1String(n)] = v; }
    // An invalid date is swapped for an empty QVariant first, because in Qt 6 a QVariant holding
    // an invalid date is not itself null and would be stored as an object with empty text.
    void operator()(const char* n, const QDateTime& v) { o[QLatin1String(n)] = ValorJson(v.isValid() ? QVariant(v) : QVariant()); }
    void operator()(const char* n, const QVariant& v) { o[QLatin1String(n)] = ValorJson(v); }
};

// Counterpart of Gravador. A key that is absent or null gives 0, false, an empty text or an
// invalid date, and this overwrites the default the record started with.
struct Leitor {
    const QJsonObject& o;
    QJsonValue Valor(const char* n) const { return o.value(QLatin1String(n)); }
    void operator()(const char* n, qint32& v) const { v = Valor(n).toInt(); }
    void operator()(const char* n, bool& v) const { v = Valor(n).toBool(); }
    void operator()(const char* n, double& v) const { v = Valor(n).toDouble(); }
    void operator()(const char* n, long double& v) const { v = Valor(n).toDouble(); }
    void operator()(const char* n, QString& v) const { v = Valor(n).toString(); }
    void operator()(const char* n, QDateTime& v) const { v = VarianteJson(Valor(n)).toDateTime(); }
    void operator()(const char* n, QVariant& v) const { v = VarianteJson(Valor(n)); }
};

}  // namespace

QString EtiquetaParaJson(const TEtiqueta& e) {
    QJsonObject o;
    CamposGuardados(e, Gravador{o});
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TEtiqueta EtiquetaDeJson(const QString& json) {
    QJsonParseError erro{};
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8(), &erro);
    if (erro.error != QJsonParseError::NoError || !d.isObject())
        throw EVorka(QStringLiteral("Etiqueta registrada ilegível: %1").arg(erro.errorString()));
    const QJsonObject o = d.object();
    // Fields outside the list keep the defaults of a new record.
    TEtiqueta e;
    CamposGuardados(e, Leitor{o});
    return e;
}

void RegistrarSituacaoEtiqueta(const QString& conexao, double idLoteEntrada, bool impressa, const QString& mensagem) {
    Consulta q(conexao);
    // An empty message is bound as a NULL of string type, a longer one is cut to 4000 characters.
    // The count is bound as 1 for a printed label and 0 for a failed one.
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
    // Ids that may be NULL stay QVariant in the result, so a missing one is not confused with 0.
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
        // at(0) needs a non-empty string, so a NULL or empty state is shown as a space.
        c.situacao = s.isEmpty() ? QChar(u' ') : s.at(0);
        c.registro = q.Campo(QStringLiteral("data_criacao")).toDateTime();
        r << c;
    }
    return r;
}

double EntradaSemEtiqueta(double idPreEtiqueta) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_EtiquetaPendentePreEtiqueta")).Bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta).Open();
    // Takes the first row only; 0 stands for no row, so callers must test for it before using the
    // result as an id.
    return q.Eof() ? 0 : q.Campo(QStringLiteral("id_lote_entrada")).toDouble();
}

TConclusaoEtiquetaPtr ReimprimirEtiqueta(double idLoteEntrada, const QString& porta, std::function<bool()> semOperador,
                                         std::function<void(const QString&)> aguardandoOperador) {
    QString json;
    {
        // The block ends the query before the label run starts.
        Consulta q;
        q.Recurso(QStringLiteral("Q_EtiquetaCaixa")).Bind(QStringLiteral("id_lote_entrada"), idLoteEntrada).Open();
        if (!q.Eof()) json = q.Campo(QStringLiteral("etiqueta")).toString();
    }
    // A box without a row and a box with an empty label text get the same error. The 'f' format
    // with no decimals keeps a large id readable: 12345678 would otherwise show as 1.23457e+07.
    if (json.isEmpty())
        throw EVorka(QStringLiteral("A caixa %1 não tem etiqueta registrada para reimprimir.").arg(idLoteEntrada, 0, 'f', 0));
    TEtiqueta e = EtiquetaDeJson(json);
    // The id asked for replaces the one in the stored text.
    e.idLoteEntrada = idLoteEntrada;
    e.qtdEtiquetas = 1;   // the box's own label, with its own number
    // A blank port keeps the recorded one.
    if (!porta.trimmed().isEmpty()) e.portaImpressora = porta.trimmed();
    return TGeraEtiquetaTesteira::CriarEtq(e, false, std::move(semOperador), std::move(aguardandoOperador));
}

}  // namespace vorka
