/*
 * Turns a ZPL byte stream into one image per label and notes where each drawn barcode lies and
 * what it should read as. RenderizarZpl cuts the stream into commands and feeds them in order to a
 * Leitor, which collects settings in m_campo until the field closes, then queues a Desenho for it.
 * Painting waits for FecharEtiqueta, because without ^PW or ^LL the label size depends on
 * everything queued. Barcodes are encoded by libzint in CodificarBarras and recorded by
 * TextoInterpretacao as they are queued. Problems become entries in avisos or desconhecidos
 * instead of stopping the run.
 */
#include "labels/zpl_render.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStringDecoder>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <sys/mman.h>
#include <zint.h>

namespace vorka {

namespace {

// Largest value any size parameter may take (dots); keeps arithmetic sane on garbage.
constexpr int kMaxDots = 32000;

// `lo` must not exceed `hi`: std::clamp is undefined otherwise, so a computed upper bound has to
// be kept at or above the lower one.
int Limitar(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// A numeric parameter; empty or not a number gives `padrao`.
int Numero(const QList<QByteArray>& p, int i, int padrao) {
    // ZPL lets trailing parameters be left out, so an index past the end counts as an empty
    // parameter.
    if (i >= p.size()) return padrao;
    const QByteArray t = p[i].trimmed();
    if (t.isEmpty()) return padrao;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return padrao;
    // Clamped before the cast, because converting a double outside the int range is undefined.
    // Fractions are cut, not rounded: "12.7" gives 12, and "1e9" gives 32000.
    return static_cast<int>(std::clamp(d, -double(kMaxDots), double(kMaxDots)));
}

// Unlike Numero, this keeps the fraction and does not bound the value, so the caller must clamp
// the result itself.
double NumeroReal(const QList<QByteArray>& p, int i, double padrao) {
    if (i >= p.size()) return padrao;
    bool ok = false;
    const double d = p[i].trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : padrao;
}

// Only the first character counts, in upper case, so "y" and "Yes" both answer 'Y'. The cast to
// unsigned char matters: std::toupper is undefined for the negative values a plain char can hold.
char Letra(const QList<QByteArray>& p, int i, char padrao) {
    if (i >= p.size()) return padrao;
    const QByteArray t = p[i].trimmed();
    return t.isEmpty() ? padrao : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
}

// Field orientation: N normal, R 90° clockwise, I 180°, B 270°.
char Orientacao(const QList<QByteArray>& p, int i, char padrao) {
    // `padrao` is returned without being checked against the four letters. ^A relies on this: it
    // passes 0 to record "no orientation given", and DesenharTexto then falls back on ^FW.
    const char c = Letra(p, i, padrao);
    return (c == 'N' || c == 'R' || c == 'I' || c == 'B') ? c : padrao;
}

// The matrices assume y grows downwards, as in QImage. For 'R' a point (x, y) goes to (-y, x), so
// text running right, (10, 0), ends up running down, (0, 10); for 'B' it goes to (0, -10).
QTransform Rotacao(char o) {
    switch (o) {
    case 'R': return QTransform(0, 1, -1, 0, 0, 0);
    case 'I': return QTransform(-1, 0, 0, -1, 0, 0);
    case 'B': return QTransform(0, -1, 1, 0, 0, 0);
    default: return QTransform();
    }
}

// Places a field drawn in its own coordinates (box `caixa`, unrotated):
// ^FO puts the rotated box's top-left corner at the origin, ^FT puts `ancora`
// (baseline start of text, bottom-left of bars) there.
QTransform Posicionar(char o, const QRectF& caixa, QPointF ancora, bool tipoFT, QPointF origem) {
    // Qt applies the left factor first, so the field turns about its own origin and is then moved.
    // A 100 × 20 box with 'R' at ^FO50,50 turns into x -20…0, y 0…100; its top-left is (-20, 0),
    // so the shift is (70, 50) and the box covers x 50…70, y 50…150.
    QTransform r = Rotacao(o);
    QPointF desloc;
    if (tipoFT) desloc = origem - r.map(ancora);
    else desloc = origem - r.mapRect(caixa).topLeft();
    return r * QTransform::fromTranslate(desloc.x(), desloc.y());
}

// Scalable stand-ins for the printer's fonts: the proportional font 0 (bold,
// condensed) and the fixed-pitch bitmap fonts A–H and friends.
struct Fonte {
    // Whoever paints with this font must also scale the painter horizontally by escalaX. avanco
    // already includes that factor, so widths used for layout are true dots.
    QFont fonte;
    double escalaX = 1;
    double ascendente = 0; // dots from the cell top to the baseline
    double altura = 0;     // cell height in dots
    double avanco(const QString& s) const { return QFontMetricsF(fonte).horizontalAdvance(s) * escalaX; }
};

// ascent + descent of a family per pixel of em, measured once.
double ProporcaoCelula(const QString& familia, bool negrito) {
    QFont f(familia);
    // The large size keeps rounding in the metrics small against the ratio. CriarFonte divides by
    // the result, so a ratio too low to be a real font is replaced by 1.2.
    f.setPixelSize(1000);
    f.setBold(negrito);
    QFontMetricsF m(f);
    const double r = (m.ascent() + m.descent()) / 1000.0;
    return r > 0.2 ? r : 1.2;
}

struct BaseBitmap { char nome; int altura; int largura; };
// Cell sizes (height × width in dots) of the resident bitmap fonts.
constexpr BaseBitmap kBitmaps[] = {{'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10}, {'E', 28, 15},
                                   {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}, {'P', 20, 18}, {'Q', 28, 24},
                                   {'R', 35, 31}, {'S', 40, 35}, {'T', 48, 42}, {'U', 59, 53}, {'V', 80, 71}};

// Chooses a pixel size so that ascent plus descent fill the wanted cell height, then leaves the
// width to escalaX. The two ratios are measured on the first call and kept, so a QGuiApplication
// must exist by then. Zero for `h` or `w` means "not given".
Fonte CriarFonte(char nome, int h, int w) {
    static const QString sans = QStringLiteral("DejaVu Sans");
    static const QString mono = QStringLiteral("DejaVu Sans Mono");
    static const double rSans = ProporcaoCelula(sans, true);
    static const double rMono = ProporcaoCelula(mono, false);
    const BaseBitmap* bitmap = nullptr;
    for (const auto& b : kBitmaps)
        if (b.nome == nome) bitmap = &b;
    Fonte f;
    if (bitmap) {
        // Bitmap fonts grow by whole magnifications of their cell.
        const int mh = h > 0 ? Limitar(std::max(1, int(std::lround(double(h) / bitmap->altura))), 1, 10) : 0;
        const int mw = w > 0 ? Limitar(std::max(1, int(std::lround(double(w) / bitmap->largura))), 1, 10) : 0;
        // A dimension not given follows the other, and with neither the cell keeps its natural
        // size. Font A (9 × 5) with h=20 and w=0: 20/9 rounds to 2, magW copies it, and the cell
        // becomes 18 × 10.
        const int magH = mh ? mh : (mw ? mw : 1);
        const int magW = mw ? mw : magH;
        f.altura = double(bitmap->altura) * magH;
        const double larguraCelula = double(bitmap->largura) * magW;
        f.fonte = QFont(mono);
        f.fonte.setPixelSize(std::max(1, int(std::lround(f.altura / rMono))));
        // In a fixed-pitch font every digit advances alike, so stretching '0' to the cell width
        // puts the text on the printer's character grid.
        const double avanco = QFontMetricsF(f.fonte).horizontalAdvance(QLatin1Char('0'));
        f.escalaX = avanco > 0 ? larguraCelula / avanco : 1;
    } else {
        // Font 0 and every downloaded or unknown font.
        f.altura = Limitar(h > 0 ? h : (w > 0 ? w : 15), 1, kMaxDots);
        // Without a width the letters keep their normal proportion: h=30 gives escalaX 0.85. With
        // h=30 and w=20 it is 0.85 × 20 / 30, about 0.57. When neither is given the height is 15.
        const double largura = w > 0 ? Limitar(w, 1, kMaxDots) : f.altura;
        f.fonte = QFont(sans);
        f.fonte.setBold(true);
        f.fonte.setPixelSize(std::max(1, int(std::lround(f.altura / rSans))));
        f.escalaX = 0.85 * largura / f.altura;
    }
    f.fonte.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF m(f.fonte);
    const double total = m.ascent() + m.descent();
    // The pixel size was rounded to a whole number, so the font's real height may differ slightly
    // from `altura`. Scaling the ascent by their ratio keeps the baseline in proportion inside the
    // requested cell.
    f.ascendente = total > 0 ? m.ascent() * f.altura / total : f.altura * 0.8;
    return f;
}

// A piece of text at a baseline point, in the field's own coordinates.
struct Trecho {
    // The left end of the baseline, not the top corner, since that is the point drawText takes.
    QPointF base;
    QString texto;
};

// One thing to draw: in its own coordinates, placed by `posicao`.
struct Desenho {
    QTransform posicao;
    QRectF caixa;
    bool reverso = false;
    // Runs only when the label closes, long after its field is gone, so it must own copies of
    // everything it uses. It expects the painter to carry `posicao` already and draws in the
    // field's own dots.
    std::function<void(QPainter&)> pintar;
};

using Simbolo = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// Bars of a symbol in dots: each module `modulo` wide, `alturaLinha` tall per
// row (or `alturaTotal` for the whole symbol when not zero).
struct Barras {
    // Relative to the symbol's own top-left corner, quiet zone left out; painting code adds any
    // offset for a text line above.
    QList<QRect> retangulos;
    QSize tamanho;
    QString texto; // interpretation line
    QString erro;
    // What a reader should get from the bars, and the clear margin they need
    // (modules before and after them; all round for 2-D symbols).
    QString dados;
    bool gs1 = false;
    int modulo = 1;
    int zonaAntes = 10, zonaDepois = 10;
    bool bidimensional = false;
};

// Encodes with libzint and scales its vector output to whole dots. On failure `erro` is filled and
// the rest stays at its defaults, so test `erro` first. `dados`, `gs1`, the quiet zone and
// `modulo` are not set here: the caller sets them afterwards, since each call returns a fresh
// Barras.
Barras CodificarBarras(int simbologia, const QByteArray& dados, int modoEntrada, int modulo, int alturaTotal,
                       int alturaLinha, const std::function<void(zint_symbol*)>& ajustar = {}) {
    Barras b;
    Simbolo s(ZBarcode_Create(), &ZBarcode_Delete);
    if (!s) {
        b.erro = QStringLiteral("libzint");
        return b;
    }
    s->symbology = simbologia;
    s->input_mode = modoEntrada;
    s->show_hrt = 0;
    s->whitespace_width = 0;
    s->whitespace_height = 0;
    s->border_width = 0;
    s->guard_descent = 0;
    // Called after the common settings and before encoding, so a symbology can set its own options
    // and override the ones above.
    if (ajustar) ajustar(s.get());
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(dados.constData()), int(dados.size()));
    // libzint numbers its warnings below ZINT_ERROR, so a symbol encoded with a warning is still
    // used; only true errors are refused.
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector || s->width <= 0 || s->rows <= 0) {
        b.erro = QString::fromLatin1(s->errtxt);
        return b;
    }
    // Vector units are 2 per module at scale 1; EAN carries its quiet zones,
    // so the bars are measured from their own extent.
    const zint_vector* v = s->vector;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
        x0 = std::min(x0, r->x);
        y0 = std::min(y0, r->y);
        x1 = std::max(x1, r->x + r->width);
        y1 = std::max(y1, r->y + r->height);
    }
    const double unidade = 2.0 * (s->scale > 0 ? s->scale : 1.0);
    if (x1 <= x0 || y1 <= y0) {
        b.erro = QStringLiteral("libzint");
        return b;
    }
    // Dots per vector unit. With 3-dot modules at scale 1 this is 3 / 2 = 1.5, so a bar at 4 units
    // and 2 units wide covers dots 6 to 9.
    const double ex = modulo / unidade;
    const int largura = Limitar(int(std::lround((x1 - x0) * ex)), 1, kMaxDots);
    // Linear codes pass a total height and a row height of 0; 2-D codes do the reverse. A QR of 25
    // rows with 4-dot modules is thus 100 dots high, as it is wide, which keeps its modules
    // square.
    const int altura = Limitar(alturaTotal > 0 ? alturaTotal : s->rows * alturaLinha, 1, kMaxDots);
    const double ey = altura / double(y1 - y0);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
        if (r->colour != -1 && r->colour != 7) continue; // background-coloured pieces
        // Both edges are rounded from their absolute position instead of rounding the width on its
        // own. Pieces that share an edge therefore round it to the same dot, with no gap or
        // overlap between them, and errors do not add up along the symbol.
        const int a = int(std::lround((r->x - x0) * ex)), c = int(std::lround((r->x - x0 + r->width) * ex));
        const int d = int(std::lround((r->y - y0) * ey)), e = int(std::lround((r->y - y0 + r->height) * ey));
        if (c > a && e > d) b.retangulos.append(QRect(a, d, c - a, e - d));
    }
    b.tamanho = QSize(largura, altura);
    b.texto = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
    return b;
}

