/*
 * Converts numbers, dates and variants to text and back in the platform's notation, with
 * separators and date patterns taken from one shared FormatSettings object. The Opt parsers report
 * bad input as nullopt, the Def ones substitute a default and TextoNumerico throws. FormatDateTime
 * rewrites a pattern for Qt, while FormatFloat splits a mask into sections, has LerSecao describe
 * the chosen one and assembles the digits from that.
 */
#include "common/formato.h"

#include "common/erros.h"

#include <QLocale>
#include <cmath>

namespace vorka {

// Returns the single instance by reference, so a change made through it affects later conversions
// throughout the program.
TFormatSettings& FormatSettings() {
    static TFormatSettings s;
    return s;
}

QString FloatToStr(double v) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString t = QString::number(v, 'g', 15);
    if (t.contains(u'e')) {
        // Keep ordinary magnitudes in positional form, as the platform does up to 15 digits.
        const double a = std::fabs(v);
        // The 'g' format turns to exponents below 1e-4, so 0.00001 arrives as 1e-05. It is printed
        // again with 15 decimals and loses its trailing zeros, giving 0.00001; 1e15 and above keep
        // the exponent.
        if (a >= 1e-5 && a < 1e15) {
            t = QString::number(v, 'f', 15);
            while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.'))) t.chop(1);
        }
    }
    t.replace(u'.', FormatSettings().DecimalSeparator);
    return t;
}

QString IntToStr(qint64 v) { return QString::number(v); }

std::optional<double> StrToFloatOpt(const QString& s) {
    QString t = s.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QChar dec = FormatSettings().DecimalSeparator;
    if (dec != u'.') {
        if (t.contains(dec)) {
            // With ',' as separator, "12,5" is read as 12.5, but a text with both signs, such as
            // "1.234,5", is refused: thousands separators are not accepted.
            if (t.contains(u'.')) return std::nullopt;
            t.replace(dec, u'.');
        }
    }
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    // Texts for infinity and NaN may parse, yet they are refused so that callers get finite
    // numbers only.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

double StrToFloatDef(const QString& s, double padrao) { return StrToFloatOpt(s).value_or(padrao); }

std::optional<qint64> StrToIntOpt(const QString& s) {
    bool ok = false;
    qint64 v = s.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

qint64 StrToIntDef(const QString& s, qint64 padrao) { return StrToIntOpt(s).value_or(padrao); }

QString FormatDateTime(const QString& formato, const QDateTime& dt) {
    // Translate the platform notation into Qt's: "n" minutes, "m" month unless
    // it follows an hour, "z" milliseconds.
    QString q;
    // Tells the two meanings of "m" apart: "dd/mm/yyyy hh:mm" becomes "dd/MM/yyyy HH:mm", because
    // the flag set by the hour survives the colon.
    bool depoisHora = false;
    for (qsizetype i = 0; i < formato.size();) {
        QChar c = formato[i].toLower();
        qsizetype n = 1;
        while (i + n < formato.size() && formato[i + n].toLower() == c) ++n;
        if (formato[i] == u'"' || formato[i] == u'\'') {
            const QChar aspas = formato[i];
            qsizetype fim = formato.indexOf(aspas, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (fim < 0) fim = formato.size();
            q += u'\'' + formato.mid(i + 1, fim - i - 1) + u'\'';
            i = fim + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'd': q += QString(n >= 2 ? 2 : 1, u'd'); depoisHora = false; break;
        case 'y': q += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); depoisHora = false; break;
        case 'h': q += QString(n >= 2 ? 2 : 1, u'H'); depoisHora = true; break;
        case 'n': q += QString(n >= 2 ? 2 : 1, u'm'); depoisHora = false; break;
        case 'm':
            q += depoisHora ? QString(n >= 2 ? 2 : 1, u'm') : QString(n >= 2 ? 2 : 1, u'M');
            depoisHora = false;
            break;
        case 's': q += QString(n >= 2 ? 2 : 1, u's'); break;
        case 'z': q += QStringLiteral("zzz"); break;
        case '/': q += u'/'; break;
        case ':': q += u':'; break;
        default:
            // Other letters are quoted, since Qt would read some of them, such as "a" or "t", as
            // its own fields.
            if (formato[i].isLetter()) q += u'\'' + formato.mid(i, n) + u'\'';
            else q += formato.mid(i, n);
        }
        i += n;
    }
    return dt.toString(q);
}

QString DateToStr(const QDate& d) { return FormatDateTime(FormatSettings().ShortDateFormat, QDateTime(d, QTime(0, 0))); }

QString DateTimeToStr(const QDateTime& dt) {
    // Midnight is shown as a date alone, so a value at exactly 00:00:00 loses its time part in the
    // text.
    if (dt.time() == QTime(0, 0)) return DateToStr(dt.date());
    return FormatDateTime(FormatSettings().ShortDateFormat + u' ' + FormatSettings().LongTimeFormat, dt);
}

std::optional<QDateTime> StrToDateTimeOpt(const QString& s) {
    const QString t = s.trimmed();
    // Each pattern must match the whole text, so a date followed by a time never passes as a bare
    // date. A date alone gives midnight.
    for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) return dt;
    }
    return std::nullopt;
}

