#pragma once
// Process-wide number and date formats of the session (the plant's locale:
// decimal comma, thousands point, day/month/year), used wherever the library
// turns values into text or back. Never the C locale.
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace vorka {

struct TFormatSettings {
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
};

// The one process-wide instance.
TFormatSettings& FormatSettings();

// Shortest round-trip text of a number with the session's decimal separator
// (15 significant digits, no exponent for ordinary magnitudes).
QString FloatToStr(double v);
QString IntToStr(qint64 v);

// Parses a number written with the session's decimal separator (a point is
// accepted too when it is the only separator). nullopt when not a number.
std::optional<double> StrToFloatOpt(const QString& s);
double StrToFloatDef(const QString& s, double padrao);
std::optional<qint64> StrToIntOpt(const QString& s);
qint64 StrToIntDef(const QString& s, qint64 padrao);

// Date formats in the platform's notation (d, m, y, h, n, s, z) with the
// session's separators.
QString FormatDateTime(const QString& formato, const QDateTime& dt);
QString DateToStr(const QDate& d);
QString DateTimeToStr(const QDateTime& dt);
std::optional<QDateTime> StrToDateTimeOpt(const QString& s);

// Text of a variant with the session's formats (null and invalid → "").
QString VarToStr(const QVariant& v);

// Platform float-format masks: "0" digit, "#" optional digit, "," grouping,
// "." decimal point, sections separated by ";" (positive;negative;zero),
// quoted literals. The output uses the session's separators.
QString FormatFloat(const QString& mascara, double valor);

// Numeric value of a text of digits that must be a number; raises otherwise.
double TextoNumerico(const QString& texto);

// Box number: the sequence value under the mask (eight digits when empty),
// followed by the factory code in three digits when the company asks for it.
// Raises when the factory code is needed and is not a number.
QString FormatarNumeroCaixa(double sequencia, const QString& mascara, bool imprimeEmpresa, const QString& codigoFabrica);

}  // namespace vorka
