#include "common/thread_ui.h"

#include "common/erros.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

namespace vorka {

bool NaThreadUI() {
    auto app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void ExecutarNaThreadUI(const std::function<void()>& fn) {
    auto app = QCoreApplication::instance();
    if (!app || NaThreadUI()) {
        fn();
        return;
    }
    std::exception_ptr erro;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                fn();
            } catch (...) {
                erro = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (erro) std::rethrow_exception(erro);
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

}  // namespace vorka
