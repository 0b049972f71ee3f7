// The label thread: counts, box numbers, primary/secondary, lock, completion.
#include "banco_etiqueta.h"

#include <QRegularExpression>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Adds three layouts that the tests combine. Layout 15 prints the box number, layout 25 prints the
// fixed text SECS, and layout 16 has a blank SQL command and therefore fails with a message before
// anything is printed.
class GeraEtiqueta : public BaseEtiqueta {
protected:
    void SetUp() override {
        BaseEtiqueta::SetUp();
        // The skip in the base class returns only from its own SetUp. Without this check the
        // layouts would be inserted into a database that was not created.
        if (IsSkipped()) return;
        LayoutZpl(15, QStringLiteral("SELECT :NUMERO_CAIXA AS caixa"), QStringLiteral("^XA^FD<<CAIXA>>^FS^XZ"));
        LayoutZpl(25, QStringLiteral("SELECT 'S' AS s"), QStringLiteral("SEC<<S>>"));
        LayoutZpl(16, QStringLiteral("  "), QStringLiteral("^XA^XZ"));
    }
    // Cuts the box number out of a layout 15 job. A job of another form comes back whole between
    // angle brackets, so a failed comparison shows what was really printed.
    static QString Caixa(const QByteArray& job) {
        static const QRegularExpression re(QStringLiteral("^\\^XA\\^FD(.*)\\^FS\\^XZ\\r\\n$"));
        const auto m = re.match(QString::fromUtf8(job));
        return m.hasMatch() ? m.captured(1) : QStringLiteral("<%1>").arg(QString::fromUtf8(job));
    }
};

}  // namespace

TEST_F(GeraEtiqueta, QuantidadeZeroImprimeUma) {
    ImpressoraRede rede;
    TEtiqueta e = EtiquetaBase(rede.destino(), 15);
    e.qtdEtiquetas = 0;
    Rodar(e);
    // The run may end before the printer thread has read the connection to its end, so the job is
    // waited for and not just looked up.
    const auto jobs = rede.Trabalhos(1);
    ASSERT_EQ(jobs.size(), 1);
    // next box number with the company's mask and the line's factory code
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}007$")).match(Caixa(jobs[0])).hasMatch()) << Caixa(jobs[0]).toStdString();
    // Checked after the run has ended, to show that a quantity of zero gave one label and not
    // more.
    EXPECT_EQ(rede.Fechadas(), 1);
    EXPECT_TRUE(Mensagens().isEmpty());
}

TEST_F(GeraEtiqueta, NumerosDeCaixa) {
    // "N" = a new number from the sequence, with the mask and the factory code
    struct Caso {
        QString numero;
        int qtd;
        QStringList esperado;
    };
    const QString N = QStringLiteral("N");
    // "isento" is repeated on both labels. "ABC" is used for the first label only, and the other
    // two take new numbers. Without a number, both labels take new ones.
    for (const Caso& c : {Caso{QStringLiteral("isento"), 2, {QStringLiteral("isento"), QStringLiteral("isento")}},
                          Caso{QStringLiteral("ABC"), 3, {QStringLiteral("ABC"), N, N}},
                          Caso{QString(), 2, {N, N}}}) {
        SCOPED_TRACE(c.numero.toStdString());
        ImpressoraRede rede;
        TEtiqueta e = EtiquetaBase(rede.destino(), 15);
        e.numeroCaixa = c.numero;
        e.qtdEtiquetas = c.qtd;
        Rodar(e);
        const auto jobs = rede.Trabalhos(c.qtd);
        // This has to stop the test, because the loop below reads caixas by index up to the
        // quantity.
        ASSERT_EQ(jobs.size(), c.qtd);
        QStringList caixas;
        for (const auto& j : jobs) caixas << Caixa(j);
        for (int i = 0; i < c.qtd; ++i) {
            if (c.esperado[i] == N) {
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}007$")).match(caixas[i]).hasMatch()) << caixas[i].toStdString();
                // A new number may appear only once in the run, so taking one number from the
                // sequence and printing it on several labels would fail here.
                EXPECT_EQ(caixas.count(caixas[i]), 1);
            } else {
                EXPECT_EQ(caixas[i], c.esperado[i]);
            }
        }
    }
}

