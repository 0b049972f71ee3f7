#include "labels/impressora.h"

#include "common/configuracao.h"
#include "common/erros.h"
#include "labels/pagina_codigo.h"

#include <QFile>
#include <QMutex>
#include <QTcpSocket>
#include <QUrl>
#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vorka {

namespace {

QMutex g_mutexImpressora;
QString g_impressoraAtual;
bool g_impressoraEscolhida = false;

// ---- CUPS ----------------------------------------------------------------

int AbortarEspera(http_t*, void*) { return 0; }

// A connection to the scheduler whose every wait is bounded.
class ConexaoCups {
public:
    ConexaoCups() {
        const int ms = TempoLimiteImpressoraMs();
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
        if (m_http) httpSetTimeout(m_http, ms / 1000.0, AbortarEspera, nullptr);
    }
    ~ConexaoCups() {
        if (m_http) httpClose(m_http);
    }
    ConexaoCups(const ConexaoCups&) = delete;
    ConexaoCups& operator=(const ConexaoCups&) = delete;
    http_t* http() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

QStringList ListarImpressoras(http_t* http) {
    QStringList r;
    ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* resp = cupsDoRequest(http, req, "/");
    if (!resp) return r;
    for (ipp_attribute_t* a = ippFindAttribute(resp, "printer-name", IPP_TAG_NAME); a;
         a = ippFindNextAttribute(resp, "printer-name", IPP_TAG_NAME))
        r << QString::fromUtf8(ippGetString(a, 0, nullptr));
    ippDelete(resp);
    return r;
}

bool ImpressoraExiste(http_t* http, const QString& nome) {
    if (nome.isEmpty()) return false;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     nome.toUtf8().constData());
    ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* resp = cupsDoRequest(http, req, "/");
    const bool ok = resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(resp);
    return ok;
}

int CodigoErroCups() {
    const int c = static_cast<int>(cupsLastError());
    return c != 0 ? c : (errno != 0 ? errno : 1);
}

enum class EtapaJob { Nenhuma, Abrir, Adicionar, Transferir, Escalonar };

// One job with one document: create, send, schedule. Returns the failing step.
EtapaJob EnviarJob(http_t* http, const QString& impressora, const QByteArray& dados, const char* formato,
                   const char* titulo, int* codigo) {
    const QByteArray nome = impressora.toUtf8();
    const int job = cupsCreateJob(http, nome.constData(), titulo, 0, nullptr);
    if (job <= 0) {
        *codigo = CodigoErroCups();
        return EtapaJob::Adicionar;
    }
    if (cupsStartDocument(http, nome.constData(), job, titulo, formato, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, dados.constData(), static_cast<size_t>(dados.size())) != HTTP_STATUS_CONTINUE) {
        *codigo = CodigoErroCups();
        cupsFinishDocument(http, nome.constData());
        cupsCancelJob2(http, nome.constData(), job, 0);
        return EtapaJob::Transferir;
    }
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
    if (!c.http() || atual.isEmpty()) return false;
    int codigo = 0;
    return EnviarJob(c.http(), atual, dados, formato, "Label Document", &codigo) == EtapaJob::Nenhuma;
}

// ---- Device or file paths, network printers --------------------------------

enum class EtapaEscrita { Nenhuma, Abrir, Enviar, Fechar };

// A write that may block for good (a device that does not answer, a dead
// share) runs on a helper thread; the caller waits at most the time-out and
// then reports the step that was in progress.
struct EscritaEmCurso {
    std::mutex m;
    std::condition_variable cv;
    EtapaEscrita etapa = EtapaEscrita::Abrir;
    bool terminou = false;
    EtapaEscrita falha = EtapaEscrita::Nenhuma;
    QByteArray caminho, dados;
};

void Escrever(const std::shared_ptr<EscritaEmCurso>& e) {
    // a pipe or device whose reader went away fails the write instead of
    // killing the station
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    auto avancar = [&](EtapaEscrita etapa) {
        std::lock_guard l(e->m);
        e->etapa = etapa;
    };
    EtapaEscrita falha = EtapaEscrita::Nenhuma;
    const int fd = ::open(e->caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        falha = EtapaEscrita::Abrir;
    } else {
        avancar(EtapaEscrita::Enviar);
        qsizetype feito = 0;
        while (feito < e->dados.size()) {
            const ssize_t n = ::write(fd, e->dados.constData() + feito, static_cast<size_t>(e->dados.size() - feito));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                falha = EtapaEscrita::Enviar;
                break;
            }
            feito += n;
        }
        avancar(EtapaEscrita::Fechar);
        if (::close(fd) != 0 && falha == EtapaEscrita::Nenhuma) falha = EtapaEscrita::Fechar;
    }
    std::lock_guard l(e->m);
    e->falha = falha;
    e->terminou = true;
    e->cv.notify_all();
}

