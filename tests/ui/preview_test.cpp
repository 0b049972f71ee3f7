// Report preview and the printed report: rendering once per showing, paging,
// zoom list, and a report kept as a PNG for a person to look at.
#include "ui/f_preview.h"
#include "ui/numedit.h"
#include "ui/relatorio.h"
#include "apoio_ui.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// A report of n numbered lines, enough for several pages.
TRelatorio RelatorioDeLinhas(int n) {
    TRelatorio r;
    r.Nome = QStringLiteral("linhas");
    r.Cabecalho = [] { return QStringLiteral("<h2>Cabeçalho do relatório</h2>"); };
    // Takes n by value, because the function runs when the report is rendered, after this one has
    // returned.
    r.Corpo = [n] {
        QString h = QStringLiteral("<table width='100%'>");
        for (int i = 1; i <= n; ++i) h += QStringLiteral("<tr><td>Linha %1</td><td align='right'>%2</td></tr>").arg(i).arg(i * 1.5);
        return h + QStringLiteral("</table>");
    };
    // Receives the page and the total, so the pages must have been counted before a footer can be
    // written.
    r.Rodape = [](int p, int t) { return QStringLiteral("<p align='right'>Página %1 de %2</p>").arg(p).arg(t); };
    return r;
}

}  // namespace

TEST(TRelatorio, PaginaERodapeComNumeros) {
    TRelatorio r = RelatorioDeLinhas(300);
    const QString pdf = PastaArtefatos() + QStringLiteral("/relatorio_linhas.pdf");
    const int paginas = r.ImprimirPdf(pdf);
    EXPECT_GT(paginas, 2);
    EXPECT_TRUE(r.TextoCorpo().contains(QStringLiteral("Linha 300")));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts the page objects in the raw bytes. The line break or space after the word keeps out
    // "/Type /Pages", the node that groups them.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), paginas) << "one PDF page per report page";
}

