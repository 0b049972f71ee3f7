/*
 * Draws a ZPL label, reads its barcodes back from the picture and compares them with the data they
 * were meant to carry. ExigirEtiquetaVerificada is the gate: it does nothing when the setting is
 * off, otherwise it runs VerificarEtiquetaZpl and throws if something failed. Each code goes
 * through position, quiet zone, GS1 rules and decoding, in that order, and stops at its first
 * failure. Checks report by text, where an empty string means passed. The scanners are kept per
 * thread, so label threads need no lock between them.
 */
#include "labels/verifica_etiqueta.h"

#include "common/configuracao.h"
#include "labels/zpl_render.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <cmath>
#include <map>
#include <memory>

#include <dmtx.h>
#include <zbar.h>

namespace vorka {

namespace {

// The decoder's C interface lives in its namespace when read from C++.
using namespace ::zbar;

// ---- GS1 element strings ------------------------------------------------------

// An application identifier: its digits, the data's kind and length.
struct Ai {
    const char* ai;     // the identifier's digits; a trailing 'n' is any decimal-point digit 0–5
    bool numerico;
    int minimo, maximo; // data length (equal for a fixed length)
    enum Regra { Nada, Verificador, Data, PesoLiquido } regra = Nada;
};

// The identifiers a box label carries, and those of the same families.
constexpr Ai kAis[] = {
    {"00", true, 18, 18, Ai::Verificador},  {"01", true, 14, 14, Ai::Verificador}, {"02", true, 14, 14, Ai::Verificador},
    {"10", false, 1, 20},                   {"11", true, 6, 6, Ai::Data},          {"12", true, 6, 6, Ai::Data},
    {"13", true, 6, 6, Ai::Data},           {"15", true, 6, 6, Ai::Data},          {"16", true, 6, 6, Ai::Data},
    {"17", true, 6, 6, Ai::Data},           {"20", true, 2, 2},                    {"21", false, 1, 20},
    {"22", false, 1, 20},                   {"240", false, 1, 30},                 {"241", false, 1, 30},
    {"250", false, 1, 30},                  {"251", false, 1, 30},                 {"30", true, 1, 8},
    {"310n", true, 6, 6, Ai::PesoLiquido},  {"311n", true, 6, 6},                  {"312n", true, 6, 6},
    {"313n", true, 6, 6},                   {"314n", true, 6, 6},                  {"315n", true, 6, 6},
    {"316n", true, 6, 6},                   {"320n", true, 6, 6},                  {"330n", true, 6, 6},
    {"340n", true, 6, 6},                   {"356n", true, 6, 6},                  {"37", true, 1, 8},
    {"390n", true, 1, 15},                  {"392n", true, 1, 15},                 {"400", false, 1, 30},
    {"401", false, 1, 30},                  {"402", true, 17, 17, Ai::Verificador}, {"403", false, 1, 30},
    {"410", true, 13, 13, Ai::Verificador}, {"411", true, 13, 13, Ai::Verificador}, {"412", true, 13, 13, Ai::Verificador},
    {"413", true, 13, 13, Ai::Verificador}, {"414", true, 13, 13, Ai::Verificador}, {"420", false, 1, 20},
    {"422", true, 3, 3},                    {"7003", true, 10, 10},                {"8005", true, 6, 6},
    {"8020", false, 1, 25},                 {"90", false, 1, 30},                  {"91", false, 1, 90},
    {"92", false, 1, 90},                   {"93", false, 1, 90},                  {"94", false, 1, 90},
    {"95", false, 1, 90},                   {"96", false, 1, 90},                  {"97", false, 1, 90},
    {"98", false, 1, 90},                   {"99", false, 1, 90},
};

// The identifier at the start of `s`, or none.
const Ai* AcharAi(QStringView s) {
    // No identifier in the table is the beginning of another, so the first match is the only one
    // and the order of the table does not matter. Keep that when adding entries. "3102" matches
    // "310n", while "3107" matches nothing because the last digit is above 5.
    for (const Ai& a : kAis) {
        const int n = int(qstrlen(a.ai));
        if (s.size() < n) continue;
        bool igual = true;
        for (int i = 0; i < n && igual; ++i) {
            const QChar c = s[i];
            igual = a.ai[i] == 'n' ? (c >= u'0' && c <= u'5') : c == QLatin1Char(a.ai[i]);
        }
        if (igual) return &a;
    }
    return nullptr;
}

bool SoDigitos(QStringView s) {
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    // An empty text does not count as digits.
    return !s.isEmpty();
}

// GS1 mod-10 check digit of all digits but the last.
bool VerificadorCerto(QStringView s) {
    int soma = 0;
    const qsizetype n = s.size() - 1;
    // Weights alternate 3, 1, 3… starting from the digit next to the check digit. For "123": 2×3 +
    // 1×1 = 7, and 10 − 7 = 3 matches the last digit. The outer % 10 turns a result of 10 into 0.
    // The text must be non-empty and all digits, which RegraElemento makes sure of before calling.
    for (qsizetype i = 0; i < n; ++i) soma += (s[i].unicode() - '0') * ((n - i) % 2 ? 3 : 1);
    return (10 - soma % 10) % 10 == s[n].unicode() - '0';
}

// The identifier holds its real digits ("3102", not "310n"). Lists of these are compared element
// by element, so order counts as well as content.
struct Elemento {
    QString ai, valor;
    bool operator==(const Elemento&) const = default;
};

// "(AI)value(AI)value…" as written in a mode-D field.
std::optional<QList<Elemento>> ElementosEntreParenteses(const QString& s, QString* erro) {
    QList<Elemento> r;
    qsizetype i = 0;
    if (s.isEmpty() || s[0] != u'(') {
        *erro = QStringLiteral("GS1: o texto não começa por um AI entre parênteses");
        return std::nullopt;
    }
    while (i < s.size()) {
        const qsizetype fecha = s.indexOf(u')', i);
        // The start check and the jump to the next "(" keep i on an opening parenthesis, so what
        // stops a malformed text here is a missing ")".
        if (s[i] != u'(' || fecha < 0) {
            *erro = QStringLiteral("GS1: parênteses sem par em \"%1\"").arg(s);
            return std::nullopt;
        }
        Elemento e;
        e.ai = s.mid(i + 1, fecha - i - 1);
        const qsizetype prox = s.indexOf(u'(', fecha + 1);
        // A value runs to the next "(" or to the end, so it cannot contain "(" itself. In
        // "(10)AB(37)5" the first pass finds ")" at 3 and "(" at 6, giving identifier "10" and
        // value "AB", and the second starts at 6.
        e.valor = s.mid(fecha + 1, prox < 0 ? -1 : prox - fecha - 1);
        r.append(e);
        i = prox < 0 ? s.size() : prox;
    }
    return r;
}

// The element string a reader gives (FNC1 after variable-length data read as GS).
std::optional<QList<Elemento>> ElementosLidos(const QString& s) {
    QList<Elemento> r;
    qsizetype i = 0;
    while (i < s.size()) {
        // Skips a separator that comes where an identifier is expected, such as one after
        // fixed-length data.
        if (s[i] == QChar(0x1D)) {
            ++i;
            continue;
        }
        const Ai* a = AcharAi(QStringView(s).mid(i));
        // An unknown identifier ends the whole parse: without its length there is no telling where
        // the next element begins.
        if (!a) return std::nullopt;
        const qsizetype n = qstrlen(a->ai);
        Elemento e;
        e.ai = s.mid(i, n);
        i += n;
        // Fixed-length data needs no separator, so it is cut by length; variable data runs to the
        // next GS or the end. "3710", GS, "10AB" gives (37)10 and (10)AB. Lengths and characters
        // are not checked here: a value cut short simply differs from the expected one in
        // Verificar.
        if (a->minimo == a->maximo) {
            e.valor = s.mid(i, a->maximo);
            i += e.valor.size();
        } else {
            const qsizetype gs = s.indexOf(QChar(0x1D), i);
            e.valor = s.mid(i, gs < 0 ? -1 : gs - i);
            i = gs < 0 ? s.size() : gs + 1;
        }
        r.append(e);
    }
    return r;
}

// Returns an empty text when the element is right, else the first broken rule. Length and digits
// are checked before the switch because the rules in it index into the value and count on its
// form.
QString RegraElemento(const Elemento& e, std::optional<double> peso) {
    const Ai* a = AcharAi(e.ai);
    // AcharAi only matches the beginning, so the lengths are compared too: "(0112)" starts like
    // "01" but is refused.
    if (!a || qstrlen(a->ai) != size_t(e.ai.size()))
        return QStringLiteral("GS1: AI (%1) desconhecido").arg(e.ai);
    const qsizetype n = e.valor.size();
    if (n < a->minimo || n > a->maximo)
        return a->minimo == a->maximo
                   ? QStringLiteral("GS1: AI (%1) com %2 caracteres, deveria ter %3").arg(e.ai).arg(n).arg(a->maximo)
                   : QStringLiteral("GS1: AI (%1) com %2 caracteres, o máximo é %3").arg(e.ai).arg(n).arg(a->maximo);
    if (a->numerico && !SoDigitos(e.valor)) return QStringLiteral("GS1: AI (%1) não numérico: \"%2\"").arg(e.ai, e.valor);
    // Spaces and control characters are refused, as is anything beyond ASCII.
    for (const QChar c : e.valor)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return QStringLiteral("GS1: AI (%1) com caractere não permitido: \"%2\"").arg(e.ai, e.valor);
    switch (a->regra) {
    case Ai::Verificador:
        if (!VerificadorCerto(e.valor)) return QStringLiteral("GS1: dígito verificador errado no AI (%1) %2").arg(e.ai, e.valor);
        break;
    case Ai::Data: {
        // The value is YYMMDD, with the year taken as 20YY. "240229" passes because February 2024
        // has 29 days, "230229" does not. Day 00 passes, which GS1 uses for a date without a given
        // day.
        const int mes = e.valor.mid(2, 2).toInt(), dia = e.valor.mid(4, 2).toInt();
        const int ano = 2000 + e.valor.left(2).toInt();
        if (mes < 1 || mes > 12 || dia > QDate(ano, mes, 1).daysInMonth())
            return QStringLiteral("GS1: data inválida no AI (%1) %2").arg(e.ai, e.valor);
        break;
    }
    case Ai::PesoLiquido:
        // With no recorded weight there is nothing to compare, and the element passes on its form
        // alone.
        if (peso) {
            // The fourth digit of the identifier is the number of decimals: (3102)001235 means
            // 12.35 kg.
            const int casas = e.ai[3].unicode() - '0';
            const double lido = e.valor.toDouble() / std::pow(10.0, casas);
            // Allows half a unit of the last printed digit, as rounding does, plus a little for
            // floating-point noise. Against 12.35 a recorded 12.346 passes (0.004 off, limit
            // 0.005) and 12.34 fails.
            if (std::abs(lido - *peso) > 0.5 * std::pow(10.0, -casas) + 1e-9)
                return QStringLiteral("GS1: peso líquido do AI (%1) é %2 kg, o registrado é %3 kg")
                    .arg(e.ai, QString::number(lido, 'f', casas), QString::number(*peso, 'f', std::max(casas, 3)));
        }
        break;
    case Ai::Nada:
        break;
    }
    return {};
}

// ---- decoding -------------------------------------------------------------------

struct Lido {
    // Raw bytes as the decoder gave them; Verificar picks the text encoding by the kind of code.
    // The flag tells whether the reader reported the GS1 mark.
    QByteArray dados;
    bool gs1 = false;
};

zbar_symbol_type_t SimboloZbar(const QByteArray& comando) {
    if (comando == "BC") return ZBAR_CODE128;
    if (comando == "BE") return ZBAR_EAN13;
    if (comando == "B2") return ZBAR_I25;
    if (comando == "B3") return ZBAR_CODE39;
    if (comando == "BQ") return ZBAR_QRCODE;
    // No decoded symbol carries this type, so a command outside the list ends as unread.
    return ZBAR_NONE;
}

std::optional<Lido> Escanear(zbar_image_scanner_t* leitor, const QImage& cinza, zbar_symbol_type_t tipo);

// A grey picture's rows one after the other, without the rows' padding, as
// both decoders take them (Y800, 8 bits a dot).
QByteArray LinhasSemPreenchimento(const QImage& cinza) {
    QByteArray linhas;
    linhas.reserve(qsizetype(cinza.width()) * cinza.height());
    // QImage aligns rows to 4 bytes, so a 317-dot row takes 320 bytes. Copying only the 317 keeps
    // each row starting where the decoders expect it.
    for (int y = 0; y < cinza.height(); ++y) linhas.append(reinterpret_cast<const char*>(cinza.constScanLine(y)), cinza.width());
    return linhas;
}

// The first symbol of that kind in a grey picture.
std::optional<Lido> LerZbar(const QImage& cinza, zbar_symbol_type_t tipo) {
    // A scanner is costly to make (its decoders' tables): each label thread
    // keeps one per kind of code.
    using Leitor = std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)>;
    // Being thread-local, the map needs no lock, and its scanners are destroyed when the thread
    // ends.
    thread_local std::map<int, Leitor> leitores;
    auto it = leitores.find(tipo);
    if (it != leitores.end()) return Escanear(it->second.get(), cinza, tipo);
    Leitor leitor(zbar_image_scanner_create(), &zbar_image_scanner_destroy);
    // Every kind is switched off before the wanted one is switched on, so that bars are not taken
    // for another symbology. These settings stay with the kept scanner and are made only once.
    zbar_image_scanner_set_config(leitor.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(leitor.get(), tipo, ZBAR_CFG_ENABLE, 1);
    // Lets codes of a single character through, where a longer minimum would drop them.
    zbar_image_scanner_set_config(leitor.get(), tipo, ZBAR_CFG_MIN_LEN, 1);
    // The picture is the code alone: a 1-D code is read across every fourth
    // line of dots (both ways, for rotated fields); QR codes need them all.
    const int densidade = tipo == ZBAR_QRCODE ? 1 : 4;
    zbar_image_scanner_set_config(leitor.get(), ZBAR_NONE, ZBAR_CFG_X_DENSITY, densidade);
    zbar_image_scanner_set_config(leitor.get(), ZBAR_NONE, ZBAR_CFG_Y_DENSITY, densidade);
    // Taken before the move, which leaves the local pointer empty.
    zbar_image_scanner_t* const p = leitor.get();
    leitores.emplace(tipo, std::move(leitor));
    return Escanear(p, cinza, tipo);
}

std::optional<Lido> Escanear(zbar_image_scanner_t* leitor, const QImage& cinza, zbar_symbol_type_t tipo) {
    std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> img(zbar_image_create(), &zbar_image_destroy);
    zbar_image_set_format(img.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img.get(), unsigned(cinza.width()), unsigned(cinza.height()));
    const QByteArray linhas = LinhasSemPreenchimento(cinza);
    // No cleanup handler is given: the byte array keeps ownership of the dots and must live until
    // the scan is done.
    zbar_image_set_data(img.get(), linhas.constData(), unsigned(linhas.size()), nullptr);
    // Zero means nothing was found and a negative value an error; both count as unread.
    if (zbar_scan_image(leitor, img.get()) <= 0) return std::nullopt;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(img.get()); s; s = zbar_symbol_next(s)) {
        if (zbar_symbol_get_type(s) != tipo) continue;
        Lido l;
        // The symbol belongs to the image, which is destroyed on return, so the data is copied
        // out. The explicit length keeps zero bytes inside it.
        l.dados = QByteArray(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
        l.gs1 = (zbar_symbol_get_modifiers(s) & (1 << ZBAR_MOD_GS1)) != 0;
        return l;
    }
    return std::nullopt;
}

std::optional<Lido> LerDmtx(const QImage& cinza) {
    QByteArray linhas = LinhasSemPreenchimento(cinza);
    // The library works on the caller's dots without copying them, so the array must outlive the
    // image.
    DmtxImage* img = dmtxImageCreate(reinterpret_cast<unsigned char*>(linhas.data()), cinza.width(), cinza.height(), DmtxPack8bppK);
    if (!img) return std::nullopt;
    std::optional<Lido> r;
    if (DmtxDecode* dec = dmtxDecodeCreate(img, 1)) {
        // Gives the search for a symbol 500 ms, so a picture without one cannot hold up the label
        // thread.
        DmtxTime limite = dmtxTimeAdd(dmtxTimeNow(), 500);
        if (DmtxRegion* reg = dmtxRegionFindNext(dec, &limite)) {
            if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
                // The message is copied before it is destroyed. The GS1 flag stays false, as it is
                // not taken from this decoder.
                r = Lido{QByteArray(reinterpret_cast<const char*>(msg->output), int(msg->outputIdx)), false};
                dmtxMessageDestroy(&msg);
            }
            dmtxRegionDestroy(&reg);
        }
        dmtxDecodeDestroy(&dec);
    }
    dmtxImageDestroy(&img);
    return r;
}

// Middle of the grey scale: 127 counts as dark, 128 as light.
bool Escuro(QRgb p) { return qGray(p) < 128; }

// Dark dots of the quiet zone (the zone less the bars) on the label.
bool ZonaOcupada(const QImage& etiqueta, const QRect& zona, const QRect& barras) {
    const QRect area = zona.intersected(etiqueta.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Rows are read as 32-bit pixels, here and in Verificar, so the label picture must be in
        // such a format.
        const QRgb* l = reinterpret_cast<const QRgb*>(etiqueta.constScanLine(y));
        const bool linhaBarras = y >= barras.top() && y <= barras.bottom();
        for (int x = area.left(); x <= area.right(); ++x) {
            if (linhaBarras && x >= barras.left() && x <= barras.right()) {
                // Jumps to the last column of the bars, and the loop's own step then goes past it.
                // Only dots around the bars are tested.
                x = barras.right();
                continue;
            }
            if (Escuro(l[x])) return true;
        }
    }
    return false;
}

QString Verificar(const QImage& etiqueta, const CodigoZpl& k, const OpcoesVerificacao& op, QString* lidoTexto) {
    const QString nome = QStringLiteral("\"%1\"").arg(k.dados);
    // These two bounds checks must stay ahead of the copy below, which reads the label's rows
    // directly at the zone's coordinates.
    if (!etiqueta.rect().contains(k.barras))
        return QStringLiteral("o código de barras %1 não cabe na etiqueta").arg(nome);
    if (!etiqueta.rect().contains(k.zonaLivre))
        return QStringLiteral("o código de barras %1 não tem a zona livre dentro da etiqueta").arg(nome);
    if (ZonaOcupada(etiqueta, k.zonaLivre, k.barras))
        return QStringLiteral("a zona livre do código de barras %1 está ocupada").arg(nome);
    if (k.gs1) {
        // Done before decoding, so wrong data is reported by the rule it breaks even when the bars
        // themselves would read back perfectly.
        const QString regra = RegrasGs1(k.dados, op.pesoLiquido);
        if (!regra.isEmpty()) return regra;
    }
    // The code and its quiet zone, on a white margin for the decoder.
    const int margem = 8;
    // A zone of 300 by 100 dots gives a picture of 316 by 116, with 8 white dots on each side.
    QImage recorte(k.zonaLivre.width() + 2 * margem, k.zonaLivre.height() + 2 * margem, QImage::Format_Grayscale8);
    recorte.fill(255);
    for (int y = 0; y < k.zonaLivre.height(); ++y) {
        const QRgb* o = reinterpret_cast<const QRgb*>(etiqueta.constScanLine(k.zonaLivre.top() + y)) + k.zonaLivre.left();
        uchar* d = recorte.scanLine(y + margem) + margem;
        for (int x = 0; x < k.zonaLivre.width(); ++x) d[x] = uchar(qGray(o[x]));
    }
    std::optional<Lido> lido;
    if (k.comando == "BX") lido = LerDmtx(recorte);
    else lido = LerZbar(recorte, SimboloZbar(k.comando));
    if (!lido) return QStringLiteral("o código de barras %1 não pôde ser lido").arg(nome);
    // Readers give QR text as UTF-8; the other codes are bytes of Latin-1.
    const QString texto = k.comando == "BQ" ? QString::fromUtf8(lido->dados) : QString::fromLatin1(lido->dados);
    *lidoTexto = texto;
    if (k.gs1) {
        QString erro;
        const auto esperados = ElementosEntreParenteses(k.dados, &erro);
        // A code read without the GS1 mark is not split at all and fails, even if its characters
        // are the expected ones. Otherwise elements are compared rather than text, since the
        // expected data has parentheses and the text read has separators.
        const auto lidos = lido->gs1 ? ElementosLidos(texto) : std::nullopt;
        if (!lidos || !esperados || *lidos != *esperados) {
            QString legivel = texto;
            legivel.replace(QChar(0x1D), QStringLiteral("<GS>"));
            return QStringLiteral("o código de barras %1 foi lido como \"%2\"%3")
                .arg(nome, legivel, lido->gs1 ? QString() : QStringLiteral(" (sem FNC1 de GS1)"));
        }
        return {};
    }
    if (texto != k.dados) return QStringLiteral("o código de barras %1 foi lido como \"%2\"").arg(nome, texto);
    return {};
}

// Whether a barcode command appears at all (most of the cost is drawing).
bool TemCodigo(const QByteArray& zpl) {
    // Setting bit 0x20 makes letters lower case and leaves digits as they are, so "^BC" and "^bc"
    // both match. A false hit only costs a drawing, whereas a missed command would skip the check,
    // so a barcode command newly handled must be added here too.
    for (qsizetype i = zpl.indexOf('^'); i >= 0 && i + 2 < zpl.size(); i = zpl.indexOf('^', i + 1)) {
        if ((zpl[i + 1] | 0x20) != 'b') continue;
        const char k = char(zpl[i + 2] | 0x20);
        if (k == 'c' || k == 'e' || k == '2' || k == '3' || k == 'q' || k == 'x' || k == '7') return true;
    }
    return false;
}

}  // namespace

