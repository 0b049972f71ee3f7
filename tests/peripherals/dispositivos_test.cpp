// Serial ports on pseudo-terminals, network scale and conveyor sockets on
// loopback TCP, and the device set-up of a production.
#include "common/erros.h"
#include "peripherals/portas.h"
#include "estacao_fixture.h"
#include "production/dispositivos_estacao.h"
#include "peripherals/perifericos_estacao.h"

#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <thread>

using namespace vorka;
using namespace vorka::teste;
using namespace std::chrono_literals;

namespace {

// The conveyor text for a line with no socket conveyor. VerificarPerifericos takes it by reference
// and may rewrite it, so each test hands over a local copy: this text comes back unchanged, while
// EsteirasPorSocket sees another one replaced by "Torfresma".
const QString kLinhaSerial = QStringLiteral("Conexão Balança/Leitor Serial");

QString portaIndisponivel(const QString& nome) {
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(nome);
}

// A device that keeps sending the same bytes until destroyed.
class DispositivoContinuo {
public:
    // The thread starts in the body, after all members are built, because the lambda reads them
    // through this. The bytes go out as given: a caller that wants a framed packet must include
    // the STX and the CR. The result of a write is ignored, and the next pass simply sends again.
    DispositivoContinuo(const QString& caminho, QByteArray dados) : m_ponta(caminho), m_dados(std::move(dados)) {
        m_t = std::thread([this] {
            // The flag is looked at once per pass, so stopping waits for at most one write and one
            // 10 ms pause.
            while (!m_parar) {
                m_ponta.Escrever(m_dados);
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    // Raises the flag first and joins after: the other way round the join would never return. The
    // join itself is needed because destroying a running std::thread ends the program, and because
    // the loop still uses m_ponta and m_dados.
    ~DispositivoContinuo() {
        m_parar = true;
        m_t.join();
    }

private:
    PontaPty m_ponta;
    QByteArray m_dados;
    // Atomic because the destroying thread writes it while the sender reads it.
    std::atomic<bool> m_parar {false};
    std::thread m_t;
};

// Waits up to 5 s for the condition while running the Qt event loop. The events matter as much as
// the wait: data from ports and sockets, and calls queued from other threads, reach their objects
// only while this thread handles events. Returns false on timeout.
bool esperar(const std::function<bool()>& f) { return QTest::qWaitFor(f, 5000); }

}  // namespace

using Dispositivos = EstacaoFixture;

// Follows a serial station from set-up to weighing: the ports open with the database's settings,
// split bytes become whole packets, a packet becomes a weight only while weighing is active, and a
// close asked from outside waits for this thread.
TEST_F(Dispositivos, BalancaELeitorSeriaisEntregamPacotes) {
    EstacaoPadrao(QStringLiteral("COM3"));
    // A second item on COM4: the list holds both, COM3 first.
    Sql(QStringLiteral("insert into vorka_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
                       " id_balanca, padrao, comunicacao, porta) values (99, 10, 1, 0, 'S', 'COM4')"));
    // One value the reader cannot use and one it can: the speed falls back to 9600 while 'Par'
    // still becomes even parity, so a bad speed does not discard the rest of the settings.
    Sql(QStringLiteral("update vorka_pcp.parametro_balanca set bits_segundos_leitor = 57600, paridade_leitor = 'Par'"));
    // The ports must exist before VerificarPerifericos runs, since a name without a device counts
    // as unavailable and brings up a warning.
    Porta(QStringLiteral("COM2"));
    Porta(QStringLiteral("COM3"));
    Porta(QStringLiteral("COM4"));

    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    est.VerificarPerifericos(linha, esteira);
    EXPECT_EQ(esteira, kLinhaSerial);
    EXPECT_TRUE(TextosDialogos().isEmpty()) << TextosDialogos().join(u'|').toStdString();

    ASSERT_EQ(est.FListaDeBalanca().size(), 2);
    EXPECT_EQ(est.IndiceBalanca(), 0);
    QSerialPort* balanca = est.ComPortBalanca();
    // Must be the very object in the list, not a second port with the same name: a port already
    // held by this program counts as unavailable.
    ASSERT_EQ(balanca, est.FListaDeBalanca().at(0));
    // No port object beyond the reader and the list: the start keeps none it does not use.
    EXPECT_EQ(est.findChildren<QSerialPort*>().size(), 3);
    EXPECT_TRUE(balanca->isOpen());
    EXPECT_EQ(NomePorta(*balanca), QStringLiteral("COM3"));
    EXPECT_EQ(balanca->baudRate(), 19200);
    QSerialPort* leitor = est.ComPortLeitor();
    ASSERT_TRUE(leitor && leitor->isOpen());
    EXPECT_EQ(leitor->baudRate(), 9600);  // 57600 is not in the reader's table
    EXPECT_EQ(leitor->parity(), QSerialPort::EvenParity);
    EXPECT_FALSE(est.pesagemAtiva);
    // Positions count from 1. In "E  012345" the mark and two blanks fill 1 to 3, the field starts
    // at 4, and three decimals turn 012345 into 12.345.
    EXPECT_EQ(est.objBalanca.PosicaoInicioPeso, 4);
    EXPECT_EQ(est.objBalanca.CasasDecimaisPeso, 3);

    // Scale framed by STX ... CR; reader by CR.
    PontaPty dispBalanca(Porta(QStringLiteral("COM3")).B()), dispLeitor(Porta(QStringLiteral("COM2")).B());
    // The literal is split after \x02 because E is also a hexadecimal digit and would be read as
    // part of the escape. The 6 bytes are the STX and "E  01", so the packet breaks off inside the
    // weight.
    ASSERT_TRUE(dispBalanca.Escrever(QByteArray("\x02" "E  01", 6)));
    // Completes the first packet and opens another that never gets its CR. The unfinished "I" must
    // not show up as a reading.
    ASSERT_TRUE(dispBalanca.Escrever(QByteArray("2345 \r\x02" "I", 9)));
    ASSERT_TRUE(esperar([&] { return !est.vRetornoComPortBalanca.Vazio(); }));
    // Ler leaves the packet in place, which is why the same one can be read again for both
    // weighing calls below.
    EXPECT_EQ(est.vRetornoComPortBalanca.Ler(), QStringLiteral("E  012345"));  // trailing blank trimmed
    ASSERT_TRUE(dispLeitor.Escrever(" 0000012340000000001 01 02 \r"));
    ASSERT_TRUE(esperar([&] { return !est.vRetornoComPortLeitor.Vazio(); }));
    // Blanks at both ends are dropped, those between the fields stay.
    EXPECT_EQ(est.vRetornoComPortLeitor.Ler(), QStringLiteral("0000012340000000001 01 02"));

    // Weighing: only inside the window.
    QString peso = QStringLiteral("x");
    // A marker value: outside the window the call must empty the text but leave the stored weight
    // as it was, so 7.0 has to survive.
    est.Peso_Gravar = 7.0;
    est.LeituraGenerica(est.vRetornoComPortBalanca.Ler(), peso);
    EXPECT_TRUE(peso.isEmpty());
    EXPECT_EQ(est.Peso_Gravar.load(), 7.0);
    est.pesagemAtiva = true;
    est.LeituraGenerica(est.vRetornoComPortBalanca.Ler(), peso);
    EXPECT_EQ(peso, QStringLiteral("12,345"));
    EXPECT_DOUBLE_EQ(est.Peso_Gravar.load(), 12.345);
    EXPECT_TRUE(est.objBalanca.PesoEstavel());

    // A close asked from another thread happens on the UI thread.
    std::thread([&] { est.FecharDispositivos(TPerifericosEstacao::Leitor | TPerifericosEstacao::Balanca); }).join();
    // The other thread has finished, yet the port is still open: its request was only queued. The
    // close happens once esperar lets this thread handle events.
    EXPECT_TRUE(balanca->isOpen());
    ASSERT_TRUE(esperar([&] { return !balanca->isOpen() && !leitor->isOpen(); }));
}

// Closing a port stores its settings in PORT.INI, and a set-up without parameters loads them into
// a new port. The values below all differ from QSerialPort's own defaults, so a setting that was
// not restored would be noticed.
TEST_F(Dispositivos, PortIniIdaEVolta) {
    Porta(QStringLiteral("COM5"));
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = QStringLiteral("COM5");
    p.BitsSegundos = 38400;
    p.BitsDados = 7;
    p.BitsParada = 2;
    p.Paridade = ppImpar;
    p.ControleFluxo = cfSoftware;
    std::unique_ptr<QSerialPort> porta(NovaPortaSerial(nullptr));
    ASSERT_TRUE(ConfigurarPortaBalanca(porta.get(), p));
    // Besides leaving the settings behind, this frees COM5. Were it still open here, the reader's
    // set-up at the end would find the port busy.
    FecharPorta(porta.get());
    EXPECT_FALSE(porta->isOpen());
    const QString ini = PastaTemporaria() + QStringLiteral("PORT.INI");
    ASSERT_TRUE(QFile::exists(ini));

    // A set-up without parameters reads the last closed port's settings back.
    TParametrizacaoPeriferico vazio;
    std::unique_ptr<QSerialPort> outra(NovaPortaSerial(nullptr));
    EXPECT_FALSE(ConfigurarPortaBalanca(outra.get(), vazio));  // record's port is empty: nothing opens
    EXPECT_FALSE(outra->isOpen());
    // The set-up failed, but the stored name and settings were still applied to the port object.
    EXPECT_EQ(NomePorta(*outra), QStringLiteral("COM5"));
    EXPECT_EQ(outra->baudRate(), 38400);
    EXPECT_EQ(outra->dataBits(), QSerialPort::Data7);
    EXPECT_EQ(outra->stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(outra->parity(), QSerialPort::OddParity);
    EXPECT_EQ(outra->flowControl(), QSerialPort::SoftwareControl);
    EXPECT_TRUE(TextosDialogos().isEmpty());

    // The reader takes the stored port name and opens it.
    std::unique_ptr<QSerialPort> leitor(NovaPortaSerial(nullptr));
    TComDataPacket pacote;
    EXPECT_TRUE(ConfigurarPortaLeitor(leitor.get(), &pacote, vazio));
    EXPECT_TRUE(leitor->isOpen());
    EXPECT_EQ(NomePorta(*leitor), QStringLiteral("COM5"));
    // The packet object must be tied to the port just configured, the one the reader's bytes
    // arrive on.
    EXPECT_EQ(pacote.ComPort(), leitor.get());
}

// A port counts as existing only if it can be used now. The check has to turn false while someone
// holds the port, and true again once it is released.
TEST_F(Dispositivos, PortaOcupadaContaComoInexistente) {
    ParPty& par = Porta(QStringLiteral("COM6"));
    EXPECT_TRUE(PortaSerialExiste(QStringLiteral("COM6")));
    EXPECT_FALSE(PortaSerialExiste(QStringLiteral("COM8")));  // no such link
    EXPECT_FALSE(PortaSerialExiste(QString()));
    {
        // Held by a port of this program.
        QSerialPort dono;
        DefinirNomePorta(dono, QStringLiteral("COM6"));
        ASSERT_TRUE(dono.open(QIODevice::ReadWrite));
        EXPECT_FALSE(PortaSerialExiste(QStringLiteral("COM6")));
    }
    // The port object closed as it left the block. This also shows that the earlier checks did not
    // keep the port for themselves.
    EXPECT_TRUE(PortaSerialExiste(QStringLiteral("COM6")));
    {
        // Held by another program with an exclusive lock.
        QProcess outro;
        // (cat keeps the lock until its input closes)
        outro.start(QStringLiteral("flock"), {QStringLiteral("-x"), par.A(), QStringLiteral("cat")});
        ASSERT_TRUE(outro.waitForStarted());
        // waitForStarted only says that the process runs, not that flock already has the lock, so
        // the change has to be waited for.
        EXPECT_TRUE(esperar([&] { return !PortaSerialExiste(QStringLiteral("COM6")); }));
        // End of input makes cat exit, and the lock goes with it. The last wait makes sure the
        // process is gone before its QProcess is destroyed and the port is checked again.
        outro.closeWriteChannel();
        if (!outro.waitForFinished(5000)) outro.kill();
        outro.waitForFinished();
    }
    EXPECT_TRUE(PortaSerialExiste(QStringLiteral("COM6")));

    // The set-up warns with the port's name.
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = QStringLiteral("COM8");
    std::unique_ptr<QSerialPort> porta(NovaPortaSerial(nullptr));
    EXPECT_FALSE(ConfigurarPortaBalanca(porta.get(), p));
    ASSERT_EQ(Dialogos().size(), 1u);
    EXPECT_EQ(Dialogos()[0].titulo, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(Dialogos()[0].texto, portaIndisponivel(QStringLiteral("COM8")));
    // Neither a serial port nor a socket: the set-up answers false with its own message instead of
    // failing on the cast.
    QObject outraCoisa;
    EXPECT_FALSE(ConfigurarPortaBalanca(&outraCoisa, p));
    EXPECT_EQ(TextosDialogos().last(), QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
}

TEST_F(Dispositivos, DeteccaoAchaCom7EGravaUmaVez) {
    EstacaoPadrao(QStringLiteral("COM3"), QStringLiteral("detectar_porta_serial = 1"));
    // The trigger adds one row for each item updated, even if the port stays the same, so the
    // table counts writes and not just changes. With security definer it inserts with its owner's
    // rights, so the role doing the update needs no insert right on the table.
    Sql(QStringLiteral(
        "create table public.chamadas_porta (porta text); grant select on public.chamadas_porta to public;"
        "create function public.registrar_porta() returns trigger language plpgsql security definer as $$"
        " begin insert into public.chamadas_porta values (new.porta); return new; end $$;"
        "create trigger registrar after update on vorka_pcp.parametro_balanca_item"
        " for each row execute function public.registrar_porta();"));
    Porta(QStringLiteral("COM2"));
    Porta(QStringLiteral("COM3"));  // silent
    // Sends from its own thread because the probe runs inside VerificarPerifericos, while this
    // thread is busy. COM3 exists but says nothing, so only received data can lead the search to
    // COM7.
    DispositivoContinuo balanca(Porta(QStringLiteral("COM7")).B(), "\x02" "E  001000\r");

    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    est.VerificarPerifericos(linha, esteira);
    EXPECT_TRUE(TextosDialogos().isEmpty()) << TextosDialogos().join(u'|').toStdString();
    EXPECT_EQ(NomePorta(*est.ComPortBalanca()), QStringLiteral("COM7"));
    EXPECT_TRUE(est.ComPortBalanca()->isOpen());
    QSqlQuery q(host->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select porta from public.chamadas_porta")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("COM7"));
    // No second row: the port found was saved exactly once.
    EXPECT_FALSE(q.next());
    ASSERT_TRUE(q.exec(QStringLiteral("select porta from vorka_pcp.parametro_balanca_item where id_parametro_balanca_item = 100")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("COM7"));
    // The framer still gets the scale's packets after the probe.
    ASSERT_TRUE(esperar([&] { return !est.vRetornoComPortBalanca.Vazio(); }));
    EXPECT_EQ(est.vRetornoComPortBalanca.Ler(), QStringLiteral("E  001000"));
}

// Two scales are sending, with different weights. The configured COM3 answers, so it is kept, and
// the zero count shows that not even the same name was written back.
TEST_F(Dispositivos, DeteccaoSemGravacaoQuandoPortaConfiguradaResponde) {
    EstacaoPadrao(QStringLiteral("COM3"), QStringLiteral("detectar_porta_serial = 1"));
    Sql(QStringLiteral(
        "create table public.chamadas_porta (porta text); grant select on public.chamadas_porta to public;"
        "create function public.registrar_porta() returns trigger language plpgsql security definer as $$"
        " begin insert into public.chamadas_porta values (new.porta); return new; end $$;"
        "create trigger registrar after update on vorka_pcp.parametro_balanca_item"
        " for each row execute function public.registrar_porta();"));
    Porta(QStringLiteral("COM2"));
    DispositivoContinuo balanca(Porta(QStringLiteral("COM3")).B(), "\x02" "E  001000\r");
    DispositivoContinuo outra(Porta(QStringLiteral("COM7")).B(), "\x02" "E  009000\r");

    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    est.VerificarPerifericos(linha, esteira);
    EXPECT_EQ(NomePorta(*est.ComPortBalanca()), QStringLiteral("COM3"));
    QSqlQuery q(host->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from public.chamadas_porta")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_TRUE(TextosDialogos().isEmpty());
}

// The port exists but stays silent. The search ends in a warning dialog and no exception.
TEST_F(Dispositivos, DeteccaoSemBalancaAvisa) {
    TParametrizacaoPeriferico p;
    p.detectar_porta_serial = 1;
    p.PortaComunicacao = QStringLiteral("COM3");
    Porta(QStringLiteral("COM3"));
    std::unique_ptr<QSerialPort> porta(NovaPortaSerial(nullptr));
    DefinirNomePorta(*porta, QStringLiteral("COM3"));
    DetectarPortaSerialBalanca(p, porta.get());
    ASSERT_EQ(Dialogos().size(), 1u);
    EXPECT_EQ(Dialogos()[0].tipo, TipoDialogo::Aviso);
    EXPECT_EQ(Dialogos()[0].texto, QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                                                  "ligada e conectada na Estação de Trabalho!!"));
    // Without the flag nothing is probed.
    p.detectar_porta_serial = 0;
    DetectarPortaSerialBalanca(p, porta.get());
    EXPECT_EQ(Dialogos().size(), 1u);
}

// The network scale takes two steps: the socket buffer holds only the latest chunk, and
// geraStringLeitura collects chunks until nine characters follow the STX. Only then is there a
// text for LeituraGenerica to weigh.
TEST_F(Dispositivos, BalancaDeRede) {
    QTcpServer balanca;
    ASSERT_TRUE(balanca.listen(QHostAddress::LocalHost));
    EstacaoPadrao(QString(), QStringLiteral("comunicacao = 'I', porta = null, ip = '127.0.0.1', ip_porta = %1, tamanho_buffer = 9")
                                 .arg(balanca.serverPort()));
    Porta(QStringLiteral("COM2"));
    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    est.VerificarPerifericos(linha, esteira);
    EXPECT_TRUE(TextosDialogos().isEmpty()) << TextosDialogos().join(u'|').toStdString();
    ASSERT_EQ(est.FListaDeBalanca().size(), 1);
    EXPECT_NE(qobject_cast<QTcpSocket*>(est.FListaDeBalanca().at(0)), nullptr);
    ASSERT_EQ(est.ssClientBalanca()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(est.ssClientBalanca()->peerPort(), balanca.serverPort());
    EXPECT_EQ(est.objBalanca.CaracterInicioString, 2);

    // The connection may already be pending, as the set-up waited for it. Calling only
    // waitForNewConnection would then wait for a second one that never comes.
    ASSERT_TRUE(balanca.hasPendingConnections() || balanca.waitForNewConnection(5000));
    QTcpSocket* conexao = balanca.nextPendingConnection();
    // A reading split over two chunks: each read replaces the buffer, the
    // decoder's accumulator joins them.
    est.pesagemAtiva = true;
    QString leitura, peso;
    conexao->write("lixo\x02" "E  0");
    conexao->flush();
    // The text before the STX is noise, and only 4 of the 9 characters follow it, so no reading is
    // ready yet. Retirar empties the buffer below, otherwise the next wait would be satisfied by
    // this old chunk.
    ASSERT_TRUE(esperar([&] { return !est.vRetornossClientBalanca.Vazio(); }));
    est.objBalanca.geraStringLeitura(est.vRetornossClientBalanca.Retirar(), leitura);
    EXPECT_TRUE(leitura.isEmpty());
    conexao->write("02500X");
    conexao->flush();
    ASSERT_TRUE(esperar([&] { return !est.vRetornossClientBalanca.Vazio(); }));
    EXPECT_EQ(est.vRetornossClientBalanca.Ler(), QStringLiteral("02500X"));
    est.objBalanca.geraStringLeitura(est.vRetornossClientBalanca.Retirar(), leitura);
    // "E  0" and "02500X" make ten characters. The first nine are the reading, and the X is left
    // out.
    EXPECT_EQ(leitura, QStringLiteral("E  002500"));
    est.LeituraGenerica(leitura, peso);
    // 002500 with three decimals is 2.500, and the text drops the trailing zeros.
    EXPECT_EQ(peso, QStringLiteral("2,5"));

    // Through the reading loop's view: the same last text on every pass is
    // framed again each time.
    TDispositivosEstacao disp(std::shared_ptr<TPerifericosEstacao>(&est, [](TPerifericosEstacao*) {}));
    // Closed again so that Pesando(true) is what opens the window. If it did not, the readings
    // below would come back empty.
    est.pesagemAtiva = false;
    EXPECT_TRUE(disp.BalancaRede());
    conexao->write("\x02" "E  003000");
    conexao->flush();
    ASSERT_TRUE(esperar([&] { return !est.vRetornossClientBalanca.Vazio(); }));
    disp.Pesando(true);  // the loop opens the weighing window
    for (int passe = 0; passe < 2; ++passe) {
        const QString texto = disp.TextoBalancaRede(est.vRetornossClientBalanca.Ler());
        EXPECT_EQ(texto, QStringLiteral("E  003000")) << passe;
        EXPECT_EQ(disp.LeituraGenerica(texto), QStringLiteral("3")) << passe;
    }
    EXPECT_TRUE(est.objBalanca.UltimaLeituraBalanca.isValid());
    std::thread([&] { disp.FecharPortas(); }).join();
    ASSERT_TRUE(esperar([&] { return est.ssClientBalanca()->state() == QAbstractSocket::UnconnectedState; }));
}

// A refused connection must give exactly one dialog and one reported exception, and still let the
// set-up return.
TEST_F(Dispositivos, BalancaDeRedeRecusadaAvisaEReportaErro) {
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
    const quint16 portaLivre = fechado.serverPort();
    // Listening and closing again yields a port number that was just free, so the connection to it
    // is refused.
    fechado.close();
    EstacaoPadrao(QString(), QStringLiteral("comunicacao = 'I', porta = null, ip = '127.0.0.1', ip_porta = %1").arg(portaLivre));
    Porta(QStringLiteral("COM2"));
    QStringList erros;
    // The handler is global and the new one refers to the local erros. The old one is put back
    // before the first check, so neither a failed check nor a later test leaves it pointing at a
    // dead list.
    const TratadorExcecao antes = TratadorExcecaoAtual();
    InstalarTratadorExcecao([&](QObject*, const std::exception& e) { erros << MensagemExcecao(e); });
    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    est.VerificarPerifericos(linha, esteira);  // goes on without a working scale
    InstalarTratadorExcecao(antes);
    EXPECT_EQ(TextosDialogos(), QStringList {portaIndisponivel(QStringLiteral("127.0.0.1:%1").arg(portaLivre))});
    ASSERT_EQ(erros.size(), 1);
    EXPECT_FALSE(erros[0].isEmpty());
}

TEST_F(Dispositivos, VerificarConexaoSocketAvisaQuandoInativo) {
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
    const quint16 portaLivre = fechado.serverPort();
    fechado.close();
    TParametrizacaoPeriferico p;
    p.balancaIP = QStringLiteral("127.0.0.1");
    p.balancaIpPorta = portaLivre;
    QTcpSocket s;
    EXPECT_FALSE(ConfigurarPortaBalanca(&s, p));  // a socket set-up answers false
    EXPECT_FALSE(VerificarConexaoSocket(&s));
    ASSERT_EQ(Dialogos().size(), 1u);
    EXPECT_EQ(Dialogos()[0].texto, portaIndisponivel(QStringLiteral("127.0.0.1:%1").arg(portaLivre)));

    QTcpServer aberto;
    ASSERT_TRUE(aberto.listen(QHostAddress::LocalHost));
    p.balancaIpPorta = aberto.serverPort();
    // False again, although this server is listening: for a socket the result says nothing about
    // success. The caller learns that from VerificarConexaoSocket, which is silent when the
    // connection is up.
    EXPECT_FALSE(ConfigurarPortaBalanca(&s, p));
    EXPECT_TRUE(VerificarConexaoSocket(&s));
    EXPECT_EQ(Dialogos().size(), 1u);
    FecharPorta(&s);
    EXPECT_EQ(s.state(), QAbstractSocket::UnconnectedState);
}

// Each missing requirement shows one dialog and then throws EAbort. The first call runs before
// EstacaoPadrao has added any scale.
TEST_F(Dispositivos, SemBalancaOuSemPortaSerialAborta) {
    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    EXPECT_THROW(est.VerificarPerifericos(linha, esteira), EAbort);
    ASSERT_EQ(Dialogos().size(), 1u);
    EXPECT_EQ(Dialogos()[0].texto, QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));

    EstacaoPadrao(QStringLiteral("COM3"));
    Sql(QStringLiteral("update vorka_pcp.parametro_balanca set terminal_sem_porta_serial = 1"));
    EXPECT_THROW(est.VerificarPerifericos(linha, esteira), EAbort);
    // Only one more dialog, although no COM3 device was made here: the terminal check stops the
    // set-up before a port warning can appear.
    ASSERT_EQ(Dialogos().size(), 2u);
    EXPECT_EQ(Dialogos()[1].texto, QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
}

TEST_F(Dispositivos, RotinaNaoGenericaEIndiceForaDaLista) {
    EstacaoPadrao(QStringLiteral("COM3"));
    Sql(QStringLiteral("update vorka_pcp.balanca set rotina = 'T'"));
    Porta(QStringLiteral("COM2"));
    Porta(QStringLiteral("COM3"));
    TPerifericosEstacao est;
    QString esteira = kLinhaSerial;
    TLinhaPerifericos linha;
    linha.codigoEmpresa = 1;
    est.VerificarPerifericos(linha, esteira);
    EXPECT_EQ(est.objBalanca.TamanhoPeso, 0);  // no decoder settings
    est.pesagemAtiva = true;
    QString peso;
    est.LeituraGenerica(QStringLiteral("E  012345"), peso);
    // "0" and not empty: weighing is active, but this routine decodes nothing. Outside the window
    // the text would be empty.
    EXPECT_EQ(peso, QStringLiteral("0"));
    EXPECT_EQ(est.ObterPortaBalanca(5), nullptr);
    EXPECT_EQ(est.ObterPortaBalanca(-1), nullptr);
    // One dialog for each bad index, 5 and -1, and none from the set-up or the reading.
    EXPECT_EQ(TextosDialogos().size(), 2);
}

// Runs both directions of conveyor connection on one station object, so the second set-up also has
// to clear away the first one's listener.
TEST_F(Dispositivos, EsteirasPorSocket) {
    // "Torfresma": we listen; the conveyor connects, sends and gets answers.
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost));
    const quint16 portaServidor = livre.serverPort();
    // Released so that the station itself can listen on this number.
    livre.close();
    TPerifericosEstacao est;
    QString esteira = QStringLiteral("Asuan-nao");
    TLinhaPerifericos todas;
    todas.todas = true;
    // No address, since the station listens here. The Aplipack settings below carry one because
    // there the station connects.
    todas.todasTorfresma = {true, QString(), portaServidor};
    est.VerificarPerifericos(todas, esteira);
    EXPECT_EQ(esteira, QStringLiteral("Torfresma"));
    ASSERT_TRUE(est.EsteiraEscutando());
    QTcpSocket esteiraT;
    esteiraT.connectToHost(QHostAddress::LocalHost, portaServidor);
    ASSERT_TRUE(esteiraT.waitForConnected(5000));
    // A lone message without a terminator is taken once the conveyor goes quiet.
    esteiraT.write("ERRO1 ");
    ASSERT_TRUE(esperar([&] { return est.vRetornossServerAutomatizacao.Tamanho() == 1; }));
    // No waiting is needed, as the message was already seen in the queue. It carries the
    // connection it came from, which the answer below uses to reach the right conveyor.
    const auto m = est.vRetornossServerAutomatizacao.Retirar(std::chrono::milliseconds(0));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->texto, QStringLiteral("ERRO1"));
    std::thread([&] { est.EnviarServidorEsteira(m->conexao, QStringLiteral("200: Transação OK")); }).join();
    // 17 characters in 17 bytes: the answer goes out in Latin-1, with ç as E7 and ã as E3. In
    // UTF-8 it would take 19.
    ASSERT_TRUE(esperar([&] { return esteiraT.bytesAvailable() >= 17; }));
    EXPECT_EQ(esteiraT.readAll(), QByteArray("200: Transa\xE7\xE3o OK"));

    // "Aplipack": we connect to the conveyor.
    QTcpServer aplipack;
    ASSERT_TRUE(aplipack.listen(QHostAddress::LocalHost));
    QString esteira2 = QStringLiteral("Aplipack");
    TLinhaPerifericos linha;
    linha.linha = {true, QStringLiteral("127.0.0.1"), aplipack.serverPort()};
    est.VerificarPerifericos(linha, esteira2);
    EXPECT_FALSE(est.EsteiraEscutando());  // the previous production's devices are gone
    EXPECT_EQ(est.EstadoClienteEsteira(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(aplipack.hasPendingConnections() || aplipack.waitForNewConnection(5000));
    QTcpSocket* c = aplipack.nextPendingConnection();
    c->write("  %0000123450000000012 \r\n");
    c->flush();
    // Must stop the test on failure, because the result of Retirar is used next without checking
    // that it holds a message.
    ASSERT_TRUE(esperar([&] { return est.vRetornossClientAutomatizacao.Tamanho() == 1; }));
    EXPECT_EQ(est.vRetornossClientAutomatizacao.Retirar(std::chrono::milliseconds(0))->texto,
              QStringLiteral("%0000123450000000012"));
    EXPECT_TRUE(TextosDialogos().isEmpty()) << TextosDialogos().join(u'|').toStdString();
}
