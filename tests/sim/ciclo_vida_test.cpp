// The life of a production through the window, with the demo's devices
// played at full speed: restarts, starts that overlap, and the window or the
// library going away while boxes are recorded.
#include "estacao_demo.h"
#include "support/invariantes.h"

#include "production/datamodule.h"
#include "host/ex_f_producao.h"
#include "host/lib.h"
#include "ui/f_producao_automatizada.h"
#include "production/thread_leitura.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// A modal window (the error window) would wait for a person: it is closed
// and noted, so the test fails instead of hanging.
class VigiaModais {
public:
    VigiaModais() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                modais << w->windowTitle();
                w->close();
            }
        });
        m_timer.start(500);
    }
    QStringList modais;

private:
    QTimer m_timer;
};

class Reinicios : public ::testing::TestWithParam<int> {};

TEST_P(Reinicios, PararEIniciarLogoDepoisNaoTiraOsDispositivosDaNovaProducao) {
    const int idLinha = GetParam();
    EstacaoDemo e;
    if (!e.Preparar(idLinha)) {
        if (e.semBanco) GTEST_SKIP() << "private PostgreSQL not running";
        return;
    }
    VigiaModais vigia;
    TF_ProducaoAutomatizada j;
    j.show();
    j.EscolherLinha(EstacaoDemo::IndiceLinha(j, idLinha));
    // As fast as the line takes boxes: the conveyors every 100 ms; the reader
    // and scale once the weighing window (400 ms) has passed.
    const int intervalo = idLinha == 1 ? 800 : 100;
    std::unique_ptr<Sim> sim;
    if (idLinha == 3) sim = e.Simulador(idLinha, intervalo);
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), "Parar") << e.dialogos.join(u'|').toStdString();
    if (idLinha != 3) sim = e.Simulador(idLinha, intervalo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.Aceitas() >= 1; }, 30000)) << sim->Saida().toStdString();
    for (int i = 0; i < 20; ++i) {
        QPointer<QThread> velha = j.ThreadAtual();
        ASSERT_TRUE(velha);
        // Stop and start again within 100 ms, the old thread still in its cycle.
        j.btnInicio->click();
        QTest::qWait(i * 5);
        j.btnInicio->click();
        ASSERT_EQ(j.btnInicio->text(), "Parar") << i << e.dialogos.join(u'|').toStdString();
        ASSERT_NE(j.ThreadAtual(), velha.data());
        // Once the old thread has ended, the new production still records boxes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return velha.isNull(); }, 20000)) << i;
        const int antes = e.Aceitas();
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.Aceitas() > antes; }, 20000))
            << "restart " << i << ": " << j.edtprogresso->text().toStdString() << "\n" << sim->Saida().right(2000).toStdString();
    }
    QPointer<QThread> ultima = j.ThreadAtual();
    j.btnInicio->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ultima.isNull(); }, 20000));
    EXPECT_TRUE(vigia.modais.isEmpty()) << vigia.modais.join(u'|').toStdString();
    EXPECT_INVARIANTES(e.host->Conexao());
}

INSTANTIATE_TEST_SUITE_P(Linhas, Reinicios, ::testing::Values(1, 2, 3));

}  // namespace

namespace {

// A second start 20 ms after the first one, while the first still checks its
// socket (nested event loops): one production, one device set-up.
class InicioDuplo : public ::testing::TestWithParam<int> {};

TEST_P(InicioDuplo, SegundoInicioDuranteOPrimeiroEIgnorado) {
    const int idLinha = GetParam();
    EstacaoDemo e;
    if (!e.Preparar(3)) {
        if (e.semBanco) GTEST_SKIP() << "private PostgreSQL not running";
        return;
    }
    // Line 1 weighs on the station's network scale, which the start checks.
    QTcpServer balancaRede;
    ASSERT_TRUE(balancaRede.listen(QHostAddress::LocalHost));
    int conexoesBalanca = 0;
    QObject::connect(&balancaRede, &QTcpServer::newConnection, [&] {
        while (balancaRede.nextPendingConnection()) ++conexoesBalanca;
    });
    ExecutarSqlAdmin(e.b, QStringLiteral("update vorka_pcp.parametro_balanca_item set padrao = case when id_parametro_balanca_item = 2"
                                         " then 1 else 0 end, ip_porta = %1 where id_parametro_balanca_item = 2 or padrao = 1")
                              .arg(balancaRede.serverPort()));
    VigiaModais vigia;
    TF_ProducaoAutomatizada j;
    j.show();
    j.EscolherLinha(EstacaoDemo::IndiceLinha(j, idLinha));
    std::unique_ptr<Sim> sim;
    if (idLinha == 3) sim = e.Simulador(3, 100);
    QTimer::singleShot(20, &j, [&] { j.btnInicio->click(); });
    j.btnInicio->click();
    QTest::qWait(1500);   // whatever the second click started has run by now
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    QPointer<QThread> t = j.ThreadAtual();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isRunning());
    if (idLinha == 3) {
        EXPECT_EQ(sim->Saida().count(QStringLiteral("aplipack: station")), 1) << sim->Saida().toStdString();
    } else {
        EXPECT_EQ(conexoesBalanca, 1);
    }
    j.btnInicio->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 20000));
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    EXPECT_TRUE(vigia.modais.isEmpty()) << vigia.modais.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Linhas, InicioDuplo, ::testing::Values(1, 3));

