#include "labels/impressora.h"

#include "common/configuracao.h"
#include "common/erros.h"
#include "labels/pagina_codigo.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>
#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace vorka {

namespace {

// Guards the two variables below. It is not held during a CUPS request, so a slow scheduler does
// not block a thread that only needs the name already chosen.
QMutex g_mutexImpressora;
QString g_impressoraAtual;
// While false, ImpressoraAtual looks the default up again at each call; once true, the stored name
// is used without asking the settings or CUPS.
bool g_impressoraEscolhida = false;

// ---- CUPS ----------------------------------------------------------------

int AbortarEspera(http_t*, void*) { return 0; }

// A connection to the scheduler whose every wait is bounded.
class ConexaoCups {
public:
    ConexaoCups() {
        const int ms = TempoLimiteImpressoraMs();
        // The result is null when the scheduler does not answer within the limit. Construction
        // does not throw for that, so users of the class test http() before their first request.
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
        // This limit covers the waits after connecting and is given in seconds, so 10000 ms
        // becomes 10.0. The callback answers 0, which tells CUPS to give up instead of waiting
        // another round.
        if (m_http) httpSetTimeout(m_http, ms / 1000.0, AbortarEspera, nullptr);
    }
    ~ConexaoCups() {
        if (m_http) httpClose(m_http);
    }
    ConexaoCups(const ConexaoCups&) = delete;
    ConexaoCups& operator=(const ConexaoCups&) = delete;
    // Must be checked for null before use: CUPS takes a null connection as its own default one,
    // which would not have the time limits set here.
    http_t* http() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

QStringList ListarImpressoras(http_t* http) {
    QStringList r;
    ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    // cupsDoRequest frees the request itself, whether it succeeds or not, so only the response has
    // to be deleted. The other requests in these functions follow the same rule.
    ipp_t* resp = cupsDoRequest(http, req, "/");
    if (!resp) return r;
    for (ipp_attribute_t* a = ippFindAttribute(resp, "printer-name", IPP_TAG_NAME); a;
         a = ippFindNextAttribute(resp, "printer-name", IPP_TAG_NAME))
        r << QString::fromUtf8(ippGetString(a, 0, nullptr));
    ippDelete(resp);
    return r;
}

bool ImpressoraExiste(http_t* http, const QString& nome) {
    // An empty name would make the address end in "/printers/", which names no queue, so it is
    // answered without asking the scheduler.
    if (nome.isEmpty()) return false;
    char uri[HTTP_MAX_URI];
    // The library percent-encodes characters of the queue name that a URI cannot hold; joining the
    // strings by hand would break on a name with a space.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     nome.toUtf8().constData());
    ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* resp = cupsDoRequest(http, req, "/");
    // IPP success codes run from 0 up to IPP_STATUS_OK_CONFLICTING, so a reply with a warning
    // still counts as found. ippDelete accepts the null response of a failed request.
    const bool ok = resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(resp);
    return ok;
}

// Gives a code that is never 0, because ImprimirArquivoSpool returns 0 for success. The CUPS
// status comes first, then errno, then a plain 1 when neither says anything.
int CodigoErroCups() {
    const int c = static_cast<int>(cupsLastError());
    return c != 0 ? c : (errno != 0 ? errno : 1);
}

enum class EtapaJob { Nenhuma, Abrir, Adicionar, Transferir, Escalonar };

// Create-Job on our own connection, so its wait is bounded like every other
// (cupsCreateJob looks the destination up on connections of its own, with
// the library's default waits of a minute and more).
int CriarJob(http_t* http, const QByteArray& impressora, const char* titulo) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     impressora.constData());
    ipp_t* req = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, titulo);
    const QByteArray recurso = "/printers/" + impressora;
    ipp_t* resp = cupsDoRequest(http, req, recurso.constData());
    // Job numbers start at 1, so 0 stands for "not created", both on an error status and on a
    // reply that has no job-id.
    int job = 0;
    if (resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
        if (ipp_attribute_t* a = ippFindAttribute(resp, "job-id", IPP_TAG_INTEGER)) job = ippGetInteger(a, 0);
    ippDelete(resp);
    return job;
}

