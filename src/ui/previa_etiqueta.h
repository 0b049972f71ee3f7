#pragma once
// A tool button of the production window showing, as its icon, the last
// label this station printed; it is redrawn whenever a label goes to a
// printer, and a click opens the label full size (kept up to date as well).
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QToolButton>

class QDialog;
class QLabel;

namespace vorka {

class TPreviaEtiqueta : public QToolButton {
    Q_OBJECT
public:
    explicit TPreviaEtiqueta(QWidget* pai = nullptr);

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

private:
    void retraduzir();
    QImage m_imagem;
    QStringList m_ignorados;
    quint64 m_numero = 0;
    QPointer<QDialog> m_janela;
    QPointer<QLabel> m_figura;
    QPointer<QLabel> m_aviso;
};

}  // namespace vorka
