// The simulators speak what the station decodes: vorka_sim runs as a real
// program on socat pseudo-terminals and loopback sockets, the station side is
// the station's own devices configured from the demo plant's rows.
#include "estacao_fixture.h"
#include "processo_sim.h"
#include "simuladores.h"

#include "peripherals/parametrizacao_periferico.h"
#include "labels/impressora.h"
#include "peripherals/perifericos_estacao.h"
#include "production/regras_leitura.h"
#include "support/pty.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace vorka;
using namespace vorka::teste;

namespace {

// An unreadable file answers a marker instead of empty bytes, so a comparison with expected
// contents fails and shows why.
QByteArray LerArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The demo plant (db/demo) in the fixture's fresh database; the station is
// the demo's "ESTACAO01".
class DemoEstacao : public EstacaoFixture {
protected:
    // The order matters: the fixture makes the database, the demo scripts fill it, and only then
    // does a test build its station or start a Sim against it.
    void SetUp() override {
        EstacaoFixture::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this check the statements below would run without a usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        Sql(QStringLiteral("delete from vorka_fis.empresa"));
        const QDir demo(QStringLiteral(VORKA_SOURCE_DIR "/db/demo"));
        // Sorted by name, so a script can rely on rows loaded by the one before it. Each file goes
        // to Sql as a single text.
        for (const QString& f : demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            Sql(QString::fromUtf8(LerArquivo(demo.filePath(f))));
        // The environment belongs to the whole process, and a Sim started after this line inherits
        // it as well.
        qputenv("ClientName", "ESTACAO01");
    }
    // In a libpq URI the host parameter overrides the host before the port, so a directory in
    // b.socket leads to the Unix socket there, and the port only picks the socket file. The last
    // arg call fills %3 and %4 together, so a percent sign in the database name is not taken for a
    // placeholder.
    QString Url() const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
    }
};

// The simulator writes a code and a weight for each box into two pseudo-terminals. The station's
// own ports read them, and the test compares what the station decoded with the pre-labels of the
// demo plant.
TEST_F(DemoEstacao, LeitorEBalancaDaLinhaChegamComoAEstacaoDecodifica) {
    // The B ends go to the simulator; the A ends are the station's side of the same lines.
    const QString leitor = Porta(QStringLiteral("COM2")).B();
    const QString balanca = Porta(QStringLiteral("COM3")).B();
    TPerifericosEstacao est;
    QString esteira = QStringLiteral("Conexão Balança/Leitor Serial");
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    // Both ports are opened before the simulator starts, so the station is already listening when
    // the first code is sent.
    est.VerificarPerifericos(linha, esteira);
    ASSERT_TRUE(est.ComPortLeitor() && est.ComPortLeitor()->isOpen()) << TextosDialogos().join(u'|').toStdString();
    ASSERT_TRUE(est.ComPortBalanca() && est.ComPortBalanca()->isOpen()) << TextosDialogos().join(u'|').toStdString();
    QStringList pacotes;
    // Collects each packet as it arrives. The comparison after the loop needs the full list,
    // because vRetornoComPortLeitor is compared only with the code awaited at that moment.
    QObject::connect(est.DataPacketLeitor(), &TComDataPacket::Packet, [&](const QString& p) { pacotes << p; });

    // Without jitter the pace is fixed: 1.5 s between the two boxes leaves time to weigh the first
    // before the second replaces its code, with a scale reading about every 50 ms.
    Sim sim({QStringLiteral("line"), QStringLiteral("--reader-port"), leitor, QStringLiteral("--scale-port"), balanca,
             QStringLiteral("--db"), Url(), QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--station"),
             QStringLiteral("ESTACAO01"), QStringLiteral("--jitter"), QStringLiteral("0"), QStringLiteral("--first-ms"),
             QStringLiteral("300"), QStringLiteral("--settle-ms"), QStringLiteral("300"), QStringLiteral("--interval-ms"),
             QStringLiteral("1500"), QStringLiteral("--stream-ms"), QStringLiteral("50"), QStringLiteral("--count"),
             QStringLiteral("2")});
    // The first free pre-labels of line 1 (1000001 is already used): product
    // code, pre-label, marks, 10 pieces, separator; the scale shows the
    // product's gross weight.
    const struct {
        // 25 characters: in the first code, 000001002 is product 1002, 0001000002 is pre-label
        // 1000002, and the last six hold the rest.
        QString codigo;
        double kg;
    } caixas[] = {{QStringLiteral("0000010020001000002010100"), 25.0}, {QStringLiteral("0000010030001000003010100"), 10.5}};
    for (const auto& c : caixas) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return est.vRetornoComPortLeitor.Ler() == c.codigo; }, 10000))
            << est.vRetornoComPortLeitor.Ler().toStdString() << "\n" << sim.Saida().toStdString();
        // Linha searches all output collected so far, so it does not matter whether the report
        // came before or after the station saw the code. 25.0 is reported as 25.000.
        EXPECT_TRUE(sim.Linha(QStringLiteral("^reader: sent %1, scale %2 kg$").arg(c.codigo, QString::number(c.kg, 'f', 3))).hasMatch());
        // The test does the weighing step by hand: pesagemAtiva is on only around this call, and
        // the weight is then taken from Peso_Gravar, not from the text in peso.
        est.pesagemAtiva = true;
        QString peso;
        est.LeituraGenerica(est.vRetornoComPortBalanca.Ler(), peso, false);
        est.pesagemAtiva = false;
        EXPECT_DOUBLE_EQ(est.Peso_Gravar.load(), c.kg) << est.vRetornoComPortBalanca.Ler().toStdString();
        EXPECT_TRUE(est.objBalanca.PesoEstavel());
    }
    // Each code came as one whole packet, nothing in between.
    EXPECT_EQ(pacotes, QStringList({caixas[0].codigo, caixas[1].codigo}));
}