QString RegrasGs1(const QString& elementos, std::optional<double> pesoLiquido) {
    QString erro;
    const auto lista = ElementosEntreParenteses(elementos, &erro);
    // The parser's own message is passed on when the text cannot be split.
    if (!lista) return erro;
    for (const Elemento& e : *lista) {
        const QString r = RegraElemento(e, pesoLiquido);
        if (!r.isEmpty()) return r;
    }
    return {};
}

QString VerificacaoEtiqueta::Mensagem() const {
    if (falhas.isEmpty()) return {};
    // All failures are joined into one text, translated when it is asked for.
    return QCoreApplication::translate("vorka::TVerificacaoEtiqueta", "Etiqueta reprovada na verificação: %1")
        .arg(falhas.join(QStringLiteral("; ")));
}

VerificacaoEtiqueta VerificarEtiquetaZpl(const QByteArray& zpl, const OpcoesVerificacao& opcoes) {
    VerificacaoEtiqueta v;
    // A label without barcodes returns at once with no failure, even where there is no graphical
    // application.
    if (!TemCodigo(zpl)) return v;
    // Text needs the fonts of a GUI application (offscreen will do); without
    // one no label is drawn, so none is taken as read.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        v.falhas.append(QStringLiteral("o programa não tem aplicação gráfica para desenhar a etiqueta"));
        return v;
    }
    OpcoesZpl oz;
    oz.dpi = opcoes.dpi;
    oz.apenasCodigos = true;
    const ResultadoZpl r = RenderizarZpl(zpl, oz);
    // A code the renderer could not draw (data its symbology refuses) is
    // one the printer would not print right either.
    for (const QString& a : r.avisos)
        if (a.startsWith(QLatin1String("^B")))
            v.falhas.append(QStringLiteral("o código de barras não pôde ser gerado (%1)").arg(a));
    for (qsizetype i = 0; i < r.etiquetas.size(); ++i) {
        const QImage& img = r.etiquetas[i];
        // value() gives an empty list if a label has no entry of its own.
        for (const CodigoZpl& k : r.codigos.value(i)) {
            CodigoVerificado c;
            c.comando = k.comando;
            c.esperado = k.dados;
            if (k.comando == "B7") {
                // No decoder of the machine reads PDF417: drawn, not read back.
                v.avisos.append(QStringLiteral("^B7 \"%1\" não verificado").arg(k.dados));
                v.codigos.append(c);
                continue;
            }
            c.falha = Verificar(img, k, opcoes, &c.lido);
            // The loop goes on after a failure, so one run reports all the bad codes of the text.
            // Each code is listed, passed or not.
            if (!c.falha.isEmpty()) v.falhas.append(c.falha);
            v.codigos.append(c);
        }
    }
    return v;
}

// Verification is on unless the setting turns it off.
bool VerificacaoEtiquetaLigada() { return Configuracao(QStringLiteral("Printing/VerifyLabels"), true).toBool(); }

void ExigirEtiquetaVerificada(const QByteArray& zpl, const OpcoesVerificacao& opcoes) {
    if (!VerificacaoEtiquetaLigada()) return;
    const VerificacaoEtiqueta v = VerificarEtiquetaZpl(zpl, opcoes);
    // The exception is what keeps the label from being sent, so this has to be called before
    // anything goes to the printer.
    if (!v.Aprovada()) throw EEtiquetaReprovada(v.Mensagem());
}

}  // namespace vorka