// The window and the library go away while boxes arrive at full speed:
// nothing of the production outlives them, and each box is whole.
class Encerramento : public ::testing::TestWithParam<bool> {};

TEST_P(Encerramento, NadaSobreviveAJanelaNemABiblioteca) {
    const bool libExit = GetParam();
    EstacaoDemo e;
    if (!e.Preparar(2)) {
        if (e.semBanco) GTEST_SKIP() << "private PostgreSQL not running";
        return;
    }
    VigiaModais vigia;
    Ex_F_ProducaoAutomatizada(false);
    QPointer<TF_ProducaoAutomatizada> j = F_ProducaoAutomatizada;
    ASSERT_TRUE(j);
    j->EscolherLinha(EstacaoDemo::IndiceLinha(*j, 2));
    j->btnInicio->click();
    ASSERT_EQ(j->btnInicio->text(), "Parar");
    auto sim = e.Simulador(2, 100);
    QPointer<QThread> t = j->ThreadAtual();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.Aceitas() >= 3; }, 30000)) << sim->Saida().toStdString();
    if (libExit) {
        LibExit();
        EXPECT_TRUE(j.isNull());
        EXPECT_EQ(DataModule_Library, nullptr);
    } else {
        j->close();
    }
    // Nothing left running once the call returns.
    EXPECT_TRUE(t.isNull() || t->isFinished());
    sim.reset();
    EXPECT_INVARIANTES(e.host->Conexao());
    if (libExit) {
        // The library loads again at the host's next DBSync.
        e.host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        ASSERT_NE(DataModule_Library, nullptr);
        DataModule_Library->SetEmpresa(1);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return j.isNull(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(FecharOuLibExit, Encerramento, ::testing::Bool());

}  // namespace

namespace {

// The operator's double click on "Iniciar" or "Parar" of a "Torfresma" line,
// as the window system delivers it (press, release, press as a double click,
// release): the second click falls within a second of the change it made and
// is ignored. A click a second later is taken.
struct CasoClique {
    const char* nome;
    bool emProducao;   // the double click lands on "Parar"
};

class CliqueDuplo : public ::testing::TestWithParam<CasoClique> {};

TEST_P(CliqueDuplo, SegundoCliqueDentroDeUmSegundoEIgnorado) {
    EstacaoDemo e;
    if (!e.Preparar(2)) {
        if (e.semBanco) GTEST_SKIP() << "private PostgreSQL not running";
        return;
    }
    VigiaModais vigia;
    TF_ProducaoAutomatizada j;
    j.show();
    j.EscolherLinha(EstacaoDemo::IndiceLinha(j, 2));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
    const auto rodando = [&] { return j.btnInicio->property("parar").toBool(); };
    if (GetParam().emProducao) {
        j.btnInicio->click();
        ASSERT_TRUE(rodando()) << e.dialogos.join(u'|').toStdString();
        QTest::qWait(1300);
    }
    const bool antes = rodando();
    QPointer<QThread> primeira = j.ThreadAtual();
    const QPoint centro = j.btnInicio->mapTo(&j, j.btnInicio->rect().center());
    QTest::mouseDClick(j.windowHandle(), Qt::LeftButton, {}, centro);
    QTest::qWait(300);
    EXPECT_EQ(rodando(), !antes) << "the double click made one change";
    EXPECT_EQ(j.btnInicio->text(), antes ? QStringLiteral("Iniciar") : QStringLiteral("Parar"));
    if (antes) EXPECT_TRUE(QTest::qWaitFor([&] { return primeira.isNull(); }, 20000)) << "production stopped";
    else EXPECT_TRUE(j.ThreadAtual() && j.ThreadAtual()->isRunning());
    // A click once the second has passed is the operator's next order.
    QTest::qWait(1000);
    QTest::mouseClick(j.windowHandle(), Qt::LeftButton, {}, centro);
    EXPECT_EQ(rodando(), antes);
    if (QPointer<QThread> t = j.ThreadAtual(); t && rodando()) {
        QTest::qWait(1100);
        j.btnInicio->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 20000));
    }
    EXPECT_FALSE(rodando());
    EXPECT_TRUE(vigia.modais.isEmpty()) << vigia.modais.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Botao, CliqueDuplo,
                         ::testing::Values(CasoClique{"Iniciar", false}, CasoClique{"Parar", true}),
                         [](const ::testing::TestParamInfo<CasoClique>& i) { return std::string(i.param.nome); });

}  // namespace