TEST_F(DemoEstacao, BalancaSerialRespondeAUmPedido) {
    ParPty& par = Porta(QStringLiteral("COM3"));
    // Streaming only every 10 minutes: what arrives is the answer.
    Sim sim({QStringLiteral("scale"), QStringLiteral("--port"), par.B(), QStringLiteral("--weight"), QStringLiteral("7.25"),
             QStringLiteral("--stream-ms"), QStringLiteral("600000"), QStringLiteral("--db"), Url(),
             QStringLiteral("--station"), QStringLiteral("ESTACAO01")});
    // The request is written only after the simulator reports that it is streaming; before that,
    // nothing may be there to answer it.
    ASSERT_TRUE(sim.Linha(QStringLiteral("^scale: streaming")).hasMatch()) << sim.Saida().toStdString();
    PontaPty estacao(par.A());
    ASSERT_TRUE(estacao.Aberta());
    // 0x05 is the ASCII enquiry character (ENQ), the whole of the request.
    ASSERT_TRUE(estacao.Escrever("\x05"));
    // STX, S for a stable weight, six digits with three decimals (7.25 kg gives 007250), then a
    // carriage return.
    EXPECT_EQ(estacao.LerAte("\r", 5000), QByteArray("\x02S007250\r"));
}

TEST_F(DemoEstacao, BalancaDeRedeDecodificaComOItemDeRedeDaEstacao) {
    Sim sim({QStringLiteral("netscale"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--weight"),
             QStringLiteral("18.42"), QStringLiteral("--stream-ms"), QStringLiteral("30"), QStringLiteral("--db"), Url(),
             QStringLiteral("--station"), QStringLiteral("ESTACAO01"), QStringLiteral("--item"), QStringLiteral("2")});
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number is
    // known only from this report line.
    const auto m = sim.Linha(QStringLiteral("^netscale: listening on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(m.hasMatch()) << sim.Saida().toStdString();

    // The demo's network item, as the station sets its decoder up.
    TPerifericosEstacao est;
    // Must come before SetarConfiguracaoBalancaGenerica, which takes no arguments and works from
    // what est already holds.
    CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO01"), 2, est.parametroPeriferico);
    ASSERT_EQ(est.parametroPeriferico.balancaComunicacao, QStringLiteral("I"));
    // Eight is one reading without its STX: the stability mark, six digits and the carriage
    // return, as in the S018420 expected below.
    ASSERT_EQ(est.parametroPeriferico.TamanhoBuffer, 8);
    est.SetarConfiguracaoBalancaGenerica();

    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m.captured(1).toUInt()));
    ASSERT_TRUE(s.waitForConnected(5000));
    QString leitura;
    int lidas = 0;
    // TCP keeps no message borders, so a chunk may end inside a reading. An empty nova means none
    // is complete yet, and only complete ones are processed and counted.
    QObject::connect(&s, &QTcpSocket::readyRead, [&] {
        QString nova;
        est.objBalanca.geraStringLeitura(QString::fromLatin1(s.readAll()), nova);
        if (nova.isEmpty()) return;
        leitura = nova;
        est.objBalanca.processarString(nova);
        ++lidas;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lidas >= 3; }, 10000));
    EXPECT_EQ(leitura, QStringLiteral("S018420\r"));
    EXPECT_DOUBLE_EQ(double(est.objBalanca.Peso()), 18.42);
    EXPECT_TRUE(est.objBalanca.PesoEstavel());
}

