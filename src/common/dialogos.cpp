/*
 * Shows message boxes and returns the operator's answer, or passes the request to an installed
 * observer. Advertencia and MensagemAviso build a Dialogo and discard the answer of
 * MostrarDialogo.
 */
#include "common/dialogos.h"

#include "common/thread_ui.h"

#include <QApplication>
#include <QMutex>

namespace vorka {

namespace {
QMutex g_mutex;
ObservadorDialogo g_observador;
}  // namespace

void InstalarObservadorDialogo(ObservadorDialogo obs) {
    QMutexLocker l(&g_mutex);
    g_observador = std::move(obs);
}

QMessageBox::StandardButton MostrarDialogo(const Dialogo& d) {
    ObservadorDialogo obs;
    {
        QMutexLocker l(&g_mutex);
        // Works on a copy so that the observer runs without the lock and may itself open a dialog
        // or install another observer.
        obs = g_observador;
    }
    // The observer answers on the calling thread; the switch to the UI thread happens only for a
    // real box.
    if (obs) return obs(d);
    QMessageBox::StandardButton resposta = QMessageBox::NoButton;
    // The box is created inside the lambda because Qt widgets belong to the GUI thread. The lambda
    // writes to locals by reference, so this call has to finish before the function returns.
    ExecutarNaThreadUI([&] {
        QMessageBox::Icon icone = QMessageBox::Warning;
        switch (d.tipo) {
        case TipoDialogo::Aviso: icone = QMessageBox::Warning; break;
        case TipoDialogo::Erro: icone = QMessageBox::Critical; break;
        case TipoDialogo::Informacao: icone = QMessageBox::Information; break;
        case TipoDialogo::Confirmacao: icone = QMessageBox::Question; break;
        }
        QMessageBox box(icone, d.titulo, d.texto, d.botoes);
        resposta = static_cast<QMessageBox::StandardButton>(box.exec());
    });
    return resposta;
}

void Advertencia(const QString& texto) {
    MostrarDialogo({TipoDialogo::Aviso, QStringLiteral(".:: Advertência ::."), texto, QMessageBox::Ok});
}

void MensagemAviso(const QString& texto) {
    MostrarDialogo({TipoDialogo::Aviso, QCoreApplication::applicationName(), texto, QMessageBox::Ok});
}

}  // namespace vorka
