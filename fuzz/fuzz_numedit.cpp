// Any typing, pasting, cursor moves and focus changes in the numeric edit,
// under either decimal separator and any number of decimals.
#include "common/formato.h"
#include "ui/numedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Creates the one QApplication the widget needs, then plays each input as two-byte steps, an
// action and its argument, on a fresh numeric edit. The first two bytes set separators, limits and
// decimals. After each step the value and the shown text are computed, so a bad state shows at
// once.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own globals go first at exit.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    vorka::FormatSettings().DecimalSeparator = (data[0] & 1) ? u'.' : u',';
    vorka::FormatSettings().ThousandSeparator = (data[0] & 1) ? u',' : u'.';
    vorka::TNumEdit e;
    e.setDecimals(data[1] % 8 - 1);
    e.setMinValue(-100);
    e.setMaxValue((data[0] & 2) ? 1e6 : 0);
    e.setShowSeparator(data[0] & 4);
    // Each step: an action byte and, where needed, its argument.
    for (size_t i = 2; i + 1 < size; i += 2) {
        const uint8_t a = data[i], b = data[i + 1];
        switch (a % 8) {
            case 0: e.DigitarCaractere(QChar(char16_t(b))); break;
            case 1: e.DigitarCaractere(QChar(char16_t(u"0123456789-,.\b"[b % 14]))); break;
            case 2: e.setCursorPosition(b % (e.text().size() + 2)); break;
            // The start is within the text; the length runs from -4 to 11, and 0x25 gives -2, a
            // backward selection.
            case 3: e.setSelection(b % (e.text().size() + 1), (b >> 4) - 4); break;
            // The text starts with the argument byte itself; the bytes after it also serve as
            // later steps.
            case 4: e.insert(QString::fromLatin1(reinterpret_cast<const char*>(data + i + 1), std::min<qsizetype>(b % 8, qsizetype(size - i - 1)))); break;
            case 5: {
                QKeyEvent k(QEvent::KeyPress, b % 2 ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                            b % 2 ? QString() : QString(QChar(char16_t(b))));
                QApplication::sendEvent(&e, &k);
                break;
            }
            case 6: {
                QFocusEvent f(b % 2 ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(&e, &f);
                break;
            }
            case 7: e.setDecimals(b % 20 - 2); break;
        }
        // A long run of digits can overflow to infinity, so a finite value is demanded only below
        // 300 characters.
        if (!std::isfinite(e.Value()) && e.text().size() < 300) std::abort();
        e.TextoExibido();
    }
    return 0;
}