// Here the roles are turned round: the test listens as the station and the simulator connects to
// it.
TEST_F(DemoEstacao, TorfresmaEnviaALeituraDaPreEtiquetaEMostraAResposta) {
    QTcpServer estacao;
    ASSERT_TRUE(estacao.listen(QHostAddress::LocalHost));
    Sim sim({QStringLiteral("torfresma"), QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(estacao.serverPort()),
             QStringLiteral("--db"), Url(), QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--jitter"),
             QStringLiteral("0"), QStringLiteral("--first-ms"), QStringLiteral("0"), QStringLiteral("--interval-ms"),
             QStringLiteral("200"), QStringLiteral("--count"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return estacao.hasPendingConnections(); }, 10000)) << sim.Saida().toStdString();
    std::unique_ptr<QTcpSocket> c(estacao.nextPendingConnection());
    QByteArray recebido;
    // The data may come in pieces, so each poll appends to recebido until the closing "g" of the
    // weight is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (recebido += c->readAll()).endsWith('g'); }, 10000)) << recebido.constData();
    // Line 2's first pre-label (product 1006, gross 17 kg), cut as the station does.
    const QString leitura = QString::fromLatin1(recebido);
    TCamposLeitura campos;
    QString erro;
    // Both cuts fill the same campos: this one the codes, the next one weight and pieces.
    CortarCodigos(leitura, campos, erro);
    CortarPesoPecas(leitura, QStringLiteral("Torfresma"), campos, erro);
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(campos.codigoProduto, QStringLiteral("1006"));
    EXPECT_EQ(campos.numeroCaixa, QStringLiteral("0002000001"));
    EXPECT_EQ(campos.pecas, QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(campos.pesoGravar, 17.0);
    // The station's answer in its single-byte code page.
    c->write(QStringLiteral("200: Transação OK").toLatin1());
    // The answer was sent in Latin-1, where "ã" is one byte, while Linha reads the output as
    // UTF-8. The line matches only if the simulator converted the text.
    EXPECT_TRUE(sim.Linha(QStringLiteral("^torfresma: answer 200: Transação OK$")).hasMatch()) << sim.Saida().toStdString();
}

TEST_F(DemoEstacao, AplipackMandaAMensagemNasPosicoes) {
    Sim sim({QStringLiteral("aplipack"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), Url(),
             QStringLiteral("--line"), QStringLiteral("3"), QStringLiteral("--jitter"), QStringLiteral("0"),
             QStringLiteral("--first-ms"), QStringLiteral("0"), QStringLiteral("--interval-ms"), QStringLiteral("200"),
             QStringLiteral("--count"), QStringLiteral("2")});
    const auto m = sim.Linha(QStringLiteral("^aplipack: listening on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(m.hasMatch()) << sim.Saida().toStdString();
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m.captured(1).toUInt()));
    ASSERT_TRUE(s.waitForConnected(5000));
    // Each message is 25 characters plus CR and LF, 27 bytes, so two of them make 54.
    QByteArray recebido;
    // Boxes wait for a station: both arrive, in pre-label order, a line each.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (recebido += s.readAll()).size() >= 54; }, 10000)) << recebido.constData();
    const QList<QByteArray> linhas = recebido.split('\n');
    ASSERT_GE(linhas.size(), 2);
    EXPECT_TRUE(linhas[0].endsWith('\r'));
    const QString primeira = QString::fromLatin1(linhas[0].trimmed()), segunda = QString::fromLatin1(linhas[1].trimmed());
    // Offsets count from zero. Positions 9 and 19 are blanks, and the pieces are checked without
    // the leading zero at 16.
    EXPECT_EQ(primeira.mid(2, 7), QStringLiteral("A000001"));   // alphanumeric pre-label
    EXPECT_EQ(primeira.mid(10, 6), QStringLiteral("001005"));   // product
    EXPECT_EQ(primeira.mid(17, 2), QStringLiteral("10"));       // pieces
    EXPECT_EQ(primeira.mid(20, 5), QStringLiteral("18.00"));    // net weight of 1005
    EXPECT_EQ(segunda, QStringLiteral("01A000002 001002010 22.00"));
}

// Each test has its own folder and port. Iniciar must run before Enviar, which uses the port it
// found. The Sim lives in the test body, so it ends before the fixture removes the folder.
class Impressora : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pasta.isValid()); }
    // The extra options follow the defaults. If no listening line appears, porta is 0 and the Sim
    // is still returned, so callers check porta and can print its output.
    std::unique_ptr<Sim> Iniciar(const QStringList& extras = {}) {
        auto s = std::make_unique<Sim>(QStringList{QStringLiteral("printer"), QStringLiteral("--listen"),
                                                   QStringLiteral("127.0.0.1:0"), QStringLiteral("--dir"), pasta.path()} + extras);
        const auto m = s->Linha(QStringLiteral("^printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
        porta = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
        return s;
    }
    // One connection is one job, ended by closing it. True means that all bytes were handed over
    // and the connection closed.
    bool Enviar(const QByteArray& dados) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), porta);
        if (!s.waitForConnected(5000)) return false;
        s.write(dados);
        while (s.bytesToWrite() > 0)
            if (!s.waitForBytesWritten(5000)) return false;
        s.disconnectFromHost();
        // The socket may already be unconnected here, and waitForDisconnected would then answer
        // false, so the state is looked at first.
        return s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(5000);
    }
    QTemporaryDir pasta;
    quint16 porta = 0;
};

