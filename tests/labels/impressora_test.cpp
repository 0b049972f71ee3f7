// Printer outputs against the private CUPS scheduler, loopback printers and files.
#include "apoio.h"
#include "common/erros.h"
#include "labels/impressora.h"
#include "labels/pagina_codigo.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <functional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

QByteArray Ler(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Marca() { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(12); }

struct Relatos {
    QList<QPair<QString, int>> itens;
    RelatorImpressao relator() {
        return [this](const QString& t, int f) { itens.append({t, f}); };
    }
};

class Impressora : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigurarImpressao(cfg, 10000);
        cups = UsarCupsPrivado();
    }
    QTemporaryDir cfg, dir;
    bool cups = false;
};

class ImpressoraCups : public Impressora {
protected:
    void SetUp() override {
        Impressora::SetUp();
        if (!cups) GTEST_SKIP() << "private CUPS not running (scripts/services/cups start)";
        DefinirImpressoraAtual(QStringLiteral("Generic_Zebra"));
    }
};

}  // namespace

TEST(PaginaCodigo, IdaEVolta) {
    const QString t = QStringLiteral("Ação € ‰ ü");
    const QByteArray b = ParaPaginaCodigo(t);
    EXPECT_EQ(b, QByteArray("A\xE7\xE3o \x80 \x89 \xFC"));
    EXPECT_EQ(DePaginaCodigo(b), t);
    EXPECT_EQ(ParaPaginaCodigo(QStringLiteral("日")), QByteArray("?"));
}

TEST_F(Impressora, TextoParaArquivoEmUtf8ComUmaQuebra) {
    const QString alvo = dir.filePath(QStringLiteral("saida.prn"));
    QFile::remove(alvo);
    {
        QFile f(alvo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("conteudo anterior mais longo que o novo");
    }
    EnviarTextoImpressora(QStringLiteral("^XA^FDAção^XZ"), alvo);
    EXPECT_EQ(Ler(alvo), QByteArray("^XA^FDA\xC3\xA7\xC3\xA3o^XZ\r\n"));
}

TEST_F(Impressora, TextoEmBrancoNuncaEnviado) {
    ImpressoraRede rede;
    for (const QString& t : {QString(), QStringLiteral("   "), QStringLiteral(" \r\n\t ")}) {
        const QString alvo = dir.filePath(QStringLiteral("branco.prn"));
        EnviarTextoImpressora(t, alvo);
        EXPECT_FALSE(QFile::exists(alvo));
        EnviarTextoImpressora(t, rede.destino());
    }
    // the network printer never saw a connection: the destination is still listening
    EnviarTextoImpressora(QStringLiteral("fim"), rede.destino());
    EXPECT_EQ(rede.Recebido(), QByteArray("fim\r\n"));
}

TEST_F(ImpressoraCups, PalavrasDeDestino) {
    // "generic" in any case takes the raw spool path: no line break added
    const QString m1 = Marca();
    EnviarTextoImpressora(QStringLiteral("^XA^FD%1 ç^XZ").arg(m1), QStringLiteral("generic"));
    EXPECT_EQ(EsperarCaptura(QStringLiteral("Generic_Zebra"), m1.toUtf8()),
              QStringLiteral("^XA^FD%1 ç^XZ").arg(m1).toUtf8());

    // "tsprn" in lower case is a file name, "TSPRN" a text job on the current printer
    const QString atual = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString m2 = Marca();
    EnviarTextoImpressora(m2, QStringLiteral("tsprn"));
    EXPECT_EQ(Ler(dir.filePath(QStringLiteral("tsprn"))), m2.toUtf8() + "\r\n");
    QDir::setCurrent(atual);
    const QString m3 = Marca();
    EnviarTextoImpressora(m3, QStringLiteral("TSPRN"));
    EXPECT_EQ(EsperarCaptura(QStringLiteral("Generic_Zebra"), m3.toUtf8()), m3.toUtf8() + "\r\n");
}

TEST_F(ImpressoraCups, RawSemFilaCorrespondenteUsaImpressoraAtual) {
    DefinirImpressoraAtual(QStringLiteral("Generic_Zebra"));
    const QString m = Marca();
    ImprimirRawSpool(QStringLiteral("NaoExisteNenhuma"), m);
    EXPECT_EQ(EsperarCaptura(QStringLiteral("Generic_Zebra"), m.toUtf8()), m.toUtf8());
    EXPECT_EQ(ImpressoraAtual(), QStringLiteral("Generic_Zebra"));
    // a matching queue becomes the current printer
    DefinirImpressoraAtual(QStringLiteral("Vorka_Recusada"));
    ImprimirRawSpool(QStringLiteral("zebra"), QStringLiteral("x"));
    EXPECT_EQ(ImpressoraAtual(), QStringLiteral("Generic_Zebra"));
    // a queue that refuses jobs loses the label without a word
    DefinirImpressoraAtual(QStringLiteral("Vorka_Recusada"));
    EXPECT_NO_THROW(ImprimirRawSpool(QStringLiteral("nada"), QStringLiteral("perdido")));
}

TEST_F(Impressora, ArquivoPortaJuntaLinhas) {
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_1"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("^XA\r\n^FDA\xE7\xFA" "car\r\n^XZ\r\n");
    }
    struct Caso {
        const char* nome;
        QString porta;
    };
    ImpressoraRede rede;
    const QString alvo = dir.filePath(QStringLiteral("porta.prn"));
    Relatos r;
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, alvo, r.relator()));
    EXPECT_EQ(Ler(alvo), QByteArray("^XA^FDA\xE7\xFA" "car^XZ\r\n"));
    EXPECT_FALSE(ImprimirArquivoPorta(arquivo, rede.destino(), r.relator()));
    EXPECT_EQ(rede.Recebido(), QByteArray("^XA^FDA\xE7\xFA" "car^XZ\r\n"));
    EXPECT_TRUE(r.itens.isEmpty());
    if (cups) {
        DefinirImpressoraAtual(QStringLiteral("Vorka_Recusada"));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString m = Marca();
        f.write(m.toLatin1() + "\r\nlinha2\r\n");
        f.close();
        // GENERIC in the port: the raw job (UTF-8, nothing added) on the matching queue
        EXPECT_FALSE(ImprimirArquivoPorta(arquivo, QStringLiteral("Generic"), r.relator()));
        EXPECT_EQ(EsperarCaptura(QStringLiteral("Generic_Zebra"), m.toLatin1()), m.toLatin1() + "linha2");
    }
}

