// Numeric edit: reading, writing, typing rules and the range check on exit.
#include "common/formato.h"
#include "ui/numedit.h"
#include "apoio_ui.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Sets text, value, decimals or bounds on a numeric edit and reads back its text, value, caret and
// focus. Reading and writing are checked on a bare edit; typing, entry and exit use this shown and
// activated window, whose second edit gives the focus somewhere to go. The expected texts take the
// comma as decimal separator, which the first test asserts.
struct Janela {
    QWidget w;
    TNumEdit* e;
    QLineEdit* outro;
    Janela() {
        auto* l = new QVBoxLayout(&w);
        e = new TNumEdit(&w);
        outro = new QLineEdit(&w);
        l->addWidget(e);
        l->addWidget(outro);
        w.show();
        w.activateWindow();
        e->setFocus();
        QCoreApplication::processEvents();
    }
    // Puts text and caret without the edit's own rules.
    void Preparar(const QString& texto, int caret) {
        // Setting the text moves the caret to the end, so the caret has to be placed last.
        e->setText(texto);
        e->deselect();
        e->setCursorPosition(caret);
    }
};

}  // namespace

TEST(TNumEdit, LeituraDoTexto) {
    ASSERT_EQ(FormatSettings().DecimalSeparator, QChar(u','));
    // Dots and stray characters are skipped, so " 7 x8" reads as 78. Only the first comma
    // separates: "1,2,3" is 1 and then the decimals 23. A text without digits reads as 0.
    const QList<QPair<QString, double>> casos = {
        {"-1.234,56", -1234.56}, {"abc", 0}, {"", 0}, {"-", 0}, {"12,34", 12.34},
        {"1,2,3", 1.23}, {"-0,00", 0}, {" 7 x8", 78}, {"-,5", -0.5}};
    TNumEdit e;
    for (const auto& [texto, esperado] : casos) {
        e.setText(texto);
        EXPECT_DOUBLE_EQ(e.Value(), esperado) << texto.toStdString();
    }
}

TEST(TNumEdit, EscritaEmNotacaoFixa) {
    TNumEdit e;
    e.setValue(-1234.5);
    EXPECT_EQ(e.text(), "-1234,50");
    e.setDecimals(0);
    // The half is rounded away from zero: -1234.5 becomes -1235.
    EXPECT_EQ(e.text(), "-1235");
    e.setDecimals(3);
    // The earlier rounding changed the value itself, so more decimals do not bring the lost half
    // back.
    EXPECT_EQ(e.text(), "-1235,000");
    e.setValue(1234567.891);
    EXPECT_EQ(e.TextoExibido(), "1.234.567,891");
    e.setShowSeparator(false);
    EXPECT_EQ(e.TextoExibido(), "1234567,891");
}

TEST(TNumEdit, RegrasDeDigitacao) {
    struct Caso {
        const char* nome;
        QString texto;
        int caret;
        QString teclas;
        QString esperado;
        int caretEsperado;
    };
    // The caret counts characters from the left. In "12345" with the caret at 1, the comma gives
    // "1,2345", cut to two decimals as "1,23", with the caret after the comma at 2. A sign put in
    // or taken out moves the caret by one, so it stays beside the same digit.
    const QList<Caso> casos = {
        {"digito com decimais cheios troca o ultimo", "12,34", 4, "5", "12,35", 5},
        {"digito no fim com decimais cheios e recusado", "12,34", 5, "5", "12,34", 5},
        {"menos torna negativo mantendo o caret", "12,34", 2, "-", "-12,34", 3},
        {"menos torna positivo mantendo o caret", "-12,34", 3, "-", "12,34", 2},
        {"menos em zero nao muda", "0,00", 1, "-", "0,00", 1},
        {"separador salta para depois do existente", "12,34", 1, ",", "12,34", 3},
        {"ponto vira separador", "12,34", 0, ".", "12,34", 3},
        {"separador corta o excesso de decimais", "12345", 1, ",", "1,23", 2},
        {"letra e recusada", "12", 2, "a", "12", 2},
        {"negativo recusa digito no inicio", "-5,00", 0, "7", "-5,00", 0},
        {"digito na parte inteira", "12,34", 1, "9", "192,34", 2},
        {"backspace no fim dos decimais", "12,34", 5, "\b", "12,3", 4},
    };
    for (const auto& c : casos) {
        // A new window for each case, so no text, caret or sign carries over.
        Janela j;
        j.Preparar(c.texto, c.caret);
        for (QChar ch : c.teclas) {
            if (ch == u'\b') QTest::keyClick(j.e, Qt::Key_Backspace);
            else QTest::keyClicks(j.e, QString(ch));
        }
        EXPECT_EQ(j.e->text(), c.esperado) << c.nome;
        EXPECT_EQ(j.e->cursorPosition(), c.caretEsperado) << c.nome;
    }
}

TEST(TNumEdit, SemDecimaisSeparadorDescartado) {
    Janela j;
    j.e->setDecimals(0);
    j.Preparar("12", 2);
    QTest::keyClicks(j.e, ",");
    EXPECT_EQ(j.e->text(), "12");
}

TEST(TNumEdit, MenosComTudoSelecionadoSubstitui) {
    Janela j;
    j.e->setValue(12);
    j.e->selectAll();
    QTest::keyClicks(j.e, "-");
    // With everything selected the minus replaces the text instead of changing the sign, so a new
    // negative number can be typed over the old one.
    EXPECT_EQ(j.e->text(), "-");
}

TEST(TNumEdit, EntrarReescreveESeleciona) {
    Janela j;
    // The window starts with the focus on the numeric edit, so it has to leave first for the later
    // setFocus to count as an entry.
    j.outro->setFocus();
    QCoreApplication::processEvents();
    j.e->setText("1.234,5");
    j.e->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // The text is written again from its value, 1234.5, with two decimals and no thousands dot.
    EXPECT_EQ(j.e->text(), "1234,50");
    EXPECT_EQ(j.e->selectedText(), "1234,50");
}

TEST(TNumEdit, SaidaForaDaFaixaRecusadaUmaVezPorTentativa) {
    Janela j;
    j.e->setMinValue(1);
    j.e->setMaxValue(10);
    int avisos = 0;
    j.e->OnOutOfRange = [&](TNumEdit*) { ++avisos; };
    j.e->setValue(11);
    // Two attempts show that each refused exit warns once, and that a refusal does not silence the
    // next one.
    for (int tentativa = 1; tentativa <= 2; ++tentativa) {
        j.outro->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(EsperarAte([&] { return j.e->hasFocus(); }));
        // Lets a second warning still queued arrive before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(avisos, tentativa);
        EXPECT_EQ(j.e->selectedText(), j.e->text());
    }
    // Bounds are inclusive.
    j.e->setValue(10);
    j.outro->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // A further round of events, so that a queued return of the focus would have run before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(j.outro->hasFocus());
    EXPECT_EQ(avisos, 2);
}
