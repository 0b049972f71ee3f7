#include "labels/layout_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "common/sql_parametros.h"
#include "labels/gera_etiqueta.h"
#include "labels/impressora.h"
#include "labels/pagina_codigo.h"
#include "labels/parametros_etiqueta.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <cmath>
#include <functional>

namespace vorka {

QString LiteralSql(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QString IdentificadorSql(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

TipoColunaLayout ClassificarColuna(const QSqlField& campo) {
    switch (campo.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
        return TipoColunaLayout::Numero;
    case QMetaType::Double:
    case QMetaType::Float:
        // a numeric with a declared scale is a decimal (BCD) column: skipped
        return campo.precision() > 0 && campo.typeID() == 1700 ? TipoColunaLayout::Outro : TipoColunaLayout::Numero;
    case QMetaType::QDateTime:
        return TipoColunaLayout::DataHora;
    case QMetaType::QString:
        return TipoColunaLayout::Texto;
    default:
        return TipoColunaLayout::Outro;  // date without time, large integer, binary, …
    }
}

namespace {

// The Oracle number format with the comma as decimal and the full stop as
// group separator: D and G become the literal characters, then swapped.
QString ToCharNumero(const QString& coluna, const QString& formato) {
    QString f;
    bool usaSeparadorLocal = false, aspas = false;
    for (const QChar ch : formato) {
        if (ch == u'"') aspas = !aspas;
        if (!aspas && (ch == u'D' || ch == u'd')) {
            f += u'.';
            usaSeparadorLocal = true;
        } else if (!aspas && (ch == u'G' || ch == u'g')) {
            f += u',';
            usaSeparadorLocal = true;
        } else {
            f += ch;
        }
    }
    const QString base = QStringLiteral("TO_CHAR(%1, %2)").arg(IdentificadorSql(coluna), LiteralSql(f));
    return usaSeparadorLocal ? QStringLiteral("TRANSLATE(%1, '.,', ',.')").arg(base) : base;
}

}  // namespace

QString ExpressaoColunaLayout(const CampoLayout& c, const QString& coluna, TipoColunaLayout tipo) {
    const bool unicode = c.tipo == QLatin1String("U");
    const bool valor = unicode || c.tipo == QLatin1String("V");
    const QString alias = QStringLiteral(" AS X%1%2")
                              .arg(FloatToStr(c.ordemRegistro.toDouble()), unicode ? QStringLiteral("UNICODE") : QString());
    const QString t = QString::number(c.tamanho.toLongLong());
    const bool fixo = c.fixo, aparar = c.eliminaEspacoVazio;
    if (!valor) {
        const QString k = LiteralSql(c.conteudo);
        if (aparar) return QStringLiteral(" TRIM(%1)").arg(k) + alias;
        return fixo ? QStringLiteral(" RPAD(%1, %2)").arg(k, t) + alias : k + alias;
    }
    const QString id = IdentificadorSql(coluna);
    switch (tipo) {
    case TipoColunaLayout::Numero: {
        const QString tc = ToCharNumero(coluna, c.formato);
        if (fixo) return (aparar ? QStringLiteral(" TRIM(%1)").arg(tc) : QStringLiteral(" RPAD(TRIM(%1), %2)").arg(tc, t)) + alias;
        return (aparar ? QStringLiteral(" TRIM( %1)").arg(tc) : QStringLiteral(" %1").arg(tc)) + alias;
    }
    case TipoColunaLayout::DataHora: {
        const QString tc = QStringLiteral("TO_CHAR(%1 , %2)").arg(id, LiteralSql(c.formato));
        if (fixo) return (aparar ? QStringLiteral(" TRIM(%1)").arg(tc) : QStringLiteral(" RPAD(%1, %2)").arg(tc, t)) + alias;
        return (aparar ? QStringLiteral(" TRIM( %1)").arg(tc) : QStringLiteral(" %1").arg(tc)) + alias;
    }
    case TipoColunaLayout::Texto:
        if (aparar) return QStringLiteral(" TRIM(%1)").arg(id) + alias;
        return (fixo ? QStringLiteral(" RPAD(%1, %2)").arg(id, t) : QStringLiteral(" %1").arg(id)) + alias;
    case TipoColunaLayout::Outro:
        break;
    }
    return QString();
}

// ---- the label's printing step ------------------------------------------------

namespace {

enum class Vinculo { Nenhum, Flutuante, Texto, DataHora, Data, Inteiro };

struct ParametroOferecido {
    const char* nome;
    Vinculo antigo;       // binding of the old format (Nenhum = not offered)
    int tipoNovo;         // data type code of the new format
    std::function<QVariant()> valor;
};

QVariant DataHora(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDateTime>()); }

QVariant Convertido(const QVariant& v, Vinculo b) {
    const bool nulo = v.isNull() || !v.isValid();
    switch (b) {
    case Vinculo::Flutuante: return nulo ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
    case Vinculo::Inteiro: return nulo ? QVariant(QMetaType::fromType<int>()) : QVariant(v.toInt());
    case Vinculo::Texto: return nulo ? QVariant(QMetaType::fromType<QString>()) : QVariant(VarToStr(v));
    case Vinculo::DataHora: return nulo ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(v.toDateTime());
    case Vinculo::Data: return nulo ? QVariant(QMetaType::fromType<QDate>()) : QVariant(v.toDateTime().date());
    case Vinculo::Nenhum: break;
    }
    return v;
}

bool ContemParametro(const QStringList& nomes, const QString& nome) {
    for (const QString& n : nomes)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

bool TGeraEtiquetaTesteira::ImprimirEtiqueta(bool secundaria) {
    const bool temSecundaria = std::trunc(etiqueta.idLayoutImpressaoSecundaria) > 0;
    if (secundaria && !temSecundaria) return true;
    const double idLayout = secundaria ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    const QString id = FloatToStr(idLayout);

    QVariantMap layout;
    {
        Consulta q(dataBaseNameThread);
        q.Recurso(QStringLiteral("Q_LayoutEtiqueta")).Bind(QStringLiteral("id_layout_exp"), idLayout).Open();
        if (q.Eof()) {
            Relatar(QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(id), 20);
            Abort();
        }
        const QSqlRecord r = q.Query().record();
        for (int i = 0; i < r.count(); ++i) layout.insert(r.fieldName(i).toUpper(), r.value(i));
    }

    if (layout.value(QStringLiteral("NOVO_LAYOUT")).toInt() != 1) {
        const bool r = ImprimirEtiquetaLayoutAntigo(idLayout, layout);
        etiquetaImpressa = r;
        return r;
    }

    // New format: the parameter list follows the layout's own statement.
    bool resultado = false;
    try {
        const QStringList nomes = ParametrosSql(layout.value(QStringLiteral("SQL")).toString());
        TParametrosEtiquetaList lista;
        auto empresaLinha = [this]() -> QVariant {
            if (etiqueta.idLinhaProducao != 0)
                return BuscarValor(QStringLiteral("VORKA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                   QStringLiteral("ID_LINHA_PRODUCAO"), QString(), static_cast<double>(etiqueta.idLinhaProducao));
            return etiqueta.codigoEmpresa;
        };
        const TEtiqueta& e = etiqueta;
        const QList<ParametroOferecido> tabela = {
            {"ID_LOTE_ENTRADA", Vinculo::Flutuante, tdFlutuante, [&] { return e.idLoteEntrada; }},
            {"NUMERO_CAIXA", Vinculo::Texto, tdTexto, [&] { return QVariant(e.numeroCaixa); }},
            {"ID_IDIOMA", Vinculo::Flutuante, tdFlutuante, [&] { return e.idIdioma; }},
            {"MAQUINA", Vinculo::Texto, tdTexto, [&] {
                 return BuscarValor(QStringLiteral("VORKA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                    QStringLiteral("upper(ESTACAO)"), QString(), NomeEstacao().toUpper());
             }},
            {"DATA_IMPRESSA", Vinculo::DataHora, tdDataHora, [&] { return DataHora(e.dataImpressa); }},
            {"DATA_PRODUCAO", Vinculo::DataHora, tdDataHora, [&] { return DataHora(e.dataProducao); }},
            {"DATA", Vinculo::Nenhum, tdDataHora, [&] { return DataHora(e.dataProducao); }},
            {"PESO", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(static_cast<double>(e.pesoLiquido)); }},
            {"NUMERO_LOTE", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(e.numeroLote); }},
            {"DATA_VALIDADE", Vinculo::Data, tdDataHora, [&] { return DataHora(e.dataValidade); }},
            {"QUANTIDADE", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(e.qtdPC); }},
            {"CODIGO_PRODUTO", Vinculo::Texto, tdTexto, [&] { return QVariant(e.codigoProduto); }},
            {"TARA_CAIXA", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(static_cast<double>(e.taraCaixa)); }},
            {"TARA_EMBALAGEM", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(static_cast<double>(e.taraEmbalagem)); }},
            {"PESO_BRUTO", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(static_cast<double>(e.pesoBruto)); }},
            {"PESO_LIQUIDO", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(static_cast<double>(e.pesoLiquido)); }},
            {"SEQUENCIAL_PRODUTO", Vinculo::Flutuante, tdFlutuante, [&] { return QVariant(e.sequencialProduto); }},
            {"CODIGO_EMPRESA", Vinculo::Flutuante, tdFlutuante, empresaLinha},
            {"EMPRESA", Vinculo::Flutuante, tdFlutuante, empresaLinha},
            {"CLIENTE", Vinculo::Flutuante, tdFlutuante, [&] { return e.codigoCliente; }},
            {"CODIGO_FABRICA", Vinculo::Texto, tdTexto, [&] { return QVariant(e.codigoFabricaCodBar); }},
            {"PRODUTO_SIMILAR", Vinculo::Texto, tdTexto, [&] { return e.codigoProdutoSimilar; }},
            {"SEQUENCIAL_PRODUTO_SIMILAR", Vinculo::Flutuante, tdFlutuante, [&] { return e.sequencialProdutoSimilar; }},
            {"ID_CARCACA_PESAGEM", Vinculo::Flutuante, tdFlutuante, [&] { return e.idCarcacaPesagem; }},
            {"CRACHA", Vinculo::Texto, tdTexto, [&] { return QVariant(e.cracha); }},
            {"DATA_ABATE", Vinculo::DataHora, tdDataHora, [&] { return e.dataAbate; }},
            {"EMPRESA_CONECTADA", Vinculo::Flutuante, tdFlutuante, [&] { return EmpresaAtual(); }},
            {"ID_PALLET", Vinculo::Flutuante, tdFlutuante, [&] { return e.idPallet; }},
            {"ID_GANCHEIRA", Vinculo::Flutuante, tdFlutuante, [&] { return e.idGancheira; }},
            {"BANDA", Vinculo::Inteiro, tdInteiro, [&] { return QVariant(e.banda); }},
            {"RASTREABILIDADE", Vinculo::Nenhum, tdTexto, [&] { return QVariant(e.rastreabilidade); }},
            {"ID_TABELA_PCP", Vinculo::Nenhum, tdFlutuante, [&] { return e.idTabelaPcp; }},
            {"ID_ITEM_TABELA_PCP", Vinculo::Nenhum, tdFlutuante, [&] { return e.idItemTabelaPcp; }},
        };
        for (const ParametroOferecido& p : tabela)
            if (ContemParametro(nomes, QLatin1String(p.nome))) lista.Add(QLatin1String(p.nome), p.valor(), p.tipoNovo);
        resultado = ImprimirEtiquetaZPL(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, idLayout, QString());
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& ex) {
        Relatar(MensagemExcecao(ex), 20);
        resultado = false;
    }
    etiquetaImpressa = resultado;
    return resultado;
}

bool TGeraEtiquetaTesteira::ImprimirEtiquetaLayoutAntigo(double idLayout, const QVariantMap& layout) {
    (void)idLayout;
    (void)layout;
    return false;
}

}  // namespace vorka