TEST(TF_Preview, RenderizaSoNaPrimeiraEntradaNoCampoDePagina) {
    TRelatorio r = RelatorioDeLinhas(300);
    TF_Preview p;
    p.Anexar(&r);
    p.show();
    p.activateWindow();
    // Focus is given only in an active window, and the checks below depend on which control has
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    // Rendering comes after show has returned, so page counts mean nothing until this flag is set.
    ASSERT_TRUE(EsperarAte([&] { return p.Executed; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.NumEdit1->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " active=" << (QApplication::activeWindow()==&p);
    EXPECT_EQ(r.Renderizacoes(), 1);
    EXPECT_GT(p.TotalPaginas(), 2);
    EXPECT_EQ(p.L_Status->text(), QStringLiteral("Página 1 de %1").arg(p.TotalPaginas()));

    // Leaving and coming back to the page field does not render again.
    p.AdrockComboBox1->setFocus();
    QCoreApplication::processEvents();
    // The focus had gone to the zoom list, so this is a real entry into the field, with its own
    // focus event, and the count below would show a second rendering.
    p.NumEdit1->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(r.Renderizacoes(), 1);

    // Paging buttons and keys move the page and the field follows.
    p.B_Ultima->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.PaginaAtual(), p.TotalPaginas());
    EXPECT_EQ(int(p.NumEdit1->Value()), p.TotalPaginas());
    // With Ctrl, Home and End go to the first and last page; without it they stay on the page
    // shown.
    QTest::keyClick(p.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(p.PaginaAtual(), 1);
    QTest::keyClick(p.NumEdit1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(p.PaginaAtual(), p.TotalPaginas());
    // The field still holds the last page's number; selecting it makes the typed 2 replace it, and
    // Enter then goes to that page.
    p.NumEdit1->selectAll();
    QTest::keyClicks(p.NumEdit1, "2");
    QTest::keyClick(p.NumEdit1, Qt::Key_Return);
    EXPECT_EQ(p.PaginaAtual(), 2);

    // A new showing renders once more.
    p.hide();
    p.show();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    ASSERT_TRUE(EsperarAte([&] { return p.Executed; }));
    // The same window and report are used again, so the count carries on from 1.
    EXPECT_EQ(r.Renderizacoes(), 2);
}

TEST(TF_Preview, ListaDeZoomNaOrdem) {
    TF_Preview p;
    QStringList itens;
    for (int i = 0; i < p.AdrockComboBox1->count(); ++i) itens << p.AdrockComboBox1->itemText(i);
    // The order is part of the check, since the choices below are made by position.
    EXPECT_EQ(itens, (QStringList{"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%", "50%",
                                  "75%", "100%", "150%"}));
    // The first two entries are fitting modes that follow the size of the view; the normal size is
    // a fixed factor, which Qt reports as CustomZoom.
    const QList<QPair<int, QPrintPreviewWidget::ZoomMode>> modos = {
        {0, QPrintPreviewWidget::FitToWidth}, {1, QPrintPreviewWidget::FitInView}, {2, QPrintPreviewWidget::CustomZoom}};
    TRelatorio r = RelatorioDeLinhas(10);
    p.Anexar(&r);
    p.show();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    ASSERT_TRUE(EsperarAte([&] { return p.Executed; }));
    for (const auto& [i, modo] : modos) {
        p.AdrockComboBox1->setCurrentIndex(i);
        // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the test
        // sends it itself.
        emit p.AdrockComboBox1->activated(i);
        EXPECT_EQ(p.ppViewer1->zoomMode(), modo) << i;
        // Choosing a zoom hands the focus back to the page field, where the paging keys are
        // handled.
        EXPECT_TRUE(p.NumEdit1->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " active=" << (QApplication::activeWindow()==&p);
    }
    // Position 5 is "50%", hence the factor 0.5.
    p.AdrockComboBox1->setCurrentIndex(5);
    emit p.AdrockComboBox1->activated(5);
    EXPECT_NEAR(p.ppViewer1->zoomFactor(), 0.5, 1e-9);
    EXPECT_EQ(p.B_Primeira->toolTip(), "Primeira página");
    EXPECT_EQ(p.NumEdit1->toolTip(), "Ir para a página ...");
}

TEST(TF_Preview, TeclasDoCampoDePagina) {
    TRelatorio r = RelatorioDeLinhas(300);
    TF_Preview p;
    p.Anexar(&r);
    // The page has to be taller than the view, or Page Down would have nothing to scroll.
    p.resize(900, 500);
    p.show();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    ASSERT_TRUE(EsperarAte([&] { return p.Executed; }));
    ASSERT_GT(p.TotalPaginas(), 2);
    // The preview widget does not offer its scroll bar, so the graphics view inside it is looked
    // up as a child.
    auto* v = p.ppViewer1->findChild<QGraphicsView*>();
    ASSERT_TRUE(v);
    auto* sb = v->verticalScrollBar();
    // Page Down scrolls within the page, then moves to the next page's top.
    const int topo = sb->value();
    QTest::keyClick(p.NumEdit1, Qt::Key_PageDown);
    // One Page Down is ten single steps of the scroll bar: with a step of 20, it would go from 0
    // to 200.
    EXPECT_EQ(sb->value(), topo + 10 * sb->singleStep());
    EXPECT_EQ(p.PaginaAtual(), 1);
    // The page is tested before each key, so the presses stop as soon as it changes; the limit of
    // 200 ends the loop if it never does.
    for (int i = 0; i < 200 && p.PaginaAtual() == 1; ++i) QTest::keyClick(p.NumEdit1, Qt::Key_PageDown);
    EXPECT_EQ(p.PaginaAtual(), 2);
    EXPECT_EQ(int(p.NumEdit1->Value()), 2);
    // Home / End stay on the page; the arrows scroll one step.
    QTest::keyClick(p.NumEdit1, Qt::Key_End);
    EXPECT_EQ(p.PaginaAtual(), 2);
    // Taken at the bottom of the page, where Up has room to move a full step.
    const int fim = sb->value();
    QTest::keyClick(p.NumEdit1, Qt::Key_Up);
    EXPECT_EQ(sb->value(), fim - sb->singleStep());
    // Also brings the view back to the top, the position from which Page Up turns the page.
    QTest::keyClick(p.NumEdit1, Qt::Key_Home);
    EXPECT_EQ(p.PaginaAtual(), 2);
    // Page Up at the top of a page shows the previous page.
    QTest::keyClick(p.NumEdit1, Qt::Key_PageUp);
    EXPECT_EQ(p.PaginaAtual(), 1);
}
