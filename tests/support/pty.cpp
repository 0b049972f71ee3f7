/*
 * Runs socat to join two pseudo-terminals and gives tests raw, time-limited access to one end.
 * ParPty owns the socat process and the folder of the links; Iniciar must have succeeded before a
 * link can be opened. PontaPty then opens a link by its path without blocking, and its reads and
 * writes wait in poll against a deadline.
 */
#include "support/pty.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vorka::teste {

ParPty::ParPty(const QString& nomeA, const QString& nomeB, const QString& pasta) {
    if (pasta.isEmpty()) {
        m_tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorka-pty-XXXXXX"));
        m_pasta = m_tmp->path();
    } else {
        m_pasta = pasta;
        QDir().mkpath(m_pasta);
    }
    m_a = QDir(m_pasta).filePath(nomeA);
    m_b = QDir(m_pasta).filePath(nomeB);
    // socat's messages come on stderr; merging the channels lets Iniciar find them with readAll.
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
}

// Stops socat before the members are destroyed, while the temporary folder that holds its links
// still exists.
ParPty::~ParPty() { Parar(); }

bool ParPty::Iniciar(int limiteMs) {
    if (Ativo()) return true;
    // Clears leftovers of an earlier run, so that the existence checks below speak of the new
    // links.
    QFile::remove(m_a);
    QFile::remove(m_b);
    // The doubled -d raises socat's logging to notices, the level of the line awaited below.
    m_socat.start(QStringLiteral("socat"),
                  {QStringLiteral("-d"), QStringLiteral("-d"),
                   QStringLiteral("pty,raw,echo=0,link=%1").arg(m_a),
                   QStringLiteral("pty,raw,echo=0,link=%1").arg(m_b)});
    if (!m_socat.waitForStarted(limiteMs)) return false;
    // socat reports on stderr once both ends exist and it relays data.
    QDeadlineTimer prazo(limiteMs);
    QByteArray log;
    while (!prazo.hasExpired()) {
        if (log.contains("starting data transfer loop") && QFileInfo::exists(m_a) && QFileInfo::exists(m_b))
            return true;
        if (m_socat.state() != QProcess::Running) return false;
        // Waits in slices of at most 200 ms, so the links and the process state are checked again
        // even when socat prints nothing.
        if (m_socat.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(prazo.remainingTime(), 200)))))
            log += m_socat.readAll();
    }
    return QFileInfo::exists(m_a) && QFileInfo::exists(m_b) && log.contains("starting data transfer loop");
}

void ParPty::Parar() {
    if (m_socat.state() == QProcess::NotRunning) return;
    m_socat.terminate();
    if (!m_socat.waitForFinished(3000)) {
        m_socat.kill();
        m_socat.waitForFinished(3000);
    }
}

bool ParPty::Ativo() const { return m_socat.state() == QProcess::Running; }

PontaPty::PontaPty(const QString& caminho) {
    // Non-blocking, so that poll sets the time limits; O_NOCTTY keeps the terminal from becoming
    // the test's controlling one, and O_CLOEXEC keeps child processes from inheriting it.
    m_fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return;
    termios t {};
    if (tcgetattr(m_fd, &t) == 0) {
        // Raw mode turns off echo, line buffering and newline translation, so bytes pass
        // unchanged.
        cfmakeraw(&t);
        tcsetattr(m_fd, TCSANOW, &t);
    }
}

PontaPty::~PontaPty() {
    if (m_fd >= 0) ::close(m_fd);
}

// Resumes after partial writes: if 4 of 10 bytes are taken, the next write starts at offset 4. The
// five seconds cover the whole buffer, and false may mean that part of it was sent.
bool PontaPty::Escrever(const QByteArray& dados) {
    if (m_fd < 0) return false;
    qsizetype feito = 0;
    QDeadlineTimer prazo(5000);
    while (feito < dados.size()) {
        const ssize_t n = ::write(m_fd, dados.constData() + feito, size_t(dados.size() - feito));
        if (n > 0) {
            feito += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (prazo.hasExpired()) return false;
        pollfd p {m_fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    return true;
}

// With a limit of 200 the first bytes may take 200 ms; after that, 30 ms of silence ends the read.
// Nothing received gives an empty array.
QByteArray PontaPty::Ler(int limiteMs) {
    QByteArray r;
    if (m_fd < 0) return r;
    QDeadlineTimer prazo(limiteMs);
    for (;;) {
        // Once data came, a short quiet gap ends the read.
        const int espera = r.isEmpty() ? int(qMax<qint64>(0, prazo.remainingTime())) : 30;
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, espera) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) break;
        r.append(buf, n);
        if (prazo.hasExpired()) break;
    }
    return r;
}

// Searches all the bytes gathered so far, so an end mark split between two reads is still found.
// The result may hold bytes after the mark, or lack the mark when time ran out.
QByteArray PontaPty::LerAte(const QByteArray& fim, int limiteMs) {
    QByteArray r;
    if (m_fd < 0) return r;
    QDeadlineTimer prazo(limiteMs);
    while (!r.contains(fim) && !prazo.hasExpired()) {
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(1, prazo.remainingTime()))) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) r.append(buf, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return r;
}

}  // namespace vorka::teste
