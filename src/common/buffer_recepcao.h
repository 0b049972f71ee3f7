#pragma once
// A reception buffer between a device event handler (writer, UI thread) and
// the reading thread (reader). The value is handed over whole; a reader
// blocks until a writer wakes it, the wait times out, or the buffer is
// interrupted (stop requested) — never spinning.
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vorka {

class TBufferRecepcao {
public:
    // Replaces the value and wakes waiting readers.
    void Escrever(const QString& valor);
    // Current value (may be empty).
    QString Ler() const;
    // Takes the value and leaves the buffer empty.
    QString Retirar();
    void Limpar();
    bool Vazio() const;

    // Waits until the buffer holds a non-empty value, the time-out passes or
    // Interromper() is called. Answers the value (left in the buffer) or
    // nullopt on time-out/interruption. A negative time-out waits without end.
    std::optional<QString> EsperarValor(std::chrono::milliseconds limite = std::chrono::milliseconds(-1));
    // Waits for the next write after this call (whatever the value), bounded.
    bool EsperarEscrita(std::chrono::milliseconds limite);

    // Wakes every waiter and makes waits return at once until Rearmar().
    void Interromper();
    void Rearmar();
    bool Interrompido() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    QString m_valor;
    quint64 m_escritas = 0;
    bool m_interrompido = false;
};

}  // namespace vorka