TEST_F(Impressora, GuardaCadaTrabalhoComOsBytesRecebidos) {
    auto sim = Iniciar();
    ASSERT_NE(porta, 0) << sim->Saida().toStdString();
    QByteArray bruto;
    // Every byte value three times, NUL and line ends included, so any text conversion on the way
    // would change the file. With the 27 bytes of the label, the job has 795.
    for (int i = 0; i < 3 * 256; ++i) bruto += char(i % 256);
    bruto += "^XA^FO30,30^FDCaixa^FS^XZ\r\n";
    ASSERT_TRUE(Enviar(bruto));
    auto m = sim->Linha(QStringLiteral("^printer: job 1, (\\d+) bytes, (.+)$"));
    ASSERT_TRUE(m.hasMatch()) << sim->Saida().toStdString();
    EXPECT_EQ(m.captured(1).toLongLong(), bruto.size());
    EXPECT_EQ(LerArquivo(m.captured(2)), bruto);

    // The station's own printer output to the demo's kind of destination.
    const QString zpl = QStringLiteral("^XA^CI28^FO30,30^FDPicanha bovina resfriada — açúcar^FS^XZ");
    EnviarTextoImpressora(zpl, QStringLiteral("socket://127.0.0.1:%1").arg(porta));
    m = sim->Linha(QStringLiteral("^printer: job 2, (\\d+) bytes, (.+)$"));
    ASSERT_TRUE(m.hasMatch()) << sim->Saida().toStdString();
    // The station's text arrives as UTF-8 with a line end added after the label.
    EXPECT_EQ(LerArquivo(m.captured(2)), zpl.toUtf8() + "\r\n");
    // Each job beside its picture (drawn after the job is filed), nothing half-written.
    ASSERT_TRUE(sim->Linha(QStringLiteral("^printer: job 2 picture ")).hasMatch()) << sim->Saida().toStdString();
    // Hidden files are listed too, so a leftover temporary file with a dot name would show. Job 1
    // has a picture as well, because its bytes end in a ZPL label.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("job-000001.png"), QStringLiteral("job-000001.prn"),
                           QStringLiteral("job-000002.png"), QStringLiteral("job-000002.prn")}));
}