// Decodes field bytes by the ^CI in force.
QString DecodificarCampo(const QByteArray& bytes, int ci) {
    if (ci == 28 || ci == 29 || ci == 30) return QString::fromUtf8(bytes);
    if (ci == 27) return QString::fromLatin1(bytes);
    // Single-byte code page 850 when the platform knows it; Latin-1 otherwise.
    static const bool temCp850 = QStringDecoder("IBM850").isValid();
    // Support for the code page depends on how Qt was built, so it is asked once. The decoder
    // itself is created per call because it carries state between calls.
    if (temCp850) {
        QStringDecoder d("IBM850");
        return d.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

// ^FH: the indicator followed by two hexadecimal digits is that byte.
QByteArray ExpandirHex(const QByteArray& dados, char indicador) {
    // Works on raw bytes, before any character decoding: with '_' and ^CI28, "_C3_A3" becomes two
    // bytes that DecodificarCampo then reads as the single letter "ã". An indicator not followed
    // by two hexadecimal digits stays in the text as it is.
    QByteArray r;
    r.reserve(dados.size());
    for (qsizetype i = 0; i < dados.size(); ++i) {
        if (dados[i] == indicador && i + 2 < dados.size() + 0 && std::isxdigit(static_cast<unsigned char>(dados[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(dados[i + 2]))) {
            r.append(static_cast<char>(QByteArray(dados.mid(i + 1, 2)).toInt(nullptr, 16)));
            i += 2;
        } else {
            r.append(dados[i]);
        }
    }
    return r;
}

// State of one label being read (^XA … ^XZ).
class Leitor {
public:
    // Both arguments are kept as references, so they must outlive the reader. The resolution is
    // bounded here because it later sizes the image and the default modules.
    Leitor(const OpcoesZpl& o, ResultadoZpl& r) : m_op(o), m_res(r) {
        m_dpi = Limitar(o.dpi, 50, 1200);
        m_cfAltura = 0;
    }

    void Comando(char prefixo, const QByteArray& nome, const QByteArray& params);
    // Must be called after the last command, so that a label whose ^XZ never came is still
    // rendered.
    void Fim() {
        if (m_dentro) FecharEtiqueta();
    }

private:
    // Everything said about a field before it closes. The commands may come in various orders, so
    // they only store values here and FecharCampo decides what is drawn.
    struct Campo {
        bool ativo = false;
        QPointF origem;
        bool tipoFT = false;
        bool reverso = false;
        bool hex = false;
        char indicadorHex = '_';
        // Unset means that no ^FD came, which is not the same as an empty ^FD: NovoCampo counts
        // the empty one as content and closes the field, but carries a field without data on to
        // the new origin.
        std::optional<QByteArray> dados;
        // Font of this field (^A), when given.
        std::optional<char> fonteNome;
        // 0 means that ^A gave no orientation, and zero sizes mean that it gave none either;
        // DesenharTexto then looks to ^FW and ^CF.
        char fonteOrientacao = 0;
        int fonteAltura = 0, fonteLargura = 0;
        // Text block (^FB).
        bool bloco = false;
        int blocoLargura = 0, blocoLinhas = 1, blocoEspaco = 0;
        char blocoJustificar = 'L';
        // Barcode (^Bx) or graphic (^Gx): the command and its parameters.
        QByteArray codigo;
        QList<QByteArray> codigoParams;
        QByteArray grafico;
        QList<QByteArray> graficoParams;
    };

    void Unico(const QString& s, QStringList& lista) {
        if (!lista.contains(s)) lista.append(s);
    }
    // Puts the layout settings back to their defaults so that nothing of one label moves the next.
    // ^CI and ^BY are deliberately absent from the list: Comando also accepts them outside a
    // format, and a reset here would throw those values away.
    void AbrirEtiqueta() {
        m_dentro = true;
        m_desenhos.clear();
        m_codigos.clear();
        m_campo = Campo{};
        m_larguraPw = 0;
        m_alturaLl = 0;
        m_lhX = m_lhY = 0;
        m_ls = 0;
        m_lt = 0;
        m_lr = false;
        m_po = false;
        m_fw = 'N';
        m_cfFonte = 'A';
        m_cfAltura = 0;
        m_cfLargura = 0;
    }
    void FecharEtiqueta();
    void FecharCampo();
    void NovoCampo(const QList<QByteArray>& p, bool ft) {
        // A field with content ends at the next origin even without ^FS;
        // settings given before the origin (^A, ^FB, ^FR, ^Bx) stay with it.
        if (m_campo.ativo && (m_campo.dados || !m_campo.grafico.isEmpty())) FecharCampo();
        Campo c = m_campo.ativo ? m_campo : Campo{};
        c.ativo = true;
        c.tipoFT = ft;
        // m_posFT is kept without the ^LH, ^LS and ^LT offsets, because the next line adds them.
        // Storing a position that included them would shift a chained ^FT twice.
        const int x = Numero(p, 0, ft ? int(m_posFT.x()) : 0), y = Numero(p, 1, ft ? int(m_posFT.y()) : 0);
        c.origem = QPointF(x + m_lhX - m_ls, y + m_lhY + m_lt);
        m_campo = c;
    }
    // Commands that describe a field use this, so one that comes before any ^FO or ^FT opens a
    // field at the label's home position. The reference points into m_campo and is overwritten as
    // soon as the field closes.
    Campo& CampoAtual() {
        if (!m_campo.ativo) {
            m_campo = Campo{};
            m_campo.ativo = true;
            m_campo.origem = QPointF(m_lhX - m_ls, m_lhY + m_lt);
        }
        return m_campo;
    }
    void DesenharTexto(const Campo& c, const QString& texto);
    void DesenharCodigo(const Campo& c, const QString& texto);
    void DesenharGrafico(const Campo& c);
    // The position is fixed here with the current origin, so later ^LH or ^LS commands do not move
    // what is already queued. TextoInterpretacao depends on the new entry being the last in
    // m_desenhos.
    void Adicionar(const Campo& c, char orient, const QRectF& caixa, QPointF ancora, std::function<void(QPainter&)> f) {
        Desenho d;
        d.posicao = Posicionar(orient, caixa, ancora, c.tipoFT, c.origem);
        d.caixa = caixa;
        // ^FR and ^LR cancel out: under ^LRY every field is reversed except those that carry ^FR.
        // The value of ^LR counts as it stands when the field closes.
        d.reverso = c.reverso != m_lr;
        d.pintar = std::move(f);
        m_desenhos.append(std::move(d));
    }
    void TextoInterpretacao(const Campo& c, char orient, const Barras& b, bool mostrar, bool acima, int modulo);

    const OpcoesZpl& m_op;
    ResultadoZpl& m_res;
    int m_dpi = 203;
    bool m_dentro = false;
    QList<Desenho> m_desenhos;
    QList<CodigoZpl> m_codigos;
    Campo m_campo;
    // Where the last plain text ended, used by an ^FT that omits a coordinate.
    QPointF m_posFT;
    int m_larguraPw = 0, m_alturaLl = 0;
    int m_lhX = 0, m_lhY = 0, m_ls = 0, m_lt = 0;
    bool m_lr = false, m_po = false;
    char m_fw = 'N';
    char m_cfFonte = 'A';
    int m_cfAltura = 0, m_cfLargura = 0;
    int m_ci = 0;
    int m_byModulo = 2;
    double m_byRazao = 3.0;
    int m_byAltura = 10;
};

void Leitor::Comando(char prefixo, const QByteArray& nome, const QByteArray& params) {
    // The split suits commands with plain parameters only. ^FD and ^GF go back to `params`, since
    // their data may contain commas.
    const QList<QByteArray> p = params.split(',');
    if (prefixo == '~') {
        Unico(QLatin1Char('~') + QString::fromLatin1(nome), m_res.desconhecidos);
        return;
    }
    if (nome == "XA") {
        // A second ^XA ends the open label instead of discarding it, so a missing ^XZ costs no
        // output.
        if (m_dentro) FecharEtiqueta();
        AbrirEtiqueta();
        return;
    }
    if (!m_dentro) {
        // Settings outside a format still count; fields need one.
        if (nome == "CI") m_ci = Limitar(Numero(p, 0, 0), 0, 36);
        else if (nome == "BY") {
            m_byModulo = Limitar(Numero(p, 0, m_byModulo), 1, 10);
            m_byRazao = std::clamp(NumeroReal(p, 1, m_byRazao), 2.0, 3.0);
            m_byAltura = Limitar(Numero(p, 2, m_byAltura), 1, kMaxDots);
        } else if (nome != "XZ" && nome != "FX") {
            Unico(QLatin1Char('^') + QString::fromLatin1(nome), m_res.desconhecidos);
        }
        return;
    }
    if (nome == "XZ") {
        FecharEtiqueta();
    } else if (nome == "FO" || nome == "FT") {
        NovoCampo(p, nome == "FT");
    } else if (nome == "FD" || nome == "FV") {
        Campo& c = CampoAtual();
        // Several ^FD in one field are joined in order. The bytes stay raw here; ^FH and ^CI are
        // applied to the whole when the field closes, so an escape is also recognised when ^FH
        // follows the data.
        c.dados = c.dados.value_or(QByteArray()) + params;
    } else if (nome == "FS") {
        if (m_campo.ativo) FecharCampo();
        m_campo = Campo{};
    } else if (nome == "FH") {
        Campo& c = CampoAtual();
        c.hex = true;
        c.indicadorHex = params.isEmpty() ? '_' : params[0];
    } else if (nome == "FR") {
        CampoAtual().reverso = true;
    } else if (nome.size() == 2 && nome[0] == 'A') {
        Campo& c = CampoAtual();
        // ^A@ names a font file; any font not resident is drawn as font 0.
        c.fonteNome = nome[1] == '@' ? '0' : nome[1];
        c.fonteOrientacao = Orientacao(p, 0, 0);
        c.fonteAltura = Limitar(Numero(p, 1, 0), 0, kMaxDots);
        c.fonteLargura = Limitar(Numero(p, 2, 0), 0, kMaxDots);
    } else if (nome == "CF") {
        if (!p.isEmpty() && !p[0].trimmed().isEmpty()) m_cfFonte = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0].trimmed()[0])));
        m_cfAltura = Limitar(Numero(p, 1, m_cfAltura), 0, kMaxDots);
        m_cfLargura = Limitar(Numero(p, 2, m_cfLargura), 0, kMaxDots);
    } else if (nome == "FB") {
        Campo& c = CampoAtual();
        c.bloco = true;
        c.blocoLargura = Limitar(Numero(p, 0, 0), 0, kMaxDots);
        c.blocoLinhas = Limitar(Numero(p, 1, 1), 1, 9999);
        c.blocoEspaco = Limitar(Numero(p, 2, 0), -9999, 9999);
        const char j = Letra(p, 3, 'L');
        c.blocoJustificar = (j == 'C' || j == 'R' || j == 'J') ? j : 'L';
    } else if (nome == "GB" || nome == "GC" || nome == "GD") {
        Campo& c = CampoAtual();
        c.grafico = nome;
        c.graficoParams = p;
    } else if (nome == "GF") {
        // Kind, byte count, field count, bytes per row, then the data (which
        // holds commas of its own).
        Campo& c = CampoAtual();
        c.grafico = nome;
        c.graficoParams.clear();
        qsizetype inicio = 0;
        // Only the first four commas separate parameters; all that follows becomes the fifth entry
        // whole, because a comma inside the picture data means "fill the row". With fewer commas
        // the list ends up shorter than five, which DesenharGrafico checks.
        for (int k = 0; k < 4; ++k) {
            const qsizetype v = params.indexOf(',', inicio);
            if (v < 0) break;
            c.graficoParams.append(params.mid(inicio, v - inicio));
            inicio = v + 1;
        }
        c.graficoParams.append(params.mid(inicio));
    } else if (nome == "BC" || nome == "BE" || nome == "B2" || nome == "B3" || nome == "BQ" || nome == "BX" ||
               nome == "B7") {
        Campo& c = CampoAtual();
        c.codigo = nome;
        c.codigoParams = p;
    } else if (nome == "BY") {
        m_byModulo = Limitar(Numero(p, 0, m_byModulo), 1, 10);
        m_byRazao = std::clamp(NumeroReal(p, 1, m_byRazao), 2.0, 3.0);
        m_byAltura = Limitar(Numero(p, 2, m_byAltura), 1, kMaxDots);
    } else if (nome == "FW") {
        m_fw = Orientacao(p, 0, m_fw);
    } else if (nome == "PW") {
        m_larguraPw = Limitar(Numero(p, 0, 0), 0, kMaxDots);
    } else if (nome == "LL") {
        m_alturaLl = Limitar(Numero(p, 0, 0), 0, kMaxDots);
    } else if (nome == "LH") {
        m_lhX = Limitar(Numero(p, 0, 0), 0, kMaxDots);
        m_lhY = Limitar(Numero(p, 1, 0), 0, kMaxDots);
    } else if (nome == "LS") {
        m_ls = Limitar(Numero(p, 0, 0), -9999, 9999);
    } else if (nome == "LT") {
        m_lt = Limitar(Numero(p, 0, 0), -120, 120);
    } else if (nome == "LR") {
        m_lr = Letra(p, 0, 'N') == 'Y';
    } else if (nome == "PO") {
        m_po = Letra(p, 0, 'N') == 'I';
    } else if (nome == "CI") {
        m_ci = Limitar(Numero(p, 0, 0), 0, 36);
    } else if (nome == "FX" || nome == "PQ" || nome == "PR" || nome == "MD" || nome == "MN" || nome == "MT" ||
               nome == "MM" || nome == "PM" || nome == "JM") {
        // Comments and print settings: nothing to draw.
    } else {
        Unico(QLatin1Char('^') + QString::fromLatin1(nome), m_res.desconhecidos);
    }
}

