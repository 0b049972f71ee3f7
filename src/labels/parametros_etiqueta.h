#pragma once
// Named, typed parameters that the printing side hands a label layout, and
// the printing of the layouts that are ZPL templates.
#include "common/banco.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace vorka {

// Data type codes of the parameters (the numbering of the database layer).
enum TipoDadosParametro : int { tdTexto = 1, tdInteiro = 3, tdFlutuante = 6, tdDataHora = 11 };

struct TParametrosEtiqueta {
    QString nome;       // as written in the layout's SQL, without the colon
    QVariant valor;     // null binds NULL
    int tipoDados = tdTexto;
};

// Owns its items. Names need not be unique; lookups find the first match.
class TParametrosEtiquetaList {
public:
    int Add(TParametrosEtiqueta* item);
    int Add(const QString& nome, const QVariant& valor, int tipoDados);
    TParametrosEtiqueta* Get(int indice) const;
    // First item whose name equals `nome` ignoring letter case, or none.
    TParametrosEtiqueta* GetParam(const QString& nome) const;
    int Count() const { return static_cast<int>(m_itens.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_itens;
};

// The value of a parameter converted to its data type; raises EVorka
// "Atenção Problemas no parâmetro …" when it cannot be.
QVariant ValorTipado(const QString& nome, const QVariant& valor, int tipoDados);

// How a parameter of that data type is bound (the statement sees its type).
TipoBind TipoBindDados(int tipoDados);

// Display name of a result column: an all-lower-case name (the database's
// spelling of an unquoted name) counts as its upper-case form.
QString NomeExibicao(const QString& nomeColuna);

// One filled copy of a template for one result row.
QString PreencherModeloZpl(const QString& modelo, const QSqlRecord& linha);

// The station's printer resolution setting ("1" 203, "2" 300, "3" 600 dpi)
// in a company (none: the session's); "1" when the station has no row.
QString ResolucaoImpressoraEstacao(std::optional<qint32> empresa = std::nullopt);

// The resolutions a ZPL layout has a template for: the station's setting,
// the layout's column that holds the template, the printer's dots per inch.
struct ResolucaoZpl {
    QString valor;
    QString coluna;
    int dpi;
};
const QList<ResolucaoZpl>& ResolucoesZpl();

// Prints a ZPL layout: one filled template per row of its statement.
// `sql` not empty replaces the layout's statement; `resolucao` empty means
// the station's setting. True whenever it returns; failures raise EVorka.
// Each label's barcodes are read back first (labels/verifica_etiqueta.h,
// `pesoLiquido` the box's recorded net weight): when one fails, none is sent
// and EEtiquetaReprovada says why.
bool ImprimirEtiquetaZPL(const TParametrosEtiquetaList& parametros, const QString& porta, const QString& sql,
                         double idLayout, const QString& resolucao, std::optional<double> pesoLiquido = std::nullopt);

}  // namespace vorka
