/*
 * Shows a report on screen in a modal window and prints it on request. When the page field first
 * gets the focus, NumEdit1Enter turns drawing on and has the viewer regenerate its pages, which
 * comes back through paintRequested to Renderizar and from there to the report. Keys pressed in
 * the page field pass through eventFilter and become scroll bar moves or page changes. Scroll and
 * preview signals then lead to AtualizarPagina, which keeps the field and the status line in step
 * with the viewer. FormShow resets this cycle when the window is shown.
 */
#include "ui/f_preview.h"

#include "common/erros.h"
#include "ui/numedit.h"
#include "ui/relatorio.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vorka {

TF_Preview* F_Preview = nullptr;

namespace {
// SP_CustomBase stands for no icon. With an icon and an empty text, as on the four paging buttons,
// only the icon shows; otherwise the text goes beside it.
QToolButton* Botao(QWidget* pai, const QString& texto, const QString& dica, QStyle::StandardPixmap icone) {
    auto* b = new QToolButton(pai);
    b->setText(texto);
    b->setToolTip(dica);
    if (icone != QStyle::SP_CustomBase) {
        b->setIcon(pai->style()->standardIcon(icone));
        b->setToolButtonStyle(texto.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    }
    b->setAutoRaise(true);
    return b;
}
}  // namespace

TF_Preview::TF_Preview(QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(tr("Visualização"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("Panel_ToolBar"));
    barra->setAutoFillBackground(true);
    QPalette pal = barra->palette();
    pal.setColor(QPalette::Window, Qt::white);
    barra->setPalette(pal);
    auto* lb = new QHBoxLayout(barra);
    lb->setContentsMargins(4, 2, 4, 2);
    B_Sair = Botao(barra, tr("&Sair"), tr("Fechar a janela"), QStyle::SP_DialogCloseButton);
    B_Imprime = Botao(barra, tr("&Imprime"), tr("Imprimir o relatório"), QStyle::SP_FileIcon);
    B_Primeira = Botao(barra, QString(), tr("Primeira página"), QStyle::SP_MediaSkipBackward);
    B_Anterior = Botao(barra, QString(), tr("Página anterior"), QStyle::SP_MediaSeekBackward);
    B_Proxima = Botao(barra, QString(), tr("Próxima página"), QStyle::SP_MediaSeekForward);
    B_Ultima = Botao(barra, QString(), tr("Última página"), QStyle::SP_MediaSkipForward);
    NumEdit1 = new TNumEdit(barra);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    NumEdit1->setToolTip(tr("Ir para a página ..."));
    NumEdit1->setFixedWidth(60);
    AdrockComboBox1 = new QComboBox(barra);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    // AplicarZoom receives the bare index, so the order here must match it: 0 to 2 are the named
    // modes, 3 to 8 the percentages.
    AdrockComboBox1->addItems({tr("Largura da Página"), tr("Página Inteira"), tr("Tamanho Normal"),
                               QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"),
                               QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%")});
    lb->addWidget(B_Sair);
    lb->addWidget(B_Imprime);
    lb->addSpacing(12);
    lb->addWidget(B_Primeira);
    lb->addWidget(B_Anterior);
    lb->addWidget(NumEdit1);
    lb->addWidget(B_Proxima);
    lb->addWidget(B_Ultima);
    lb->addSpacing(12);
    lb->addWidget(AdrockComboBox1);
    lb->addStretch(1);

    ppViewer1 = new QPrintPreviewWidget(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->fitToWidth();
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(barra);
    l->addWidget(ppViewer1, 1);
    l->addWidget(L_Status);

    PopupMenu1 = new QMenu(this);
    auto* aImprime = PopupMenu1->addAction(tr("Imprime"), this, [this] { ExecutarProtegido(this, [this] { B_ImprimeClick(); }); });
    aImprime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    auto* aPagina = PopupMenu1->addAction(tr("Ir para página ..."), this, [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    aPagina->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    auto* aZoom = PopupMenu1->addAction(tr("Zoom"), this, [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    aZoom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto* aSair = PopupMenu1->addAction(tr("Sair"), this, &QDialog::reject);
    aSair->setShortcut(QKeySequence(Qt::Key_Escape));
    // The actions are added to the window too, so that their shortcuts work while the popup menu
    // is closed.
    for (auto* a : {aImprime, aPagina, aZoom, aSair}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);
    connect(B_Imprime, &QToolButton::clicked, this, [this] { ExecutarProtegido(this, [this] { B_ImprimeClick(); }); });
    connect(B_Primeira, &QToolButton::clicked, this, [this] { ppViewer1->setCurrentPage(1); });
    connect(B_Anterior, &QToolButton::clicked, this, [this] { ppViewer1->setCurrentPage(std::max(1, PaginaAtual() - 1)); });
    connect(B_Proxima, &QToolButton::clicked, this, [this] { ppViewer1->setCurrentPage(std::min(TotalPaginas(), PaginaAtual() + 1)); });
    connect(B_Ultima, &QToolButton::clicked, this, [this] { ppViewer1->setCurrentPage(TotalPaginas()); });
    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        ExecutarProtegido(this, [&] { Renderizar(p); });
    });
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, [this] { AtualizarPagina(); });
    // activated comes only from a choice by the user, so setCurrentIndex in FormShow does not land
    // here and NumEdit1Enter applies that zoom itself. The focus returns to the page field because
    // the paging keys are caught there.
    connect(AdrockComboBox1, &QComboBox::activated, this, [this](int i) {
        AplicarZoom(i);
        NumEdit1->setFocus(Qt::OtherFocusReason);
    });
    connect(NumEdit1, &QLineEdit::returnPressed, this, [this] { IrParaPaginaDoCampo(); });
    NumEdit1->installEventFilter(this);
    if (auto* v = Visao()) {
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { AtualizarPagina(); });
    }
    resize(900, 700);
}

// The global is cleared only if it points at this window, so destroying one preview does not lose
// the pointer to another.
TF_Preview::~TF_Preview() {
    if (F_Preview == this) F_Preview = nullptr;
}

int TF_Preview::PaginaAtual() const { return ppViewer1->currentPage(); }
// At least 1 even when the viewer has no pages, which keeps the bounds of the clamp in
// IrParaPaginaDoCampo in order.
int TF_Preview::TotalPaginas() const { return std::max(1, ppViewer1->pageCount()); }

// The report is not owned: the caller keeps it alive for as long as this window may draw or print
// it. The pointer stays attached after exec returns.
void TF_Preview::Execute(TRelatorio* relatorio) {
    m_relatorio = relatorio;
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TF_Preview::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and must not reset page and zoom.
    if (!e->spontaneous()) FormShow();
}

// The flags are reset before the focus moves, because setFocus can deliver FocusIn at once and run
// NumEdit1Enter from inside this method.
void TF_Preview::FormShow() {
    Executed = false;
    m_desenharRelatorio = false;
    AdrockComboBox1->setCurrentIndex(0);
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // A field that already had the focus gets no new FocusIn, so the step is run by hand. If the
    // event did arrive, Executed turns this call into a no-op; if the window is not active yet,
    // the later FocusIn does the work.
    if (NumEdit1->hasFocus()) NumEdit1Enter();
}

void TF_Preview::NumEdit1Enter() {
    if (Executed) return;
    // Set before the work, so a FocusIn during the drawing cannot start it twice. If the drawing
    // throws, it is not tried again until the window is next shown.
    Executed = true;
    m_desenharRelatorio = true;
    AtualizarStatus(tr("Calculando..."));
    // Calls Renderizar through paintRequested before returning, so m_desenharRelatorio must
    // already be true or the page would stay empty.
    ppViewer1->updatePreview();
    AplicarZoom(AdrockComboBox1->currentIndex());
    AtualizarPagina();
}

void TF_Preview::Renderizar(QPrinter* impressora) {
    // Until the page field is entered the viewer shows an empty page.
    if (!m_desenharRelatorio || !m_relatorio) return;
    // B_ImprimeClick makes the same call with a real printer, so preview and paper come from the
    // same drawing code.
    m_relatorio->Imprimir(impressora);
}

// The field is left alone only when it has the focus and already holds the current page. Until
// Executed is set the status text is not touched.
void TF_Preview::AtualizarPagina() {
    const int n = PaginaAtual();
    if (!NumEdit1->hasFocus() || NumEdit1->Value() != n) NumEdit1->setValue(n);
    if (Executed) AtualizarStatus(tr("Página %1 de %2").arg(n).arg(TotalPaginas()));
}

void TF_Preview::AtualizarStatus(const QString& texto) { L_Status->setText(texto); }

// Numbers out of range go to the nearest page: with 12 pages, 99 becomes 12 and 0 becomes 1. The
// last call writes the corrected number back even if the viewer did not move and sent no signal.
void TF_Preview::IrParaPaginaDoCampo() {
    const int n = std::clamp(int(NumEdit1->Value()), 1, TotalPaginas());
    ppViewer1->setCurrentPage(n);
    AtualizarPagina();
}

// Percentages start at index 3, so index 5 reads fatores[2], which is 0.50. An index of -1 or
// above 8 changes nothing.
void TF_Preview::AplicarZoom(int indice) {
    switch (indice) {
    case 0: ppViewer1->fitToWidth(); break;
    case 1: ppViewer1->fitInView(); break;
    case 2: ppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom); ppViewer1->setZoomFactor(1.0); break;
    default: {
        static const double fatores[] = {0.10, 0.25, 0.50, 0.75, 1.00, 1.50};
        if (indice >= 3 && indice < 9) {
            ppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom);
            ppViewer1->setZoomFactor(fatores[indice - 3]);
        }
    }
    }
}

// The viewer has no accessor for its inner view, so it is searched among the children; callers
// must check for null.
QGraphicsView* TF_Preview::Visao() const { return ppViewer1->findChild<QGraphicsView*>(); }

// Negative steps go up or left: with a singleStep of 20, -10 moves 200 units up. setValue keeps
// the result within the range of the bar.
void TF_Preview::Rolar(int passosV, int passosH) {
    auto* v = Visao();
    if (!v) return;
    if (passosV) v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + passosV * v->verticalScrollBar()->singleStep());
    if (passosH) v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + passosH * v->horizontalScrollBar()->singleStep());
}

// Area of a page in scroll bar units, or a null rectangle when there is no view or no such page.
// Pages are the scene items without a parent.
QRectF TF_Preview::AreaPagina(int pagina) const {
    auto* v = Visao();
    if (!v || !v->scene()) return {};
    QList<QGraphicsItem*> paginas;
    for (auto* item : v->scene()->items())
        if (!item->parentItem()) paginas << item;
    // items() follows the stacking order, so the pages are sorted by top and then left to make
    // position pagina - 1 the right one.
    std::sort(paginas.begin(), paginas.end(), [](auto* a, auto* b) {
        return a->sceneBoundingRect().top() < b->sceneBoundingRect().top() ||
               (a->sceneBoundingRect().top() == b->sceneBoundingRect().top() && a->sceneBoundingRect().left() < b->sceneBoundingRect().left());
    });
    if (pagina < 1 || pagina > paginas.size()) return {};
    // mapFromScene is relative to the visible part; adding the scroll values undoes that. A page
    // top at -300 with the bar at 500 gives 200, the bar value that brings that top to the upper
    // edge.
    return v->mapFromScene(paginas[pagina - 1]->sceneBoundingRect()).boundingRect().translated(
        v->horizontalScrollBar()->value(), v->verticalScrollBar()->value());
}

void TF_Preview::MostrarTopoDaPagina(int pagina) {
    auto* v = Visao();
    const QRectF r = AreaPagina(pagina);
    if (!v || r.isNull()) {
        ppViewer1->setCurrentPage(pagina);
        return;
    }
    v->verticalScrollBar()->setValue(int(r.top()));
}

// Puts the page bottom on the lower edge of the view: bottom 2000 with a viewport of 600 scrolls
// to 1400.
void TF_Preview::MostrarFimDaPagina(int pagina) {
    auto* v = Visao();
    if (!v) return;
    const QRectF r = AreaPagina(pagina);
    if (r.isNull()) return;
    v->verticalScrollBar()->setValue(int(r.bottom()) - v->viewport()->height());
}

// Returns true when the key was used up here, so the field never sees it; digits and other keys
// return false and are edited normally.
bool TF_Preview::TeclaCampoPagina(QKeyEvent* k) {
    auto* v = Visao();
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    auto* sb = v ? v->verticalScrollBar() : nullptr;
    const int n = PaginaAtual();
    switch (k->key()) {
    case Qt::Key_PageUp: {
        if (!sb) return true;
        const QRectF r = AreaPagina(n);
        // Once the page top is visible, the next press goes to the end of the previous page, so
        // reading backwards skips nothing. On page 1 it just scrolls.
        if (sb->value() <= int(r.top()) && n > 1) {
            ppViewer1->setCurrentPage(n - 1);
            MostrarFimDaPagina(n - 1);
        } else {
            Rolar(-10, 0);
        }
        return true;
    }
    case Qt::Key_PageDown: {
        if (!sb) return true;
        const QRectF r = AreaPagina(n);
        // With the bar at 1400 and a viewport of 600, a page ending at 2000 has been read to its
        // end, so the next one is shown from its top.
        if (sb->value() + v->viewport()->height() >= int(r.bottom()) && n < TotalPaginas()) {
            MostrarTopoDaPagina(n + 1);
        } else {
            Rolar(10, 0);
        }
        return true;
    }
    case Qt::Key_Home:
        MostrarTopoDaPagina(ctrl ? 1 : n);
        return true;
    case Qt::Key_End:
        if (ctrl) MostrarTopoDaPagina(TotalPaginas());
        else MostrarFimDaPagina(n);
        return true;
    case Qt::Key_Up: Rolar(-1, 0); return true;
    case Qt::Key_Down: Rolar(1, 0); return true;
    case Qt::Key_Left: Rolar(0, -1); return true;
    case Qt::Key_Right: Rolar(0, 1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: IrParaPaginaDoCampo(); return true;
    default: return false;
    }
}

bool TF_Preview::eventFilter(QObject* o, QEvent* e) {
    if (o == NumEdit1) {
        // Focus events are only observed: they go on to the field, which still needs them for its
        // own focus handling.
        if (e->type() == QEvent::FocusIn) {
            ExecutarProtegido(this, [this] { NumEdit1Enter(); });
        } else if (e->type() == QEvent::FocusOut) {
            IrParaPaginaDoCampo();
        } else if (e->type() == QEvent::KeyPress) {
            // Stays false unless TeclaCampoPagina claims the key, in which case the field receives
            // it as usual.
            bool tratada = false;
            ExecutarProtegido(this, [&] { tratada = TeclaCampoPagina(static_cast<QKeyEvent*>(e)); });
            if (tratada) AtualizarPagina();
            return tratada;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TF_Preview::contextMenuEvent(QContextMenuEvent* e) { PopupMenu1->popup(e->globalPos()); }

void TF_Preview::B_ImprimeClick() {
    if (!m_relatorio) return;
    // Printing uses its own printer object, not the one of the preview, and draws the report again
    // from the start. Cancelling the dialog prints nothing.
    QPrinter impressora(QPrinter::HighResolution);
    QPrintDialog dlg(&impressora, this);
    if (dlg.exec() != QDialog::Accepted) return;
    m_relatorio->Imprimir(&impressora);
}

}  // namespace vorka
