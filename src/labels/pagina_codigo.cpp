/*
 * Converts between text and single bytes; the table serves 0x80..0x9F alone, since every other
 * byte has the same value as its character.
 */
#include "labels/pagina_codigo.h"

namespace vorka {

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned positions, which
// decode to the control character of the same value.
constexpr char16_t k80a9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QByteArray ParaPaginaCodigo(const QString& texto) {
    QByteArray r;
    r.reserve(texto.size());
    for (const QChar ch : texto) {
        const char16_t u = ch.unicode();
        // These ranges carry over unchanged, so U+0000 never reaches the table search, where a
        // zero entry marks a gap.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r.append(static_cast<char>(u));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i) {
            // The euro sign matches entry 0 and becomes 0x80; U+0081 matches through the second
            // test and returns to 0x81, which keeps all 256 bytes reversible.
            if (k80a9F[i] == u || (k80a9F[i] == 0 && u == 0x80 + i)) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        }
        r.append(b);
    }
    return r;
}

QString DePaginaCodigo(const QByteArray& bytes) {
    QString r;
    r.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<uchar>(c);
        if (b >= 0x80 && b <= 0x9F)
            r.append(QChar(k80a9F[b - 0x80] ? k80a9F[b - 0x80] : char16_t(b)));
        else
            r.append(QChar(char16_t(b)));
    }
    return r;
}

}  // namespace vorka
