#pragma once
// A line's production day out as CSV: the records (the grid's columns, the
// label status and the lot) in one file and the day's figures in another,
// beside it, named with "-estatisticas" before the extension. UTF-8 with a
// header row, fields quoted as RFC 4180 asks, dates as ISO 8601; with a
// decimal comma (Portuguese, Spanish) `;` separates the fields, else `,`
// separates them and `.` is the decimal point.
#include "production/estatisticas_linha.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vorka {

struct TFormatoCsv {
    bool virgulaDecimal = true;
    QChar Separador() const { return virgulaDecimal ? QChar(u';') : QChar(u','); }
    // The station's language (1 pt, 2 es, 3 en) decides.
    static TFormatoCsv DoIdioma(int idioma) { return TFormatoCsv{idioma == 1 || idioma == 2}; }
};

// One field as RFC 4180 wants it: quoted when it holds the separator, a
// quote or a line break, its quotes doubled.
QString CampoCsv(const QString& texto, QChar separador);
// A line of fields, ended by CR LF.
QString LinhaCsv(const QStringList& campos, QChar separador);
// A number with the format's decimal mark (no thousands separator).
QString NumeroCsv(double valor, int casas, const TFormatoCsv& f);

// The statistics file beside `arquivo`: "dia.csv" gives "dia-estatisticas.csv".
QString ArquivoEstatisticasCsv(const QString& arquivo);

// Writes both files from the calling thread's connection. False with the
// reason in `erro` when a file cannot be written; raises the database's errors.
bool ExportarCsvProducao(const QString& arquivo, const QDate& data, const QVariant& linha, const TFormatoCsv& formato,
                         QString* erro = nullptr);

// The statistics as CSV lines (header first).
QStringList LinhasEstatisticasCsv(const TEstatisticas& e, const TFormatoCsv& formato);

// The statistics as the station's summary lines ("  name: value").
QStringList LinhasResumoEstatisticas(const TEstatisticas& e);

}  // namespace vorka