void Leitor::FecharCampo() {
    // Copied and cleared first, so the field is closed whichever way this method returns. A
    // graphic wins over field data, and a barcode or font command without ^FD draws nothing.
    const Campo c = m_campo;
    m_campo = Campo{};
    if (!c.grafico.isEmpty()) {
        DesenharGrafico(c);
        return;
    }
    if (!c.dados) return;
    const QByteArray bytes = c.hex ? ExpandirHex(*c.dados, c.indicadorHex) : *c.dados;
    // The character set in force when the field closes applies to all its bytes, even if ^CI came
    // after the ^FD.
    const QString texto = DecodificarCampo(bytes, m_ci);
    if (!c.codigo.isEmpty()) DesenharCodigo(c, texto);
    else DesenharTexto(c, texto);
}

void Leitor::DesenharTexto(const Campo& c, const QString& texto) {
    const char nomeFonte = c.fonteNome.value_or(m_cfFonte);
    const int h = c.fonteNome ? (c.fonteAltura ? c.fonteAltura : m_cfAltura) : m_cfAltura;
    // A height given by ^A without a width means natural proportions, so the ^CF width is not
    // mixed in. After ^CF0,40,20 a field with ^A0N,60 uses 60 and automatic width, while a bare
    // ^A0N uses 40 and 20.
    const int w = c.fonteNome ? (c.fonteLargura ? c.fonteLargura : (c.fonteAltura ? 0 : m_cfLargura)) : m_cfLargura;
    const Fonte f = CriarFonte(nomeFonte, h, w);
    const char orient = c.fonteOrientacao ? c.fonteOrientacao : m_fw;
    QList<Trecho> trechos;
    QRectF caixa;
    QPointF ancora;
    if (!c.bloco) {
        const double largura = f.avanco(texto);
        trechos.append({QPointF(0, f.ascendente), texto});
        caixa = QRectF(0, 0, std::max(1.0, largura), f.altura);
        ancora = QPointF(0, f.ascendente);
        // The end of the text, turned with the field, with the home offsets taken out again
        // because NovoCampo adds them. Text blocks leave the position as it was.
        m_posFT = c.origem + Rotacao(orient).map(QPointF(largura, 0)) - QPointF(m_lhX - m_ls, m_lhY + m_lt);
    } else {
        // Word wrap inside the block; "\&" breaks a line. Lines past the last
        // one are printed over it, as the printer does.
        const double largura = c.blocoLargura > 0 ? c.blocoLargura : 1e9;
        const double passo = f.altura + c.blocoEspaco;
        QStringList linhas;
        for (const QString& paragrafo : texto.split(QStringLiteral("\\&"))) {
            const QStringList palavras = paragrafo.split(QLatin1Char(' '));
            QString linha;
            bool primeira = true;
            for (const QString& pal : palavras) {
                const QString tentativa = primeira ? pal : linha + QLatin1Char(' ') + pal;
                // The first word is taken without a width test, so a word wider than the block
                // gets a line to itself instead of an empty line before it. The space where a line
                // breaks is dropped.
                if (!primeira && f.avanco(tentativa) > largura) {
                    linhas.append(linha);
                    linha = pal;
                } else {
                    linha = tentativa;
                }
                primeira = false;
            }
            linhas.append(linha);
            // Stops adding paragraphs when the text is far longer than the block could show, which
            // bounds the work on a field full of "\&".
            if (linhas.size() > 4 * c.blocoLinhas + 1000) break;
        }
        // Without a block width nothing wraps, and the widest line becomes the box against which
        // the others are centred or right-aligned.
        const double larguraCaixa = c.blocoLargura > 0 ? c.blocoLargura : [&] {
            double m = 1;
            for (const QString& l : linhas) m = std::max(m, f.avanco(l));
            return m;
        }();
        for (int i = 0; i < linhas.size(); ++i) {
            const int n = std::min(i, c.blocoLinhas - 1);
            const double y = n * passo + f.ascendente;
            const QString& l = linhas[i];
            const double sobra = larguraCaixa - f.avanco(l);
            const bool ultima = i == linhas.size() - 1;
            // The last line of the text stays left-aligned. Requiring a space also guarantees at
            // least two words, so the division by size - 1 below cannot be by zero.
            if (c.blocoJustificar == 'J' && !ultima && l.contains(QLatin1Char(' '))) {
                const QStringList pal = l.split(QLatin1Char(' '));
                double ocupado = 0;
                for (const QString& s : pal) ocupado += f.avanco(s);
                // The spaces are dropped and replaced by equal gaps: words of 50, 40 and 50 dots
                // in a 200-dot block leave 60, so each of the two gaps is 30.
                const double vao = (larguraCaixa - ocupado) / (pal.size() - 1);
                double x = 0;
                for (const QString& s : pal) {
                    trechos.append({QPointF(x, y), s});
                    x += f.avanco(s) + vao;
                }
                continue;
            }
            const double x = c.blocoJustificar == 'C' ? sobra / 2 : c.blocoJustificar == 'R' ? sobra : 0;
            trechos.append({QPointF(x, y), l});
        }
        // The box counts the lines allowed, not those filled, so a rotated or ^FT block stays put
        // whatever its text. With 3 lines, 30-dot cells and 5 dots of spacing the step is 35 and
        // the height 100; ^FT anchors the baseline of the third line.
        caixa = QRectF(0, 0, larguraCaixa, (c.blocoLinhas - 1) * passo + f.altura);
        ancora = QPointF(0, (c.blocoLinhas - 1) * passo + f.ascendente);
    }
    Adicionar(c, orient, caixa, ancora, [f, trechos](QPainter& p) {
        p.setFont(f.fonte);
        for (const Trecho& t : trechos) {
            p.save();
            // Translate before scale: the starting point is in true dots, and only the glyphs are
            // to be narrowed.
            p.translate(t.base);
            p.scale(f.escalaX, 1);
            p.drawText(QPointF(0, 0), t.texto);
            p.restore();
        }
    });
}