TEST_F(Impressora, ArquivoPortaInexistenteFalhaEmSilencio) {
    Relatos r;
    EXPECT_TRUE(ImprimirArquivoPorta(dir.filePath(QStringLiteral("nao_existe")), dir.filePath(QStringLiteral("p")), r.relator()));
    EXPECT_TRUE(r.itens.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("p"))));
}

TEST_F(Impressora, ArquivoPortaQueNaoAbre) {
    const QString arquivo = dir.filePath(QStringLiteral("etq"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("^XA^XZ\r\n");
    }
    Relatos r;
    const QString porta = dir.filePath(QStringLiteral("nao/existe/lpt"));
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, porta, r.relator()));
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_EQ(r.itens[0].first, QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta));
    EXPECT_EQ(r.itens[0].second, 20);
}

// What the process holds: its threads and its open descriptors.
struct Recursos {
    int threads = 0;
    QSet<int> descritores;
};

Recursos Agora() {
    Recursos r;
    r.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    for (const QString& n : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot))
        r.descritores.insert(n.toInt());
    return r;
}

// Nothing of the writes is left: the same threads, and no descriptor beyond
// those of `antes` and the test printer's own connections.
void NadaFicou(const Recursos& antes, const QList<int>& daImpressora = {}) {
    const Recursos depois = Agora();
    EXPECT_EQ(depois.threads, antes.threads);
    QSet<int> novos = depois.descritores - antes.descritores;
    for (int fd : daImpressora) novos.remove(fd);
    for (int fd : std::as_const(novos)) {
        // the listing's own descriptor is closed by now and has no target
        const QString alvo = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
        EXPECT_TRUE(alvo.isEmpty()) << "descriptor " << fd << " left open on " << alvo.toStdString();
    }
}

void GravarArquivo(const QString& caminho, const QByteArray& dados) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dados);
}