QString VarToStr(const QVariant& v) {
    // Invalid and null variants become an empty text, before the type is looked at.
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    case QMetaType::QDate: return DateToStr(v.toDate());
    case QMetaType::QDateTime: return DateTimeToStr(v.toDateTime());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

namespace {

// One mask section taken apart: literal text around the number and the digit counts between them.
// For "#,##0.00 kg" that is one integer digit at least, two decimals exactly, grouping on and "
// kg" as sufixo.
struct Secao {
    QString prefixo, sufixo;
    int minInteiros = 0;
    int minDecimais = 0, maxDecimais = 0;
    bool agrupar = false;
    bool temDigito = false;
};

// Scans a section as prefix, number, suffix. The first character outside the number's own set ends
// it, and later mask characters are plain text: "0 x 0" has one digit position and the suffix " x
// 0".
Secao LerSecao(const QString& m) {
    Secao s;
    bool emNumero = false, depoisNumero = false, decimal = false;
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m[i];
        if (c == u'"' || c == u'\'') {
            qsizetype fim = m.indexOf(c, i + 1);
            if (fim < 0) fim = m.size();
            (depoisNumero || emNumero ? s.sufixo : s.prefixo) += m.mid(i + 1, fim - i - 1);
            i = fim;
            if (emNumero) { emNumero = false; depoisNumero = true; }
            continue;
        }
        if (!depoisNumero && (c == u'0' || c == u'#' || c == u',' || c == u'.')) {
            emNumero = true;
            if (c == u'.') decimal = true;
            else if (c == u',') s.agrupar = true;
            else {
                s.temDigito = true;
                if (decimal) {
                    ++s.maxDecimais;
                    // The last '0' fixes the minimum, counting any '#' before it: "0.0#" needs one
                    // decimal, "0.#0" needs two.
                    if (c == u'0') s.minDecimais = s.maxDecimais;
                } else if (c == u'0') {
                    ++s.minInteiros;
                } else if (s.minInteiros > 0) {
                    ++s.minInteiros;  // '#' after a '0' still stands for a digit position
                }
            }
            continue;
        }
        if (emNumero) { emNumero = false; depoisNumero = true; }
        (depoisNumero ? s.sufixo : s.prefixo) += c;
    }
    return s;
}

}  // namespace

QString FormatFloat(const QString& mascara, double valor) {
    QStringList secoes;
    {
        QString atual;
        QChar aspas;
        for (QChar c : mascara) {
            // A semicolon inside quotes is literal text and must not split the mask; the quotes
            // stay in for LerSecao to strip.
            if (!aspas.isNull()) { atual += c; if (c == aspas) aspas = QChar(); continue; }
            if (c == u'"' || c == u'\'') { aspas = c; atual += c; continue; }
            if (c == u';') { secoes << atual; atual.clear(); continue; }
            atual += c;
        }
        secoes << atual;
    }
    const auto& fs = FormatSettings();
    if (mascara.isEmpty() || std::isnan(valor) || std::isinf(valor)) return FloatToStr(valor);

    int indice = 0;
    bool negativoComSecao = false;
    // The digits come from the absolute value, so a negative section must show the sign itself:
    // "0;(0)" turns -5 into "(5)".
    if (valor < 0 && secoes.size() >= 2 && !secoes[1].isEmpty()) { indice = 1; negativoComSecao = true; }
    Secao s = LerSecao(secoes[indice]);
    double a = std::fabs(valor);
    // Round half away from zero at the section's decimals, as the platform does.
    QString digitos = QString::number(a, 'f', s.maxDecimais);
    // The zero section is chosen after rounding: under "0.00;-0.00;zero" the value 0.001 becomes
    // 0.00 and prints "zero".
    if (secoes.size() >= 3 && !secoes[2].isEmpty() && digitos.toDouble() == 0.0) {
        s = LerSecao(secoes[2]);
        negativoComSecao = true;
        digitos = QString::number(0.0, 'f', s.maxDecimais);
    }
    QString inteiro = digitos.section(u'.', 0, 0);
    QString frac = s.maxDecimais > 0 ? digitos.section(u'.', 1, 1) : QString();
    while (frac.size() > s.minDecimais && frac.endsWith(u'0')) frac.chop(1);
    // Without a '0' before the point a lone zero is dropped, so "#.00" shows 0.5 as the decimal
    // separator and 50.
    if (inteiro == u"0" && s.minInteiros == 0) inteiro.clear();
    while (inteiro.size() < s.minInteiros) inteiro.prepend(u'0');
    if (s.agrupar && inteiro.size() > 3) {
        QString g;
        int n = 0;
        for (qsizetype i = inteiro.size() - 1; i >= 0; --i) {
            g.prepend(inteiro[i]);
            // The i > 0 test avoids a leading separator: 123456 gets one, after the 3, and none
            // before the 1.
            if (++n % 3 == 0 && i > 0) g.prepend(fs.ThousandSeparator);
        }
        inteiro = g;
    }
    QString numero = inteiro;
    if (!frac.isEmpty()) numero += fs.DecimalSeparator + frac;
    // A section of pure text prints no digits, only its literals.
    if (!s.temDigito) numero.clear();
    // A value that rounds to zero loses its minus: -0.004 under "0.00" prints as zero without a
    // sign.
    const bool negativo = valor < 0 && !negativoComSecao && digitos.toDouble() != 0.0;
    return s.prefixo + (negativo ? QStringLiteral("-") : QString()) + numero + s.sufixo;
}

double TextoNumerico(const QString& texto) {
    const auto v = StrToFloatOpt(texto.trimmed());
    if (!v) throw EVorka(QStringLiteral("'%1' não é um valor numérico válido").arg(texto));
    return *v;
}

// With an empty mask, 123 becomes "00000123", and company code "7" appends "007". Longer codes are
// not cut, and an empty or non-numeric code throws EVorka when the company is printed.
QString FormatarNumeroCaixa(double sequencia, const QString& mascara, bool imprimeEmpresa, const QString& codigoFabrica) {
    QString n = FormatFloat(mascara.isEmpty() ? QStringLiteral("00000000") : mascara, sequencia);
    if (imprimeEmpresa) n += FormatFloat(QStringLiteral("000"), TextoNumerico(codigoFabrica));
    return n;
}

}  // namespace vorka