TEST_F(GeraEtiqueta, PrimariaESecundaria) {
    struct Caso {
        const char* nome;
        double primaria, secundaria;
        QList<QByteArray> esperado;
        QString mensagem;
    };
    // The cases show how the two layouts depend on each other: a failed primary suppresses the
    // secondary, while a failed secondary leaves the printed primary alone. A secondary id of 0.9
    // sends nothing and raises no message.
    const QList<Caso> casos = {
        {"primária falha: sem secundária", 16, 25, {},
         QStringLiteral("O campo Comando SQL do Layout Etiqueta (16) está vazio. Por favor verifique.")},
        {"secundária 0,9 conta como impressa", 15, 0.9, {"^XA^FDX1^FS^XZ\r\n"}, QString()},
        {"as duas", 15, 25, {"^XA^FDX1^FS^XZ\r\n", "SECS\r\n"}, QString()},
        {"secundária falha", 15, 16, {"^XA^FDX1^FS^XZ\r\n"},
         QStringLiteral("O campo Comando SQL do Layout Etiqueta (16) está vazio. Por favor verifique.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share one fixture and its message list keeps growing, so the size before the
        // run marks where this case's messages begin.
        const int antes = static_cast<int>(Mensagens().size());
        ImpressoraRede rede;
        TEtiqueta e = EtiquetaBase(rede.destino(), c.primaria);
        e.idLayoutImpressaoSecundaria = c.secundaria;
        // A fixed number makes the whole job predictable, so the bytes can be compared exactly.
        e.numeroCaixa = QStringLiteral("X1");
        Rodar(e);
        EXPECT_EQ(rede.Trabalhos(c.esperado.size(), 3000), c.esperado);
        // The wait above returns as soon as the expected number of jobs is there, at once when
        // none is expected, so this line looks for extra ones.
        EXPECT_EQ(rede.Fechadas(), c.esperado.size());
        const auto msgs = Mensagens().mid(antes);
        if (c.mensagem.isEmpty()) {
            EXPECT_TRUE(msgs.isEmpty());
        } else {
            ASSERT_EQ(msgs.size(), 1);
            EXPECT_EQ(msgs[0].texto, c.mensagem);
            EXPECT_EQ(msgs[0].tamanhoFonte, 20);
            EXPECT_TRUE(msgs[0].disparaSomErro);
        }
    }
}

TEST_F(GeraEtiqueta, LayoutInexistenteEncerraCorrida) {
    ImpressoraRede rede;
    TEtiqueta e = EtiquetaBase(rede.destino(), 77);
    e.qtdEtiquetas = 3;
    // The letter is an ordinary box number here, not the marker for a new number used in another
    // test.
    e.numeroCaixa = QStringLiteral("N");
    auto fim = TGeraEtiquetaTesteira::CriarEtq(e, false);
    fim->Aguardar();
    EXPECT_TRUE(fim->Terminado());
    const auto msgs = Mensagens();
    // Three labels were asked for, so a run that went on after the missing layout would have left
    // three messages.
    ASSERT_EQ(msgs.size(), 1);  // the run stopped at the first label
    EXPECT_EQ(msgs[0].texto, QStringLiteral("Verifique a existência do Layout Informado(77)!"));
    EXPECT_EQ(msgs[0].tamanhoFonte, 20);
    // the port lock is given back (right after the completion signal)
    ASSERT_TRUE(SecaoCriticaImpressao().tryLock(5000));
    // The try succeeded, so this thread now holds the lock and must give it back, or later runs to
    // a port would wait for it.
    SecaoCriticaImpressao().unlock();
    EXPECT_EQ(rede.Fechadas(), 0);
}

TEST_F(GeraEtiqueta, ConexaoPerdidaNaoAbreMensagemPropria) {
    // The data statement ends its own session, as a server shutting down
    // would: the reading loop warns of that, the run only keeps the reason.
    LayoutZpl(17, QStringLiteral("SELECT public.fim_da_sessao() AS fim"), QStringLiteral("^XA<<FIM>>^XZ"));
    // A division by zero fails the statement but leaves the session alive, which sets it apart
    // from layout 17.
    LayoutZpl(18, QStringLiteral("SELECT 1 / 0 AS x"), QStringLiteral("^XA<<X>>^XZ"));
    ImpressoraRede rede;
    TEtiqueta e = EtiquetaBase(rede.destino(), 17);
    e.numeroCaixa = QStringLiteral("P1");
    auto fim = TGeraEtiquetaTesteira::CriarEtq(e, false);
    fim->Aguardar();
    EXPECT_FALSE(fim->Impressa());
    // The reason for the lost connection can still be read from the run, although no message was
    // opened for it.
    EXPECT_TRUE(fim->Mensagem().startsWith(QStringLiteral("Conexão com o banco de dados perdida: "))) << fim->Mensagem().toStdString();
    EXPECT_TRUE(Mensagens().isEmpty());
    // Any other database error still tells the operator.
    e.idLayoutImpressao = 18;
    fim = TGeraEtiquetaTesteira::CriarEtq(e, false);
    fim->Aguardar();
    EXPECT_FALSE(fim->Impressa());
    const auto msgs = Mensagens();
    // One message in total after two failed runs, so the lost connection added none and this one
    // belongs to the division by zero.
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_TRUE(msgs[0].texto.contains(QStringLiteral("division by zero"))) << msgs[0].texto.toStdString();
    EXPECT_EQ(msgs[0].tamanhoFonte, 20);
    // The worker's next run is on a new connection.
    e.idLayoutImpressao = 15;
    fim = TGeraEtiquetaTesteira::CriarEtq(e, false);
    fim->Aguardar();
    EXPECT_TRUE(fim->Impressa()) << fim->Mensagem().toStdString();
    // Both failed runs ended before printing, so the first job at the printer is the one from the
    // third run.
    EXPECT_EQ(rede.Trabalhos(1), QList<QByteArray>{"^XA^FDP1^FS^XZ\r\n"});
    EXPECT_EQ(Mensagens().size(), 1);
}

TEST_F(GeraEtiqueta, CorridaDeSpoolNaoEsperaTrava) {
    ImpressoraRede rede;
    // Taken before either run starts, so the run to the port has to wait until the test lets go.
    SecaoCriticaImpressao().lock();
    TEtiqueta porta = EtiquetaBase(rede.destino(), 15);
    porta.numeroCaixa = QStringLiteral("PORTA");
    // The port run is created first, so if the spool job still arrives first, that is due to the
    // lock and not to the starting order.
    auto fimPorta = TGeraEtiquetaTesteira::CriarEtq(porta, false);
    TEtiqueta spool = EtiquetaBase(rede.destino(), 15);
    spool.numeroCaixa = QStringLiteral("SPOOL");
    // This flag is the one difference between the two runs apart from the box number; both send to
    // the same printer, so the order of its jobs shows who waited.
    spool.usaSpoolImpressora = true;
    auto fimSpool = TGeraEtiquetaTesteira::CriarEtq(spool, false);
    fimSpool->Aguardar();
    EXPECT_FALSE(fimPorta->Terminado());  // still waiting for the lock
    EXPECT_EQ(Caixa(rede.Recebido()), QStringLiteral("SPOOL"));
    // A QMutex has to be unlocked by the thread that locked it, which is this one. Only now can
    // the port run print.
    SecaoCriticaImpressao().unlock();
    fimPorta->Aguardar();
    const auto jobs = rede.Trabalhos(2);
    ASSERT_EQ(jobs.size(), 2);
    // The second job must be the one that waited, which completes the order SPOOL, then PORTA.
    EXPECT_EQ(Caixa(jobs[1]), QStringLiteral("PORTA"));
}

TEST_F(GeraEtiqueta, SemImpressaoNaoLeLayout) {
    // Layout 77 does not exist, and an earlier test shows that printing with it raises a message.
    // Without printing, the same id must go unnoticed.
    TEtiqueta e = EtiquetaBase(QString(), 77);
    e.imprimeTesteira = false;
    e.numeroCaixa = QStringLiteral("isento");
    Rodar(e);
    EXPECT_TRUE(Mensagens().isEmpty());  // the layout is never read
}
