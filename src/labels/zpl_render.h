#pragma once
// Turns the ZPL the station sends to its label printers into pictures, so a
// label can be seen without a printer. Text is drawn with a scalable font of
// the machine standing in for the printer's fonts; barcodes come from libzint.
//
// Commands outside the covered set are skipped and listed; malformed input
// never raises. Needs a QGuiApplication (fonts).
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorka {

struct OpcoesZpl {
    int dpi = 203;          // 203, 300 or 600 (others are accepted as given)
    int maxLadoPol = 40;    // a side of the picture is at most this many inches
    qint64 maxPixels = 40'000'000;
    // Paint only the barcodes' quiet-zone areas (and whatever falls on them);
    // the rest of the picture is left unpainted (black). For reading codes back.
    bool apenasCodigos = false;
};

// A barcode as drawn: what its bars say and where they lie on the label.
struct CodigoZpl {
    QByteArray comando;   // "BC", "BE", "B2", "B3", "BQ", "BX", "B7"
    QString dados;        // the text the bars carry (EAN with its check digit;
                          // GS1-128 as "(AI)value…")
    bool gs1 = false;     // encoded as a GS1 element string (FNC1 first)
    QRect barras;         // the bars' bounding box on the label (dots)
    QRect zonaLivre;      // the bars plus the quiet zone the symbology needs
};

struct ResultadoZpl {
    QList<QImage> etiquetas;   // one per ^XA … ^XZ, in order
    QList<QList<CodigoZpl>> codigos; // the barcodes of each label, in drawing order
    QStringList desconhecidos; // skipped commands ("^GF", "~DG"), each once
    QStringList avisos;        // fields that could not be drawn (bad barcode data)
};

// `zpl` is the job's bytes as the printer receives them (^CI decides how
// field data is read: 28 is UTF-8, the others a single-byte code page).
ResultadoZpl RenderizarZpl(const QByteArray& zpl, const OpcoesZpl& opcoes = {});

// A blank picture whose pixels are mapped from the system for it alone and
// returned when its last copy goes. Label pictures are megabytes each, one or
// more a box: from the allocator's heap, their turnover would leave that heap
// as large as its largest moment. Null when the memory cannot be had.
QImage ImagemMapeada(int largura, int altura, QImage::Format formato);

// The station's printer resolution setting ("1", "2", "3") as dots per inch;
// 203 when unknown.
int DpiResolucao(const QString& resolucao);

}  // namespace vorka
