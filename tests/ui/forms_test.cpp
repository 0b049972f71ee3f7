// Base windows: Enter moves through a grid's columns, stays a line break in a
// memo, and moves the focus elsewhere; Esc closes.
#include "production/datamodule.h"
#include "host/lib.h"
#include "ui/f_erro.h"
#include "ui/f_global_form5.h"
#include "ui/f_preview.h"
#include "apoio_ui.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

// Sends keys to a base window holding a grid, a memo and a line edit, and checks where the current
// cell, the text and the focus end up, since the same key acts differently in each control. It
// then switches the session language and reads the captions back from the windows. The language
// test alone loads the library, because it needs the shared dispatcher and error window, and it
// unloads it when done.
TEST(TF_Single_Form5, EnterNaGradeMemoEOutrosControles) {
    TF_Single_Form5 f;
    auto* grade = new QTableView(f.Cliente);
    QStandardItemModel m(2, 3);
    grade->setModel(&m);
    auto* memo = new QPlainTextEdit(f.Cliente);
    auto* edit = new QLineEdit(f.Cliente);
    f.LayoutCliente->addWidget(grade);
    f.LayoutCliente->addWidget(memo);
    f.LayoutCliente->addWidget(edit);
    f.show();
    f.activateWindow();
    grade->setFocus();
    QCoreApplication::processEvents();

    // Starts in row 1, column 1 of a grid of 2 rows by 3 columns: the first Enter goes to column
    // 2, the second back to column 0 of the same row.
    grade->setCurrentIndex(m.index(1, 1));
    QTest::keyClick(grade, Qt::Key_Return);
    EXPECT_EQ(grade->currentIndex(), m.index(1, 2));
    QTest::keyClick(grade, Qt::Key_Return);
    EXPECT_EQ(grade->currentIndex(), m.index(1, 0)) << "the last column wraps to the first";

    memo->setFocus();
    QTest::keyClicks(memo, "a");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "b");
    EXPECT_EQ(memo->toPlainText(), "a\nb");

    edit->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->hasFocus());

    EXPECT_EQ(f.B_Sair->text(), "&Sair");
    EXPECT_EQ(f.B_Sair->toolTip(), "Fechar a tela");
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST(TF_Global_Form5, TituloProvisorio) {
    TF_Global_Form5 f;
    EXPECT_EQ(f.windowTitle(), "<Inserir um Título>");
}

TEST(Idiomas, JanelasSeguemOIdiomaDaSessao) {
    CarregarBiblioteca();
    auto* d = DataModule_Library->siLangDispatcher_Main;
    const QList<std::tuple<int, QString, QString, QString>> casos = {
        {3, "Preview", "Message", "Copy technical information"},
        {2, "Visualización", "Mensaje", "Copiar informaciones técnicas"},
        {1, "Visualização", "Mensagem", "Copiar informações técnicas"},
    };
    for (const auto& [idioma, preview, erro, copiar] : casos) {
        d->setActiveLanguage(idioma);
        QCoreApplication::processEvents();  // language change reaches the windows queued
        // Built anew after each switch, so it shows the language picked up at creation, while
        // F_Erro is not created here and has to follow the change.
        TF_Preview p;
        EXPECT_EQ(p.windowTitle(), preview) << idioma;
        EXPECT_EQ(F_Erro->windowTitle(), erro) << idioma;
        EXPECT_EQ(F_Erro->Copiarinformaestcnicas1->text(), copiar) << idioma;
    }
    LibExit();
}
