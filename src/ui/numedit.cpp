/*
 * Keeps a number as plain text in a line edit and converts between the two: Value parses the text,
 * TextoFixo writes it. Keys pass from keyPressEvent to DigitarCaractere, which applies the sign,
 * separator and decimals rules. While focused the edit shows the plain text; otherwise paintEvent
 * draws the grouped form without changing it. Leaving with a value out of range brings the focus
 * back.
 */
#include "ui/numedit.h"

#include "common/formato.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace vorka {

TNumEdit::TNumEdit(QWidget* pai) : QLineEdit(pai) {
    QLineEdit::setAlignment(m_alinhamento);
    setValue(0);
}

// Skips whatever is neither a digit nor the first separator, so with a decimal comma "1.234,5" is
// read as 1234.5. The leading "0" makes empty text, a lone "-" or ",5" parse as well.
double TNumEdit::Value() const {
    const QChar sep = FormatSettings().DecimalSeparator;
    const QString t = text();
    QString numero = QStringLiteral("0");
    bool temSeparador = false;
    for (QChar c : t) {
        if (c.isDigit()) {
            numero += c;
        } else if (c == sep && !temSeparador) {
            numero += u'.';
            temSeparador = true;
        }
    }
    bool ok = false;
    double v = numero.toDouble(&ok);
    if (!ok) return 0;
    // Zero is left unsigned, so "-0" doesn't become a negative zero.
    if (v != 0 && t.startsWith(u'-')) v = -v;
    return v;
}

QString TNumEdit::TextoFixo(double v) const {
    QString s = QString::number(v, 'f', m_decimals);
    s.replace(u'.', FormatSettings().DecimalSeparator);
    if (s.startsWith(u'-')) {
        // "-0,00" reads as zero; show it as such.
        bool zero = true;
        for (QChar c : s) if (c.isDigit() && c != u'0') zero = false;
        if (zero) s.remove(0, 1);
    }
    return s;
}

void TNumEdit::setValue(double v) {
    setText(TextoFixo(v));
    update();
}

// The value is read before the change and written after it, which rounds the text: 1.27 becomes
// 1.3 with one decimal.
void TNumEdit::setDecimals(int d) {
    const double v = Value();
    m_decimals = std::clamp(d, 0, 255);
    setValue(v);
}

// With two decimals the mask is ",0.00", where the comma asks for grouping and the point marks the
// decimals, whatever the session's separators are.
QString TNumEdit::TextoExibido() const {
    if (!m_separador) return TextoFixo(Value());
    QString mascara = QStringLiteral(",0");
    if (m_decimals > 0) mascara += u'.' + QString(m_decimals, u'0');
    return FormatFloat(mascara, Value());
}

bool TNumEdit::TudoSelecionado() const {
    return hasSelectedText() && selectedText().size() == text().size();
}

void TNumEdit::Bipar() { QApplication::beep(); }

void TNumEdit::InserirTexto(const QString& s) { insert(s); }

void TNumEdit::DigitarCaractere(QChar c) {
    const QChar sep = FormatSettings().DecimalSeparator;
    const bool apagar = c == u'\b';
    // Either key works as the session's separator.
    if (c == u',' || c == u'.') c = sep;
    if (!(apagar || c.isDigit() || c == u'-' || c == sep)) {
        Bipar();
        return;
    }
    // A negative value keeps its sign first.
    if (Value() < 0 && c != u'-' && cursorPosition() == 0 && !hasSelectedText()) {
        Bipar();
        return;
    }
    if (c == sep && m_decimals == 0) return;

    if (c == u'-') {
        // Replacing the whole text starts a negative number, since "-" alone counts as zero.
        // Otherwise the key flips the sign of a value other than zero and leaves zero alone.
        if (TudoSelecionado()) {
            InserirTexto(QStringLiteral("-"));
            return;
        }
        const double v = Value();
        const int pos = cursorPosition();
        QString t = text();
        if (v > 0) {
            t.prepend(u'-');
            setText(t);
            // setText moves the cursor to the end, so it is put back, shifted by the sign added.
            setCursorPosition(pos + 1);
        } else if (v < 0) {
            t.remove(0, 1);
            setText(t);
            setCursorPosition(std::max(0, pos - 1));
        }
        return;
    }

    const QString t = text();
    const qsizetype posSep = t.indexOf(sep);
    if (c == sep && !TudoSelecionado()) {
        const int pos = cursorPosition();
        // A second separator is not inserted; the cursor jumps past the existing one.
        if (posSep >= 0) {
            deselect();
            setCursorPosition(int(posSep) + 1);
            return;
        }
        // Digits after the cursor become decimals, so the surplus is cut first: "12345" with the
        // cursor after the 1 and two decimals becomes "123", then "1,23".
        if (t.size() - pos > m_decimals) {
            setText(t.left(pos + m_decimals));
            setCursorPosition(pos);
        }
        InserirTexto(QString(sep));
        return;
    }

    // Decimals already full: make room or refuse.
    if (!apagar && posSep >= 0 && !hasSelectedText() && cursorPosition() > posSep &&
        t.size() - posSep - 1 >= m_decimals) {
        const int pos = cursorPosition();
        if (pos < t.size()) {
            // Dropping the last decimal makes room: typing 7 right after the comma of "1,25" gives
            // "1,2", then "1,72". At the end of the text the key is refused.
            setText(t.left(t.size() - 1));
            setCursorPosition(pos);
        } else {
            Bipar();
            return;
        }
    }
    if (apagar) backspace();
    else InserirTexto(QString(c));
}

