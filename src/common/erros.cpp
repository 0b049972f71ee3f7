/*
 * Raises the silent abort, turns exceptions into operator text and runs event handler bodies
 * behind a catch that reports to one replaceable, mutex-guarded handler.
 */
#include "common/erros.h"

#include <QDebug>
#include <QMutex>

namespace vorka {

namespace {
QMutex g_mutexTratador;
TratadorExcecao g_tratador;
}  // namespace

void Abort() { throw EAbort(); }

QString MensagemExcecao(const std::exception& e) {
    // EVorka keeps its text as a QString, returned as it is; other exceptions only offer bytes,
    // read as UTF-8.
    if (auto v = dynamic_cast<const EVorka*>(&e)) return v->mensagem();
    return QString::fromUtf8(e.what());
}

void InstalarTratadorExcecao(TratadorExcecao tratador) {
    QMutexLocker l(&g_mutexTratador);
    g_tratador = std::move(tratador);
}

TratadorExcecao TratadorExcecaoAtual() {
    QMutexLocker l(&g_mutexTratador);
    return g_tratador;
}

void ExecutarProtegido(QObject* origem, const std::function<void()>& corpo) {
    try {
        // EAbort also derives from std::exception, so its clause must stay first or silent aborts
        // would reach the handler.
        corpo();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        auto t = TratadorExcecaoAtual();
        if (!t) {
            qWarning().noquote() << "vorka:" << MensagemExcecao(e);
            return;
        }
        // A handler that throws is logged here instead of letting its exception escape into the
        // event loop.
        try {
            t(origem, e);
        } catch (const std::exception& e2) {
            qWarning().noquote() << "vorka: error handler failed:" << MensagemExcecao(e2);
        }
    }
}

}  // namespace vorka
