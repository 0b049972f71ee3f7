#pragma once
// Pieces of the field-by-field label layouts: the column expressions built
// from the layout's field rows, and the quoting of what goes into them.
#include <QList>
#include <QPair>
#include <QSqlField>
#include <QString>
#include <QVariant>

namespace vorka {

// A quoted SQL string literal (embedded quotes doubled).
QString LiteralSql(const QString& s);
// A quoted SQL identifier (embedded double quotes doubled).
QString IdentificadorSql(const QString& s);

// How a column of the data statement is printed.
enum class TipoColunaLayout { Numero, DataHora, Texto, Outro };
TipoColunaLayout ClassificarColuna(const QSqlField& campo);

// One field row of a layout.
struct CampoLayout {
    QVariant ordemRegistro;
    QString tipo;        // "V" value, "U" hexadecimal text, else constant
    QString formato;     // TO_CHAR format
    QVariant tamanho;    // padding width
    QString conteudo;    // column name or constant
    bool fixo = false;   // fixed-width register
    bool eliminaEspacoVazio = false;
};

// The column expression of one field (with its alias), or empty when the
// field is skipped. `coluna` is the data statement's column the field names
// (its real name and type); unused for constants.
QString ExpressaoColunaLayout(const CampoLayout& c, const QString& coluna, TipoColunaLayout tipo);

// The parameters a ZPL layout's statement may use, with their data types
// (TipoDadosParametro): a statement naming any other cannot be printed.
QList<QPair<QString, int>> ParametrosLayoutZpl();

}  // namespace vorka
