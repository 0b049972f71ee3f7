#pragma once
// The station's single-byte code page (Windows-1252), used for label files
// and the texts that printers of the old layouts receive.
#include <QByteArray>
#include <QString>

namespace vorka {

// Characters outside the code page become "?".
QByteArray ParaPaginaCodigo(const QString& texto);
QString DePaginaCodigo(const QByteArray& bytes);

}  // namespace vorka
