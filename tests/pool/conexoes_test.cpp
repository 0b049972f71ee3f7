// A station's connection budget, counted by the server: every connection the
// station opens names its purpose (application_name "vorka_..."). A running
// station holds at most 3 (its host's, the reading thread's, one label
// worker's, which the grid's refresh shares), a station with its line chosen
// and not producing at most 1. And the station through a real PgBouncer in
// transaction pooling records its boxes and prints their labels.
#include "conexao.h"
#include "planta.h"
#include "support/invariantes.h"

#include "production/datamodule.h"
#include "production/sessao_producao.h"

#include <QMap>
#include <QPointer>
#include <QThread>
#include <QSqlError>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>

using namespace vorka::teste;

namespace {

// The station's connections to the plant's database now, by purpose.
QMap<QString, int> Conexoes(Planta& p) {
    QMap<QString, int> r;
    QSqlQuery q(p.db);
    if (!q.exec(QStringLiteral("select application_name, count(*) from pg_stat_activity"
                               " where datname = current_database() and pid <> pg_backend_pid()"
                               "   and application_name like 'vorka\\_%' group by 1"))) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return r;
    }
    while (q.next()) r.insert(q.value(0).toString(), q.value(1).toInt());
    return r;
}

int Total(const QMap<QString, int>& m) {
    int n = 0;
    for (int v : m) n += v;
    return n;
}

QString Texto(const QMap<QString, int>& m) {
    QStringList l;
    for (auto it = m.begin(); it != m.end(); ++it) l << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return l.join(u' ');
}

// The most the station held over a few samples (a worker may come and go
// between two of them).
QMap<QString, int> Maximo(Planta& p, int amostras, int intervaloMs) {
    QMap<QString, int> maior;
    for (int i = 0; i < amostras; ++i) {
        const auto m = Conexoes(p);
        if (Total(m) > Total(maior)) maior = m;
        QTest::qWait(intervaloMs);
    }
    return maior;
}

enum class Estado { Produzindo, Parada };

struct CasoOrcamento {
    const char* nome;
    const char* programa;
    QStringList args;
    Estado estado;
    int maximo;
    const char* hostConexao;   // the application_name of the program's own connection
};

class Orcamento : public ::testing::TestWithParam<CasoOrcamento> {};

TEST_P(Orcamento, ConexoesDaEstacao) {
    const CasoOrcamento& c = GetParam();
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    Sim esteira(p.Torfresma(2));
    Programa e(QString::fromLatin1(c.programa), p, c.args);
    if (c.estado == Estado::Produzindo) {
        ASSERT_TRUE(e.AguardarLeituras(4, 60000)) << e.Tudo().toStdString();
    } else {
        // The window is up with its line and grid once the host's connection
        // has been there a moment.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Conexoes(p).contains(QString::fromLatin1(c.hostConexao)); }, 60000));
        QTest::qWait(3000);
    }
    const auto m = Maximo(p, 20, 150);
    std::printf("connections (%s): %s\n", c.nome, qPrintable(Texto(m)));
    EXPECT_LE(Total(m), c.maximo) << Texto(m).toStdString();
    EXPECT_EQ(m.value(QString::fromLatin1(c.hostConexao)), 1) << Texto(m).toStdString();
    // Producing, the reading thread holds one; stopped, nothing but the host's.
    EXPECT_EQ(m.value(QStringLiteral("vorka_leitura")), c.estado == Estado::Produzindo ? 1 : 0) << Texto(m).toStdString();
    e.Sinal(SIGTERM);
    ASSERT_TRUE(e.Terminar(60000)) << e.Tudo().toStdString();
    EXPECT_EQ(e.Codigo(), 0) << e.Tudo().toStdString();
    // Nothing is left on the server once the program has gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Conexoes(p).isEmpty(); }, 10000)) << Texto(Conexoes(p)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Estacoes, Orcamento,
    ::testing::Values(
        CasoOrcamento{"estacao_produzindo", "vorka_station",
                      {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--for"), QStringLiteral("120")},
                      Estado::Produzindo, 3, "vorka_estacao"},
        CasoOrcamento{"janela_produzindo", "vorka_host",
                      {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--start"), QStringLiteral("--for"), QStringLiteral("120")},
                      Estado::Produzindo, 3, "vorka_host_erp"},
        CasoOrcamento{"janela_parada", "vorka_host", {QStringLiteral("--line"), QStringLiteral("2")}, Estado::Parada, 1,
                      "vorka_host_erp"}),
    [](const ::testing::TestParamInfo<CasoOrcamento>& i) { return std::string(i.param.nome); });

// A session in this process (the host's connection is the test's own, so
// only the library's are counted): producing, the reading thread and one
// label worker; once production has stopped, none, until it starts again.
TEST(OrcamentoSessao, ConexoesFechamQuandoAProducaoPara) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    p.UsarNesteProcesso();
    const QString entradasAntes = p.UltimaEntrada();
    const QString nomeHost = QStringLiteral("orcamento_host_%1").arg(p.b.nome);
    QSqlDatabase hostDb = AbrirConexao(p.b, nomeHost);
    ASSERT_TRUE(hostDb.isOpen());
    ASSERT_TRUE(vorka::host::DeixarParametrosSessao(hostDb, QStringLiteral("1"), QStringLiteral("1")));
    vorka::SincronizarDataModule(&hostDb);
    {
        vorka::TSessaoProducao sessao;
        sessao.Abrir();
        const int indice = sessao.IndiceDaLinha(2);
        ASSERT_GE(indice, 0);
        sessao.EscolherLinha(indice);
        for (int vez = 1; vez <= 2; ++vez) {
            const QString marca = p.Marca();
            ASSERT_TRUE(sessao.PodeIniciar()) << sessao.Status().toStdString();
            sessao.Iniciar();
            ASSERT_TRUE(sessao.Produzindo()) << sessao.Status().toStdString();
            QPointer<QThread> thread = sessao.ThreadAtual();
            Sim esteira(p.Torfresma(2) + QStringList{QStringLiteral("--count"), QStringLiteral("3")});
            ASSERT_TRUE(esteira.Linha(QStringLiteral(" boxes sent, done"), 60000).hasMatch()) << esteira.Saida().toStdString();
            const auto produzindo = Maximo(p, 10, 100);
            std::printf("connections (session, production %d): %s\n", vez, qPrintable(Texto(produzindo)));
            EXPECT_EQ(produzindo.value(QStringLiteral("vorka_leitura")), 1) << Texto(produzindo).toStdString();
            EXPECT_EQ(produzindo.value(QStringLiteral("vorka_etiquetas")), 1) << Texto(produzindo).toStdString();
            EXPECT_LE(Total(produzindo), 2) << Texto(produzindo).toStdString();
            EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_producao_automatica > %1").arg(marca)), "3");
            sessao.Parar();
            ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 20000));
            // The stopped station's threads end and their connections with them.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Conexoes(p).isEmpty(); }, 10000)) << Texto(Conexoes(p)).toStdString();
        }
    }
    EXPECT_TRUE(vorka::EncerrarProducao());
    delete vorka::DataModule_Library;
    // Every box of both productions has its label printed.
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada where id_lote_entrada > %1 and situacao = 'I'")
                          .arg(entradasAntes)),
              "6");
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
    hostDb.close();
    hostDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(nomeHost);
}