// Queues the bars with their optional text line, then records the CodigoZpl. `b` must be complete
// by now, with data, module width and quiet zone, because the record is built from it.
void Leitor::TextoInterpretacao(const Campo& c, char orient, const Barras& b, bool mostrar, bool acima, int modulo) {
    const QList<QRect> barras = b.retangulos;
    const int alturaBarras = b.tamanho.height();
    const int largura = b.tamanho.width();
    QRectF caixa(0, 0, largura, alturaBarras);
    std::optional<Fonte> f;
    double yTexto = 0;
    double deslocBarras = 0;
    if (mostrar && !b.texto.isEmpty()) {
        // The printer sizes the line by the module width.
        f = CriarFonte('0', 9 * modulo + 6, 0);
        const double folga = 2 * modulo;
        if (acima) {
            deslocBarras = f->altura + folga;
            yTexto = f->ascendente;
            caixa = QRectF(0, 0, largura, alturaBarras + deslocBarras);
        } else {
            yTexto = alturaBarras + folga + f->ascendente;
            caixa = QRectF(0, 0, largura, alturaBarras + folga + f->altura);
        }
    }
    const QString texto = b.texto;
    const double xTexto = f ? (largura - f->avanco(texto)) / 2 : 0;
    // The ^FT anchor is the foot of the bars, not of the text, so showing or hiding the line below
    // does not move the bars.
    Adicionar(c, orient, caixa, QPointF(0, deslocBarras + alturaBarras), [=](QPainter& p) {
        for (const QRect& r : barras) p.fillRect(r.translated(0, int(deslocBarras)), Qt::black);
        if (f) {
            p.setFont(f->fonte);
            p.translate(xTexto, yTexto);
            p.scale(f->escalaX, 1);
            p.drawText(QPointF(0, 0), texto);
        }
    });
    // Where the bars and their quiet zone fall on the label.
    const QTransform& pos = m_desenhos.last().posicao;
    const double m = b.modulo;
    // Linear codes need clear space only at their two ends; 2-D codes need it on all four sides.
    const double vertical = b.bidimensional ? b.zonaAntes * m : 0;
    const QRectF proprias(0, deslocBarras, largura, alturaBarras);
    CodigoZpl k;
    k.comando = c.codigo;
    k.dados = b.dados;
    k.gs1 = b.gs1;
    k.barras = pos.mapRect(proprias).toAlignedRect();
    // The margin is added in the field's own direction and then turned with it, so "before" stays
    // next to the first bar in every orientation. toAlignedRect rounds outwards, so no part of the
    // zone is cut off.
    k.zonaLivre = pos.mapRect(proprias.adjusted(-b.zonaAntes * m, -vertical, b.zonaDepois * m, vertical)).toAlignedRect();
    m_codigos.append(k);
}

