#pragma once
// Reprinting box labels from the production window: the label of the
// selected grid row (button and the grid's context menu), and, when the
// operator chooses a line, the list of the day's boxes whose label is not
// known to be printed, for reprinting. Reprints run on the label workers;
// the window never waits for them.
#include <QDate>
#include <QList>
#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QVariant>

class QAction;
class QDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace vorka {

class TF_ProducaoAutomatizada;

class TReimpressaoEtiquetas : public QObject {
    Q_OBJECT
public:
    explicit TReimpressaoEtiquetas(TF_ProducaoAutomatizada* janela);

    QToolButton* btnReimprimir = nullptr;   // beside the grid
    QAction* acReimprimir = nullptr;        // the grid's context menu

    // Reprints the label of the grid's selected row.
    void ReimprimirLinhaSelecionada();
    // Shows (not modal) the boxes of the day and line (0: every line) whose
    // label is not known to be printed; nothing when there are none.
    void ListarPendentes(const QDate& dia, const QVariant& idLinha);
    // The list window while it is open.
    QDialog* Lista() const { return m_lista.data(); }
    // Reprints these boxes one after the other.
    void Reimprimir(const QList<double>& entradas);
    void RetraduzirTextos();

signals:
    // A reprint ended (printed or not).
    void reimpressa(double idLoteEntrada, bool impressa);

private:
    void Proxima();
    void AtualizarLista();

    TF_ProducaoAutomatizada* m_janela;
    QPointer<QDialog> m_lista;
    QLabel* m_resumo = nullptr;
    QTableWidget* m_tabela = nullptr;
    QDate m_dia;
    QVariant m_linha;
    QList<double> m_fila;
    bool m_imprimindo = false;
};

}  // namespace vorka
