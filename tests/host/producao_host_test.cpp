// The host's main job: vorka_host --line --start --boxes on a fresh demo
// plant, with vorka_sim playing the devices. What it prints must be what the
// database recorded.
#include "planta.h"
#include "support/cluster_pg.h"
#include "support/invariantes.h"
#include "support/pg.h"
#include "support/pty.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vorka::teste;

namespace {

// vorka_host as a child process.
class Host : public Programa {
public:
    Host(const Planta& p, const QStringList& args) : Programa(QStringLiteral("vorka_host"), p, args) {}
};

TEST(HostProducao, TorfresmaCincoCaixasComoNoBanco) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    const QString marca = p.Marca();
    Sim esteira(p.Torfresma(2));
    const QString png = p.tmp.filePath(QStringLiteral("janela.png"));
    Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--boxes"), QStringLiteral("5"),
               QStringLiteral("--screenshot"), png});
    ASSERT_TRUE(h.Terminar(90000)) << h.Tudo().toStdString();
    EXPECT_EQ(h.Codigo(), 0) << h.Tudo().toStdString();
    EXPECT_EQ(h.Leituras().size(), 5) << h.Tudo().toStdString();
    for (const QString& l : h.Leituras()) EXPECT_TRUE(l.contains(QStringLiteral("  line 2  "))) << l.toStdString();
    ConferirResumo(p, h, 2, marca);
    // Every accepted box's label reached the printer.
    const int etiquetas = int(h.Resumo(QStringLiteral("labels printed")));
    EXPECT_EQ(etiquetas, int(h.Resumo(QStringLiteral("accepted"))));
    EXPECT_TRUE(impressora->Linha(QStringLiteral("^printer: job %1,").arg(etiquetas), 10000).hasMatch()) << impressora->Saida().toStdString();
    const QImage imagem(png);
    EXPECT_FALSE(imagem.isNull());
}

TEST(HostProducao, LeitorEBalancaContaAForaDosLimitesPeloCodigo) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    ParPty leitor(QStringLiteral("COM2"), QStringLiteral("sim/COM2"), p.pastaSerial);
    ParPty balanca(QStringLiteral("COM3"), QStringLiteral("sim/COM3"), p.pastaSerial);
    ASSERT_TRUE(leitor.Iniciar());
    ASSERT_TRUE(balanca.Iniciar());
    const QString marca = p.Marca();
    Host h(p, {QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--start"), QStringLiteral("--boxes"), QStringLiteral("4")});
    // The reader starts once the station has its ports open, so no code is lost.
    ASSERT_TRUE(h.AguardarSaida(QStringLiteral("production: starting"), 60000)) << h.Tudo().toStdString();
    QTest::qWait(1500);
    Sim linha({QStringLiteral("line"), QStringLiteral("--reader-port"), leitor.B(), QStringLiteral("--scale-port"), balanca.B(),
               QStringLiteral("--db"), p.url, QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--station"),
               QStringLiteral("ESTACAO01"), QStringLiteral("--interval-ms"), QStringLiteral("1500"), QStringLiteral("--settle-ms"),
               QStringLiteral("200"), QStringLiteral("--stream-ms"), QStringLiteral("50"), QStringLiteral("--reject-every"),
               QStringLiteral("3")});
    ASSERT_TRUE(h.Terminar(90000)) << h.Tudo().toStdString();
    EXPECT_EQ(h.Codigo(), 0) << h.Tudo().toStdString() << linha.Saida().toStdString();
    ConferirResumo(p, h, 1, marca);
    // The third box weighed far too little: one weight rejection, counted under its code.
    const QString codigo = p.Valor(QStringLiteral(
        "select coalesce(max(substr(mensagem_erro, 1, 10)), '') from vorka_pcp.producao_automatica"
        " where mensagem_erro ~ 'ERROR_00(02|03|08|15)' and id_producao_automatica > %1").arg(marca));
    ASSERT_FALSE(codigo.isEmpty()) << h.Tudo().toStdString() << linha.Saida().toStdString();
    EXPECT_EQ(h.Resumo(QStringLiteral("rejected ") + codigo), 1) << h.Tudo().toStdString();
    EXPECT_EQ(h.Leituras().filter(codigo).size(), 1);
}

TEST(HostProducao, SigtermParaLimpoEResume) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    Sim esteira(p.Torfresma(2));
    Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("120")});
    ASSERT_TRUE(h.AguardarLeituras(3, 60000)) << h.Tudo().toStdString();
    h.Sinal(SIGTERM);
    ASSERT_TRUE(h.Terminar(60000)) << h.Tudo().toStdString();
    EXPECT_EQ(h.Codigo(), 0) << h.Tudo().toStdString();
    EXPECT_TRUE(h.Saida().contains(QStringLiteral("production: stopping (signal)"))) << h.Tudo().toStdString();
    EXPECT_TRUE(h.Saida().contains(QStringLiteral("summary: line 2"))) << h.Tudo().toStdString();
    ConferirResumo(p, h, 2, marca);
    ConferirInvariantes(p, entradasAntes);
}

