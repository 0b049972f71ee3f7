#pragma once
// Report preview: the rendered pages of a report with paging, a page field,
// zoom, status and printing.
#include <QDialog>

class QComboBox;
class QGraphicsView;
class QLabel;
class QMenu;
class QPrintPreviewWidget;
class QPrinter;
class QToolButton;

namespace vorka {

class TNumEdit;
class TRelatorio;

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* pai = nullptr);
    ~TF_Preview() override;

    // Attaches the report and shows the window modally.
    void Execute(TRelatorio* relatorio);
    // Attaches the report without showing (tests show the window themselves).
    void Anexar(TRelatorio* relatorio) { m_relatorio = relatorio; }

    QPrintPreviewWidget* ppViewer1 = nullptr;
    QLabel* L_Status = nullptr;
    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Primeira = nullptr;
    QToolButton* B_Anterior = nullptr;
    QToolButton* B_Proxima = nullptr;
    QToolButton* B_Ultima = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    bool Executed = false;

    int PaginaAtual() const;
    int TotalPaginas() const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void FormShow();
    void Renderizar(QPrinter* impressora);
    void NumEdit1Enter();
    void IrParaPaginaDoCampo();
    void AtualizarPagina();
    void AtualizarStatus(const QString& texto);
    void AplicarZoom(int indice);
    bool TeclaCampoPagina(QKeyEvent* k);
    QGraphicsView* Visao() const;
    void Rolar(int passosV, int passosH);
    QRectF AreaPagina(int pagina) const;
    void MostrarTopoDaPagina(int pagina);
    void MostrarFimDaPagina(int pagina);
    void B_ImprimeClick();

    TRelatorio* m_relatorio = nullptr;
    bool m_desenharRelatorio = false;
};

extern TF_Preview* F_Preview;

}  // namespace vorka