EtapaEscrita EscreverArquivo(const QString& caminho, const QByteArray& dados) {
    auto e = std::make_shared<EscritaEmCurso>();
    e->caminho = QFile::encodeName(caminho);
    e->dados = dados;
    std::thread(Escrever, e).detach();
    std::unique_lock l(e->m);
    if (!e->cv.wait_for(l, std::chrono::milliseconds(TempoLimiteImpressoraMs()), [&] { return e->terminou; }))
        return e->etapa;
    return e->falha;
}

bool EhSocket(const QString& porta) { return porta.startsWith(QLatin1String("socket://"), Qt::CaseInsensitive); }

EtapaEscrita EscreverSocket(const QString& porta, const QByteArray& dados) {
    const QUrl url(porta);
    if (!url.isValid() || url.host().isEmpty()) return EtapaEscrita::Abrir;
    const int limite = TempoLimiteImpressoraMs();
    QTcpSocket s;
    s.connectToHost(url.host(), static_cast<quint16>(url.port(9100)));
    if (!s.waitForConnected(limite)) return EtapaEscrita::Abrir;
    const auto inicio = std::chrono::steady_clock::now();
    auto restante = [&] {
        const auto passou = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
        return std::max<int>(0, limite - static_cast<int>(passou.count()));
    };
    if (s.write(dados) != dados.size()) return EtapaEscrita::Enviar;
    while (s.bytesToWrite() > 0) {
        const int ms = restante();
        if (ms == 0 || !s.waitForBytesWritten(ms)) return EtapaEscrita::Enviar;
    }
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState && !s.waitForDisconnected(std::max(1, restante())))
        return EtapaEscrita::Fechar;
    return EtapaEscrita::Nenhuma;
}

EtapaEscrita EscreverPorta(const QString& porta, const QByteArray& dados) {
    return EhSocket(porta) ? EscreverSocket(porta, dados) : EscreverArquivo(porta, dados);
}

QString Aspas(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

int TempoLimiteImpressoraMs() {
    bool ok = false;
    const int v = Configuracao(QStringLiteral("Printing/TimeoutMs"), 10000).toInt(&ok);
    return ok && v > 0 ? v : 10000;
}

QString ImpressoraAtual() {
    {
        QMutexLocker l(&g_mutexImpressora);
        if (g_impressoraEscolhida) return g_impressoraAtual;
    }
    QString padrao = Configuracao(QStringLiteral("Printing/DefaultPrinter")).toString().trimmed();
    if (padrao.isEmpty()) {
        ConexaoCups c;
        if (c.http()) padrao = QString::fromUtf8(cupsGetDefault2(c.http()));
    }
    QMutexLocker l(&g_mutexImpressora);
    if (!g_impressoraEscolhida) {
        g_impressoraAtual = padrao;
        g_impressoraEscolhida = !padrao.isEmpty();
    }
    return g_impressoraAtual;
}

void DefinirImpressoraAtual(const QString& nome) {
    QMutexLocker l(&g_mutexImpressora);
    g_impressoraAtual = nome;
    g_impressoraEscolhida = true;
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
            if (p.toUpper().contains(nome.toUpper())) {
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
    if (!ok) throw EVorka(QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
}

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
            if (linha.isEmpty() && f.error() != QFileDevice::NoError) {
                relatorio(QStringLiteral("Problemas ao ler o arquivo de impressão %1!").arg(Aspas(arquivo)));
                break;
            }
            while (linha.endsWith('\n') || linha.endsWith('\r')) linha.chop(1);
            texto += DePaginaCodigo(linha);
        }
    }

    if (!texto.isEmpty()) {
        try {
            if (porta.toUpper() == QLatin1String("GENERIC")) {
                ImprimirRawSpool(porta, texto);
            } else {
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
            relatorio(QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
        }
    }
    return disparaSomErro;
}

int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora, const RelatorImpressao& relatar) {
    auto relatorio = [&](const QString& texto) {
        if (relatar) relatar(texto, 9);
    };
    const QString nome = impressora.isEmpty() ? ImpressoraAtual() : impressora;
    ConexaoCups c;
    if (!c.http() || !ImpressoraExiste(c.http(), nome)) {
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
    return codigo != 0 ? codigo : 1;
}

}  // namespace vorka
