#pragma once
// Numeric edit: a single-line edit that holds a number under the session's
// decimal separator, filters what is typed and shows thousands separators
// while it has no focus.
#include <QLineEdit>
#include <functional>

namespace vorka {

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* pai = nullptr);

    double Value() const;
    void setValue(double v);
    int Decimals() const { return m_decimals; }
    void setDecimals(int d);
    double MinValue() const { return m_min; }
    void setMinValue(double v) { m_min = v; }
    double MaxValue() const { return m_max; }
    void setMaxValue(double v) { m_max = v; }
    bool ShowSeparator() const { return m_separador; }
    void setShowSeparator(bool s) { m_separador = s; update(); }
    Qt::Alignment Alignment() const { return m_alinhamento; }
    void setAlignment(Qt::Alignment a) { m_alinhamento = a; QLineEdit::setAlignment(a); update(); }

    // Fired when leaving is refused because the value is out of range.
    std::function<void(TNumEdit*)> OnOutOfRange;

    // Text painted while the edit has no focus.
    QString TextoExibido() const;

    // Typing rules for one character (Backspace as '\b').
    void DigitarCaractere(QChar c);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString TextoFixo(double v) const;
    bool TudoSelecionado() const;
    void Bipar();
    void InserirTexto(const QString& s);

    int m_decimals = 2;
    double m_min = 0, m_max = 0;
    bool m_separador = true;
    Qt::Alignment m_alinhamento = Qt::AlignRight | Qt::AlignVCenter;
    bool m_selecionarNoClique = false;
    bool m_retomandoFoco = false;
};

}  // namespace vorka
