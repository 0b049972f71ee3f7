#include "host/lib.h"

#include "common/erros.h"
#include "common/formato.h"
#include "production/datamodule.h"
#include "common/thread_ui.h"
#include "ui/f_producao_automatizada.h"
#include "labels/gera_etiqueta.h"
#include "ui/avisos_janela.h"
#include "ui/f_erro.h"

#include <QApplication>
#include <QStringList>

namespace vorka {

namespace {
bool g_aplicacaoPropria = false;
bool g_carregada = false;

void GarantirAplicacao() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char nome[] = "vorka";
    static char* argv[] = {nome, nullptr};
    new QApplication(argc, argv);
    g_aplicacaoPropria = true;
}
}  // namespace

bool AplicacaoPropria() { return g_aplicacaoPropria; }

void CarregarBiblioteca() {
    g_carregada = true;
    GarantirAplicacao();
    InstalarAvisosJanela();
    if (!F_Erro) F_Erro = new TF_Erro();
    if (!DataModule_Library) DataModule_Library = new TDataModule_Library(QCoreApplication::instance());
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
}

void DBSync(QSqlDatabase* handle) {
    if (!g_carregada) CarregarBiblioteca();
    GarantirAplicacao();
    InstalarTratadorExcecao([](QObject* origem, const std::exception& e) {
        if (F_Erro) F_Erro->Translate(origem, e);
    });
    SincronizarDataModule(handle);
}

void LibExit() {
    // Nothing of a production outlives the library: its windows close and
    // every reading thread ends (bounded) before the data module goes.
    TF_ProducaoAutomatizada::FecharTodas();
    const bool todas = EncerrarProducao();
    if (auto* f = F_Erro) {
        F_Erro = nullptr;
        delete f;
    }
    if (auto* d = DataModule_Library) {
        DataModule_Library = nullptr;
        // A thread that did not end in time may still use it: left alone.
        if (todas) delete d;
    }
    // A later DBSync loads the library again.
    g_carregada = false;
}

}  // namespace vorka
