#include "common/buffer_recepcao.h"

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
    const quint64 antes = m_escritas;
    m_cv.wait_for(l, limite, [&] { return m_interrompido || m_escritas != antes; });
    return !m_interrompido && m_escritas != antes;
}

void TBufferRecepcao::Interromper() {
    {
        std::lock_guard l(m_mutex);
        m_interrompido = true;
    }
    m_cv.notify_all();
}

void TBufferRecepcao::Rearmar() {
    std::lock_guard l(m_mutex);
    m_interrompido = false;
}

bool TBufferRecepcao::Interrompido() const {
    std::lock_guard l(m_mutex);
    return m_interrompido;
}

}  // namespace vorka