// Maps each barcode command's parameters to libzint options and then fills in what a reader should
// return. Every branch must set b.dados after its last CodificarBarras call, because that call
// replaces the whole of `b`.
void Leitor::DesenharCodigo(const Campo& c, const QString& texto) {
    const QList<QByteArray>& p = c.codigoParams;
    const char orient = Orientacao(p, 0, m_fw);
    const int mw = m_byModulo;
    const bool unicode = std::any_of(texto.begin(), texto.end(), [](QChar ch) { return ch.unicode() > 0xFF; });
    // Latin-1 bytes when the text fits, else UTF-8 with libzint's own conversion.
    QByteArray dados = unicode ? texto.toUtf8() : texto.toLatin1();
    // DATA_MODE hands the bytes over as they are; UNICODE_MODE tells libzint that they are UTF-8.
    // The choice must match the conversion just made.
    const int modo = unicode ? UNICODE_MODE : DATA_MODE;
    Barras b;
    bool mostrar = true, acima = false;
    if (c.codigo == "BC") {
        const int h = Limitar(Numero(p, 1, m_byAltura), 1, kMaxDots);
        mostrar = Letra(p, 2, 'Y') == 'Y';
        acima = Letra(p, 3, 'N') == 'Y';
        const char modoBc = Letra(p, 5, 'N');
        // Subset invocation codes (">:" start B, ">;" start C, ">9" start A,
        // ">5"/">6"/">7" shifts, ">8" FNC1) choose how, not what, is encoded.
        QByteArray limpo;
        // Rebuilds the data without the codes: ">;12345" becomes "12345", and "A><B" becomes "A>B"
        // because "><" stands for a literal ">". A ">" followed by anything else is kept.
        for (qsizetype i = 0; i < dados.size(); ++i) {
            if (dados[i] == '>' && i + 1 < dados.size()) {
                const char n = dados[i + 1];
                if (QByteArrayView(":;956789").contains(n)) {
                    ++i;
                    continue;
                }
                if (n == '<') {
                    limpo.append('>');
                    ++i;
                    continue;
                }
            }
            limpo.append(dados[i]);
        }
        if (modoBc == 'D') {
            b = CodificarBarras(BARCODE_GS1_128, limpo, GS1_MODE | GS1PARENS_MODE, mw, h, 0);
            // An element string that libzint refuses is still drawn, as ordinary Code 128 with its
            // parentheses, so the label shows a code and the record keeps the data that was asked
            // for.
            if (!b.erro.isEmpty()) b = CodificarBarras(BARCODE_CODE128, limpo, modo, mw, h, 0);
        } else {
            b = CodificarBarras(BARCODE_CODE128, limpo, modo, mw, h, 0);
        }
        // Mode D asks for an element string, whether or not it is a valid one.
        b.gs1 = modoBc == 'D';
        b.dados = unicode ? QString::fromUtf8(limpo) : QString::fromLatin1(limpo);
    } else if (c.codigo == "BE") {
        const int h = Limitar(Numero(p, 1, m_byAltura), 1, kMaxDots);
        mostrar = Letra(p, 2, 'Y') == 'Y';
        acima = Letra(p, 3, 'N') == 'Y';
        // Twelve digits; the printer works out the check digit itself.
        b = CodificarBarras(BARCODE_EANX, dados.left(12), DATA_MODE, mw, h, 0);
        // Taken from libzint's text, not from the field, so that the expected value includes the
        // check digit.
        for (const QChar ch : std::as_const(b.texto))
            if (ch.isDigit()) b.dados += ch;
        b.zonaAntes = 11;
        b.zonaDepois = 7;
    } else if (c.codigo == "B2") {
        const int h = Limitar(Numero(p, 1, m_byAltura), 1, kMaxDots);
        mostrar = Letra(p, 2, 'Y') == 'Y';
        acima = Letra(p, 3, 'N') == 'Y';
        const bool verificador = Letra(p, 4, 'N') == 'Y';
        b = CodificarBarras(BARCODE_C25INTER, dados, DATA_MODE, mw, h, 0, [verificador](zint_symbol* s) {
            if (verificador) s->option_2 = 1;
        });
        // with the leading zero of an odd count and the check digit asked for
        for (const QChar ch : std::as_const(b.texto))
            if (ch.isDigit()) b.dados += ch;
    } else if (c.codigo == "B3") {
        const bool verificador = Letra(p, 1, 'N') == 'Y';
        const int h = Limitar(Numero(p, 2, m_byAltura), 1, kMaxDots);
        mostrar = Letra(p, 3, 'Y') == 'Y';
        acima = Letra(p, 4, 'N') == 'Y';
        const auto ajuste = [verificador](zint_symbol* s) {
            if (verificador) s->option_2 = 1;
        };
        b = CodificarBarras(BARCODE_CODE39, dados, DATA_MODE, mw, h, 0, ajuste);
        const bool estendido = !b.erro.isEmpty();
        // Characters outside the plain Code 39 set make the first attempt fail; the extended
        // variant writes them as pairs of symbols.
        if (estendido) b = CodificarBarras(BARCODE_EXCODE39, dados, DATA_MODE, mw, h, 0, ajuste);
        // the check character, when asked for, is read with the data
        b.dados = texto;
        if (verificador && !estendido) {
            // libzint's text puts asterisks around the data for the start and stop characters. If
            // what remains is longer than the field's text, the surplus is the check character,
            // and this longer form is what gets read.
            const QString t = QString(b.texto).remove(QLatin1Char('*'));
            if (t.size() > texto.size()) b.dados = t;
        }
    } else if (c.codigo == "BQ") {
        mostrar = false;
        const int padrao = m_dpi >= 600 ? 6 : m_dpi >= 300 ? 3 : m_dpi >= 200 ? 2 : 1;
        const int mag = Limitar(Numero(p, 2, padrao), 1, 10);
        // Field data: error correction (H, Q, M, L), input mode (A or M) and a
        // comma; manual mode names the data kind (N, A, K, or B plus 4 digits).
        int ecc = 3;
        QByteArray resto = dados;
        const int virgula = int(dados.indexOf(','));
        // A comma further in belongs to the data. "QA,abc" gives level Q and "abc"; "HM,N123"
        // gives level H and "123"; "MM,B0004abcd" gives level M and, after the "B" and its four
        // digits, "abcd". A missing or unknown level letter counts as Q.
        if (virgula >= 0 && virgula <= 2) {
            const QByteArray cab = dados.left(virgula).toUpper();
            resto = dados.mid(virgula + 1);
            if (!cab.isEmpty()) {
                const char e = cab[0];
                // libzint numbers the levels 1 to 4 in the order L, M, Q, H.
                ecc = e == 'L' ? 1 : e == 'M' ? 2 : e == 'H' ? 4 : 3;
            }
            if (cab.size() > 1 && cab[1] == 'M' && !resto.isEmpty()) {
                const char tipo = static_cast<char>(std::toupper(static_cast<unsigned char>(resto[0])));
                if (tipo == 'B') resto = resto.mid(5);
                else if (tipo == 'N' || tipo == 'A' || tipo == 'K') resto = resto.mid(1);
            }
        }
        b = CodificarBarras(BARCODE_QRCODE, resto, DATA_MODE, mag, 0, mag, [ecc](zint_symbol* s) { s->option_1 = ecc; });
        b.dados = unicode ? QString::fromUtf8(resto) : QString::fromLatin1(resto);
        b.modulo = mag;
        b.bidimensional = true;
        b.zonaAntes = b.zonaDepois = 4;
    } else if (c.codigo == "BX") {
        mostrar = false;
        const int h = Limitar(Numero(p, 1, std::max(1, m_dpi / 40)), 1, 100);
        const bool retangular = Numero(p, 7, 1) == 2;
        b = CodificarBarras(BARCODE_DATAMATRIX, dados, modo, h, 0, h, [retangular](zint_symbol* s) {
            // Without DM_SQUARE, libzint may choose a rectangular symbol when it picks the size
            // itself, which is acceptable only when the field asked for that shape.
            if (!retangular) s->option_3 = DM_SQUARE;
        });
        b.dados = texto;
        b.modulo = h;
        b.bidimensional = true;
        b.zonaAntes = b.zonaDepois = 1;
    } else if (c.codigo == "B7") {
        mostrar = false;
        const int seguranca = Limitar(Numero(p, 2, 0), 0, 8);
        const int colunas = Limitar(Numero(p, 3, 0), 0, 30);
        const int linhas = Limitar(Numero(p, 4, 0), 0, 90);
        const bool truncado = Letra(p, 5, 'N') == 'Y';
        // If the row height is missing, the ^BY height is shared among the rows, but a row is at
        // least two modules high. ^BY2,,100 with 10 rows gives max(4, 10) = 10 dots.
        const int alturaLinha = Limitar(Numero(p, 1, std::max(2 * mw, m_byAltura / std::max(3, linhas))), 1, 1000);
        b = CodificarBarras(truncado ? BARCODE_PDF417COMP : BARCODE_PDF417, dados, modo, mw, 0, alturaLinha,
                            [=](zint_symbol* s) {
                                s->option_1 = seguranca;
                                // Zero columns, or fewer than three rows, leaves that dimension to
                                // libzint.
                                if (colunas) s->option_2 = colunas;
                                if (linhas >= 3) s->option_3 = linhas;
                            });
        b.dados = texto;
        b.bidimensional = true;
        b.zonaAntes = b.zonaDepois = 2;
    }
    if (!b.erro.isEmpty() || b.tamanho.isEmpty()) {
        // A code that could not be encoded leaves only this warning: it is neither drawn nor added
        // to the list of codes, so a caller that compares codes must look at avisos as well.
        m_res.avisos.append(QStringLiteral("^%1: %2").arg(QString::fromLatin1(c.codigo), b.erro));
        return;
    }
    if (c.codigo == "BC" || c.codigo == "BE" || c.codigo == "B2" || c.codigo == "B3") b.modulo = mw;
    TextoInterpretacao(c, orient, b, mostrar, acima, mw);
}

