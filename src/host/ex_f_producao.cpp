#include "common/dialogos.h"
#include "common/erros.h"
#include "common/rotinas_banco.h"
#include "host/ex_f_producao.h"
#include "host/lib.h"
#include "ui/f_producao_automatizada.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>

namespace vorka {

namespace {
std::mutex g_mutexRelogios;
TRelogio g_relogioServidor;
TRelogio g_relogioLocal;
}  // namespace

void DefinirRelogiosAbertura(TRelogio servidor, TRelogio local) {
    std::lock_guard l(g_mutexRelogios);
    g_relogioServidor = std::move(servidor);
    g_relogioLocal = std::move(local);
}

bool RelogiosConcordam(const QDateTime& servidor, const QDateTime& local) {
    // 0.125 day: exactly three hours still agrees.
    constexpr qint64 limite = 3LL * 60 * 60 * 1000;
    return !(servidor.addMSecs(-limite) > local || servidor.addMSecs(limite) < local);
}

void ExibirProducaoAutomatizada(TF_ProducaoAutomatizada* janela, bool Modal) {
    // The window is owned before anything can fail (the clock query).
    std::unique_ptr<TF_ProducaoAutomatizada> dono(janela);
    if (!Modal) {
        dono.release()->setAttribute(Qt::WA_DeleteOnClose);
        janela->show();
        return;
    }
    TRelogio servidor, local;
    {
        std::lock_guard l(g_mutexRelogios);
        servidor = g_relogioServidor;
        local = g_relogioLocal;
    }
    const QDateTime agoraServidor = servidor ? servidor() : DataHoraServidor();
    const QDateTime agoraLocal = local ? local() : QDateTime::currentDateTime();
    // The window goes in any case once the modal showing is over.
    if (!RelogiosConcordam(agoraServidor, agoraLocal)) {
        MostrarDialogo({TipoDialogo::Aviso, QCoreApplication::translate("vorka::ExibirProducaoAutomatizada", "Aviso"),
                        QCoreApplication::translate("vorka::ExibirProducaoAutomatizada",
                                                    "Data/hora do servidor é muito diferente do computador local."),
                        QMessageBox::Ok});
        return;
    }
    // The window may be destroyed from outside while it shows: then it is gone already.
    QPointer<TF_ProducaoAutomatizada> viva(janela);
    dono.release();
    janela->ShowModal();
    delete viva.data();
}

void Ex_F_ProducaoAutomatizada(bool Modal) {
    F_ProducaoAutomatizada = new TF_ProducaoAutomatizada();
    ExibirProducaoAutomatizada(F_ProducaoAutomatizada.data(), Modal);
}

}  // namespace vorka
