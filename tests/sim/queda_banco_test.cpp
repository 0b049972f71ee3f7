// The database server stops for a few seconds while a line produces at full
// speed: the station stops with the server's message, never shows production
// running without its reading thread, and produces again once the database
// is back, by the operator's start or by itself (cbReiniciaThread). The
// server is a cluster of this test's own: the shared one stays up.
#include "estacao_demo.h"

#include "labels/gera_etiqueta.h"
#include "ui/f_producao_automatizada.h"
#include "support/cluster_pg.h"
#include "support/invariantes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Watches the window every 20 ms: the running state ("Parar") only with a
// running reading thread; a modal window (the error window) is read and
// closed, so the test goes on instead of waiting for a person.
class Vigia {
public:
    explicit Vigia(TF_ProducaoAutomatizada& j) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &j] {
            if (j.btnInicio->property("parar").toBool()) {
                QThread* t = j.ThreadAtual();
                if (!t || !t->isRunning()) ++rodandoSemThread;
            }
            if (QWidget* w = QApplication::activeModalWidget()) {
                QStringList textos;
                if (auto* m = qobject_cast<QMessageBox*>(w)) textos << m->text();
                for (auto* l : w->findChildren<QLabel*>()) textos << l->text();
                for (auto* e : w->findChildren<QPlainTextEdit*>()) textos << e->toPlainText();
                modais << textos.join(QString()).trimmed();
                w->close();
            }
        });
        m_timer.start(20);
    }
    int rodandoSemThread = 0;
    QStringList modais;

private:
    QTimer m_timer;
};

int Aceitas(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_producao_automatica > 1000"
                               " and mensagem_erro = 'Gerado Lote Entrada'")) ||
        !q.next())
        return -1;
    return q.value(0).toInt();
}

QString Valor(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) return QStringLiteral("(no row)");
    return q.value(0).toString();
}

struct Caso {
    bool automatico;     // cbReiniciaThread: the station starts again by itself
    bool esteiraParada;  // no box arrives while the server is down: only the watch sees it go
};

class QuedaDoBanco : public ::testing::TestWithParam<Caso> {};

// The cluster of the test's own with the demo plant on it (skips without
// PostgreSQL 15, unless the test run requires it).
#define PREPARAR_CLUSTER(cluster, e)                                                      \
    ClusterProprio cluster;                                                               \
    if (!cluster.Iniciar()) {                                                             \
        if (qEnvironmentVariableIsSet("VORKA_REQUIRE_PG")) FAIL() << cluster.erro.toStdString(); \
        GTEST_SKIP() << cluster.erro.toStdString();                                       \
    }                                                                                     \
    EstacaoDemo e;                                                                        \
    ASSERT_TRUE(e.Preparar(2, cluster.Endereco()))

// Line 2 started with the demo's boxes coming every 150 ms, until `caixas`
// of them are recorded.
void Produzir(TF_ProducaoAutomatizada& j, EstacaoDemo& e, bool automatico, int caixas, std::unique_ptr<Sim>& sim) {
    j.show();
    j.EscolherLinha(EstacaoDemo::IndiceLinha(j, 2));
    j.chkReiniciaThread->setChecked(automatico);
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), "Parar") << e.dialogos.join(u'|').toStdString();
    sim = e.Simulador(2, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.Aceitas() >= caixas; }, 30000)) << sim->Saida().toStdString();
}