// The picture beside a label job shows its barcode: a real reader gets the
// data the station sent; a job without ZPL gets no picture.
TEST_F(Impressora, DesenhaAEtiquetaDeCadaTrabalho) {
    auto sim = Iniciar({QStringLiteral("--dpi"), QStringLiteral("300")});
    ASSERT_NE(porta, 0) << sim->Saida().toStdString();
    ASSERT_TRUE(Enviar("texto simples sem etiqueta\r\n"));
    // Job 1 is awaited before the label is sent, which keeps the job numbers fixed.
    ASSERT_TRUE(sim->Linha(QStringLiteral("^printer: job 1, ")).hasMatch()) << sim->Saida().toStdString();
    const QString zpl = QStringLiteral("^XA^CI28^PW1200^LL600^FO45,45^A0N,54,54^FDPicanha^FS"
                                       "^FO45,200^BY3^BCN,180,Y,N,N^FD000001001000000000123^FS^XZ");
    EnviarTextoImpressora(zpl, QStringLiteral("socket://127.0.0.1:%1").arg(porta));
    const auto m = sim->Linha(QStringLiteral("^printer: job 2 picture (.+)$"));
    ASSERT_TRUE(m.hasMatch()) << sim->Saida().toStdString();
    EXPECT_TRUE(m.captured(1).endsWith(u"/job-000002.png"));
    // ^PW1200 and ^LL600 give the label size in dots, and one dot is one pixel.
    EXPECT_EQ(QImage(m.captured(1)).size(), QSize(1200, 600));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), m.captured(1)});
    // Also false when zbarimg cannot be started, so the test fails without that program instead of
    // skipping.
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(zbar.readAllStandardOutput().trimmed(), QByteArray("000001001000000000123"));
    // Looked at last, after the later job has its picture, so the absence is not just a matter of
    // looking too early.
    EXPECT_FALSE(QFile::exists(QDir(pasta.path()).filePath(QStringLiteral("job-000001.png"))));
}

// Twenty bytes are sent and the first ten kept. The sender must still finish normally, and the
// report line says that the job was cut.
TEST_F(Impressora, TrabalhoGrandeDemaisFicaNoLimite) {
    auto sim = Iniciar({QStringLiteral("--max-bytes"), QStringLiteral("10")});
    ASSERT_NE(porta, 0) << sim->Saida().toStdString();
    ASSERT_TRUE(Enviar("0123456789abcdefghij"));
    const auto m = sim->Linha(QStringLiteral("^printer: job 1, 10 bytes \\(cut at the size limit\\), (.+)$"));
    ASSERT_TRUE(m.hasMatch()) << sim->Saida().toStdString();
    EXPECT_EQ(LerArquivo(m.captured(1)), QByteArray("0123456789"));
}

TEST(LeituraBalanca, CampoDePeso) {
    // The default format: STX, a stability mark (S or blank), six digits with three decimals,
    // carriage return. 1234.5 kg would need seven digits, 1234500, hence the nines.
    const sim::FormatoBalanca demo;
    const struct {
        double kg;
        bool estavel;
        QByteArray esperado;
    } casos[] = {
        {12.345, true, "\x02S012345\r"},
        {12.3456, true, "\x02S012346\r"},   // rounded to the last decimal place
        {0, true, "\x02S000000\r"},
        {-3, true, "\x02S000000\r"},        // a scale shows no negative weight here
        {1234.5, true, "\x02S999999\r"},    // beyond the field: its largest value
        {5.5, false, "\x02 005500\r"},
    };
    for (const auto& c : casos) EXPECT_EQ(sim::LeituraBalanca(demo, c.kg, c.estavel), c.esperado) << c.kg;

    // Positions count from 1 and a start of 0 sends no start character. E stands at 1, the six
    // digits fill 4 to 9, blanks fill 2 and 3, and character 10, a line feed, ends it.
    sim::FormatoBalanca outro;
    outro.inicio = 0;
    outro.fim = 10;
    outro.posicaoEstab = 1;
    outro.caracterEstavel = 'E';
    outro.posicaoPeso = 4;
    outro.tamanhoPeso = 6;
    EXPECT_EQ(sim::LeituraBalanca(outro, 12.345), QByteArray("E  012345\n"));
}

TEST(LeituraBalanca, CodigoEEscapes) {
    EXPECT_EQ(sim::CodigoPreEtiqueta(QStringLiteral("1001"), 1000002, 10), QStringLiteral("0000010010001000002010100"));
    // Fewer piece digits do not shorten the code: each field is padded, so the length stays 25.
    EXPECT_EQ(sim::CodigoPreEtiqueta(QStringLiteral("1004"), 3002000, 7).size(), 25);
    // Known escapes become their bytes and a doubled backslash becomes one, so the b after it
    // stays a letter. An unknown escape such as \q is left as written.
    EXPECT_EQ(sim::DesfazerEscapes(QStringLiteral("a\\r\\n\\x02\\\\b\\q")), QByteArray("a\r\n\x02\\b\\q"));
}

}  // namespace