// Everything around the station goes while it produces: the database server
// stops, the conveyor and the label printer vanish. SIGTERM then ends the host
// within a service manager's stop time-out, whatever it was waiting for.
TEST(HostProducao, SigtermComTudoForaSaiDentroDoPrazo) {
    ClusterProprio cluster;
    if (!cluster.Iniciar()) {
        if (qEnvironmentVariableIsSet("VORKA_REQUIRE_PG")) FAIL() << cluster.erro.toStdString();
        GTEST_SKIP() << cluster.erro.toStdString();
    }
    Planta p;
    ASSERT_TRUE(p.Preparar(cluster.Endereco()));
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    auto esteira = std::make_unique<Sim>(p.Torfresma(2));
    Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("300")});
    ASSERT_TRUE(h.AguardarLeituras(2, 60000)) << h.Tudo().toStdString();
    p.db.close();
    impressora->Matar();
    esteira->Matar();
    QElapsedTimer relogio;
    relogio.start();
    ASSERT_TRUE(cluster.Parar()) << cluster.erro.toStdString();
    // Its socket now leads to a listener that never answers (a server gone
    // mute): new connections wait instead of being refused.
    const EnderecoCluster endereco = cluster.Endereco();
    const QString caminho = QStringLiteral("%1/.s.PGSQL.%2").arg(endereco.socket).arg(endereco.porta);
    QLocalServer mudo;
    QLocalServer::removeServer(caminho);
    ASSERT_TRUE(mudo.listen(caminho)) << mudo.errorString().toStdString();
    h.Sinal(SIGTERM);
    // About 10 s inside; the rest is a loaded machine's margin.
    ASSERT_TRUE(h.Terminar(25000)) << "still running " << relogio.elapsed() << " ms after SIGTERM\n" << h.Tudo().toStdString();
    const qint64 ms = relogio.elapsed();
    RecordProperty("saida_ms", int(ms));
    EXPECT_NE(h.Codigo(), -1) << "it left by itself, not by a crash\n" << h.Tudo().toStdString();
    EXPECT_TRUE(h.Saida().contains(QStringLiteral("production: stopping"))) << h.Tudo().toStdString();
}

// A label printer that never takes a connection (its accept queue is full):
// a label sent to it waits until the station's printer time-out.
class ImpressoraTravada {
public:
    ImpressoraTravada() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        porta = ntohs(a.sin_port);
        m_cheia.connectToHost(QHostAddress::LocalHost, porta);
        if (!m_cheia.waitForConnected(3000)) porta = 0;
    }
    ~ImpressoraTravada() {
        if (m_fd >= 0) ::close(m_fd);
    }
    quint16 porta = 0;

private:
    int m_fd = -1;
    QTcpSocket m_cheia;   // the one connection the queue holds
};