TEST_P(QuedaDoBanco, ParaComAMensagemDoServidorEProduzDeNovoQuandoEleVolta) {
    const bool automatico = GetParam().automatico;
    PREPARAR_CLUSTER(cluster, e);
    TF_ProducaoAutomatizada j;
    Vigia vigia(j);
    std::unique_ptr<Sim> sim;
    ASSERT_NO_FATAL_FAILURE(Produzir(j, e, automatico, 3, sim));

    if (GetParam().esteiraParada) sim.reset();
    ASSERT_TRUE(cluster.Parar()) << cluster.erro.toStdString();
    // The stopped state, with the server's words in the warning.
    const auto avisoDaQueda = [&] {
        for (const QString& d : std::as_const(e.dialogos))
            if (d.contains(QStringLiteral("Conexão com o banco de dados perdida"))) return d;
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !avisoDaQueda().isEmpty() && !j.ThreadAtual(); }, 30000))
        << j.edtprogresso->text().toStdString() << " | " << e.dialogos.join(u'|').toStdString() << " | thread "
        << (j.ThreadAtual() ? (j.ThreadAtual()->isFinished() ? "finished" : j.ThreadAtual()->isRunning() ? "running" : "new") : "none");
    EXPECT_GT(avisoDaQueda().size(), QStringLiteral("Conexão com o banco de dados perdida: ").size());
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    EXPECT_EQ(j.ReinicioAgendado(), automatico);
    // Down for a while: restart attempts (if any) leave the window stopped.
    QTest::qWait(3000);
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_FALSE(j.ThreadAtual());
    // One outage, one warning: no second dialog or message with the same words.
    const QStringList vistos = e.dialogos + e.mensagens + vigia.modais;
    EXPECT_EQ(vistos.filter(QStringLiteral("Conexão com o banco de dados perdida")).size(), 1) << "dialogs: " << e.dialogos.join(u'|').toStdString() << "\nmessages: " << e.mensagens.join(u'|').toStdString()
        << "\nmodal windows: " << vigia.modais.join(u'|').toStdString();

    ASSERT_TRUE(cluster.Retomar()) << cluster.erro.toStdString();
    QSqlDatabase v = AbrirConexao(e.b, QStringLiteral("verifica_queda"));
    const int antes = Aceitas(v);
    const QString marca = Valor(v, QStringLiteral("select coalesce(max(id_producao_automatica), 0) from vorka_pcp.producao_automatica"));
    const int etiquetasAntes = EtiquetasImpressas();
    if (!sim) sim = e.Simulador(2, 150);
    // Nothing is restarted by hand: the window's, the label workers' and the
    // new reading thread's connections are made again by the station.
    if (!automatico) {
        j.btnInicio->click();
        ASSERT_EQ(j.btnInicio->text(), "Parar") << e.dialogos.join(u'|').toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Aceitas(v) >= antes + 3; }, 45000))
        << j.edtprogresso->text().toStdString() << " | " << e.dialogos.join(u'|').toStdString() << "\n"
        << sim->Saida().right(2000).toStdString();
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    EXPECT_TRUE(QTest::qWaitFor([&] { return EtiquetasImpressas() >= etiquetasAntes + 3; }, 20000))
        << e.mensagens.join(u'|').toStdString();
    // The first box after the restart is labelled like every other: the
    // label workers are on a live connection by then.
    const QString primeira = QStringLiteral(
        "select e.situacao || ' ' || coalesce(e.mensagem, '') from vorka_pcp.producao_automatica pa"
        " join vorka_pcp.etiqueta_lote_entrada e on e.id_lote_entrada = pa.id_lote_entrada"
        " where pa.mensagem_erro = 'Gerado Lote Entrada' and pa.id_producao_automatica > %1"
        " order by pa.id_producao_automatica limit 1").arg(marca);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Valor(v, primeira).startsWith(u'P'); }, 20000));
    EXPECT_EQ(Valor(v, primeira), QStringLiteral("I ")) << e.mensagens.join(u'|').toStdString();
    EXPECT_EQ(Valor(v, QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_producao_automatica > %1"
                                      " and mensagem_erro like 'ERROR_9992%'").arg(marca)),
              QStringLiteral("0"));
    // A label that failed (during the outage) says why.
    EXPECT_EQ(Valor(v, QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada"
                                      " where situacao = 'F' and coalesce(trim(mensagem), '') = ''")),
              QStringLiteral("0"));

    QPointer<QThread> t = j.ThreadAtual();
    j.btnInicio->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 20000));
    sim.reset();
    EXPECT_EQ(vigia.rodandoSemThread, 0);
    for (const QString& m : std::as_const(vigia.modais)) EXPECT_FALSE(m.isEmpty()) << "a dialog without text";
    EXPECT_INVARIANTES(v);
    v.close();
    v = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("verifica_queda"));
}

// A server that takes connections and never answers (gone from the network
// behind a switch, or hung): each attempt of the automatic restart waits the
// connect time-out (10 s), and the window must not freeze meanwhile.
TEST(ServidorMudo, NaoCongelaAJanelaDuranteOReinicioAutomatico) {
    PREPARAR_CLUSTER(cluster, e);
    TF_ProducaoAutomatizada j;
    Vigia vigia(j);
    std::unique_ptr<Sim> sim;
    ASSERT_NO_FATAL_FAILURE(Produzir(j, e, true, 1, sim));
    sim.reset();
    ASSERT_TRUE(cluster.Parar()) << cluster.erro.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !j.ThreadAtual() && j.ReinicioAgendado(); }, 30000));

    // The server's socket now leads to a listener that never answers.
    const EnderecoCluster endereco = cluster.Endereco();
    const QString caminho = QStringLiteral("%1/.s.PGSQL.%2").arg(endereco.socket).arg(endereco.porta);
    QLocalServer mudo;
    QLocalServer::removeServer(caminho);
    ASSERT_TRUE(mudo.listen(caminho)) << mudo.errorString().toStdString();
    // Long enough for attempts after 1, 2 and 4 s: the window's thread keeps
    // turning (the 20 ms watch) and the window stays stopped.
    QElapsedTimer relogio, desdeUltimo;
    relogio.start();
    desdeUltimo.start();
    qint64 maiorPausa = 0;
    QTimer pulso;
    QObject::connect(&pulso, &QTimer::timeout, [&] { maiorPausa = std::max(maiorPausa, desdeUltimo.restart()); });
    pulso.start(20);
    // A reading recorded just before the loss asks the grid for new rows: a
    // fresh label worker cannot connect, and the error that comes back must
    // not send the window to the server for its text.
    emit j.Sessao()->leituraGravada();
    QTest::qWait(14000);
    pulso.stop();
    EXPECT_LT(maiorPausa, 2000) << "the window's thread stood still for " << maiorPausa << " ms";
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_FALSE(j.ThreadAtual());

    // The real server back: production starts again by itself.
    mudo.close();
    QLocalServer::removeServer(caminho);
    ASSERT_TRUE(cluster.Retomar()) << cluster.erro.toStdString();
    QSqlDatabase v = AbrirConexao(e.b, QStringLiteral("verifica_mudo"));
    const int antes = Aceitas(v);
    sim = e.Simulador(2, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Aceitas(v) > antes; }, 60000))
        << j.edtprogresso->text().toStdString() << " | " << e.dialogos.join(u'|').toStdString();
    QPointer<QThread> t = j.ThreadAtual();
    j.btnInicio->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 20000));
    sim.reset();
    EXPECT_EQ(vigia.rodandoSemThread, 0);
    EXPECT_INVARIANTES(v);
    v.close();
    v = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("verifica_mudo"));
}

INSTANTIATE_TEST_SUITE_P(Casos, QuedaDoBanco,
                         ::testing::Values(Caso{false, false}, Caso{true, false}, Caso{false, true}, Caso{true, true}),
                         [](const ::testing::TestParamInfo<Caso>& i) {
                             return std::string(i.param.automatico ? "Automatico" : "Operador") +
                                    (i.param.esteiraParada ? "EsteiraParada" : "EmProducao");
                         });

}  // namespace
