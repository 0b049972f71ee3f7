/*
 * Prints ZPL labels from a stored layout: the layout's SQL supplies the rows, and each row fills
 * one copy of the ZPL template. Callers pass named parameters with a data type code, which are
 * matched to the names found in the statement, converted to that type and bound. The resolution
 * code selects both the template column and the dpi handed to the label check. Rows are read,
 * filled in and checked as a whole before printing begins. Problems found on the way are raised as
 * EVorka with a message for the user.
 */
#include "labels/parametros_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "common/sql_parametros.h"
#include "labels/impressora.h"
#include "labels/pagina_codigo.h"
#include "labels/ultima_etiqueta.h"
#include "labels/verifica_etiqueta.h"
#include "labels/zpl_render.h"

#include <QLocale>
#include <QSqlField>
#include <cmath>
#include <optional>

namespace vorka {

// Hands the raw pointer to the list's smart pointer, so the caller must not delete it afterwards;
// the result is the new item's index.
int TParametrosEtiquetaList::Add(TParametrosEtiqueta* item) {
    m_itens.emplace_back(item);
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor, int tipoDados) {
    return Add(new TParametrosEtiqueta{nome, valor, tipoDados});
}

// An index outside 0..Count()-1 gives null, and the list keeps ownership of what it returns.
TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const {
    return indice >= 0 && indice < Count() ? m_itens[static_cast<size_t>(indice)].get() : nullptr;
}

// Both names are upper-cased by the default locale, so case does not matter; with duplicate names
// the one added first wins.
TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const {
    const QString alvo = QLocale().toUpper(nome);
    for (const auto& p : m_itens)
        if (QLocale().toUpper(p->nome) == alvo) return p.get();
    return nullptr;
}

// A null or invalid value becomes a null of the requested type, so the type survives into the
// bind. What cannot be converted throws instead of being replaced by a default.
QVariant ValorTipado(const QString& nome, const QVariant& valor, int tipoDados) {
    auto falha = [&]() -> EVorka {
        return EVorka(QStringLiteral("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
                          .arg(nome, VarToStr(valor))
                          .arg(tipoDados));
    };
    const bool nulo = valor.isNull() || !valor.isValid();
    // Booleans count as numbers, text must parse after trimming, and any other type yields
    // nothing, which the callers below turn into the exception.
    auto numero = [&]() -> std::optional<double> {
        switch (valor.typeId()) {
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::Bool:
            return valor.toDouble();
        case QMetaType::QString: return StrToFloatOpt(valor.toString().trimmed());
        default: return std::nullopt;
        }
    };
    switch (tipoDados) {
    case tdTexto:
        return nulo ? QVariant(QMetaType::fromType<QString>()) : QVariant(VarToStr(valor));
    case tdInteiro: {
        if (nulo) return QVariant(QMetaType::fromType<int>());
        const auto n = numero();
        // Fractions are refused, not rounded: 12.0 gives 12 and 12.5 throws. The range test comes
        // before the cast because converting an out-of-range double to int is undefined; NaN fails
        // the comparison with its own truncation.
        if (!n || *n != std::trunc(*n) || std::abs(*n) > 2147483647.0) throw falha();
        return QVariant(static_cast<int>(*n));
    }
    case tdFlutuante: {
        if (nulo) return QVariant(QMetaType::fromType<double>());
        const auto n = numero();
        if (!n) throw falha();
        return QVariant(*n);
    }
    case tdDataHora: {
        if (nulo) return QVariant(QMetaType::fromType<QDateTime>());
        if (valor.typeId() == QMetaType::QDateTime) return valor;
        // A plain date is bound as the first moment of that day.
        if (valor.typeId() == QMetaType::QDate) return QVariant(valor.toDate().startOfDay());
        if (valor.typeId() == QMetaType::QString)
            if (const auto dt = StrToDateTimeOpt(valor.toString())) return QVariant(*dt);
        throw falha();
    }
    default:
        throw falha();
    }
}

// Works on the same type codes as ValorTipado, so a new code needs a case in both. An unknown one
// falls into the default here, but ValorTipado throws for it before the bind happens.
TipoBind TipoBindDados(int tipoDados) {
    switch (tipoDados) {
    case tdInteiro: return TipoBind::Inteiro;
    case tdFlutuante: return TipoBind::Numero;
    case tdDataHora: return TipoBind::DataHora;
    default: return TipoBind::Livre;  // text takes the type of its place, as a literal would
    }
}

// A name entirely in lower case is shown in upper case, while one with any capital is kept: "peso"
// becomes "PESO", "PesoLiquido" stays.
QString NomeExibicao(const QString& nomeColuna) {
    return nomeColuna == nomeColuna.toLower() ? nomeColuna.toUpper() : nomeColuna;
}

// Column names pass through NomeExibicao first, so a column "peso" fills the marker <<PESO>>.
// Markers that match no column stay in the text.
QString PreencherModeloZpl(const QString& modelo, const QSqlRecord& linha) {
    QString copia = modelo;
    for (int i = 0; i < linha.count(); ++i) {
        const QString nome = NomeExibicao(linha.fieldName(i));
        const QVariant v = linha.value(i);
        const QString simples = QStringLiteral("<<%1>>").arg(nome);
        // The exact spelling decides whether the column is replaced at all; once it is found,
        // markers differing only in case are replaced too.
        if (copia.contains(simples, Qt::CaseSensitive)) copia.replace(simples, VarToStr(v), Qt::CaseInsensitive);
        const QString unicode = QStringLiteral("<<UNICODE %1>>").arg(nome);
        // The value goes through the code page first, so a character outside it is already "?"
        // when HexParaTexto receives the bytes.
        if (copia.contains(unicode, Qt::CaseSensitive))
            copia.replace(unicode, HexParaTexto(ParaPaginaCodigo(VarToStr(v))), Qt::CaseInsensitive);
    }
    return copia;
}

// Without a company the current one is used; a station with no row gets "1", the 203 dpi entry of
// ResolucoesZpl.
QString ResolucaoImpressoraEstacao(std::optional<qint32> empresa) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_ResolucaoImpressora"))
        .Bind(QStringLiteral("codigo_empresa"), empresa ? *empresa : EmpresaAtual().toInt())
        .Bind(QStringLiteral("estacao"), NomeEstacao())
        .Open();
    return q.Eof() ? QStringLiteral("1") : q.Campo(QStringLiteral("resolucao_impressora_zebra")).toString();
}

// Ties each code to its template column and dpi, so "2" reads layout_etiqueta_300dpi and reports
// 300.
const QList<ResolucaoZpl>& ResolucoesZpl() {
    static const QList<ResolucaoZpl> r = {{QStringLiteral("1"), QStringLiteral("layout_etiqueta"), 203},
                                          {QStringLiteral("2"), QStringLiteral("layout_etiqueta_300dpi"), 300},
                                          {QStringLiteral("3"), QStringLiteral("layout_etiqueta_600dpi"), 600}};
    return r;
}

// An empty resolution is looked up for the station. A statement passed in replaces the layout's
// own, yet the layout's must still be filled in. Failure is signalled by exceptions, as the only
// return value is true.
bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList& parametros, const QString& porta, const QString& sql,
                         double idLayout, const QString& resolucao, std::optional<double> pesoLiquido) {
    const QString id = FloatToStr(idLayout);
    QString res = resolucao;
    if (res.isEmpty()) res = ResolucaoImpressoraEstacao();

    Consulta layout;
    layout.Recurso(QStringLiteral("Q_LayoutZpl")).Bind(QStringLiteral("id_layout_exp"), idLayout).Open();
    if (layout.Eof())
        throw EVorka(QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(id));
    const QString sqlLayout = layout.Campo(QStringLiteral("sql")).toString();
    if (sqlLayout.trimmed().isEmpty())
        throw EVorka(QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.").arg(id));

    QString modelo;
    for (const ResolucaoZpl& r : ResolucoesZpl()) {
        if (res != r.valor) continue;
        modelo = layout.Campo(r.coluna).toString();
        if (modelo.trimmed().isEmpty())
            throw EVorka(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (%2) está vazio. Por favor verifique.")
                             .arg(r.dpi)
                             .arg(id));
    }
    layout.Close();

    const QString instrucao = sql.isEmpty() ? sqlLayout : sql;
    const QStringList nomes = ParametrosSql(instrucao);
    // Every name is checked before anything is bound, which is why the binding loop can use the
    // result of GetParam without a null test.
    for (const QString& n : nomes) {
        const QString nome = QLocale().toUpper(n);
        if (!parametros.GetParam(nome))
            throw EVorka(QStringLiteral("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não previsto na Rotina de Impressão")
                             .arg(nome, id));
    }
    Consulta dados;
    dados.SQL(instrucao);
    for (const QString& n : nomes) {
        const TParametrosEtiqueta* p = parametros.GetParam(QLocale().toUpper(n));
        dados.Bind(n, ValorTipado(n, p->valor, p->tipoDados), TipoBindDados(p->tipoDados));
    }
    dados.Open();
    // all rows first: the connection serves the usage marks in between
    QList<QSqlRecord> linhas;
    for (; !dados.Eof(); dados.Next()) linhas.append(dados.Query().record());
    dados.Close();
    // Every label is read back before the first one goes: a run that fails
    // sends nothing.
    QStringList textos;
    for (const QSqlRecord& linha : std::as_const(linhas)) textos.append(PreencherModeloZpl(modelo, linha));
    for (const QString& texto : std::as_const(textos)) ExigirEtiquetaVerificada(texto.toUtf8(), {DpiResolucao(res), pesoLiquido});
    // Sending comes first, so if it throws, that label is neither registered nor marked as used,
    // while the labels before it have already gone out.
    for (const QString& texto : std::as_const(textos)) {
        EnviarTextoImpressora(texto, porta);
        TUltimaEtiqueta::Instancia().Registrar(texto, DpiResolucao(res));
        MarcarUtilizacaoLayout(QStringLiteral("Data_Base"), idLayout);
    }
    return true;
}

}  // namespace vorka