// ^GFA data: hexadecimal digits with the printer's compression (G–Y and g–z
// repeat the next digit 1–19 and 20–400 times, "," fills the rest of the row
// with 0, "!" with 1, ":" repeats the row above) or ":B64:"/":Z64:" base64
// (the latter zlib-compressed). Answers the rows' bytes, or empty.
QByteArray DecodificarGrafico(const QByteArray& dados, qsizetype total, qsizetype porLinha) {
    if (dados.startsWith(":B64:") || dados.startsWith(":Z64:")) {
        const qsizetype fim = dados.indexOf(':', 5);
        // Only the text between the second and third colon is decoded; whatever follows, such as a
        // checksum, is not looked at.
        const QByteArray b64 = QByteArray::fromBase64(dados.mid(5, fim < 0 ? -1 : fim - 5));
        if (dados.startsWith(":B64:")) return b64.left(total);
        // qUncompress expects the uncompressed size as four big-endian bytes before the zlib data,
        // and ZPL does not send them, so they are built from `total`.
        QByteArray comTamanho(4, '\0');
        comTamanho[0] = char((total >> 24) & 0xFF);
        comTamanho[1] = char((total >> 16) & 0xFF);
        comTamanho[2] = char((total >> 8) & 0xFF);
        comTamanho[3] = char(total & 0xFF);
        return qUncompress(comTamanho + b64).left(total);
    }
    const qsizetype digitosLinha = 2 * porLinha;
    QByteArray hex;
    hex.reserve(2 * total);
    QByteArray linha, anterior;
    int repetir = 0;
    auto fecharLinha = [&] {
        // Each stored row must have exactly digitosLinha digits, or all later rows would slide
        // sideways. This padding is also what gives "," its meaning.
        if (linha.size() < digitosLinha) linha.append(digitosLinha - linha.size(), '0');
        hex += linha;
        anterior = linha;
        linha.clear();
    };
    for (const char ch : dados) {
        if (hex.size() >= 2 * total) break;
        // Counts add up until a digit uses them: in "hMF", h gives 40 and M gives 7, so 47 digits
        // F follow.
        if (ch >= 'G' && ch <= 'Y') repetir += ch - 'G' + 1;
        else if (ch >= 'g' && ch <= 'z') repetir += (ch - 'g' + 1) * 20;
        else if (ch == ',') fecharLinha();
        else if (ch == '!') {
            linha.append(digitosLinha - linha.size(), 'F');
            fecharLinha();
        } else if (ch == ':') {
            // A row already begun is completed first and then itself repeated. At the very start
            // there is no row above, so a blank one is used.
            if (!linha.isEmpty()) fecharLinha();
            const QByteArray r = anterior.isEmpty() ? QByteArray(digitosLinha, '0') : anterior;
            hex += r;
            anterior = r;
        } else if (std::isxdigit(static_cast<unsigned char>(ch))) {
            // A run stops at the end of the row and the surplus is dropped, so a wrong count
            // spoils one row without shifting the rest.
            const qsizetype n = std::min<qsizetype>(std::max(1, repetir), digitosLinha - linha.size());
            linha.append(n, ch);
            repetir = 0;
            if (linha.size() >= digitosLinha) fecharLinha();
        }
    }
    if (!linha.isEmpty()) fecharLinha();
    return QByteArray::fromHex(hex.left(2 * total));
}