// One job with one document: create, send, schedule. Returns the failing step.
EtapaJob EnviarJob(http_t* http, const QString& impressora, const QByteArray& dados, const char* formato,
                   const char* titulo, int* codigo) {
    const QByteArray nome = impressora.toUtf8();
    const int job = CriarJob(http, nome, titulo);
    if (job <= 0) {
        *codigo = CodigoErroCups();
        return EtapaJob::Adicionar;
    }
    // The final 1 marks this as the job's last document, which lets the scheduler process the job
    // once the data is complete. HTTP_STATUS_CONTINUE means that the server is ready for more
    // data; other answers end the transfer.
    if (cupsStartDocument(http, nome.constData(), job, titulo, formato, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, dados.constData(), static_cast<size_t>(dados.size())) != HTTP_STATUS_CONTINUE) {
        *codigo = CodigoErroCups();
        // The error code is taken before this call, since closing the document and cancelling the
        // job set a last error of their own. Closing comes first to complete the open request on
        // the connection; cancelling then removes the job so that a partly sent label does not
        // stay queued.
        cupsFinishDocument(http, nome.constData());
        cupsCancelJob2(http, nome.constData(), job, 0);
        return EtapaJob::Transferir;
    }
    // The scheduler judges the document only after its data has ended, so a refusal can still
    // appear here although every write succeeded.
    if (cupsFinishDocument(http, nome.constData()) > IPP_STATUS_OK_CONFLICTING) {
        *codigo = CodigoErroCups();
        return EtapaJob::Escalonar;
    }
    *codigo = 0;
    return EtapaJob::Nenhuma;
}

// A text job on the current printer (the "TSPRN"/"PRN" destinations).
bool ImprimirTextoNaImpressoraAtual(const QByteArray& dados, const char* formato) {
    const QString atual = ImpressoraAtual();
    ConexaoCups c;
    // An empty printer name means that neither the settings nor CUPS has a default; the caller
    // gets the same false as for a failed job.
    if (!c.http() || atual.isEmpty()) return false;
    int codigo = 0;
    return EnviarJob(c.http(), atual, dados, formato, "Label Document", &codigo) == EtapaJob::Nenhuma;
}

// ---- Device or file paths, network printers --------------------------------

enum class EtapaEscrita { Nenhuma, Abrir, Enviar, Fechar };

// Every step of a write runs on the caller's thread with non-blocking
// descriptors and one deadline: a device or printer that stops reading makes
// the write give up and cancel what is still queued, so a label reported as
// not printed never comes out later and nothing is left running.
using Relogio = std::chrono::steady_clock;

// Milliseconds left for poll, rounded up: 0.3 ms gives 1, so a wait does not turn into a busy loop
// just before the deadline. A deadline already passed gives 0, which makes poll check once and
// return, and larger values are capped at 60000.
int MsAte(Relogio::time_point fim) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(fim - Relogio::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
}

// A writer to a pipe whose reader went away gets EPIPE instead of a signal
// that would end the station; a SIGPIPE raised meanwhile is taken back.
class SemSigpipe {
public:
    SemSigpipe() {
        sigemptyset(&m_sinal);
        sigaddset(&m_sinal, SIGPIPE);
        sigset_t pendentes;
        sigpending(&pendentes);
        // Remembers a SIGPIPE that was waiting before this object existed. The destructor must
        // leave that one in place, because it belongs to other code.
        m_jaPendente = sigismember(&pendentes, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_sinal, &m_anterior);
    }
    ~SemSigpipe() {
        // The signals raised by our own writes are taken out while SIGPIPE is still blocked.
        // Restoring the mask first would deliver them and could end the process.
        if (!m_jaPendente) {
            const timespec zero{};
            while (sigtimedwait(&m_sinal, nullptr, &zero) == SIGPIPE) {}
        }
        pthread_sigmask(SIG_SETMASK, &m_anterior, nullptr);
    }
    SemSigpipe(const SemSigpipe&) = delete;
    SemSigpipe& operator=(const SemSigpipe&) = delete;

private:
    sigset_t m_sinal, m_anterior;
    bool m_jaPendente = false;
};

