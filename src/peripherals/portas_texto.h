#pragma once
// Text utilities of the port routines, free of any device or database.
#include <QString>
#include <optional>

namespace vorka {

// The characters "0" to "9" of the text, in order.
QString SomenteNumeros(const QString& texto);

// Strict conversion with the session's decimal separator, as the station's
// number format reads it: optional blanks around, optional sign, digits with
// at most one decimal separator, optional exponent. No thousands separator,
// no point when the separator is ",". nullopt when not a number or out of range.
std::optional<long double> TextoParaReal(const QString& texto);

// Under a "," separator every "." (thousands) is removed first; the text is
// then converted with the session's separator. A conversion error answers
// the default.
double TextoParaNumero(const QString& texto, double padrao);

}  // namespace vorka
