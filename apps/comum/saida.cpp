/*
 * Prints a run's lines on standard output and error, checks its options, turns SIGTERM and SIGINT
 * into a Qt signal and reports the production log. The report needs an order: Marcar before
 * production starts, Comecar, LerNovas as rows arrive, Parou at the stop, and Concluir once the
 * reading threads have ended. The journal flags, set at start, decide whether output lines carry a
 * priority. A signal travels from the handler through a socket pair to a notifier on the event
 * loop, while TPrazoSaida runs its own thread, so it works even when that loop is stuck.
 */
#include "saida.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorka::host {

namespace {

// The handler writes to [1] and the notifier reads [0]. They are global because a signal handler
// receives no object; -1 means the pair does not exist yet.
int g_sinal[2] = {-1, -1};
// Whether standard output / error is journald's stream (set once at start).
std::atomic<bool> g_journalSaida{false}, g_journalErros{false};

QByteArray Prefixo(const std::atomic<bool>& journal, Prioridade p) {
    return journal.load(std::memory_order_relaxed) ? "<" + QByteArray::number(int(p)) + ">" : QByteArray();
}

// JOURNAL_STREAM is "device:inode" of the stream systemd connected.
bool NoJournal(int fd, const QByteArray& stream) {
    const qsizetype i = stream.indexOf(':');
    // An unset variable gives no colon (-1) and ":5" gives 0; both mean no journal.
    if (i <= 0) return false;
    bool ok1 = false, ok2 = false;
    const qulonglong dev = stream.left(i).toULongLong(&ok1);
    const qulonglong ino = stream.mid(i + 1).toULongLong(&ok2);
    struct stat st {};
    // The numbers are compared with the open descriptor, so a variable inherited by a program
    // whose output was redirected to a file does not match.
    return ok1 && ok2 && ::fstat(fd, &st) == 0 && qulonglong(st.st_dev) == dev && qulonglong(st.st_ino) == ino;
}

// Runs in signal context, where only async-signal-safe calls such as write() are allowed: no Qt,
// no allocation, no locks. The write end does not block, and if the buffer is full the bytes
// already waiting wake the notifier anyway.
void AoSinal(int) {
    // Later signals change nothing: leaving is already under way (and bounded).
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_sinal[1], &c, 1);
}

QByteArray NomePrograma() {
    const QString nome = QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : QString();
    return nome.isEmpty() ? QByteArrayLiteral("vorka") : nome.toLocal8Bit();
}

}  // namespace

// Options that were not given keep their defaults. After a false return `op` may be partly filled
// and must not be used.
bool LerOpcoesExecucao(const QCommandLineParser& p, TOpcoesExecucao& op) {
    if (p.isSet(QStringLiteral("line"))) {
        bool ok = false;
        const qint64 id = p.value(QStringLiteral("line")).toLongLong(&ok);
        if (!ok || id < 0) {
            Aviso(QStringLiteral("--line wants a line id, not \"%1\"").arg(p.value(QStringLiteral("line"))));
            return false;
        }
        op.linha = id;
    }
    if (p.isSet(QStringLiteral("boxes"))) {
        bool ok = false;
        op.caixas = p.value(QStringLiteral("boxes")).toInt(&ok);
        if (!ok || op.caixas <= 0) {
            Aviso(QStringLiteral("--boxes wants a positive number"));
            return false;
        }
    }
    if (p.isSet(QStringLiteral("for"))) {
        bool ok = false;
        op.segundos = p.value(QStringLiteral("for")).toDouble(&ok);
        // The upper bound lets a caller hold the time in int milliseconds: 2e6 s is 2,000,000,000
        // ms, below 2,147,483,647.
        if (!ok || op.segundos <= 0 || op.segundos > 2e6) {
            Aviso(QStringLiteral("--for wants a positive number of seconds"));
            return false;
        }
    }
    return true;
}

bool UsarPrioridadesJournal() {
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    g_journalSaida = NoJournal(STDOUT_FILENO, stream);
    g_journalErros = NoJournal(STDERR_FILENO, stream);
    return g_journalSaida || g_journalErros;
}

void Saida(const QString& linha, Prioridade p) {
    std::fputs((Prefixo(g_journalSaida, p) + linha.toLocal8Bit() + '\n').constData(), stdout);
    std::fflush(stdout);
}

void Aviso(const QString& linha, Prioridade p) {
    std::fprintf(stderr, "%s%s: %s\n", Prefixo(g_journalErros, p).constData(), NomePrograma().constData(), qPrintable(linha));
    std::fflush(stderr);
}

// Shared by the owner and the waiting thread; `fim` is read and written only under `m`.
struct TPrazoSaida::Estado {
    std::mutex m;
    std::condition_variable cv;
    bool fim = false;
    std::thread thread;
};

TPrazoSaida::TPrazoSaida(int ms) : m_e(std::make_unique<Estado>()) {
    const QByteArray nome = NomePrograma();
    m_e->thread = std::thread([e = m_e.get(), ms, nome] {
        std::unique_lock l(e->m);
        // True when `fim` was set, even before the wait began; false only once `ms` has passed.
        if (e->cv.wait_for(l, std::chrono::milliseconds(ms), [e] { return e->fim; })) return;
        // _exit flushes no stdio buffers and runs no destructors, which could block on the very
        // thing that hangs, so both streams are flushed by hand.
        std::fflush(stdout);
        std::fprintf(stderr, "%s%s: leaving took more than %d s; ending now\n", Prefixo(g_journalErros, Prioridade::Erro).constData(),
                     nome.constData(), ms / 1000);
        std::fflush(stderr);
        ::_exit(1);
    });
}