// Waits until fd is ready for `eventos` or the deadline passes.
bool Aguardar(int fd, short eventos, Relogio::time_point fim) {
    for (;;) {
        pollfd p{fd, eventos, 0};
        const int r = ::poll(&p, 1, MsAte(fim));
        // poll also answers for an error or a hang-up, so true means "try now", not "it worked".
        // The caller's next write, or its SO_ERROR query, finds the actual result.
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Writes everything before the deadline; false on an error or the time-out.
bool EscreverTudo(int fd, const QByteArray& dados, bool socket, Relogio::time_point fim) {
    qsizetype feito = 0;
    while (feito < dados.size()) {
        const char* p = dados.constData() + feito;
        const auto n = static_cast<size_t>(dados.size() - feito);
        // Sockets suppress SIGPIPE per call with MSG_NOSIGNAL; write has no such flag, which is
        // why EscreverArquivo holds a SemSigpipe around this function.
        const ssize_t r = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
        if (r > 0) {
            // The kernel may take only part of the data. If 600 of 1000 bytes are accepted, the
            // next round starts at offset 600 with 400 left.
            feito += r;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full buffer is no failure in itself: the loop waits until the descriptor takes
            // data again and gives up only when that wait fails.
            if (!Aguardar(fd, POLLOUT, fim)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Waits until the bytes queued in the kernel for `fd` have left (a terminal's
// output queue, or a socket's bytes not yet acknowledged by the printer).
// Nothing signals it: ask again after a pause that starts short (a printer
// on the network acknowledges within a fraction of a millisecond, and the
// reading loop waits for its label) and grows to 5 ms.
bool EsvaziarFila(int fd, unsigned long pedido, Relogio::time_point fim) {
    std::chrono::microseconds pausa(50);
    for (;;) {
        int fila = 0;
        if (::ioctl(fd, pedido, &fila) != 0) return true;   // nothing to ask: taken as gone
        if (fila <= 0) return true;
        const auto agora = Relogio::now();
        if (agora >= fim) return false;
        // The pause is cut to the time left, so the sleep does not run far past the deadline. It
        // stays at or below 5 ms, which is why the seconds part of the timespec can be 0.
        const auto espera = std::min<Relogio::duration>(pausa, fim - agora);
        const timespec ts{0, long(std::chrono::duration_cast<std::chrono::nanoseconds>(espera).count())};
        ::ppoll(nullptr, 0, &ts, nullptr);
        // The pauses run 50, 100, 200, 400, 800, 1600 and 3200 microseconds, then stay at 5000.
        pausa = std::min(pausa * 2, std::chrono::microseconds(5000));
    }
}

EtapaEscrita EscreverArquivo(const QString& caminho, const QByteArray& dados) {
    const auto fim = Relogio::now() + std::chrono::milliseconds(TempoLimiteImpressoraMs());
    const QByteArray nome = QFile::encodeName(caminho);
    SemSigpipe semSinal;
    // A FIFO or device without a reader refuses a non-blocking open: try
    // again until the deadline instead of blocking for good.
    int fd = -1;
    for (;;) {
        // O_CREAT and O_TRUNC matter for ordinary files: a missing one is created and an existing
        // one loses its old content, so the file holds the last label only. O_NOCTTY keeps a
        // serial device from becoming the controlling terminal of the process.
        fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd >= 0) break;
        if (errno == EINTR) continue;
        // Only ENXIO, the answer for a FIFO without a reader, is worth repeating. A missing folder
        // or a denied permission would not change by waiting and is reported at once.
        if (errno != ENXIO || MsAte(fim) == 0) return EtapaEscrita::Abrir;
        ::poll(nullptr, 0, std::min(20, MsAte(fim)));
    }
    const bool terminal = ::isatty(fd) == 1;
    // A terminal accepts bytes faster than its line sends them, so success there also needs an
    // empty output queue. For other paths the completed write is enough.
    const bool ok = EscreverTudo(fd, dados, false, fim) && (!terminal || EsvaziarFila(fd, TIOCOUTQ, fim));
    // What a terminal still holds of a label given up is dropped, not sent later.
    if (!ok && terminal) ::tcflush(fd, TCOFLUSH);
    // On Linux the descriptor is already released when close reports EINTR. Calling close again
    // could hit a descriptor that another thread has just opened.
    const bool fechou = ::close(fd) == 0 || errno == EINTR;
    // A failed transfer takes precedence over a failed close, so the operator hears about the
    // earlier problem.
    if (!ok) return EtapaEscrita::Enviar;
    return fechou ? EtapaEscrita::Nenhuma : EtapaEscrita::Fechar;
}

bool EhSocket(const QString& porta) { return porta.startsWith(QLatin1String("socket://"), Qt::CaseInsensitive); }

// A printer busy with a label (or a print server behind on its queue) may
// drop the connection request, and the system asks again only after a second:
// an attempt not answered in this long is made again at once, each next one
// twice as long, until the deadline.
constexpr std::chrono::milliseconds kPrimeiraTentativaConexao(100);

// A connected non-blocking socket to host:port before the deadline, or -1.
int Conectar(const QString& host, int porta, Relogio::time_point fim) {
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name has to be looked up for it.
    dica.ai_flags = AI_NUMERICSERV;
    addrinfo* lista = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(porta).constData(), &dica, &lista) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = lista; a && fd < 0 && MsAte(fim) > 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // A label's last segment leaves at once, not after the previous one's acknowledgement.
        const int semAtraso = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &semAtraso, sizeof semAtraso);
        // With a 10000 ms limit and a printer that stays silent, the attempts wait 100, 200, 400,
        // 800, 1600 and 3200 ms, 6300 ms together. The seventh would wait 6400 ms but is cut to
        // the remaining 3700.
        for (auto tentativa = kPrimeiraTentativaConexao;; tentativa *= 2) {
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
            const auto limite = std::min(fim, Relogio::now() + tentativa);
            int erro = errno == EINPROGRESS && Aguardar(fd, POLLOUT, limite) ? 0 : ETIMEDOUT;
            socklen_t n = sizeof erro;
            // A writable socket only tells that the connection attempt has ended. SO_ERROR tells
            // how: 0 for connected, otherwise the reason.
            if (erro == 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &n) != 0) erro = errno;
            if (erro == 0) break;
            ::close(fd);
            fd = -1;
            // Refused, unreachable or the deadline: no new attempt on this address.
            if (erro != ETIMEDOUT || MsAte(fim) <= 0) break;
            // A new socket is needed because repeating connect on the old one would only continue
            // the attempt already under way. The options must be set again, since they belong to
            // the socket that was closed.
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) break;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &semAtraso, sizeof semAtraso);
        }
    }
    ::freeaddrinfo(lista);
    return fd;
}

