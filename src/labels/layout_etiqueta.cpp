/*
 * Prints the label of a weighed box from its label record and a layout stored in the database.
 * ImprimirEtiqueta loads the layout row and splits on NOVO_LAYOUT: value 1 gathers the parameters
 * the layout's statement names and hands them to ImprimirEtiquetaZPL, other values go to
 * ImprimirEtiquetaLayoutAntigo. The old path wraps the data statement in a SELECT with one
 * expression per layout field, built by the SQL helpers at the top, and turns the rows into
 * register lines or decoded text for the printer. Both paths read the shared etiqueta;
 * Impressaodll switches the old path to decoded text and must be back to false before the next
 * label.
 */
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
#include "labels/verifica_etiqueta.h"
#include "labels/zpl_render.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <cmath>
#include <functional>

namespace vorka {

// Doubles the apostrophes inside the text so that it stays one SQL literal: D'AGUA becomes
// 'D''AGUA'. Layout constants and TO_CHAR formats go through here because they become part of the
// statement's text instead of being bound.
QString LiteralSql(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// Doubles inner double quotes and wraps the name in a pair. A quoted name is case-sensitive, so
// the caller has to pass the column in the spelling the data statement gives it.
QString IdentificadorSql(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

// The type the driver reports decides the expression ExpressaoColunaLayout builds: numbers and
// dates need TO_CHAR with the layout's format, texts do not. Outro leads to an empty expression,
// and the old layout then leaves that field out of the label.
TipoColunaLayout ClassificarColuna(const QSqlField& campo) {
    switch (campo.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // numeric stands in for the plant's NUMBER columns, whatever its scale
        return TipoColunaLayout::Numero;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return TipoColunaLayout::DataHora;
    case QMetaType::QString:
        return TipoColunaLayout::Texto;
    default:
        return TipoColunaLayout::Outro;  // time of day, binary, …
    }
}

namespace {

// The Oracle number format with the comma as decimal and the full stop as
// group separator: D and G become the literal characters, then the result's
// separators are swapped. Quoted text of the format is swapped beforehand,
// so it comes out as written.
QString ToCharNumero(const QString& coluna, const QString& formato) {
    // For 999G990D00 this builds 999,990.00; the database formats 1234.5 as 1,234.50 and the
    // TRANSLATE at the end turns it into 1.234,50. A format with neither D nor G outside quotes
    // passes unchanged and gets no TRANSLATE, so its own commas and full stops come out as the
    // database writes them.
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
    // The TRANSLATE acts on the whole result, quoted text included. Swapping the separators inside
    // quotes here cancels that: a quoted "a.b" goes in as "a,b" and comes out as a.b again.
    if (usaSeparadorLocal) {
        aspas = false;
        for (QChar& ch : f) {
            if (ch == u'"') aspas = !aspas;
            else if (aspas && ch == u'.') ch = u',';
            else if (aspas && ch == u',') ch = u'.';
        }
    }
    const QString base = QStringLiteral("TO_CHAR(%1, %2)").arg(IdentificadorSql(coluna), LiteralSql(f));
    return usaSeparadorLocal ? QStringLiteral("TRANSLATE(%1, '.,', ',.')").arg(base) : base;
}

}  // namespace

// Builds one item of the final SELECT. A field of type V or U takes its value from the data
// statement's column, other types print conteudo as a constant. eliminaEspacoVazio wins over fixo:
// a field with both is trimmed and not padded. RPAD also cuts, so a fixed width of 4 makes ABCD of
// ABCDEF.
QString ExpressaoColunaLayout(const CampoLayout& c, const QString& coluna, TipoColunaLayout tipo) {
    const bool unicode = c.tipo == QLatin1String("U");
    const bool valor = unicode || c.tipo == QLatin1String("V");
    // The alias carries the register number, and fields with the same number share it.
    // ImprimirEtiquetaLayoutAntigo later groups the columns into lines by this name and finds the
    // hexadecimal fields by the UNICODE suffix, so both places must change together.
    const QString alias = QStringLiteral(" AS X%1%2")
                              .arg(FloatToStr(c.ordemRegistro.toDouble()), unicode ? QStringLiteral("UNICODE") : QString());
    // The width goes through an integer, so what lands in the SQL is a plain number whatever the
    // layout column holds. A null width becomes 0.
    const QString t = QString::number(c.tamanho.toLongLong());
    const bool fixo = c.fixo, aparar = c.eliminaEspacoVazio;
    // An empty text is NULL on the plant's database, and RPAD of NULL is
    // NULL: an empty field of a fixed-width register prints nothing.
    if (!valor) {
        const QString k = LiteralSql(c.conteudo);
        if (aparar) return QStringLiteral(" TRIM(%1)").arg(k) + alias;
        if (!fixo) return k + alias;
        return QStringLiteral(" RPAD(%1, %2)").arg(c.conteudo.isEmpty() ? QStringLiteral("NULL") : k, t) + alias;
    }
    const QString id = IdentificadorSql(coluna);
    switch (tipo) {
    case TipoColunaLayout::Numero: {
        const QString tc = ToCharNumero(coluna, c.formato);
        // TO_CHAR leaves blanks in front for the sign and unused digits, so the inner TRIM comes
        // before the padding. With format 990D00 and width 8, 12.5 gives "12,50" followed by three
        // blanks instead of starting with blanks.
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
        return (fixo ? QStringLiteral(" RPAD(NULLIF(%1, ''), %2)").arg(id, t) : QStringLiteral(" %1").arg(id)) + alias;
    case TipoColunaLayout::Outro:
        break;
    }
    // Reached by a V or U field whose column is neither number, date nor text. The caller takes
    // the empty string as "skip this field", so it must not be joined into the SELECT.
    return QString();
}

// ---- the label's printing step ------------------------------------------------

namespace {

// How a parameter of the old format is converted and bound. Convertido picks the value's type and
// TipoDoVinculo the bind type, so a new member needs a case in both switches.
enum class Vinculo { Nenhum, Flutuante, Texto, DataHora, Data, Inteiro };

struct ParametroOferecido {
    const char* nome;
    Vinculo antigo;       // binding of the old format (Nenhum = not offered)
    int tipoNovo;         // data type code of the new format
    std::function<QVariant()> valor;
};

// An invalid date becomes a null that still carries the date-time type, so the statement receives
// a NULL and not an invalid date value.
QVariant DataHora(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDateTime>()); }

// Brings a value to the type its binding promises. A missing value becomes a null of that same
// type, so the type is kept even when the label has nothing to offer. Data drops the time of day:
// 10/05/2024 14:30 is bound as 10/05/2024.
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

// Must agree with Convertido, which has already given the value its type. Texts go out as Livre,
// with no numeric or date type attached.
TipoBind TipoDoVinculo(Vinculo b) {
    switch (b) {
    case Vinculo::Flutuante: return TipoBind::Numero;
    case Vinculo::Inteiro: return TipoBind::Inteiro;
    case Vinculo::DataHora: return TipoBind::DataHora;
    case Vinculo::Data: return TipoBind::Data;
    case Vinculo::Texto:
    case Vinculo::Nenhum: break;
    }
    return TipoBind::Livre;
}

// Letter case is ignored because a layout's statement may spell its parameters in any case, while
// the tables here hold them in capitals.
bool ContemParametro(const QStringList& nomes, const QString& nome) {
    for (const QString& n : nomes)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The parameters a ZPL layout's statement may use and where each value comes
// from; a value is only asked for when the statement uses it.
QList<ParametroOferecido> ParametrosOferecidos(const TEtiqueta& e, const std::function<QVariant()>& empresaLinha) {
    // The getters keep a reference to the label, so the list must not outlive it if a value is to
    // be read. Some names are synonyms: DATA and DATA_PRODUCAO give the same date, PESO and
    // PESO_LIQUIDO the same weight, EMPRESA and CODIGO_EMPRESA the same company. A name added here
    // does not reach the old format, which has its own table in ImprimirEtiquetaLayoutAntigo.
    return {
        {"ID_LOTE_ENTRADA", Vinculo::Flutuante, tdFlutuante, [&e] { return e.idLoteEntrada; }},
        {"NUMERO_CAIXA", Vinculo::Texto, tdTexto, [&e] { return QVariant(e.numeroCaixa); }},
        {"ID_IDIOMA", Vinculo::Flutuante, tdFlutuante, [&e] { return e.idIdioma; }},
        {"MAQUINA", Vinculo::Texto, tdTexto, [] {
             // Both the column and the station name are put in capitals, so the scale's record is
             // found whatever the case of the machine's name.
             return BuscarValor(QStringLiteral("VORKA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                QStringLiteral("upper(ESTACAO)"), QString(), NomeEstacao().toUpper());
         }},
        {"DATA_IMPRESSA", Vinculo::DataHora, tdDataHora, [&e] { return DataHora(e.dataImpressa); }},
        {"DATA_PRODUCAO", Vinculo::DataHora, tdDataHora, [&e] { return DataHora(e.dataProducao); }},
        {"DATA", Vinculo::Nenhum, tdDataHora, [&e] { return DataHora(e.dataProducao); }},
        {"PESO", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(static_cast<double>(e.pesoLiquido)); }},
        {"NUMERO_LOTE", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(e.numeroLote); }},
        {"DATA_VALIDADE", Vinculo::Data, tdDataHora, [&e] { return DataHora(e.dataValidade); }},
        {"QUANTIDADE", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(e.qtdPC); }},
        {"CODIGO_PRODUTO", Vinculo::Texto, tdTexto, [&e] { return QVariant(e.codigoProduto); }},
        {"TARA_CAIXA", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(static_cast<double>(e.taraCaixa)); }},
        {"TARA_EMBALAGEM", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(static_cast<double>(e.taraEmbalagem)); }},
        {"PESO_BRUTO", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(static_cast<double>(e.pesoBruto)); }},
        {"PESO_LIQUIDO", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(static_cast<double>(e.pesoLiquido)); }},
        {"SEQUENCIAL_PRODUTO", Vinculo::Flutuante, tdFlutuante, [&e] { return QVariant(e.sequencialProduto); }},
        {"CODIGO_EMPRESA", Vinculo::Flutuante, tdFlutuante, empresaLinha},
        {"EMPRESA", Vinculo::Flutuante, tdFlutuante, empresaLinha},
        {"CLIENTE", Vinculo::Flutuante, tdFlutuante, [&e] { return e.codigoCliente; }},
        {"CODIGO_FABRICA", Vinculo::Texto, tdTexto, [&e] { return QVariant(e.codigoFabricaCodBar); }},
        {"PRODUTO_SIMILAR", Vinculo::Texto, tdTexto, [&e] { return e.codigoProdutoSimilar; }},
        {"SEQUENCIAL_PRODUTO_SIMILAR", Vinculo::Flutuante, tdFlutuante, [&e] { return e.sequencialProdutoSimilar; }},
        {"ID_CARCACA_PESAGEM", Vinculo::Flutuante, tdFlutuante, [&e] { return e.idCarcacaPesagem; }},
        {"CRACHA", Vinculo::Texto, tdTexto, [&e] { return QVariant(e.cracha); }},
        {"DATA_ABATE", Vinculo::DataHora, tdDataHora, [&e] { return e.dataAbate; }},
        {"EMPRESA_CONECTADA", Vinculo::Flutuante, tdFlutuante, [] { return EmpresaAtual(); }},
        {"ID_PALLET", Vinculo::Flutuante, tdFlutuante, [&e] { return e.idPallet; }},
        {"ID_GANCHEIRA", Vinculo::Flutuante, tdFlutuante, [&e] { return e.idGancheira; }},
        {"BANDA", Vinculo::Inteiro, tdInteiro, [&e] { return QVariant(e.banda); }},
        {"RASTREABILIDADE", Vinculo::Nenhum, tdTexto, [&e] { return QVariant(e.rastreabilidade); }},
        {"ID_TABELA_PCP", Vinculo::Nenhum, tdFlutuante, [&e] { return e.idTabelaPcp; }},
        {"ID_ITEM_TABELA_PCP", Vinculo::Nenhum, tdFlutuante, [&e] { return e.idItemTabelaPcp; }},
    };
}

}  // namespace

