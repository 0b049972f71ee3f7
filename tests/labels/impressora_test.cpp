// Printer outputs against the private CUPS scheduler, loopback printers and files.
#include "apoio.h"
#include "common/erros.h"
#include "labels/impressora.h"
#include "labels/pagina_codigo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <fcntl.h>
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

// A printer device that never answers (a FIFO nobody reads) and a network
// printer that stops reading: the write gives up after the time-out.
TEST_F(Impressora, DispositivoMudoFalhaAposTempoLimite) {
    ConfigurarImpressao(cfg, 300);
    const QString fifo = dir.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString arquivo = dir.filePath(QStringLiteral("etq"));
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("^XA^XZ\r\n");
    }
    Relatos r;
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, fifo, r.relator()));
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_EQ(r.itens[0].first, QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(fifo));
    try {
        EnviarTextoImpressora(QStringLiteral("^XA^XZ"), fifo);
        ADD_FAILURE() << "no error";
    } catch (const EVorka& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(fifo));
    }
    // release the writers that still wait for a reader
    const int leitor = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leitor, 0);
    ::close(leitor);

    ImpressoraRede muda(true);
    const QString grande(8 * 1024 * 1024, u'Z');
    EXPECT_THROW(EnviarTextoImpressora(grande, muda.destino()), EVorka);
    r.itens.clear();
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(grande.toLatin1());
    }
    ImpressoraRede muda2(true);
    EXPECT_TRUE(ImprimirArquivoPorta(arquivo, muda2.destino(), r.relator()));
    ASSERT_EQ(r.itens.size(), 1);
    EXPECT_EQ(r.itens[0].first, QStringLiteral("Problemas ao enviar dados para a impressora !"));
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