EtapaEscrita EscreverSocket(const QString& porta, const QByteArray& dados) {
    const QUrl url(porta);
    if (!url.isValid() || url.host().isEmpty()) return EtapaEscrita::Abrir;
    const auto fim = Relogio::now() + std::chrono::milliseconds(TempoLimiteImpressoraMs());
    const int fd = Conectar(url.host(), url.port(9100), fim);
    if (fd < 0) return EtapaEscrita::Abrir;
    // Sent means received by the printer: every byte acknowledged in time.
    if (!EscreverTudo(fd, dados, true, fim) || !EsvaziarFila(fd, SIOCOUTQ, fim)) {
        // Reset instead of a close that would keep sending the rest later.
        const linger corte{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &corte, sizeof corte);
        ::close(fd);
        return EtapaEscrita::Enviar;
    }
    return ::close(fd) == 0 ? EtapaEscrita::Nenhuma : EtapaEscrita::Fechar;
}

EtapaEscrita EscreverPorta(const QString& porta, const QByteArray& dados) {
    return EhSocket(porta) ? EscreverSocket(porta, dados) : EscreverArquivo(porta, dados);
}

QString Aspas(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

int TempoLimiteImpressoraMs() {
    bool ok = false;
    const int v = Configuracao(QStringLiteral("Printing/TimeoutMs"), 10000).toInt(&ok);
    // Text that is not a number, zero and negative values fall back to 10 seconds; a limit of 0
    // would make the writes give up at their first wait.
    return ok && v > 0 ? v : 10000;
}

QString ImpressoraAtual() {
    {
        QMutexLocker l(&g_mutexImpressora);
        if (g_impressoraEscolhida) return g_impressoraAtual;
    }
    // The configured printer goes before the CUPS default, and the scheduler is asked only when
    // the setting is blank.
    QString padrao = Configuracao(QStringLiteral("Printing/DefaultPrinter")).toString().trimmed();
    if (padrao.isEmpty()) {
        ConexaoCups c;
        if (c.http()) padrao = QString::fromUtf8(cupsGetDefault2(c.http()));
    }
    QMutexLocker l(&g_mutexImpressora);
    // The lock was released during the lookup, so another thread may have chosen a printer
    // meanwhile. Its choice stands and the name found here is dropped.
    if (!g_impressoraEscolhida) {
        g_impressoraAtual = padrao;
        // An empty result is not remembered as a choice, so a default queue set up later is found
        // by the next call.
        g_impressoraEscolhida = !padrao.isEmpty();
    }
    return g_impressoraAtual;
}

void DefinirImpressoraAtual(const QString& nome) {
    QMutexLocker l(&g_mutexImpressora);
    g_impressoraAtual = nome;
    // From here on the configured default no longer counts: nothing sets this flag back to false
    // once it is true.
    g_impressoraEscolhida = true;
}

namespace {

// The queue's state as the scheduler sees it; empty when it takes jobs.
QString EstadoFila(http_t* http, const QString& nome) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     nome.toUtf8().constData());
    ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const atributos[] = {"printer-is-accepting-jobs", "printer-state", "printer-state-message"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, atributos);
    ipp_t* resp = cupsDoRequest(http, req, "/");
    if (!resp || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        ippDelete(resp);
        return QStringLiteral("the CUPS queue \"%1\" does not exist").arg(nome);
    }
    QString problema;
    ipp_attribute_t* aceita = ippFindAttribute(resp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    ipp_attribute_t* estado = ippFindAttribute(resp, "printer-state", IPP_TAG_ENUM);
    ipp_attribute_t* mensagem = ippFindAttribute(resp, "printer-state-message", IPP_TAG_TEXT);
    // The scheduler's own reason is added only when there is one, for example: is stopped (Paper
    // jam). An empty message would otherwise leave a pair of empty brackets.
    const QString porque = mensagem && *ippGetString(mensagem, 0, nullptr)
                               ? QStringLiteral(" (%1)").arg(QString::fromUtf8(ippGetString(mensagem, 0, nullptr)))
                               : QString();
    // Rejecting is tested first, so a queue that both rejects jobs and is stopped is reported as
    // rejecting.
    if (aceita && !ippGetBoolean(aceita, 0))
        problema = QStringLiteral("the CUPS queue \"%1\" rejects jobs%2").arg(nome, porque);
    else if (estado && ippGetInteger(estado, 0) == IPP_PSTATE_STOPPED)
        problema = QStringLiteral("the CUPS queue \"%1\" is stopped%2").arg(nome, porque);
    ippDelete(resp);
    return problema;
}

}  // namespace

