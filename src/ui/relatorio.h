#pragma once
// A printable report: HTML bands (page header, body, page footer) laid out on
// a page size with margins and painted page by page on any QPrinter (screen
// preview, printer, PDF file).
#include <QImage>
#include <QHash>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>

class QPrinter;

namespace vorka {

class TRelatorio {
public:
    TRelatorio() = default;
    virtual ~TRelatorio() = default;

    QString Nome;
    QPageSize Papel{QPageSize::A4};
    QPageLayout::Orientation Orientacao = QPageLayout::Portrait;
    QMarginsF MargensMm{10, 10, 10, 10};

    // Runs before every rendering (fills what the bands show).
    std::function<void()> BeforePrint;
    // Band texts (HTML). The footer gets the page number and the page count.
    std::function<QString()> Cabecalho;
    std::function<QString()> Corpo;
    std::function<QString(int pagina, int total)> Rodape;
    // Images the HTML refers to as "img:<name>".
    QHash<QString, QImage> Imagens;

    // Renders every page on the printer; answers the page count.
    int Imprimir(QPrinter* impressora);
    // Renders to a PDF file.
    int ImprimirPdf(const QString& arquivo);
    // Sends the report to the default printer.
    void ImprimirNaImpressora();

    int Paginas() const { return m_paginas; }
    int Renderizacoes() const { return m_renderizacoes; }
    // Plain text of the last body rendered (for checks).
    QString TextoCorpo() const { return m_textoCorpo; }

    static QString Escapar(const QString& s);

private:
    int m_paginas = 0;
    int m_renderizacoes = 0;
    QString m_textoCorpo;
};

}  // namespace vorka
