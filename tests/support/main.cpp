// Test main: a Qt application (offscreen unless told otherwise) around GoogleTest.
#include "support/pg.h"
#include "ui/avisos_janela.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // the operator's notices show as in the plug-in (tests observe them)
    vorka::InstalarAvisosJanela();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vorka::teste::LiberarBancosTeste();
    return rc;
}
