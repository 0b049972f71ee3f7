/*
 * Prints a report made of HTML header, body and footer, to a printer or a PDF file. Imprimir
 * measures the header and a sample footer, gives the body the height that remains, lets
 * QTextDocument break it into pages and paints the three bands on each page. The other print
 * methods only prepare a QPrinter and pass it on.
 */
#include "ui/relatorio.h"

#include "common/erros.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QUrl>
#include <memory>

namespace vorka {

namespace {

// The order matters: the device comes first so that the layout uses its resolution, and the images
// are registered before setHtml so that they are found. An image stored under the key logo is
// written in the HTML as img:logo.
std::unique_ptr<QTextDocument> Documento(const QString& html, QPaintDevice* dispositivo, qreal largura,
                                         const QHash<QString, QImage>& imagens) {
    auto d = std::make_unique<QTextDocument>();
    d->documentLayout()->setPaintDevice(dispositivo);
    d->setDocumentMargin(0);
    for (auto it = imagens.cbegin(); it != imagens.cend(); ++it)
        d->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img:") + it.key()), it.value());
    d->setHtml(html);
    d->setTextWidth(largura);
    return d;
}

}  // namespace

QString TRelatorio::Escapar(const QString& s) { return s.toHtmlEscaped(); }

int TRelatorio::Imprimir(QPrinter* impressora) {
    if (!impressora) return 0;
    // Runs before any other field is read, so the callback can still change paper, margins, images
    // or bands.
    if (BeforePrint) BeforePrint();
    impressora->setPageLayout(QPageLayout(Papel, Orientacao, MargensMm, QPageLayout::Millimeter));
    impressora->setFullPage(false);
    if (!Nome.isEmpty()) impressora->setDocName(Nome);

    const QRectF area = impressora->pageLayout().paintRectPixels(impressora->resolution());
    const qreal largura = area.width();
    const qreal altura = area.height();

    auto cab = Cabecalho ? Documento(Cabecalho(), impressora, largura, Imagens) : nullptr;
    // The footer's height does not depend on the numbers in it.
    auto rodapeMedida = Rodape ? Documento(Rodape(1, 1), impressora, largura, Imagens) : nullptr;
    const qreal hCab = cab ? cab->size().height() : 0;
    const qreal hRod = rodapeMedida ? rodapeMedida->size().height() : 0;
    // At 600 dots per inch this is about 47 pixels.
    const qreal folga = impressora->resolution() / 25.4 * 2;  // 2 mm between bands
    qreal hCorpo = altura - hCab - hRod - (cab ? folga : 0) - (rodapeMedida ? folga : 0);
    // Tall bands could otherwise leave the body no height to be split into pages.
    if (hCorpo < altura / 4) hCorpo = altura / 4;

    auto corpo = Documento(Corpo ? Corpo() : QString(), impressora, largura, Imagens);
    corpo->setPageSize(QSizeF(largura, hCorpo));
    m_textoCorpo = corpo->toPlainText();
    // An empty body still gives one page, with its header and footer.
    const int total = std::max(1, corpo->pageCount());

    QPainter p;
    if (!p.begin(impressora)) throw EVorka(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    const qreal yCorpo = hCab + (cab ? folga : 0);
    for (int i = 0; i < total; ++i) {
        if (i > 0) impressora->newPage();
        if (cab) {
            p.save();
            cab->drawContents(&p, QRectF(0, 0, largura, hCab));
            p.restore();
        }
        p.save();
        // Shifts the long body so that page i begins under the header. With a body height of 3000
        // and yCorpo 400, the second page moves by -2600 and the content at 3000 lands at 400; the
        // rectangle below clips to that page.
        p.translate(0, yCorpo - i * hCorpo);
        corpo->drawContents(&p, QRectF(0, i * hCorpo, largura, hCorpo));
        p.restore();
        if (Rodape) {
            // Laid out anew for each page because its numbers change, but placed by the height
            // measured before.
            auto rod = Documento(Rodape(i + 1, total), impressora, largura, Imagens);
            p.save();
            p.translate(0, altura - hRod);
            rod->drawContents(&p, QRectF(0, 0, largura, hRod));
            p.restore();
        }
    }
    p.end();
    // The counters change only after a finished run; when the painter cannot start, they keep
    // their values although m_textoCorpo is already new.
    m_paginas = total;
    ++m_renderizacoes;
    return total;
}

int TRelatorio::ImprimirPdf(const QString& arquivo) {
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(arquivo);
    return Imprimir(&impressora);
}

void TRelatorio::ImprimirNaImpressora() {
    // Checked first so that the user gets a clear message before a QPrinter is set up.
    if (QPrinterInfo::defaultPrinter().isNull() && QPrinterInfo::availablePrinters().isEmpty())
        throw EVorka(QStringLiteral("Nenhuma impressora instalada."));
    QPrinter impressora(QPrinter::HighResolution);
    Imprimir(&impressora);
}

}  // namespace vorka