void Leitor::DesenharGrafico(const Campo& c) {
    const QList<QByteArray>& p = c.graficoParams;
    QColor tinta = Qt::black;
    if (c.grafico == "GF") {
        const char tipo = Letra(p, 0, 'A');
        const int total = Numero(p, 1, 0), porLinha = Numero(p, 3, 0);
        if (tipo != 'A' || total <= 0 || porLinha <= 0 || p.size() < 5 || qint64(total) * 8 > 8'000'000) {
            m_res.avisos.append(QStringLiteral("^GF: %1").arg(tipo != 'A' ? QStringLiteral("only ASCII (A) data is drawn")
                                                                           : QStringLiteral("bad size")));
            return;
        }
        // Data that ends early leaves the rest of the picture blank.
        QByteArray bytes = DecodificarGrafico(p[4].trimmed(), total, porLinha);
        if (bytes.size() < total) bytes.append(total - bytes.size(), '\0');
        // Whole rows only: bytes left over after the last full row are not drawn.
        const int linhas = int(bytes.size() / porLinha);
        if (linhas <= 0) return;
        QImage figura(porLinha * 8, linhas, QImage::Format_ARGB32_Premultiplied);
        // Only the set bits are painted, so whatever lies under the unset ones stays visible.
        figura.fill(Qt::transparent);
        for (int y = 0; y < linhas; ++y) {
            QRgb* l = reinterpret_cast<QRgb*>(figura.scanLine(y));
            // The highest bit of each byte is the leftmost dot: x=0 shifts by 7, x=7 by 0, and x=8
            // starts the next byte.
            for (int x = 0; x < porLinha * 8; ++x)
                if ((static_cast<unsigned char>(bytes[y * porLinha + x / 8]) >> (7 - x % 8)) & 1) l[x] = 0xFF000000;
        }
        const QRectF caixa(0, 0, figura.width(), figura.height());
        Adicionar(c, 'N', caixa, QPointF(0, figura.height()), [figura](QPainter& pt) { pt.drawImage(0, 0, figura); });
        return;
    }
    if (c.grafico == "GB") {
        const int t = Limitar(Numero(p, 2, 1), 1, kMaxDots);
        // Neither side can be thinner than the border, which is how lines are made: ^GB200,0,3
        // becomes a solid bar of 200 × 3.
        const int w = Limitar(std::max(Numero(p, 0, t), t), 1, kMaxDots);
        const int h = Limitar(std::max(Numero(p, 1, t), t), 1, kMaxDots);
        if (Letra(p, 3, 'B') == 'W') tinta = Qt::white;
        const int arred = Limitar(Numero(p, 4, 0), 0, 8);
        // Rounding runs from 0 to 8, and 8 gives half the shorter side: a 100 × 100 box gets 8 ×
        // 100 / 16 = 50, a full circle.
        const double raio = arred * std::min(w, h) / 16.0;
        QPainterPath caminho;
        caminho.setFillRule(Qt::OddEvenFill);
        caminho.addRoundedRect(QRectF(0, 0, w, h), raio, raio);
        // The odd-even rule turns the inner shape into a hole. When the borders would meet there
        // is no inside left, and the box stays solid.
        if (2 * t < w && 2 * t < h) {
            const double ri = std::max(0.0, raio - t);
            caminho.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), ri, ri);
        }
        Adicionar(c, 'N', QRectF(0, 0, w, h), QPointF(0, h), [caminho, tinta](QPainter& pt) { pt.fillPath(caminho, tinta); });
    } else if (c.grafico == "GC") {
        const int d = Limitar(Numero(p, 0, 3), 3, 4095);
        const int t = Limitar(Numero(p, 1, 1), 1, 4095);
        if (Letra(p, 2, 'B') == 'W') tinta = Qt::white;
        QPainterPath caminho;
        caminho.setFillRule(Qt::OddEvenFill);
        caminho.addEllipse(QRectF(0, 0, d, d));
        // As with the box, the inner ellipse makes a ring, and it is left out when the thickness
        // reaches the centre.
        if (2 * t < d) caminho.addEllipse(QRectF(t, t, d - 2 * t, d - 2 * t));
        Adicionar(c, 'N', QRectF(0, 0, d, d), QPointF(0, d), [caminho, tinta](QPainter& pt) { pt.fillPath(caminho, tinta); });
    } else if (c.grafico == "GD") {
        const int t = Limitar(Numero(p, 2, 1), 1, kMaxDots);
        const int w = Limitar(std::max(Numero(p, 0, t), t), 1, kMaxDots);
        const int h = Limitar(std::max(Numero(p, 1, t), t), 1, kMaxDots);
        if (Letra(p, 3, 'B') == 'W') tinta = Qt::white;
        // R leans right (lower left to upper right), L the other way; the
        // stroke is `t` dots wide horizontally.
        const bool direita = Letra(p, 4, 'R') != 'L';
        QPolygonF poli;
        // A parallelogram whose top and bottom edges are `t` long. With w=50, h=30 and t=4 it runs
        // from (0, 30) to (46, 0), across to (50, 0), and back to (4, 30).
        if (direita) poli << QPointF(0, h) << QPointF(w - t, 0) << QPointF(w, 0) << QPointF(t, h);
        else poli << QPointF(0, 0) << QPointF(t, 0) << QPointF(w, h) << QPointF(w - t, h);
        Adicionar(c, 'N', QRectF(0, 0, w, h), QPointF(0, h), [poli, tinta](QPainter& pt) {
            // An outline would make the stroke wider than `t`.
            pt.setPen(Qt::NoPen);
            pt.setBrush(tinta);
            pt.drawPolygon(poli);
        });
    }
}

