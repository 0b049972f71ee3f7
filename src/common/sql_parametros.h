#pragma once
#include <QString>
#include <QStringList>

namespace vorka {

// Names of the ":name" parameters of an SQL text, in order of first
// appearance, each once, spelled as written. String literals, quoted
// identifiers, comments and "::" casts are skipped.
QStringList ParametrosSql(const QString& sql);

}  // namespace vorka
