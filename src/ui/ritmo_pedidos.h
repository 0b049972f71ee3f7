#pragma once
// The pace of a view's refreshes on a label worker: one request at a time and
// at most one per interval. Asked while one runs, another follows its answer;
// asked too soon after the last, it waits for the interval's end. A request
// reads the owner's state as it is when it goes, so many asks make one read.
// UI thread only.
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <utility>

namespace vorka {

class TRitmoPedidos {
public:
    TRitmoPedidos(int intervaloMs, std::function<void()> enviar) : m_intervaloMs(intervaloMs), m_enviar(std::move(enviar)) {
        m_proxima.setSingleShot(true);
        QObject::connect(&m_proxima, &QTimer::timeout, [this] { Enviar(); });
    }
    TRitmoPedidos(const TRitmoPedidos&) = delete;
    TRitmoPedidos& operator=(const TRitmoPedidos&) = delete;

    // Asks for a request; never waits.
    void Pedir() {
        if (m_enviado) {
            m_mais = true;
            return;
        }
        if (m_proxima.isActive()) return;
        const qint64 falta = m_ultimo.isValid() ? m_intervaloMs - m_ultimo.elapsed() : 0;
        if (falta > 0) m_proxima.start(int(falta));
        else Enviar();
    }
    // The request's answer was taken in: one asked meanwhile goes now.
    void Respondido() {
        m_enviado = false;
        if (std::exchange(m_mais, false)) Pedir();
    }
    // A request is asked for, waiting its turn or on the worker.
    bool Ocupado() const { return m_enviado || m_mais || m_proxima.isActive(); }
    void DefinirIntervalo(int ms) { m_intervaloMs = ms; }

private:
    void Enviar() {
        m_enviado = true;
        m_ultimo.start();
        m_enviar();
    }

    int m_intervaloMs;
    std::function<void()> m_enviar;
    bool m_enviado = false;   // on the worker
    bool m_mais = false;      // asked while it was
    QElapsedTimer m_ultimo;
    QTimer m_proxima;
};

}  // namespace vorka