// The private PgBouncer of scripts/services/pgbouncer: its port as the script
// chooses it.
quint16 PortaPgBouncer() {
    bool ok = false;
    const int porta = qEnvironmentVariable("VORKA_PGBOUNCER_PORT").toInt(&ok);
    if (ok && porta > 0) return quint16(porta);
    const int pg = qEnvironmentVariable("VORKA_PG_PORT", QStringLiteral("54329")).toInt();
    return quint16(pg + 1000);
}

bool PgBouncerAtende(quint16 porta) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), porta);
    return s.waitForConnected(2000);
}

struct CasoPooling {
    const char* nome;
    bool papelPadrao;      // the login's default role is VORKA_USER in the plant's database
    int codigo;            // exit code
    const char* erros;     // part of standard error
};

class PoolingTransacao : public ::testing::TestWithParam<CasoPooling> {};

TEST_P(PoolingTransacao, EstacaoPeloPgBouncer) {
    const CasoPooling& c = GetParam();
    const quint16 porta = PortaPgBouncer();
    if (!PgBouncerAtende(porta)) {
        if (qEnvironmentVariableIsSet("VORKA_REQUIRE_PG")) FAIL() << "PgBouncer not running on " << porta << " (scripts/services/pgbouncer start)";
        GTEST_SKIP() << "PgBouncer not running";
    }
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    {
        QSettings s(p.ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/Pooling"), QStringLiteral("transaction"));
    }
    if (c.papelPadrao) ExecutarSqlAdmin(p.b, QStringLiteral("alter role %1 in database %2 set role = 'vorka_user'").arg(p.b.usuario, p.b.nome));
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    // The conveyor's simulator reads the plant directly; the station goes through the pooler.
    Sim esteira(p.Torfresma(2));
    p.url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(p.b.usuario).arg(porta).arg(p.b.nome);
    Programa e(QStringLiteral("vorka_station"), p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("6")});
    ASSERT_TRUE(e.Terminar(120000)) << e.Tudo().toStdString();
    if (c.papelPadrao) ExecutarSqlAdmin(p.b, QStringLiteral("alter role %1 in database %2 reset role").arg(p.b.usuario, p.b.nome));
    EXPECT_EQ(e.Codigo(), c.codigo) << e.Tudo().toStdString();
    EXPECT_TRUE(e.Erros().contains(QString::fromUtf8(c.erros))) << e.Tudo().toStdString();
    if (c.codigo != 0) {
        EXPECT_EQ(p.Marca(), marca) << "nothing recorded";
        return;
    }
    EXPECT_EQ(e.Leituras().size(), 6) << e.Tudo().toStdString();
    ConferirResumo(p, e, 2, marca);
    const int aceitas = int(e.Resumo(QStringLiteral("accepted")));
    EXPECT_GT(aceitas, 0) << e.Tudo().toStdString();
    EXPECT_EQ(int(e.Resumo(QStringLiteral("labels printed"))), aceitas) << e.Tudo().toStdString();
    EXPECT_TRUE(impressora->Linha(QStringLiteral("^printer: job %1,").arg(aceitas), 10000).hasMatch()) << impressora->Saida().toStdString();
    // Every box's label status went from 'P' to printed.
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada e join vorka_pcp.producao_automatica pa"
                                     " on pa.id_lote_entrada = e.id_lote_entrada where pa.id_producao_automatica > %1 and e.situacao = 'I'")
                          .arg(marca))
                  .toInt(),
              aceitas);
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
}

INSTANTIATE_TEST_SUITE_P(
    PgBouncer, PoolingTransacao,
    ::testing::Values(CasoPooling{"papel_padrao", true, 0, ""},
                      CasoPooling{"sem_papel_padrao", false, 1, "o papel VORKA_USER deve ser o padrão do usuário"}),
    [](const ::testing::TestParamInfo<CasoPooling>& i) { return std::string(i.param.nome); });

}  // namespace
