// Test main: a Qt application (offscreen unless told otherwise) around
// GoogleTest; test programs of the layers below the windows have the GUI
// application without widgets (labels are drawn to be read back).
#include "support/pg.h"

#ifdef VORKA_TESTE_SEM_WIDGETS
#include <QGuiApplication>
using Aplicacao = QGuiApplication;
#else
#include "ui/avisos_janela.h"
#include <QApplication>
using Aplicacao = QApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Aplicacao app(argc, argv);
#ifndef VORKA_TESTE_SEM_WIDGETS
    // the operator's notices show as in the plug-in (tests observe them)
    vorka::InstalarAvisosJanela();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vorka::teste::LiberarBancosTeste();
    return rc;
}
