#pragma once
// Base windows of the library: a fixed window with a white tool-bar strip on
// top, and its sizeable one-button descendant.
#include <QDialog>

class QAbstractItemView;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace vorka {

class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* pai = nullptr);

    QWidget* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    // Where descendants put their content.
    QWidget* Cliente = nullptr;
    QVBoxLayout* LayoutCliente = nullptr;

protected:
    QToolButton* AdicionarBotao(const QString& nome, const QString& texto, const QString& dica);
};

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* pai = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Sair1 = nullptr;

    // Enter anywhere in the window (the window sees keys first).
    bool TeclaEnter(QWidget* foco);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

}  // namespace vorka
