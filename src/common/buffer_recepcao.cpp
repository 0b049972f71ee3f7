/*
 * Hands values and conveyor messages from writing threads to a reading one under a mutex and a
 * condition variable. TBufferRecepcao holds one value that a new write replaces, with a write
 * count beside it; TFilaEsteira keeps a deque per connection plus a list of turns. Writers change
 * state under the lock and notify after releasing it, and waits also end on the stop flag, which
 * stays set until Rearmar. On the socket side Aceita is asked before Colocar, and a refused
 * connection is announced through the AoLiberar callback once room returns.
 */
#include "common/buffer_recepcao.h"

#include "common/metricas.h"

#include <utility>

namespace vorka {

void TBufferRecepcao::Escrever(const QString& valor) {
    {
        std::lock_guard l(m_mutex);
        m_valor = valor;
        ++m_escritas;
    }
    m_cv.notify_all();
}

QString TBufferRecepcao::Ler() const {
    std::lock_guard l(m_mutex);
    return m_valor;
}

QString TBufferRecepcao::Retirar() {
    std::lock_guard l(m_mutex);
    QString v = std::move(m_valor);
    // A moved-from QString has no guaranteed content, so the explicit clear is what makes the
    // buffer empty.
    m_valor.clear();
    return v;
}

void TBufferRecepcao::Limpar() {
    std::lock_guard l(m_mutex);
    m_valor.clear();
}

bool TBufferRecepcao::Vazio() const {
    std::lock_guard l(m_mutex);
    return m_valor.isEmpty();
}

std::optional<QString> TBufferRecepcao::EsperarValor(std::chrono::milliseconds limite) {
    std::unique_lock l(m_mutex);
    auto pronto = [&] { return m_interrompido || !m_valor.isEmpty(); };
    if (limite.count() < 0) m_cv.wait(l, pronto);
    else m_cv.wait_for(l, limite, pronto);
    if (m_interrompido || m_valor.isEmpty()) return std::nullopt;
    return m_valor;
}

bool TBufferRecepcao::EsperarEscrita(std::chrono::milliseconds limite) {
    std::unique_lock l(m_mutex);
    // Compares write counts, not values, so writing the same or an empty text also ends the wait.
    // Writes made before this point do not count.
    const quint64 antes = m_escritas;
    m_cv.wait_for(l, limite, [&] { return m_interrompido || m_escritas != antes; });
    return !m_interrompido && m_escritas != antes;
}

void TEsperaInterrompivel::Interromper() {
    {
        std::lock_guard l(m_mutex);
        // Set under the lock so that a waiter cannot test the flag, miss the notification and then
        // sleep on.
        m_interrompido = true;
    }
    m_cv.notify_all();
}

void TEsperaInterrompivel::Rearmar() {
    std::lock_guard l(m_mutex);
    m_interrompido = false;
}

bool TEsperaInterrompivel::Interrompido() const {
    std::lock_guard l(m_mutex);
    return m_interrompido;
}

// ------------------------------------------------------------ TFilaEsteira

TFilaEsteira::~TFilaEsteira() { metricas::FilaEsteira(-qint64(m_total)); }

void TFilaEsteira::Colocar(TMensagemEsteira m) {
    {
        std::lock_guard l(m_mutex);
        auto& fila = m_filas[m.conexao];
        // A connection enters the turn list only when its queue was empty, which keeps its id
        // there once however many messages wait.
        if (fila.empty()) m_vez.append(m.conexao);
        fila.push_back(std::move(m));
        ++m_total;
    }
    metricas::FilaEsteira(1);
    m_cv.notify_all();
}

// Reserves nothing: it only compares the current counts with the limits (64 and 1024). A refusal
// has a side effect, since it marks the connection for a later wake-up.
bool TFilaEsteira::Aceita(quint64 conexao) {
    std::lock_guard l(m_mutex);
    const auto fila = m_filas.constFind(conexao);
    const bool cabe = m_total < std::size_t(kLimiteTotal) &&
                      (fila == m_filas.cend() || fila->size() < std::size_t(kLimitePorConexao));
    // Remembered so the reader knows whom to wake when room comes back.
    if (!cabe) m_retidas.insert(conexao, true);
    return cabe;
}

void TFilaEsteira::AoLiberar(std::function<void(quint64)> fn) {
    std::lock_guard l(m_mutex);
    m_aoLiberar = std::move(fn);
}

std::optional<TMensagemEsteira> TFilaEsteira::Retirar(std::chrono::milliseconds limite) {
    std::optional<TMensagemEsteira> m;
    QList<quint64> liberar;
    std::function<void(quint64)> aoLiberar;
    {
        std::unique_lock l(m_mutex);
        m_cv.wait_for(l, limite, [&] { return m_interrompido || m_total > 0; });
        if (m_interrompido || m_total == 0) return std::nullopt;
        // Takes one message and sends the connection to the back if it has more: with A holding
        // three and B one, the order is A, B, A, A.
        const quint64 c = m_vez.takeFirst();
        auto& fila = m_filas[c];
        m = std::move(fila.front());
        fila.pop_front();
        --m_total;
        metricas::FilaEsteira(-1);
        if (fila.empty()) m_filas.remove(c);
        else m_vez.append(c);
        // Held-back connections read again once there is room for half a queue.
        if (!m_retidas.isEmpty() && m_total <= std::size_t(kLimiteTotal / 2)) {
            // A connection resumes at 32 queued messages or fewer, with at most 512 in total, so
            // it does not flip between held and released around the full mark.
            for (auto it = m_retidas.begin(); it != m_retidas.end();) {
                const auto f = m_filas.constFind(it.key());
                const std::size_t n = f == m_filas.cend() ? 0 : f->size();
                if (n <= std::size_t(kLimitePorConexao / 2)) {
                    liberar << it.key();
                    it = m_retidas.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Copied to be called after the unlock: the mutex is not recursive, and a callback that
        // calls Aceita or Colocar would otherwise block on it.
        aoLiberar = m_aoLiberar;
    }
    if (aoLiberar)
        for (quint64 c : std::as_const(liberar)) aoLiberar(c);
    return m;
}

std::size_t TFilaEsteira::Tamanho() const {
    std::lock_guard l(m_mutex);
    return m_total;
}

void TFilaEsteira::Limpar() {
    QList<quint64> liberar;
    std::function<void(quint64)> aoLiberar;
    {
        std::lock_guard l(m_mutex);
        m_filas.clear();
        m_vez.clear();
        metricas::FilaEsteira(-qint64(std::exchange(m_total, 0)));
        // With the queues emptied no threshold applies, so each held connection is released, on
        // the thread that called Limpar.
        liberar = m_retidas.keys();
        m_retidas.clear();
        aoLiberar = m_aoLiberar;
    }
    if (aoLiberar)
        for (quint64 c : std::as_const(liberar)) aoLiberar(c);
}

}  // namespace vorka