void TNumEdit::keyPressEvent(QKeyEvent* e) {
    // Shift is left out of the mask, so shifted characters still go through the typing rules.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier) {
        if (e->key() == Qt::Key_C || e->key() == Qt::Key_V || e->key() == Qt::Key_X) {
            QLineEdit::keyPressEvent(e);
        } else {
            Bipar();
        }
        return;
    }
    if (e->key() == Qt::Key_Backspace) {
        DigitarCaractere(u'\b');
        return;
    }
    const QString t = e->text();
    if (t.size() == 1 && t[0].isPrint() && mods == Qt::NoModifier) {
        DigitarCaractere(t[0]);
        return;
    }
    // Keys without a printable character, such as arrows and Delete, keep the behaviour of
    // QLineEdit.
    QLineEdit::keyPressEvent(e);
}

void TNumEdit::focusInEvent(QFocusEvent* e) {
    const bool peloMouse = e->reason() == Qt::MouseFocusReason;
    setText(TextoFixo(Value()));
    QLineEdit::focusInEvent(e);
    selectAll();
    // The click that gave the focus is handled after this event and would undo the selection, so
    // mousePressEvent selects again, once. Later clicks place the cursor as usual.
    m_selecionarNoClique = peloMouse;
}

void TNumEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (m_selecionarNoClique) {
        m_selecionarNoClique = false;
        selectAll();
    }
}

void TNumEdit::focusOutEvent(QFocusEvent* e) {
    m_selecionarNoClique = false;
    QLineEdit::focusOutEvent(e);
    update();
    // Both limits at zero means no check. Setting only the maximum to 5 gives the range 0 to 5,
    // limits included.
    if (m_min == 0 && m_max == 0) return;
    // Losing the window or a pop-up is not leaving the field.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    const double v = Value();
    if (v >= m_min && v <= m_max) return;
    if (OnOutOfRange) OnOutOfRange(this);
    else Bipar();
    QPointer<TNumEdit> eu(this);
    // Focus is taken back from the event loop, once the current change of focus is done. By then
    // the edit may be hidden or disabled, and it is left alone.
    QTimer::singleShot(0, this, [eu] {
        if (!eu || !eu->isVisible() || !eu->isEnabled()) return;
        eu->setFocus(Qt::OtherFocusReason);
        eu->selectAll();
    });
}

void TNumEdit::paintEvent(QPaintEvent* e) {
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame op;
    initStyleOption(&op);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &op, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &op, this);
    r = r.marginsRemoved(textMargins());
    r.adjust(2, 0, -2, 0);
    p.setPen(isEnabled() ? palette().color(QPalette::Text) : QColor(Qt::gray));
    // Only the horizontal part is used, with right as the fallback; the text is centred vertically
    // in any case.
    Qt::Alignment a = m_alinhamento & Qt::AlignHorizontal_Mask;
    if (!a) a = Qt::AlignRight;
    p.drawText(r, int(a | Qt::AlignVCenter), TextoExibido());
}

}  // namespace vorka