// Returns an empty text when the destination looks ready, otherwise the reason why not. It sends
// no label data. Except for a blank destination, descricao is filled in even when a problem is
// returned, so the caller can name what was checked.
QString VerificarDestinoImpressora(const QString& porta, QString* descricao) {
    const auto diz = [descricao](const QString& d) { if (descricao) *descricao = d; };
    if (porta.trimmed().isEmpty()) return QStringLiteral("no printer destination is set");
    if (EhSocket(porta)) {
        const QUrl url(porta);
        diz(QStringLiteral("network printer %1:%2").arg(url.host()).arg(url.port(9100)));
        if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("\"%1\" is not a socket://host:port address").arg(porta);
        // Connecting and closing again is the whole test; it uses the same attempts and time limit
        // as a real label.
        const int fd = Conectar(url.host(), url.port(9100), Relogio::now() + std::chrono::milliseconds(TempoLimiteImpressoraMs()));
        if (fd < 0)
            return QStringLiteral("the printer at %1:%2 does not accept a connection (waited up to %3 ms)")
                .arg(url.host()).arg(url.port(9100)).arg(TempoLimiteImpressoraMs());
        ::close(fd);
        return {};
    }
    const QString maiuscula = porta.toUpper();
    if (maiuscula == QLatin1String("GENERIC") || porta == QLatin1String("TSPRN") || porta == QLatin1String("PRN")) {
        ConexaoCups c;
        if (!c.http()) {
            diz(QStringLiteral("CUPS queue"));
            return QStringLiteral("the CUPS scheduler (%1) does not answer").arg(QString::fromUtf8(cupsServer()));
        }
        QString fila;
        // Follows the choice made by ImprimirRawSpool, the first queue whose name contains GENERIC
        // and otherwise the current printer, but leaves the current printer unchanged.
        if (maiuscula == QLatin1String("GENERIC"))
            for (const QString& p : ListarImpressoras(c.http()))
                if (p.toUpper().contains(QLatin1String("GENERIC"))) {
                    fila = p;
                    break;
                }
        if (fila.isEmpty()) fila = ImpressoraAtual();
        diz(QStringLiteral("CUPS queue \"%1\"").arg(fila));
        if (fila.isEmpty()) return QStringLiteral("CUPS has no default queue and Printing/DefaultPrinter is not set");
        return EstadoFila(c.http(), fila);
    }
    diz(QStringLiteral("device or file %1").arg(porta));
    // What the write would do, without truncating what is there.
    const QByteArray nome = QFile::encodeName(porta);
    // Without O_CREAT a missing file gives ENOENT and is judged by its folder below, so the check
    // does not leave an empty file behind.
    const int fd = ::open(nome.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // Reported at once, whereas EscreverArquivo keeps trying until its deadline in case a reader
    // appears.
    if (errno == ENXIO) return QStringLiteral("nothing reads the device %1").arg(porta);
    if (errno == ENOENT) {
        const QString pasta = QFileInfo(porta).absolutePath();
        // A file that does not exist yet is fine if its folder can be written, because the real
        // write creates it. After a failed access call, errno holds the reason for the folder, and
        // that is the text reported.
        if (::access(QFile::encodeName(pasta).constData(), W_OK) == 0) return {};
        return QStringLiteral("cannot create %1: %2").arg(porta, QString::fromLocal8Bit(strerror(errno)));
    }
    return QStringLiteral("cannot open %1: %2").arg(porta, QString::fromLocal8Bit(strerror(errno)));
}

QStringList ImpressorasInstaladas() {
    ConexaoCups c;
    return c.http() ? ListarImpressoras(c.http()) : QStringList();
}

void ImprimirRawSpool(const QString& nome, const QString& texto) {
    try {
        ConexaoCups c;
        if (!c.http()) return;
        for (const QString& p : ListarImpressoras(c.http())) {
            // Compares without regard to case and accepts part of a name: "Generic" finds
            // "Label_GENERIC_2". The first match in the scheduler's order wins.
            if (p.toUpper().contains(nome.toUpper())) {
                // The match becomes the current printer of the whole process, so later TSPRN jobs
                // go to it as well. Without a match the current printer stays as it was and
                // receives the text.
                DefinirImpressoraAtual(p);
                break;
            }
        }
        const QString atual = ImpressoraAtual();
        if (!ImpressoraExiste(c.http(), atual)) return;
        int codigo = 0;
        EnviarJob(c.http(), atual, texto.toUtf8(), CUPS_FORMAT_RAW, "Spooler Document Name", &codigo);
    } catch (...) {
        // a lost raw job gives no feedback
    }
}

void EnviarTextoImpressora(const QString& texto, const QString& porta) {
    // Blank text is not an error: nothing is sent and nothing is thrown.
    if (texto.trimmed().isEmpty()) return;
    bool ok = true;
    try {
        if (porta.toUpper() == QLatin1String("GENERIC")) {
            ImprimirRawSpool(QStringLiteral("Generic"), texto);
        } else {
            const QByteArray dados = texto.toUtf8() + "\r\n";
            if (porta == QLatin1String("TSPRN"))
                ok = ImprimirTextoNaImpressoraAtual(dados, "text/plain;charset=utf-8");
            else
                ok = EscreverPorta(porta, dados) == EtapaEscrita::Nenhuma;
        }
    } catch (...) {
        ok = false;
    }
    // Stands after the catch block on purpose of order: thrown inside the try, the exception would
    // be swallowed by the catch-all. Callers get this one message whichever step failed.
    if (!ok) throw EVorka(QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
}

// The result is true on trouble, not on success: either a problem was reported or the file does
// not exist, which is passed back without a message. A reported problem does not always stop the
// work, so text read before a failure is still sent.
bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta, const RelatorImpressao& relatar) {
    bool disparaSomErro = false;
    auto relatorio = [&](const QString& texto) {
        disparaSomErro = true;
        if (relatar) relatar(texto, 20);
    };
    if (!QFile::exists(arquivo)) return true;

    QString texto;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        relatorio(QStringLiteral("Problemas ao acessar o arquivo de impressão %1!").arg(Aspas(arquivo)));
    } else {
        // Lines joined without separators; what was read before a failure is still sent.
        while (!f.atEnd()) {
            QByteArray linha = f.readLine();
            // An empty line alone does not show a failure, so the file's error state is checked
            // too. A blank line in the file still carries its line end at this point.
            if (linha.isEmpty() && f.error() != QFileDevice::NoError) {
                relatorio(QStringLiteral("Problemas ao ler o arquivo de impressão %1!").arg(Aspas(arquivo)));
                break;
            }
            while (linha.endsWith('\n') || linha.endsWith('\r')) linha.chop(1);
            // A file with the lines "AB" and "CD" becomes "ABCD", and a single line end is added
            // when it is sent.
            texto += DePaginaCodigo(linha);
        }
    }

    if (!texto.isEmpty()) {
        try {
            if (porta.toUpper() == QLatin1String("GENERIC")) {
                ImprimirRawSpool(porta, texto);
            } else {
                // The text returns to the printer's code page here. The CUPS job below declares
                // windows-1252, so the conversion and the declared format have to change together.
                const QByteArray dados = ParaPaginaCodigo(texto) + "\r\n";
                if (porta == QLatin1String("TSPRN") || porta == QLatin1String("PRN")) {
                    if (!ImprimirTextoNaImpressoraAtual(dados, "text/plain;charset=windows-1252"))
                        relatorio(QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta));
                } else {
                    switch (EscreverPorta(porta, dados)) {
                    case EtapaEscrita::Nenhuma: break;
                    case EtapaEscrita::Abrir:
                        relatorio(QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta));
                        break;
                    case EtapaEscrita::Enviar:
                        relatorio(QStringLiteral("Problemas ao enviar dados para a impressora !"));
                        break;
                    case EtapaEscrita::Fechar:
                        relatorio(QStringLiteral("Problemas ao fechar a conexão com a impressora !"));
                        break;
                    }
                }
            }
        } catch (...) {
            // Covers exceptions from the conversion as well as from the sending, so they reach the
            // operator as a report instead of leaving this function.
            relatorio(QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
        }
    }
    return disparaSomErro;
}

