/*
 * Reads numbers from text under the session's decimal separator. TextoParaNumero strips thousands
 * points and passes the rest to TextoParaReal, which rebuilds it in ASCII with a point for
 * from_chars; a nullopt from there becomes the caller's default. SomenteNumeros works alone.
 */
#include "peripherals/portas_texto.h"

#include "common/formato.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vorka {

QString SomenteNumeros(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9') r += c;
    return r;
}

std::optional<long double> TextoParaReal(const QString& texto) {
    const QChar decimal = FormatSettings().DecimalSeparator;
    qsizetype i = 0, fim = texto.size();
    while (i < fim && texto[i] == u' ') ++i;
    while (fim > i && texto[fim - 1] == u' ') --fim;
    if (i == fim) return std::nullopt;

    std::string ascii;
    ascii.reserve(size_t(fim - i));
    // Kept apart from the buffer because from_chars rejects a leading "+".
    bool negativo = false;
    if (texto[i] == u'+' || texto[i] == u'-') {
        negativo = texto[i] == u'-';
        ++i;
    }
    // Counts mantissa digits only: under a comma, ",5" and "5," pass, while "-" or "," alone
    // fails.
    int digitos = 0;
    bool separador = false;
    for (; i < fim; ++i) {
        const QChar c = texto[i];
        if (c >= u'0' && c <= u'9') {
            ascii += char(c.unicode());
            ++digitos;
        } else if (c == decimal && !separador) {
            ascii += '.';
            separador = true;
        } else {
            break;
        }
    }
    if (digitos == 0) return std::nullopt;
    if (i < fim && (texto[i] == u'e' || texto[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < fim && (texto[i] == u'+' || texto[i] == u'-')) ascii += char(texto[i++].unicode());
        int expoente = 0;
        for (; i < fim && texto[i] >= u'0' && texto[i] <= u'9'; ++i, ++expoente) ascii += char(texto[i].unicode());
        if (expoente == 0) return std::nullopt;
    }
    // Leftover characters refuse the whole text, so "12 kg" or a second separator gives nullopt.
    if (i != fim) return std::nullopt;

    long double v = 0;
    const auto [p, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    if (ec != std::errc() || p != ascii.data() + ascii.size() || !std::isfinite(v)) return std::nullopt;
    return negativo ? -v : v;
}

double TextoParaNumero(const QString& texto, double padrao) {
    QString t = texto;
    // Under a decimal comma the points are thousands separators.
    if (FormatSettings().DecimalSeparator == u',') t.remove(u'.');
    // Under a comma, "1.234,5" arrives here as "1234,5" and gives 1234.5; "1.5" gives 15.
    const auto v = TextoParaReal(t);
    // A finite long double can still overflow double, hence the second check after narrowing.
    if (!v || !std::isfinite(double(*v))) return padrao;
    return double(*v);
}

}  // namespace vorka
