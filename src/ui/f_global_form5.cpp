/*
 * Provides two layers of base dialog. TF_Global_Form5 builds a white toolbar strip above a client
 * area, with LayoutCliente for the content and AdicionarBotao for the buttons. TF_Single_Form5
 * adds closing by button, menu or Escape, and makes Enter a navigation key. It catches Enter with
 * an event filter on the whole application, installed in its constructor and removed in its
 * destructor.
 */
#include "ui/f_global_form5.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorka {

namespace {
void FundoBranco(QWidget* w) {
    // A child widget paints its palette's Window colour only with this flag on.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
}
}  // namespace

TF_Global_Form5::TF_Global_Form5(QWidget* pai) : QDialog(pai) {
    setWindowTitle(tr("<Inserir um Título>"));
    setSizeGripEnabled(false);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    Panel_ToolBar = new QWidget(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    FundoBranco(Panel_ToolBar);
    Panel_TopToolBar = new QWidget(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    FundoBranco(Panel_TopToolBar);
    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    auto* lt = new QVBoxLayout(Panel_ToolBar);
    lt->setContentsMargins(0, 0, 0, 0);
    lt->setSpacing(0);
    lt->addWidget(Panel_TopToolBar);
    lt->addWidget(ToolBar1);
    lt->addWidget(Bevel_Panel);

    Cliente = new QWidget(this);
    LayoutCliente = new QVBoxLayout(Cliente);
    LayoutCliente->setContentsMargins(4, 4, 4, 4);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(Panel_ToolBar);
    // The stretch of 1 gives the client area the extra height when the window grows.
    l->addWidget(Cliente, 1);
}

// The toolbar is the button's parent and deletes it; callers use the returned pointer to connect
// it.
QToolButton* TF_Global_Form5::AdicionarBotao(const QString& nome, const QString& texto, const QString& dica) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica);
    b->setAutoRaise(true);
    ToolBar1->addWidget(b);
    return b;
}

TF_Single_Form5::TF_Single_Form5(QWidget* pai) : TF_Global_Form5(pai) {
    // Undoes the base's fixed-size hint, so this layer can be resized, and offers minimizing but
    // not maximizing.
    setWindowFlags((windowFlags() & ~Qt::MSWindowsFixedSizeDialogHint & ~Qt::WindowMaximizeButtonHint) |
                   Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    B_Sair = AdicionarBotao(QStringLiteral("B_Sair"), tr("&Sair"), tr("Fechar a tela"));
    PopupMenu1 = new QMenu(this);
    Sair1 = PopupMenu1->addAction(tr("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window lets Escape work while the popup menu is closed.
    addAction(Sair1);
    connect(B_Sair, &QToolButton::clicked, this, &QDialog::close);
    connect(Sair1, &QAction::triggered, this, &QDialog::close);
    qApp->installEventFilter(this);
    QCoreApplication::processEvents();
}

TF_Single_Form5::~TF_Single_Form5() { qApp->removeEventFilter(this); }

// Returns true when the key is used up, false when the widget should still receive it.
bool TF_Single_Form5::TeclaEnter(QWidget* foco) {
    if (auto* grade = qobject_cast<QAbstractItemView*>(foco)) {
        auto* m = grade->model();
        // Also keeps the modulo below from dividing by zero.
        if (!m || m->columnCount() == 0) return true;
        QModelIndex i = grade->currentIndex();
        const int linha = i.isValid() ? i.row() : 0;
        // Moves one column on and wraps within the same row: with 4 columns, column 3 goes to (3 +
        // 1) % 4 = 0. Without a current cell it starts at row 0, column 0; in a grid without rows
        // nothing moves.
        const int coluna = i.isValid() ? (i.column() + 1) % m->columnCount() : 0;
        if (linha < m->rowCount()) grade->setCurrentIndex(m->index(linha, coluna));
        return true;
    }
    // Text editors keep Enter for their line breaks.
    if (qobject_cast<QPlainTextEdit*>(foco) || qobject_cast<QTextEdit*>(foco)) return false;
    focusNextChild();
    return true;
}

bool TF_Single_Form5::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(o);
        // The filter sees the events of every object in the application, so the key counts only
        // when it is delivered to this window's own focus widget.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && w && w->window() == this && w == focusWidget()) {
            // Grids and memos see the key through their viewport's parent.
            return TeclaEnter(w);
        }
    }
    return TF_Global_Form5::eventFilter(o, e);
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* e) { PopupMenu1->popup(e->globalPos()); }

}  // namespace vorka
