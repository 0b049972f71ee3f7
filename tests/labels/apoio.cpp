/*
 * Lets label tests see what a print job really sent, either as .prn files in the capture folder of
 * a private CUPS scheduler or as bytes read by a TCP listener on loopback. The capture functions
 * search the folder of a queue for a job that contains a given marker. The listener serves its
 * connections one after another on its own thread and shares its lists with the test thread under
 * m_m, signalling m_cv when a job is complete. A mute listener accepts a connection but leaves it
 * unread until Falar is called.
 */
#include "apoio.h"

#include "common/configuracao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorka::teste {

namespace {
QString PastaEstado() {
    const QString env = qEnvironmentVariable("VORKA_STATE_DIR");
    return env.isEmpty() ? QStringLiteral(VORKA_SOURCE_DIR "/.state") : env;
}
}  // namespace

bool UsarCupsPrivado() {
    const QString sock = PastaEstado() + QStringLiteral("/cups/run/cups.sock");
    if (!QFile::exists(sock)) return false;
    // libcups keeps the server set by cupsSetServer per thread, so that call covers only the
    // calling thread. The environment variable covers threads that start using libcups later.
    qputenv("CUPS_SERVER", sock.toUtf8());
    cupsSetServer(sock.toUtf8().constData());
    return true;
}

QString PastaCaptura(const QString& fila) { return PastaEstado() + QStringLiteral("/cups/captura/") + fila; }

bool CapturaExiste(const QString& fila, const QByteArray& marca) {
    const QDir d(PastaCaptura(fila));
    for (const QString& n : d.entryList({QStringLiteral("*.prn")}, QDir::Files)) {
        QFile f(d.filePath(n));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marca)) return true;
    }
    return false;
}

QByteArray EsperarCaptura(const QString& fila, const QByteArray& marca, int limiteMs) {
    QElapsedTimer t;
    t.start();
    // The folder is searched at least once, even with a limit of zero, and listed afresh on each
    // pass. The limit is checked after the pause, so the wait can run slightly over it.
    do {
        const QDir d(PastaCaptura(fila));
        for (const QString& n : d.entryList({QStringLiteral("*.prn")}, QDir::Files)) {
            QFile f(d.filePath(n));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray b = f.readAll();
            if (b.contains(marca)) return b;
        }
        QThread::msleep(50);  // the scheduler's backend writes the file; nothing to wait on
    } while (t.elapsed() < limiteMs);
    return {};
}

void ConfigurarImpressao(QTemporaryDir& dir, int tempoLimiteMs) {
    // The file lives inside dir, so the caller has to keep dir alive for as long as the settings
    // may be read.
    const QString ini = dir.filePath(QStringLiteral("vorka.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Printing/TimeoutMs"), tempoLimiteMs);
        s.sync();
    }
    DefinirArquivoConfiguracao(ini);
}

ImpressoraRede::ImpressoraRede(bool mudo) : m_mudo(mudo) {
    m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mudo) {
        // A small receive buffer fills quickly, so a large job soon blocks its sender while nobody
        // reads. It is set on the listening socket before listen, and accepted connections inherit
        // it.
        int pequeno = 4096;
        ::setsockopt(m_escuta, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
    }
    // The port stays zero, so the kernel picks a free one and getsockname reads it back. This
    // happens before the thread starts, so porta and destino are valid once the constructor
    // returns.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_escuta, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_escuta, 1);
    socklen_t n = sizeof a;
    ::getsockname(m_escuta, reinterpret_cast<sockaddr*>(&a), &n);
    m_porta = ntohs(a.sin_port);
    m_t = std::thread([this] {
        pollfd p{m_escuta, POLLIN, 0};
        while (!m_parar) {
            // The 100 ms limit makes the thread look at m_parar regularly even when no connection
            // arrives.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(m_escuta, nullptr, nullptr);
            if (c < 0) continue;
            {
                std::lock_guard l(m_m);
                m_abertas.append(c);
            }
            QByteArray dados;
            if (m_mudo && !m_falar) {
                while (!m_parar && !m_falar) ::poll(nullptr, 0, 20);
                // Measured before the first read, so it is the number of bytes that had arrived
                // while the printer was mute. It stays -1 if the ioctl fails.
                int pendente = -1;
                ::ioctl(c, FIONREAD, &pendente);
                // The lock ends with this block, so the test thread is not kept out while the
                // connection is read below.
                std::lock_guard l(m_m);
                m_pendente = pendente;
                m_cv.notify_all();
            }
            if (!m_parar) {
                char buf[65536];
                for (;;) {
                    const ssize_t r = ::read(c, buf, sizeof buf);
                    // Zero means the peer has closed and a negative value is an error; both end
                    // the job. The read blocks, so a peer has to close its side before the
                    // destructor can finish its join.
                    if (r <= 0) break;
                    dados.append(buf, r);
                }
            }
            // Closing the descriptor and taking it off the list happen under one lock, so Abertas
            // cannot report a number that is already closed. A connection that sent nothing still
            // adds an empty job and so counts in Fechadas.
            std::lock_guard l(m_m);
            ::close(c);
            m_abertas.removeAll(c);
            m_trabalhos.append(dados);
            m_cv.notify_all();
        }
    });
}

ImpressoraRede::~ImpressoraRede() {
    // The flag must be set before the join, and the listening socket is closed only after it
    // because the thread polls that descriptor.
    m_parar = true;
    if (m_t.joinable()) m_t.join();
    ::close(m_escuta);
}

QList<QByteArray> ImpressoraRede::Trabalhos(int n, int limiteMs) {
    std::unique_lock l(m_m);
    m_cv.wait_for(l, std::chrono::milliseconds(limiteMs), [&] { return m_trabalhos.size() >= n; });
    return m_trabalhos.mid(0, n);
}

QByteArray ImpressoraRede::Recebido(int limiteMs) {
    const QList<QByteArray> t = Trabalhos(1, limiteMs);
    return t.isEmpty() ? QByteArray() : t.first();
}

int ImpressoraRede::Falar() {
    std::unique_lock l(m_m);
    const bool segurando = !m_abertas.isEmpty();
    m_falar = true;
    if (!segurando) return -1;
    // The start value -2 means not measured yet, and only the mute branch of the thread replaces
    // it. If that does not happen within 10 seconds, -2 is returned.
    m_cv.wait_for(l, std::chrono::seconds(10), [&] { return m_pendente != -2; });
    return m_pendente;
}

QList<int> ImpressoraRede::Abertas() {
    std::lock_guard l(m_m);
    return m_abertas;
}

int ImpressoraRede::Fechadas() {
    std::lock_guard l(m_m);
    return static_cast<int>(m_trabalhos.size());
}

}  // namespace vorka::teste