TPrazoSaida::~TPrazoSaida() {
    {
        // Setting `fim` under the lock keeps the thread from missing it between its check and its
        // sleep. The join must come before Estado is freed, because the thread holds a bare
        // pointer to it.
        std::lock_guard l(m_e->m);
        m_e->fim = true;
    }
    m_e->cv.notify_all();
    m_e->thread.join();
}

TSinaisSaida::TSinaisSaida(QObject* pai) : QObject(pai) {
    // One pair for the process: a handler may still write to it after this goes.
    if (g_sinal[0] < 0) {
        // Without the pair no handler is installed and Instalado() answers false; the signals keep
        // their previous handling.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sinal) != 0) return;
        ::fcntl(g_sinal[1], F_SETFL, O_NONBLOCK);
    }
    m_notificador = std::make_unique<QSocketNotifier>(g_sinal[0], QSocketNotifier::Read);
    connect(m_notificador.get(), &QSocketNotifier::activated, this, [this] {
        char c;
        // Takes one byte per activation, so two signals can emit `recebido` twice; receivers must
        // accept repeats.
        [[maybe_unused]] const auto r = ::read(g_sinal[0], &c, 1);
        emit recebido();
    });
    // The handlers go in last, when the pair and its notifier are ready to take a signal.
    struct sigaction sa {};
    sa.sa_handler = AoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

TSinaisSaida::~TSinaisSaida() {
    if (!m_notificador) return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

QString TituloLinha(qint64 id, const QString& descricao) { return QStringLiteral("line %1 \"%2\"").arg(id).arg(descricao); }

void AvisarLinhaNaoPermitida(qint64 id, const QList<QPair<qint64, QString>>& linhas) {
    QStringList lista;
    for (const auto& [k, texto] : linhas) lista << QStringLiteral("%1 (%2)").arg(k).arg(texto);
    Aviso(QStringLiteral("line %1 is not one this user may run at this station (unknown, inactive or not permitted);"
                         " lines: %2")
              .arg(id)
              .arg(lista.isEmpty() ? QStringLiteral("none") : lista.join(QStringLiteral(", "))));
}

// `leitor` is borrowed and must outlive the report.
TRelatorioExecucao::TRelatorioExecucao(TLeitorRegistros* leitor, std::function<int()> etiquetas)
    : m_leitor(leitor), m_etiquetas(std::move(etiquetas)) {}

bool TRelatorioExecucao::Marcar() {
    QString erro;
    if (m_leitor->Marcar(&erro)) return true;
    Aviso(QStringLiteral("cannot read the production log: ") + erro);
    return false;
}

void TRelatorioExecucao::Comecar(const QString& titulo) {
    m_titulo = titulo;
    // The counter's base: 40 labels now and 52 in Concluir give 12 for this run.
    if (m_etiquetas) m_etiquetasInicio = m_etiquetas();
    m_relogio.start();
    m_comecou = true;
    Saida(QStringLiteral("production: starting %1").arg(m_titulo));
}

// Answers the running total, not the rows of this call: 3 readings, then 2 more, give 5. An error
// is only a warning, so the next call tries again.
int TRelatorioExecucao::LerNovas() {
    if (!m_comecou) return 0;
    QString erro;
    const QList<TLeitura> novas = m_leitor->Novas(&erro);
    if (!erro.isEmpty()) Aviso(QStringLiteral("cannot read the production log: ") + erro, Prioridade::Advertencia);
    if (m_aoLer) m_aoLer(novas, erro);
    for (const TLeitura& l : novas) {
        m_resumo.Somar(l);
        Saida(LinhaLeitura(l), l.aceita ? Prioridade::Informacao : Prioridade::Advertencia);
    }
    return m_resumo.leituras;
}

// Only the first call fixes the duration (-1: still running), so repeated attempts to stop or
// close do not lengthen it.
void TRelatorioExecucao::Parou() {
    if (m_duracaoMs < 0 && m_relogio.isValid()) m_duracaoMs = m_relogio.elapsed();
}

QString TRelatorioExecucao::TextoParouSozinha() const {
    return m_resumo.leituras == 0 ? QStringLiteral("production could not start on %1").arg(m_titulo)
                                  : QStringLiteral("production stopped by itself on %1").arg(m_titulo);
}

void TRelatorioExecucao::Concluir() {
    if (!m_comecou) return;
    // What the reading threads recorded until they ended.
    LerNovas();
    // If Parou came at 61,000 ms and this runs at 64,000, the summary says 61,000; without Parou
    // the clock is read here.
    m_resumo.duracaoMs = m_duracaoMs >= 0 ? m_duracaoMs : (m_relogio.isValid() ? m_relogio.elapsed() : 0);
    if (m_etiquetas && m_etiquetasInicio >= 0) m_resumo.etiquetas = m_etiquetas() - m_etiquetasInicio;
    for (const QString& l : m_resumo.Linhas(m_titulo)) Saida(l);
}

}  // namespace vorka::host
