/*
 * Hands a worker's function to the UI thread through a queued lambda and a shared record of the
 * call's state. The worker lists the record, posts the lambda and sleeps until the state is Feita
 * or Recusada. The lambda and a refusal compete for the Pendente state under the record's mutex,
 * so one of them decides the call. Where both mutexes are held, the global one is taken first.
 */
#include "common/thread_ui.h"

#include "common/erros.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace vorka {

namespace {

// One waiting call. fn lives on the caller's stack: it is run only while the
// caller still waits (Pendente → Rodando), never after a refusal.
struct Chamada {
    enum Estado { Pendente, Rodando, Feita, Recusada };
    std::mutex m;
    std::condition_variable cv;
    Estado estado = Pendente;
    const std::function<void()>* fn = nullptr;
    std::exception_ptr erro;
};

std::mutex g_mutex;
// A count rather than a flag, so overlapping refusals last until the last one is destroyed.
int g_recusas = 0;
std::vector<std::shared_ptr<Chamada>> g_pendentes;

void Terminar(Chamada& c, Chamada::Estado estado) {
    {
        std::lock_guard l(c.m);
        c.estado = estado;
    }
    c.cv.notify_all();
}

}  // namespace

bool NaThreadUI() {
    auto app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool ExecutarNaThreadUI(const std::function<void()>& fn) {
    auto app = QCoreApplication::instance();
    if (!app || NaThreadUI()) {
        fn();
        return true;
    }
    auto c = std::make_shared<Chamada>();
    c->fn = &fn;
    {
        std::lock_guard l(g_mutex);
        // Tested under the same lock as the insertion: a new refusal either finds this call in the
        // list or is seen here, so no caller is left waiting unnoticed.
        if (g_recusas > 0) return false;
        g_pendentes.push_back(c);
    }
    QMetaObject::invokeMethod(
        app,
        [c] {
            {
                std::lock_guard l(c->m);
                // The captured shared_ptr keeps the record alive after the caller returns, but fn
                // would dangle by then.
                if (c->estado != Chamada::Pendente) return;   // refused: the caller is gone
                c->estado = Chamada::Rodando;
            }
            try {
                (*c->fn)();
            } catch (...) {
                // Stored without the lock because the caller reads it after Terminar has published
                // the final state under the mutex.
                c->erro = std::current_exception();
            }
            Terminar(*c, Chamada::Feita);
        },
        Qt::QueuedConnection);
    bool feita;
    {
        std::unique_lock l(c->m);
        c->cv.wait(l, [&] { return c->estado == Chamada::Feita || c->estado == Chamada::Recusada; });
        feita = c->estado == Chamada::Feita;
    }
    {
        std::lock_guard l(g_mutex);
        g_pendentes.erase(std::remove(g_pendentes.begin(), g_pendentes.end(), c), g_pendentes.end());
    }
    if (c->erro) std::rethrow_exception(c->erro);
    return feita;
}

void EnfileirarNaThreadUI(std::function<void()> fn) {
    auto app = QCoreApplication::instance();
    if (!app) {
        ExecutarProtegido(nullptr, fn);
        return;
    }
    QMetaObject::invokeMethod(
        app, [fn = std::move(fn)] { ExecutarProtegido(nullptr, fn); }, Qt::QueuedConnection);
}

TRecusaThreadUI::TRecusaThreadUI() {
    std::lock_guard l(g_mutex);
    ++g_recusas;
    for (const auto& c : g_pendentes) {
        std::lock_guard lc(c->m);
        // A call already running is left to finish, since its caller must keep fn alive until
        // then.
        if (c->estado != Chamada::Pendente) continue;
        c->estado = Chamada::Recusada;
        c->cv.notify_all();
    }
}

TRecusaThreadUI::~TRecusaThreadUI() {
    std::lock_guard l(g_mutex);
    --g_recusas;
}

}  // namespace vorka