// kill -9 of the host at random instants during production, then one while a
// label waits for its printer, then a restart: the database stays consistent,
// every accepted box has a label status, and the restarted station lists the
// day's boxes whose label is not known to be printed. VORKA_KILL9_RUNS sets
// the random kills (3), VORKA_KILL9_SEED their instants.
TEST(HostProducao, Kill9DuranteProducaoListaCaixasSemEtiqueta) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    const QString portaImpressora = p.Valor(QStringLiteral("select porta_impressora_1 from vorka_pcp.parametro_balanca limit 1"));
    const QString entradasAntes = p.UltimaEntrada();
    Sim esteira(p.Torfresma(2));
    const int vezes = qEnvironmentVariableIsSet("VORKA_KILL9_RUNS") ? qEnvironmentVariableIntValue("VORKA_KILL9_RUNS") : 3;
    const quint32 semente = qEnvironmentVariableIsSet("VORKA_KILL9_SEED") ? quint32(qEnvironmentVariableIntValue("VORKA_KILL9_SEED"))
                                                                          : QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("VORKA_KILL9_SEED=%1").arg(semente).toStdString());
    QRandomGenerator aleatorio(semente);
    for (int i = 0; i < vezes; ++i) {
        Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("300")});
        ASSERT_TRUE(h.AguardarLeituras(1 + int(aleatorio.bounded(3)), 60000)) << h.Tudo().toStdString();
        QTest::qWait(int(aleatorio.bounded(900)));
        h.Sinal(SIGKILL);
        ASSERT_TRUE(h.Terminar(10000));
        EXPECT_EQ(h.Codigo(), -1);
    }

    // Killed while a box's label waits for the printer: its outcome is unknown.
    ImpressoraTravada travada;
    ASSERT_NE(travada.porta, 0);
    ExecutarSqlAdmin(p.b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'").arg(travada.porta));
    const int pendentesAntes = p.Valor(QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada where situacao = 'P'")).toInt();
    {
        Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("300")});
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return p.Valor(QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada where situacao = 'P'")).toInt() > pendentesAntes;
        }, 60000)) << h.Tudo().toStdString();
        h.Sinal(SIGKILL);
        ASSERT_TRUE(h.Terminar(10000));
    }
    ExecutarSqlAdmin(p.b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = '%1'").arg(portaImpressora));

    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);

    // The restarted station, line chosen: the boxes without a known label are listed.
    QStringList semEtiqueta;
    {
        QSqlQuery q(p.db);
        ASSERT_TRUE(q.exec(QStringLiteral("select pa.id_pre_etiqueta from vorka_pcp.etiqueta_lote_entrada e join vorka_pcp.producao_automatica pa"
                                          " on pa.id_lote_entrada = e.id_lote_entrada and pa.mensagem_erro = 'Gerado Lote Entrada'"
                                          " where e.situacao <> 'I' and pa.id_linha_producao = 2 and pa.data_criacao::date = current_date")));
        while (q.next()) semEtiqueta << q.value(0).toString();
    }
    ASSERT_FALSE(semEtiqueta.isEmpty());
    Host h(p, {QStringLiteral("--line"), QStringLiteral("2")});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        h.AguardarSaida(QString(), 0);
        return h.Erros().contains(QStringLiteral("Caixas sem etiqueta impressa"));
    }, 60000)) << h.Tudo().toStdString();
    h.Sinal(SIGTERM);
    ASSERT_TRUE(h.Terminar(30000));
    const QString lista = h.Erros().section(QStringLiteral("Caixas sem etiqueta impressa"), 1).section(u'\n', 0, 0);
    EXPECT_TRUE(lista.contains(QStringLiteral(": %1 (").arg(semEtiqueta.size()))) << lista.toStdString();
    for (const QString& pre : semEtiqueta) EXPECT_TRUE(lista.contains(pre)) << pre.toStdString() << " " << lista.toStdString();
}

// The station's labels go to a printer that takes them and never answers.
void ImprimirEm(Planta& p, const ImpressoraTravada& travada, int timeoutMs) {
    ASSERT_NE(travada.porta, 0);
    ExecutarSqlAdmin(p.b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'").arg(travada.porta));
    QSettings s(p.ini, QSettings::IniFormat);
    s.setValue(QStringLiteral("Printing/TimeoutMs"), timeoutMs);
}

// SIGTERM while the last box's label waits for its printer: the box is
// recorded, and its "200" reaches the conveyor (framed by a gateway with
// STX/ETX) before the station closes the connection.
TEST(HostProducao, SigtermEntregaARespostaDaUltimaCaixa) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    ImpressoraTravada travada;
    // Long enough to signal while the label waits, short enough for the
    // host's bounded way out (a label still waiting then is cut off).
    ASSERT_NO_FATAL_FAILURE(ImprimirEm(p, travada, 4000));
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("120")});
    ASSERT_TRUE(h.AguardarSaida(QStringLiteral("production: starting"), 60000)) << h.Tudo().toStdString();
    Sim esteira(p.Torfresma(2) + QStringList{QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--prefix"),
                                             QStringLiteral("\\x02"), QStringLiteral("--suffix"), QStringLiteral("\\x03")});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return p.Valor(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_producao_automatica > %1"
                                      " and id_lote_entrada is not null").arg(marca)).toInt() == 1;
    }, 60000)) << h.Tudo().toStdString() << esteira.Saida().toStdString();
    h.Sinal(SIGTERM);
    ASSERT_TRUE(h.Terminar(60000)) << h.Tudo().toStdString();
    EXPECT_EQ(h.Codigo(), 0) << h.Tudo().toStdString();
    EXPECT_TRUE(esteira.Linha(QStringLiteral("^torfresma: answer 200: Transação OK"), 10000).hasMatch())
        << esteira.Saida().toStdString() << h.Tudo().toStdString();
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
}