void Leitor::FecharEtiqueta() {
    // Must come before the size is worked out, because a field left open still adds a drawing that
    // may enlarge the label.
    if (m_campo.ativo) FecharCampo();
    m_dentro = false;
    // Size: ^PW and ^LL when given, else enough for what is drawn (at least
    // 4 inches wide, as a common label).
    QRectF limites;
    for (const Desenho& d : m_desenhos) limites |= d.posicao.mapRect(d.caixa);
    const int maxLado = Limitar(m_op.maxLadoPol, 1, 100) * m_dpi;
    int largura = m_larguraPw > 0 ? m_larguraPw : std::max(4 * m_dpi, int(std::ceil(limites.right())));
    int altura = m_alturaLl > 0 ? m_alturaLl : std::max(m_dpi, int(std::ceil(limites.bottom())));
    largura = Limitar(largura, 1, std::min(maxLado, kMaxDots));
    altura = Limitar(altura, 1, std::min(maxLado, kMaxDots));
    // Over the pixel budget only the height shrinks, so the columns keep their place and the label
    // loses its lower part.
    if (qint64(largura) * altura > m_op.maxPixels) altura = std::max<qint64>(1, m_op.maxPixels / largura);
    QImage img = ImagemMapeada(largura, altura, QImage::Format_RGB32);
    if (img.isNull()) {
        m_res.avisos.append(QStringLiteral("imagem %1x%2").arg(largura).arg(altura));
        // Neither the image nor its codes are added in this case. The lists left behind are
        // emptied by the next AbrirEtiqueta.
        return;
    }
    QRegion areas;
    if (m_op.apenasCodigos) {
        // Two extra dots round each quiet zone keep its edge inside the painted area. Only these
        // areas are filled with white; the rest of the mapping stays zero and its pages are not
        // touched, which keeps large labels cheap.
        for (const CodigoZpl& k : std::as_const(m_codigos)) areas += k.zonaLivre.adjusted(-2, -2, 2, 2).intersected(img.rect());
        for (const QRect& r : areas) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                QRgb* l = reinterpret_cast<QRgb*>(img.scanLine(y));
                std::fill(l + r.left(), l + r.right() + 1, QRgb(0xFFFFFFFF));
            }
        }
    } else {
        img.fill(Qt::white);
    }
    const double dpm = m_dpi / 0.0254;
    img.setDotsPerMeterX(int(dpm));
    img.setDotsPerMeterY(int(dpm));
    if (!m_op.apenasCodigos || !areas.isEmpty()) {
        QPainter p(&img);
        const QRectF quadro(0, 0, largura, altura);
        if (m_op.apenasCodigos) p.setClipRegion(areas);
        for (const Desenho& d : m_desenhos) {
            if (!d.posicao.mapRect(d.caixa).intersects(quadro)) continue;
            // A drawing is skipped only if it misses every code area. Text or lines that run into
            // a quiet zone are still painted, so a reader sees the same disturbance as on paper.
            if (m_op.apenasCodigos && !areas.intersects(d.posicao.mapRect(d.caixa).toAlignedRect().adjusted(-1, -1, 1, 1)))
                continue;
            p.save();
            p.setTransform(d.posicao);
            if (d.reverso) {
                // Reverse fields invert whatever lies under them: the field's
                // own area is drawn to a mask that is XORed onto the label.
                const QRect area = d.posicao.mapRect(d.caixa).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(img.rect());
                if (!area.isEmpty()) {
                    QImage camada(area.size(), QImage::Format_ARGB32_Premultiplied);
                    camada.fill(Qt::transparent);
                    {
                        QPainter q(&camada);
                        // The same placement as on the label, moved so that the corner of `area`
                        // falls at (0, 0) of the layer.
                        q.setTransform(d.posicao * QTransform::fromTranslate(-area.x(), -area.y()));
                        q.setPen(Qt::black);
                        d.pintar(q);
                    }
                    QImage mascara(area.size(), QImage::Format_RGB32);
                    mascara.fill(Qt::black);
                    for (int y = 0; y < area.height(); ++y) {
                        const QRgb* o = reinterpret_cast<const QRgb*>(camada.constScanLine(y));
                        QRgb* m = reinterpret_cast<QRgb*>(mascara.scanLine(y));
                        for (int x = 0; x < area.width(); ++x)
                            if (qAlpha(o[x]) >= 128) m[x] = 0xFFFFFFFF;
                    }
                    // `area` is already in label coordinates, so the field's transform must not
                    // apply again. XOR with white inverts a pixel and with black leaves it alone;
                    // restore() brings the normal mode back.
                    p.resetTransform();
                    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                    p.drawImage(area.topLeft(), mascara);
                }
            } else {
                p.setPen(Qt::black);
                d.pintar(p);
            }
            p.restore();
        }
    }
    // The painter's block has ended by now, as it must before the image under it is replaced.
    // Turning both axes is a half turn, and the recorded rectangles follow: on an 800-dot label a
    // code at x=100, 50 wide, moves to 800 - 100 - 50 = 650.
    if (m_po) {
        img = img.mirrored(true, true);
        const auto virar = [&](const QRect& r) {
            return QRect(largura - r.x() - r.width(), altura - r.y() - r.height(), r.width(), r.height());
        };
        for (CodigoZpl& k : m_codigos) {
            k.barras = virar(k.barras);
            k.zonaLivre = virar(k.zonaLivre);
        }
    }
    m_res.etiquetas.append(img);
    m_res.codigos.append(m_codigos);
    m_desenhos.clear();
    m_codigos.clear();
}

}  // namespace

ResultadoZpl RenderizarZpl(const QByteArray& zpl, const OpcoesZpl& opcoes) {
    ResultadoZpl res;
    Leitor leitor(opcoes, res);
    // Line breaks between commands mean nothing to the printer.
    QByteArray t = zpl;
    // Done before the split, so a command or field data broken over several lines is read as one
    // piece.
    t.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n && t[i] != '^' && t[i] != '~') ++i;
    while (i < n) {
        const char prefixo = t[i];
        if (i + 2 >= n) {
            break; // a command cut short
        }
        // For fonts the second character is the font's name: ^A0N,30 arrives as command "A0" with
        // parameters "N,30".
        QByteArray nome = t.mid(i + 1, 2).toUpper();
        qsizetype j = i + 3;
        // Field data and comments run to the next caret; other parameters
        // also stop at a tilde.
        const bool ateCircunflexo = prefixo == '^' && (nome == "FD" || nome == "FV" || nome == "FX");
        while (j < n && t[j] != '^' && (ateCircunflexo || t[j] != '~')) ++j;
        leitor.Comando(prefixo, nome, t.mid(i + 3, j - i - 3));
        i = j;
    }
    // Has to run before `res` is returned, since the last label may still be open.
    leitor.Fim();
    return res;
}

// Gives an image on its own anonymous memory mapping, which starts as zeros and takes up real
// memory only in the pages that are written. An empty image comes back for sizes that are not
// positive, for rows too long for an int, or when the mapping fails.
QImage ImagemMapeada(int largura, int altura, QImage::Format formato) {
    if (largura <= 0 || altura <= 0) return {};
    // Rows are rounded up to whole 32-bit words: at 1 bit per pixel, 33 pixels need (33 + 31) / 32
    // = 2 words, or 8 bytes.
    const qsizetype porLinha = ((qsizetype(largura) * QImage::toPixelFormat(formato).bitsPerPixel() + 31) / 32) * 4;
    if (porLinha <= 0 || porLinha > std::numeric_limits<int>::max()) return {};
    struct Mapa {
        void* inicio;
        size_t tamanho;
    };
    auto* m = new Mapa{nullptr, size_t(porLinha) * size_t(altura)};
    m->inicio = mmap(nullptr, m->tamanho, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m->inicio == MAP_FAILED) {
        delete m;
        return {};
    }
    // QImage calls this when the last copy sharing the memory goes away. munmap needs the length
    // as well as the address, which is why both travel in Mapa.
    const auto soltar = [](void* info) {
        auto* mapa = static_cast<Mapa*>(info);
        munmap(mapa->inicio, mapa->tamanho);
        delete mapa;
    };
    return QImage(static_cast<uchar*>(m->inicio), largura, altura, porLinha, formato, soltar, m);
}

// Anything other than "2" or "3", an empty setting included, means 203 dots per inch.
int DpiResolucao(const QString& resolucao) {
    const QString r = resolucao.trimmed();
    if (r == u"2") return 300;
    if (r == u"3") return 600;
    return 203;
}

}  // namespace vorka