// Returns true when the label was printed, and also when a secondary label is asked for but the
// record has no secondary layout, so callers do not take that as a failure. The id is truncated
// for this test: 0.5 counts as none.
bool TGeraEtiquetaTesteira::ImprimirEtiqueta(bool secundaria) {
    const bool temSecundaria = std::trunc(etiqueta.idLayoutImpressaoSecundaria) > 0;
    if (secundaria && !temSecundaria) return true;
    const double idLayout = secundaria ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    const QString id = FloatToStr(idLayout);

    QVariantMap layout;
    {
        Consulta q(dataBaseNameThread);
        q.Recurso(QStringLiteral("Q_LayoutEtiqueta")).Bind(QStringLiteral("id_layout_exp"), idLayout).Open();
        // This Abort lies outside the try below, so a layout that does not exist leaves the method
        // as an exception and not as a false result, and etiquetaImpressa keeps its value.
        if (q.Eof()) {
            Relatar(QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(id), 20);
            Abort();
        }
        // The row is copied into a map with names in capitals, so later lookups do not depend on
        // the case the driver reports, and the query is gone before the printing starts its own.
        const QSqlRecord r = q.Query().record();
        for (int i = 0; i < r.count(); ++i) layout.insert(r.fieldName(i).toUpper(), r.value(i));
    }

    // A null NOVO_LAYOUT reads as 0 and takes the old path as well.
    if (layout.value(QStringLiteral("NOVO_LAYOUT")).toInt() != 1) {
        bool semLinhas = false;
        const bool r = ImprimirEtiquetaLayoutAntigo(idLayout, layout, &semLinhas);
        // With no data rows the old path returns false, but the label's printed flag must stay as
        // it was, so the flag is copied only when there was something to print.
        if (!semLinhas) etiquetaImpressa = r;
        return r;
    }

    // New format: the parameter list follows the layout's own statement.
    bool resultado = false;
    try {
        const QStringList nomes = ParametrosSql(layout.value(QStringLiteral("SQL")).toString());
        TParametrosEtiquetaList lista;
        // The company comes from the production line when the box has one, else from the label. It
        // runs a query, so it is passed as a function and called just for statements that name
        // CODIGO_EMPRESA or EMPRESA.
        auto empresaLinha = [this]() -> QVariant {
            if (etiqueta.idLinhaProducao != 0)
                return BuscarValor(QStringLiteral("VORKA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                   QStringLiteral("ID_LINHA_PRODUCAO"), QString(), static_cast<double>(etiqueta.idLinhaProducao));
            return etiqueta.codigoEmpresa;
        };
        const QList<ParametroOferecido> tabela = ParametrosOferecidos(etiqueta, empresaLinha);
        for (const ParametroOferecido& p : tabela)
            if (ContemParametro(nomes, QLatin1String(p.nome))) lista.Add(QLatin1String(p.nome), p.valor(), p.tipoNovo);
        resultado = ImprimirEtiquetaZPL(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, idLayout, QString(),
                                        static_cast<double>(etiqueta.pesoLiquido));
    } catch (const EAbort&) {
        // Passed on without a report, and before the general handler, which would otherwise show
        // it as a printing error if it caught it. The assignment to etiquetaImpressa below is
        // skipped.
        throw;
    } catch (const EConexaoPerdida& ex) {
        // The reading loop fails on the same lost connection and warns once:
        // the run keeps the reason for the box's label, with no window of its own.
        m_ultimaMensagem = MensagemExcecao(ex);
        resultado = false;
    } catch (const std::exception& ex) {
        Relatar(MensagemExcecao(ex), 20);
        resultado = false;
    }
    etiquetaImpressa = resultado;
    return resultado;
}

// Prints a layout of the old format and returns true when it went out. The data statement runs
// twice: once alone to learn its columns, then as the subquery of the generated SELECT.
// semLinhasSaida must point to a bool the caller has set to false; it is written just when the
// statement yields no row. Errors of the build phase are reported here, and the clean-up after the
// try still runs for those caught.
bool TGeraEtiquetaTesteira::ImprimirEtiquetaLayoutAntigo(double idLayout, const QVariantMap& layout, bool* semLinhasSaida) {
    const QString id = FloatToStr(idLayout);
    bool resultado = false;
    // arquivoCompleto turns true after the register file is written, closed and checked. The
    // clean-up sends the file on this flag alone, so a label that failed halfway or was rejected
    // does not reach the printer.
    bool arquivoCompleto = false, semLinhas = false;
    // Carries the no-rows case out of the try without passing through a handler that would report
    // it a second time.
    struct SemLinhas {};
    QString arquivo;
    try {
        // 4.1 label file of the box, with timestamped names while one exists
        QString pasta = QDir::tempPath();
        if (pasta.isEmpty()) pasta = QStringLiteral("/tmp");
        pasta = QDir(pasta).filePath(QStringLiteral("VORKA"));
        QDir().mkpath(pasta);
        arquivo = QDir(pasta).filePath(QStringLiteral("etiqueta_") + etiqueta.numeroCaixa);
        int tentativas = 0;
        while (QFile::exists(arquivo)) {
            // Allows the plain name and 11 timestamped ones before giving up. For box 123 the
            // names are etiqueta_123 and then, for example, etiqueta_123100524_14_30_05.
            if (tentativas == 11) Abort();
            ++tentativas;
            arquivo = QDir(pasta).filePath(QStringLiteral("etiqueta_") + etiqueta.numeroCaixa +
                                           QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss")));
        }
        // 4.2
        if (layout.value(QStringLiteral("ATIVO")).toInt() == 0) {
            // A null ATIVO reads as 0, so such a layout counts as inactive too.
            Relatar(QStringLiteral("O Layout Informado(%1) encontra-se inativo! Por favor, verifique!").arg(id), 20);
            Abort();
        }

        // 4.3 the data statement, bound from the label record
        QString dadosSql = etiqueta.sqlFixaImpressao;
        // A statement fixed on the label record wins over the layout's own. The parameter names
        // are read from the one chosen, so the bindings match what is run.
        if (dadosSql.trimmed().isEmpty()) dadosSql = layout.value(QStringLiteral("SQL")).toString();
        const QStringList nomes = ParametrosSql(dadosSql);
        const TEtiqueta& e = etiqueta;
        auto empresaLinha = [&]() -> QVariant {
            QVariant v;
            if (e.idLinhaProducao != 0)
                v = BuscarValor(QStringLiteral("VORKA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                QStringLiteral("ID_LINHA_PRODUCAO"), QString(), static_cast<double>(e.idLinhaProducao));
            // An empty answer for the line falls back to the label's company here, while the
            // function in ImprimirEtiqueta passes the line's answer on as it is.
            return VarToStr(v).isEmpty() ? e.codigoEmpresa : v;
        };
        // The old format's own parameters, each with its binding. DATA, RASTREABILIDADE,
        // ID_TABELA_PCP and ID_ITEM_TABELA_PCP of the new format are not offered, and
        // DATA_VALIDADE is bound as a date without time.
        const QList<QPair<const char*, QPair<Vinculo, std::function<QVariant()>>>> tabela = {
            {"ID_LOTE_ENTRADA", {Vinculo::Flutuante, [&] { return e.idLoteEntrada; }}},
            {"NUMERO_CAIXA", {Vinculo::Texto, [&] { return QVariant(e.numeroCaixa); }}},
            {"ID_IDIOMA", {Vinculo::Flutuante, [&] { return e.idIdioma; }}},
            {"MAQUINA", {Vinculo::Texto, [&] {
                 return BuscarValor(QStringLiteral("VORKA_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                    QStringLiteral("upper(ESTACAO)"), QString(), NomeEstacao().toUpper());
             }}},
            {"DATA_IMPRESSA", {Vinculo::DataHora, [&] { return DataHora(e.dataImpressa); }}},
            {"DATA_PRODUCAO", {Vinculo::DataHora, [&] { return DataHora(e.dataProducao); }}},
            {"PESO", {Vinculo::Flutuante, [&] { return QVariant(static_cast<double>(e.pesoLiquido)); }}},
            {"NUMERO_LOTE", {Vinculo::Flutuante, [&] { return QVariant(e.numeroLote); }}},
            {"DATA_VALIDADE", {Vinculo::Data, [&] { return DataHora(e.dataValidade); }}},
            {"QUANTIDADE", {Vinculo::Flutuante, [&] { return QVariant(e.qtdPC); }}},
            {"CODIGO_PRODUTO", {Vinculo::Texto, [&] { return QVariant(e.codigoProduto); }}},
            {"TARA_CAIXA", {Vinculo::Flutuante, [&] { return QVariant(static_cast<double>(e.taraCaixa)); }}},
            {"TARA_EMBALAGEM", {Vinculo::Flutuante, [&] { return QVariant(static_cast<double>(e.taraEmbalagem)); }}},
            {"PESO_BRUTO", {Vinculo::Flutuante, [&] { return QVariant(static_cast<double>(e.pesoBruto)); }}},
            {"PESO_LIQUIDO", {Vinculo::Flutuante, [&] { return QVariant(static_cast<double>(e.pesoLiquido)); }}},
            {"SEQUENCIAL_PRODUTO", {Vinculo::Flutuante, [&] { return QVariant(e.sequencialProduto); }}},
            {"CODIGO_EMPRESA", {Vinculo::Flutuante, empresaLinha}},
            {"EMPRESA", {Vinculo::Flutuante, empresaLinha}},
            {"CLIENTE", {Vinculo::Flutuante, [&] { return e.codigoCliente; }}},
            {"CODIGO_FABRICA", {Vinculo::Texto, [&] { return QVariant(e.codigoFabricaCodBar); }}},
            {"PRODUTO_SIMILAR", {Vinculo::Texto, [&] { return e.codigoProdutoSimilar; }}},
            {"SEQUENCIAL_PRODUTO_SIMILAR", {Vinculo::Flutuante, [&] { return e.sequencialProdutoSimilar; }}},
            {"ID_CARCACA_PESAGEM", {Vinculo::Flutuante, [&] { return e.idCarcacaPesagem; }}},
            {"CRACHA", {Vinculo::Texto, [&] { return QVariant(e.cracha); }}},
            {"DATA_ABATE", {Vinculo::DataHora, [&] { return e.dataAbate; }}},
            {"EMPRESA_CONECTADA", {Vinculo::Flutuante, [&] { return EmpresaAtual(); }}},
            {"ID_PALLET", {Vinculo::Flutuante, [&] { return e.idPallet; }}},
            {"ID_GANCHEIRA", {Vinculo::Flutuante, [&] { return e.idGancheira; }}},
            {"BANDA", {Vinculo::Inteiro, [&] { return QVariant(e.banda); }}},
        };
        struct Vinculado {
            QString nome;
            QVariant valor;
            TipoBind tipo;
        };
        QList<Vinculado> vinculados;
        for (const auto& p : tabela) {
            for (const QString& n : nomes)
                if (n.compare(QLatin1String(p.first), Qt::CaseInsensitive) == 0) {
                    // The value is bound under the spelling the statement uses, and the break
                    // keeps a parameter from being added twice. The values are taken once and
                    // kept, so both runs of the data statement and the no-rows report see the same
                    // ones.
                    vinculados.append({n, Convertido(p.second.second(), p.second.first), TipoDoVinculo(p.second.first)});
                    break;
                }
        }
        // Used for the data statement alone and again for the final one, which contains it as a
        // subquery and therefore has the same parameters.
        auto vincular = [&](Consulta& q) {
            for (const auto& v : std::as_const(vinculados)) q.Bind(v.nome, v.valor, v.tipo);
        };
        QSqlRecord colunas;
        {
            Consulta dados(dataBaseNameThread);
            dados.SQL(dadosSql);
            vincular(dados);
            dados.Open();
            // Just the column names and types are wanted from this first run; the record is copied
            // out, and the query ends with the block.
            colunas = dados.Registro();
        }

        // 4.4 one column expression per field
        QString selecao;
        {
            Consulta campos(dataBaseNameThread);
            campos.Recurso(QStringLiteral("Q_LayoutCampos"))
                .Bind(QStringLiteral("id_layout_exp"), layout.value(QStringLiteral("ID_LAYOUT_EXP")))
                .Open();
            // The order of the fields is the order of the columns, and the writer below starts a
            // new line where the register number changes. Fields of one register must therefore
            // come next to each other.
            for (; !campos.Eof(); campos.Next()) {
                CampoLayout c;
                c.ordemRegistro = campos.Campo(QStringLiteral("ordem_registro"));
                c.tipo = campos.Campo(QStringLiteral("tipo")).toString();
                c.formato = campos.Campo(QStringLiteral("formato")).toString();
                c.tamanho = campos.Campo(QStringLiteral("tamanho"));
                c.conteudo = campos.Campo(QStringLiteral("conteudo")).toString();
                c.fixo = campos.Campo(QStringLiteral("fixo")).toInt() == 1;
                c.eliminaEspacoVazio = campos.Campo(QStringLiteral("elimina_espaco_vazio")).toInt() == 1;
                QString coluna = c.conteudo;
                TipoColunaLayout tipo = TipoColunaLayout::Outro;
                if (c.tipo == QLatin1String("V") || c.tipo == QLatin1String("U")) {
                    int indice = -1;
                    // An exact match on the display name is tried first; the second loop accepts
                    // the driver's name in any case and runs just when the first found nothing. A
                    // field found by neither stops the label, since a silent gap could go
                    // unnoticed.
                    for (int i = 0; i < colunas.count() && indice < 0; ++i)
                        if (NomeExibicao(colunas.fieldName(i)) == c.conteudo) indice = i;
                    for (int i = 0; i < colunas.count() && indice < 0; ++i)
                        if (colunas.fieldName(i).compare(c.conteudo, Qt::CaseInsensitive) == 0) indice = i;
                    if (indice < 0) throw EVorka(QStringLiteral("Campo '%1' não encontrado.").arg(c.conteudo));
                    // The name will be quoted, which makes its case count, so the driver's own
                    // spelling replaces the display name.
                    if (NomeExibicao(colunas.fieldName(indice)) == c.conteudo) coluna = colunas.fieldName(indice);
                    tipo = ClassificarColuna(colunas.field(indice));
                    // One field of type U is enough to switch the whole label to decoded text sent
                    // from memory instead of the register file.
                    if (c.tipo == QLatin1String("U")) Impressaodll = true;
                }
                const QString expressao = ExpressaoColunaLayout(c, coluna, tipo);
                if (expressao.isEmpty()) continue;
                selecao += selecao.isEmpty() ? QStringLiteral("SELECT ") + expressao : QStringLiteral(", \r") + expressao;
            }
        }

        // 4.5 the final statement over the data statement
        const QString final_ = selecao.isEmpty()
                                   ? QStringLiteral("SELECT NULL LINHA FROM (%1) DADOS_ETIQUETA").arg(dadosSql)
                                   : selecao + QStringLiteral("   FROM (%1) DADOS_ETIQUETA").arg(dadosSql);
        // Without usable fields the SELECT yields a single NULL column per row, so the no-rows
        // test below still works.
        Consulta q(dataBaseNameThread);
        q.SQL(final_);
        vincular(q);
        q.Open();

        // 5.1
        if (q.Eof()) {
            QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! Parametros: ").arg(id);
            // The parameters are listed with their bound values so the operator's message shows
            // which one left the statement without rows.
            for (const auto& v : std::as_const(vinculados)) texto += v.nome + QStringLiteral(" = ") + VarToStr(v.valor) + u'\r';
            texto += QStringLiteral("Total parametros: %1").arg(vinculados.size());
            Relatar(texto, 20);
            semLinhas = true;
        }

        // Leaves before the file is created, so nothing is written for a label without data.
        if (semLinhas) throw SemLinhas{};

        // 5.2 – 5.6 one line per register of each row
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EVorka(QStringLiteral("Não foi possível criar o arquivo %1.").arg(arquivo));
        // Lines are trimmed at both ends, so the padding of a fixed-width field survives between
        // fields but not at the end of a line: "ABC  " joined with "12  " is written as "ABC  12".
        // The text is converted to the printer's code page here.
        auto escrever = [&](const QString& linha) {
            if (f.write(ParaPaginaCodigo(linha.trimmed()) + "\r\n") < 0)
                throw EVorka(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(arquivo));
        };
        QString decodificado;
        for (; !q.Eof(); q.Next()) {
            const QSqlRecord linha = q.Query().record();
            QString atual, registro;
            bool temRegistro = false;
            for (int i = 0; i < linha.count(); ++i) {
                const QString nome = NomeExibicao(linha.fieldName(i));
                // The part before the first underscore is the register, so a suffix after it does
                // not split a line. Columns X1, X1 and X2 holding A, B and C give the two lines AB
                // and C.
                const QString chave = nome.section(u'_', 0, 0);
                const QString valor = VarToStr(linha.value(i));
                if (Impressaodll) {
                    // In this mode the fields of all rows are joined with no line breaks; those
                    // with the UNICODE mark hold hexadecimal and are decoded, the rest go in as
                    // they are. The register file stays empty.
                    decodificado += nome.contains(QLatin1String("UNICODE")) ? HexParaTexto(ParaPaginaCodigo(valor)) : valor;
                    continue;
                }
                // The first column has no register before it to compare with, so it opens the line
                // instead of writing an empty one.
                if (!temRegistro) {
                    atual = valor;
                } else if (chave != registro) {
                    escrever(atual);
                    atual = valor;
                } else {
                    atual += valor;
                }
                registro = chave;
                temRegistro = true;
            }
            // A line is written when the next register begins, so the last one of the row is still
            // pending here.
            if (!Impressaodll) escrever(atual);
        }
        q.Close();

        // 5.7 a register file in ZPL has its barcodes read back before it goes
        f.close();
        // Labels without a ^XA, and stations with the check turned off, pass straight through. A
        // rejection arrives as an exception, handled below, which is why this must run before
        // anything is sent.
        const auto verificar = [this](const QByteArray& bytes) {
            if (!bytes.contains("^XA") && !bytes.contains("^xa")) return;
            if (!VerificacaoEtiquetaLigada()) return;
            ExigirEtiquetaVerificada(bytes, {DpiResolucao(ResolucaoImpressoraEstacao()), static_cast<double>(etiqueta.pesoLiquido)});
        };
        if (Impressaodll) {
            // The decoded label is sent at once, as it does not live in the file. A failure to
            // send becomes a false result, and arquivoCompleto stays false so the clean-up does
            // not send the empty file.
            verificar(decodificado.toUtf8());
            resultado = true;
            try {
                EnviarTextoImpressora(decodificado, etiqueta.portaImpressora);
            } catch (...) {
                resultado = false;
            }
        } else {
            QFile lido(arquivo);
            // The file is read back so that the check sees the bytes as they will go to the
            // printer, after the code page conversion and the trimming.
            const QByteArray bytes = lido.open(QIODevice::ReadOnly) ? lido.readAll() : QByteArray();
            verificar(bytes);
            resultado = true;
            arquivoCompleto = true;
        }
    } catch (const EEtiquetaReprovada& ex) {
        Relatar(MensagemExcecao(ex), 20);
        resultado = false;
    } catch (const SemLinhas&) {
        // reported above; nothing to print
    } catch (const EConexaoPerdida& ex) {
        // warned once by the reading loop, as above
        if (!resultado) m_ultimaMensagem = MensagemExcecao(ex);
    } catch (const std::exception& ex) {
        if (!resultado) {
            const QString desc = layout.value(QStringLiteral("DESCRICAO")).toString();
            Relatar(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r%1 - %2!\r\r%3")
                        .arg(FloatToStr(layout.value(QStringLiteral("ID_LAYOUT_EXP")).toDouble()), desc, MensagemExcecao(ex)),
                    9);
        }
    }

    if (semLinhas) {
        // the label was not printed: etiquetaImpressa keeps its value
        try {
            // The use of the layout is recorded even though nothing was printed. A failure to
            // record it is ignored so it does not hide the result of the label.
            if (idLayout != 0) MarcarUtilizacaoLayout(dataBaseNameThread, idLayout);
        } catch (...) {
        }
        if (QFile::exists(arquivo)) QFile::remove(arquivo);
        Impressaodll = false;
        *semLinhasSaida = true;
        return false;
    }

    // 6 clean-up
    try {
        if (idLayout != 0) MarcarUtilizacaoLayout(dataBaseNameThread, idLayout);
    } catch (...) {
    }
    // The two routes answer in opposite ways: the spooler returns 0 for success, the port returns
    // true for failure. Both are turned into true for printed.
    if (arquivoCompleto) {
        if (etiqueta.usaSpoolImpressora)
            resultado = ImprimirArquivoSpool(arquivo, QString()) == 0;
        else
            resultado = !ImprimirArquivoPorta(arquivo, etiqueta.portaImpressora);
    }
    // Removed after the sending above, which still reads it, and also when the label failed, so
    // the box's plain name is free for a reprint.
    if (!arquivo.isEmpty() && QFile::exists(arquivo)) QFile::remove(arquivo);
    Impressaodll = false;
    return resultado;
}

// Lists the name and data type code of the parameters offered to new layouts. The label here is a
// temporary and the company function is empty, so the getters in these entries must not be called;
// just the name and the type are read.
QList<QPair<QString, int>> ParametrosLayoutZpl() {
    QList<QPair<QString, int>> r;
    for (const ParametroOferecido& p : ParametrosOferecidos(TEtiqueta(), {})) r.append({QLatin1String(p.nome), p.tipoNovo});
    return r;
}

}  // namespace vorka
