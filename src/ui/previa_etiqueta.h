#pragma once
// A tool button of the production window showing, in place of its icon, the
// last label this station printed; it is redrawn when labels go to a printer
// (at most every kIntervaloMs), and a click opens the label full size (kept up
// to date as well).
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

class QDialog;
class QLabel;

namespace vorka {

class TPreviaEtiqueta : public QToolButton {
    Q_OBJECT
public:
    explicit TPreviaEtiqueta(QWidget* pai = nullptr);

    // At a conveyor's pace only the newest label is drawn, this often at most.
    static constexpr int kIntervaloMs = 500;

    // The picture shown (null until a label is printed) and its number.
    const QImage& Imagem() const { return m_imagem; }
    quint64 Numero() const { return m_numero; }
    QDialog* Janela() const { return m_janela; }

    // Draws the last printed label now.
    void Atualizar();
    // Opens the label full size in a window of its own.
    void Ampliar();

signals:
    void atualizada();

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void retraduzir();
    void EtiquetaImpressa();
    QImage m_imagem;
    QPixmap m_miniatura;
    QElapsedTimer m_desenhada;
    QTimer m_adiada;
    QStringList m_ignorados;
    quint64 m_numero = 0;
    QPointer<QDialog> m_janela;
    QPointer<QLabel> m_figura;
    QPointer<QLabel> m_aviso;
};

}  // namespace vorka