// Reads what a non-blocking descriptor delivers until `fim` has arrived at
// the end, or nothing more comes for a while.
QByteArray LerAte(int fd, const QByteArray& fim) {
    QByteArray lido;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            lido.append(buf, n);
            continue;
        }
        if (lido.endsWith(fim)) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        if (n == 0 && !(p.revents & POLLIN)) break;
    }
    return lido;
}

// What a non-blocking descriptor holds right now.
QByteArray LerDisponivel(int fd) {
    QByteArray lido;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) lido.append(buf, n);
    return lido;
}

int Pendente(int fd) {
    int n = -1;
    ::ioctl(fd, FIONREAD, &n);
    return n;
}

// A printer device that nobody opens (a FIFO without a reader): every write
// gives up at the time-out, leaves nothing behind, and the label given up
// never comes out once a reader appears.
TEST_F(Impressora, FifoSemLeitorNaoDeixaNada) {
    ConfigurarImpressao(cfg, 300);
    const QString fifo = dir.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString arquivo = dir.filePath(QStringLiteral("etq"));
    GravarArquivo(arquivo, "^XA^FDarquivo^XZ\r\n");
    const Recursos antes = Agora();

    Relatos r;
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, fifo, r.relator()));
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_EQ(r.itens[0].first, QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(fifo));
    try {
        EnviarTextoImpressora(QStringLiteral("^XA^FDvelha^XZ"), fifo);
        ADD_FAILURE() << "no error";
    } catch (const EVorka& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(fifo));
    }
    NadaFicou(antes);

    // A reader appears: only the next label reaches it, whole.
    const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    EXPECT_NO_THROW(EnviarTextoImpressora(QStringLiteral("^XA^FDnova^XZ"), fifo));
    EXPECT_EQ(LerAte(leitor, "^XZ\r\n"), QByteArray("^XA^FDnova^XZ\r\n"));
    ::close(leitor);
}

// A printer device that is open but never reads: the write stops at the
// time-out, whatever the device had not taken stays unsent, and the next
// label follows whole.
TEST_F(Impressora, FifoQueNaoLeNaoDeixaNada) {
    ConfigurarImpressao(cfg, 300);
    const QString fifo = dir.filePath(QStringLiteral("lp1"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    const QByteArray grande(1024 * 1024, 'Z');
    const QString arquivo = dir.filePath(QStringLiteral("etq"));
    GravarArquivo(arquivo, grande);
    const Recursos antes = Agora();

    EXPECT_THROW(EnviarTextoImpressora(QString::fromLatin1(grande), fifo), EVorka);
    Relatos r;
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, fifo, r.relator()));
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_EQ(r.itens[0].first, QStringLiteral("Problemas ao enviar dados para a impressora !"));
    NadaFicou(antes);

    // The reader starts reading: it finds what the device had taken, and
    // after it only the next label, whole.
    const int tomado = Pendente(leitor);
    ASSERT_GT(tomado, 0);
    EXPECT_EQ(LerDisponivel(leitor).size(), tomado);
    EXPECT_NO_THROW(EnviarTextoImpressora(QStringLiteral("^XA^FDnova^XZ"), fifo));
    EXPECT_EQ(LerAte(leitor, "^XA^FDnova^XZ\r\n"), QByteArray("^XA^FDnova^XZ\r\n")) << "the labels given up came out later";
    ::close(leitor);
}