// Returns 0 when the job was queued and a non-zero code otherwise, the opposite sense to a success
// flag. Reports use font size 9, while ImprimirArquivoPorta uses 20.
int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora, const RelatorImpressao& relatar) {
    auto relatorio = [&](const QString& texto) {
        if (relatar) relatar(texto, 9);
    };
    const QString nome = impressora.isEmpty() ? ImpressoraAtual() : impressora;
    ConexaoCups c;
    if (!c.http() || !ImpressoraExiste(c.http(), nome)) {
        // Read before the report is made, because the callback may run other code that changes
        // errno or the CUPS status.
        const int codigo = CodigoErroCups();
        relatorio(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use "
                                 "impressão diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"));
        return codigo;
    }
    QByteArray dados;
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            // the copy into the job fails: nothing of the label reaches the queue
            relatorio(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!\r\rCódigo Técnico do Erro => %1")
                          .arg(ENOENT));
            return ENOENT;
        }
        // The file goes out byte for byte as a raw job; unlike in ImprimirArquivoPorta, lines are
        // not joined and no code page is applied.
        dados = f.readAll();
    }
    int codigo = 0;
    switch (EnviarJob(c.http(), nome, dados, CUPS_FORMAT_RAW, "Label File", &codigo)) {
    case EtapaJob::Nenhuma: return 0;
    case EtapaJob::Abrir:
    case EtapaJob::Adicionar:
        relatorio(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!\r\rCódigo Técnico do Erro => %1").arg(codigo));
        break;
    case EtapaJob::Transferir:
        relatorio(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!\r\rCódigo Técnico do Erro => %1").arg(codigo));
        break;
    case EtapaJob::Escalonar:
        relatorio(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!\r\rCódigo Técnico do Erro => %1").arg(codigo));
        break;
    }
    // Keeps a failed job from returning 0, which the caller would read as success.
    return codigo != 0 ? codigo : 1;
}

}  // namespace vorka