// A conveyor that waits for its answer sends the box again while the
// station is still on it (its label waits for the printer): every sending
// is answered, with the answers the box got, and the box is recorded once.
TEST(HostProducao, TorfresmaQueReenviaRecebeCadaResposta) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    ImpressoraTravada travada;
    ASSERT_NO_FATAL_FAILURE(ImprimirEm(p, travada, 3000));
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    Host h(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("120")});
    ASSERT_TRUE(h.AguardarSaida(QStringLiteral("production: starting"), 60000)) << h.Tudo().toStdString();
    Sim esteira(p.Torfresma(2) + QStringList{QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--resend-ms"), QStringLiteral("1000")});
    auto envios = [&] {
        const QString s = esteira.Saida();
        return int(s.count(QStringLiteral("torfresma: sent ")) + s.count(QStringLiteral("torfresma: resent ")));
    };
    // Sent again at least once before the first answer, then each answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return esteira.Saida().contains(QStringLiteral("torfresma: resent ")); }, 60000))
        << esteira.Saida().toStdString() << h.Tudo().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return esteira.Saida().contains(QStringLiteral(" boxes sent, done")) &&
               esteira.Saida().count(QStringLiteral("200: Transação OK")) == envios();
    }, 60000)) << esteira.Saida().toStdString() << h.Tudo().toStdString();
    const QString filtro = QStringLiteral(" from vorka_pcp.producao_automatica where id_producao_automatica > %1").arg(marca);
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*)") + filtro + QStringLiteral(" and mensagem_erro = 'Gerado Lote Entrada'")), "1")
        << esteira.Saida().toStdString();
    EXPECT_EQ(p.Valor(QStringLiteral("select count(distinct id_pre_etiqueta)") + filtro), "1");
    const QString linhas = p.Valor(QStringLiteral("select count(*)") + filtro);
    h.Sinal(SIGTERM);
    ASSERT_TRUE(h.Terminar(60000)) << h.Tudo().toStdString();
    EXPECT_EQ(h.Codigo(), 0) << h.Tudo().toStdString();
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*)") + filtro), linhas);
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
}

struct CasoRecusa {
    const char* nome;
    QStringList args;
    const char* sql;        // prepares the plant (may be empty)
    const char* mensagem;   // part of the message on standard error
};

class HostRecusa : public ::testing::TestWithParam<CasoRecusa> {};

TEST_P(HostRecusa, SaiComCodigo2EMensagemClara) {
    const CasoRecusa& c = GetParam();
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    if (*c.sql) ExecutarSqlAdmin(p.b, QString::fromUtf8(c.sql));
    const QString registros = QStringLiteral("select count(*) from vorka_pcp.producao_automatica");
    const QString antes = p.Valor(registros);
    Host h(p, c.args);
    ASSERT_TRUE(h.Terminar(60000)) << h.Tudo().toStdString();
    EXPECT_EQ(h.Codigo(), 2) << h.Tudo().toStdString();
    EXPECT_TRUE(h.Erros().contains(QString::fromUtf8(c.mensagem))) << h.Tudo().toStdString();
    EXPECT_TRUE(h.Leituras().isEmpty());
    EXPECT_EQ(p.Valor(registros), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, HostRecusa,
    ::testing::Values(
        CasoRecusa{"desconhecida", {QStringLiteral("--line"), QStringLiteral("99"), QStringLiteral("--start")}, "",
                   "line 99 is not one this user may run"},
        CasoRecusa{"inativa", {QStringLiteral("--line"), QStringLiteral("5"), QStringLiteral("--start")}, "",
                   "line 5 is not one this user may run"},
        CasoRecusa{"sem_permissao", {QStringLiteral("--line"), QStringLiteral("3"), QStringLiteral("--start")},
                   "delete from vorka_pcp.usuario_linha_producao where id_linha_producao = 3", "line 3 is not one this user may run"},
        CasoRecusa{"nao_numero", {QStringLiteral("--line"), QStringLiteral("dois")}, "", "--line wants a line id"},
        CasoRecusa{"start_sem_linha", {QStringLiteral("--start")}, "", "--start needs --line"},
        CasoRecusa{"boxes_sem_start", {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("3")}, "",
                   "--boxes and --for need --start"}),
    [](const ::testing::TestParamInfo<CasoRecusa>& i) { return std::string(i.param.nome); });

}  // namespace