// A network printer that accepts and never reads: the write stops at the
// time-out and is cut off, so nothing of it arrives once the printer reads
// again beyond what it had already taken; the next label arrives whole.
TEST_F(Impressora, RedeQueNaoLeNaoDeixaNada) {
    ConfigurarImpressao(cfg, 300);
    const QString grande(8 * 1024 * 1024, u'Z');
    struct Caso {
        const char* nome;
        std::function<void(const QString& destino)> escrever;
    };
    const QString arquivo = dir.filePath(QStringLiteral("etq"));
    GravarArquivo(arquivo, grande.toLatin1());
    const Caso casos[] = {
        {"texto", [&](const QString& d) { EXPECT_THROW(EnviarTextoImpressora(grande, d), EVorka); }},
        {"arquivo", [&](const QString& d) {
             Relatos r;
             EXPECT_TRUE(ImprimirArquivoPorta(arquivo, d, r.relator()));
             ASSERT_EQ(r.itens.size(), 1);
             EXPECT_EQ(r.itens[0].first, QStringLiteral("Problemas ao enviar dados para a impressora !"));
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ImpressoraRede muda(true);
        const Recursos antes = Agora();
        c.escrever(muda.destino());
        NadaFicou(antes, muda.Abertas());
        const int tomado = muda.Falar();
        ASSERT_GE(tomado, 0);
        EnviarTextoImpressora(QStringLiteral("^XA^FDnova^XZ"), muda.destino());
        const QList<QByteArray> t = muda.Trabalhos(2);
        ASSERT_EQ(t.size(), 2);
        EXPECT_LE(t[0].size(), tomado) << "the label given up came out later";
        EXPECT_EQ(t[1], QByteArray("^XA^FDnova^XZ\r\n"));
    }
}

// A print scheduler that takes connections and never answers: the jobs fail
// after the time-out as before, and nothing of them is left behind.
TEST_F(Impressora, AgendadorMudoNaoDeixaNada) {
    ConfigurarImpressao(cfg, 300);
    // The kernel completes the connections of a listening socket that
    // nobody accepts from; the requests are taken and never answered.
    const int agendador = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(agendador, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(agendador, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(agendador, 64), 0);
    socklen_t n = sizeof a;
    ::getsockname(agendador, reinterpret_cast<sockaddr*>(&a), &n);
    const QByteArray endereco = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port)).toUtf8();
    qputenv("CUPS_SERVER", endereco);
    cupsSetServer(endereco.constData());
    const QString arquivo = dir.filePath(QStringLiteral("etq"));
    GravarArquivo(arquivo, "^XA^XZ\r\n");
    const Recursos antes = Agora();

    Relatos r;
    EXPECT_NE(ImprimirArquivoSpool(arquivo, QStringLiteral("Generic_Zebra"), r.relator()), 0);
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_TRUE(r.itens[0].first.startsWith(QStringLiteral("Impressora Padrão não localizada !")));
    DefinirImpressoraAtual(QStringLiteral("Generic_Zebra"));
    EXPECT_THROW(EnviarTextoImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("TSPRN")), EVorka);
    EXPECT_NO_THROW(ImprimirRawSpool(QStringLiteral("Generic"), QStringLiteral("^XA^XZ")));
    NadaFicou(antes);

    ::close(agendador);
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    UsarCupsPrivado();
}

TEST_F(Impressora, RedeFechadaFalhaComMensagem) {
    int porta;
    {
        ImpressoraRede temporaria;
        porta = temporaria.porta();
    }
    const QString destino = QStringLiteral("socket://127.0.0.1:%1").arg(porta);
    try {
        EnviarTextoImpressora(QStringLiteral("^XA^XZ"), destino);
        ADD_FAILURE() << "no error";
    } catch (const EVorka& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(destino));
    }
}

TEST_F(ImpressoraCups, ArquivoSpool) {
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_9"));
    const QString m = Marca();
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m.toLatin1() + "\r\nL\xE1\r\n");
    }
    Relatos r;
    EXPECT_EQ(ImprimirArquivoSpool(arquivo, QString(), r.relator()), 0);
    EXPECT_EQ(EsperarCaptura(QStringLiteral("Generic_Zebra"), m.toLatin1()), m.toLatin1() + "\r\nL\xE1\r\n");
    EXPECT_TRUE(r.itens.isEmpty());

    // a queue that is not accepting jobs
    DefinirImpressoraAtual(QStringLiteral("Vorka_Recusada"));
    const int codigo = ImprimirArquivoSpool(arquivo, QString(), r.relator());
    EXPECT_NE(codigo, 0);
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_EQ(r.itens[0].first,
              QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!\r\rCódigo Técnico do Erro => %1").arg(codigo));
    EXPECT_EQ(r.itens[0].second, 9);

    // no such printer
    r.itens.clear();
    DefinirImpressoraAtual(QStringLiteral("Nao_Instalada"));
    EXPECT_NE(ImprimirArquivoSpool(arquivo, QString(), r.relator()), 0);
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_TRUE(r.itens[0].first.startsWith(QStringLiteral("Impressora Padrão não localizada !\rCaso não exista")));
    EXPECT_TRUE(r.itens[0].first.endsWith(QStringLiteral("a porta \"LPT1\"!")));
}
