#pragma once
// Shared pieces of the label tests: the private CUPS scheduler and its
// capture folder, loopback printers, settings.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vorka::teste {

// Points libcups at the private scheduler (scripts/services/cups); false when
// it is not running.
bool UsarCupsPrivado();
QString PastaCaptura(const QString& fila);
// The bytes of the first job of `fila` that contains `marca` (waits a
// bounded time; empty when none arrives).
QByteArray EsperarCaptura(const QString& fila, const QByteArray& marca, int limiteMs = 15000);
// Whether a job containing `marca` reached `fila`, without waiting.
bool CapturaExiste(const QString& fila, const QByteArray& marca);

// Settings file of the test process with the given printer time-out.
void ConfigurarImpressao(QTemporaryDir& dir, int tempoLimiteMs);

// A network label printer on loopback: accepts one connection and keeps the
// bytes until the peer closes (or never reads when `mudo`, until Falar).
class ImpressoraRede {
public:
    explicit ImpressoraRede(bool mudo = false);
    ~ImpressoraRede();
    int porta() const { return m_porta; }
    QString destino() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_porta); }
    // Bytes of the first connection once the peer closed; waits a bounded time.
    QByteArray Recebido(int limiteMs = 10000);
    // The bytes of each of the first `n` connections (fewer after the time-out).
    QList<QByteArray> Trabalhos(int n, int limiteMs = 10000);
    // Connections closed so far.
    int Fechadas();
    // A mute printer starts reading: the connection it holds is read to its
    // end, and so is every later one. Returns the bytes that were waiting in
    // that connection when it started (-1 when it held none).
    int Falar();
    // Descriptors of the connections accepted and not yet closed.
    QList<int> Abertas();

private:
    int m_escuta = -1, m_porta = 0;
    bool m_mudo;
    std::thread m_t;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::atomic<bool> m_parar{false}, m_falar{false};
    int m_pendente = -2;
    QList<int> m_abertas;
    QList<QByteArray> m_trabalhos;
};

}  // namespace vorka::teste
