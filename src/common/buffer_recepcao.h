#pragma once
// A reception buffer between a device event handler (writer, UI thread) and
// the reading thread (reader). The value is handed over whole; a reader
// blocks until a writer wakes it, the wait times out, or the buffer is
// interrupted (stop requested) — never spinning.
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace vorka {

// The waiting half of the hand-offs below: their lock, the condition their
// readers wait on, and a stop that wakes every waiter.
class TEsperaInterrompivel {
public:
    // Wakes every waiter and makes waits return at once until Rearmar().
    void Interromper();
    void Rearmar();
    bool Interrompido() const;

protected:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_interrompido = false;
};

class TBufferRecepcao : public TEsperaInterrompivel {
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

private:
    QString m_valor;
    quint64 m_escritas = 0;
};

// One message framed on a conveyor's socket stream.
struct TMensagemEsteira {
    QString texto;          // trimmed, control characters escaped, cut to fit the log column
    quint64 conexao = 0;    // connection it came from (0: none)
    qint64 bytes = 0;       // its length on the wire, terminator excluded
    bool cortada = false;   // longer than the log column: texto holds its start and says so
    bool controle = false;  // carried control characters (escaped in texto)
};

// The messages of one line's conveyor connections, in arrival order per
// connection; connections take turns, so a busy peer cannot starve the
// conveyor. Bounded: a connection whose queue is full is not read until the
// reading thread has taken some of it (the socket pushes back on the sender).
class TFilaEsteira : public TEsperaInterrompivel {
public:
    static constexpr int kLimitePorConexao = 64;
    static constexpr int kLimiteTotal = 1024;
    TFilaEsteira() = default;
    // What is still queued leaves the station's queue depth.
    ~TFilaEsteira();
    TFilaEsteira(const TFilaEsteira&) = delete;
    TFilaEsteira& operator=(const TFilaEsteira&) = delete;

    // Writer (socket side).
    void Colocar(TMensagemEsteira m);
    // False while the connection (or the whole queue) is full.
    bool Aceita(quint64 conexao);
    // Called on the reader's thread after a take leaves room for a
    // connection that was held back.
    void AoLiberar(std::function<void(quint64 conexao)> fn);

    // Reader (reading thread): the next message, the connections in turn;
    // nullopt on time-out or interruption.
    std::optional<TMensagemEsteira> Retirar(std::chrono::milliseconds limite);
    std::size_t Tamanho() const;
    void Limpar();

private:
    QHash<quint64, std::deque<TMensagemEsteira>> m_filas;
    QList<quint64> m_vez;   // connections with messages, next first
    QHash<quint64, bool> m_retidas;
    std::size_t m_total = 0;
    std::function<void(quint64)> m_aoLiberar;
};

}  // namespace vorka
