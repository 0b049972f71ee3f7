#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace vorka {

// Names of the ":name" parameters of an SQL text, in order of first
// appearance, each once, spelled as written. String literals, quoted
// identifiers, comments and "::" casts are skipped.
QStringList ParametrosSql(const QString& sql);

// The SQL text with every ":name" parameter for which `tipo` answers a type
// name wrapped as "CAST(:name AS type)"; the others stay as written.
QString TiparParametrosSql(const QString& sql, const std::function<QString(const QString& nome)>& tipo);

// The SQL text with every ":name" parameter replaced by what `texto` answers
// for it (a literal); the others stay as written when it answers a null string.
QString SubstituirParametrosSql(const QString& sql, const std::function<QString(const QString& nome)>& texto);

}  // namespace vorka
