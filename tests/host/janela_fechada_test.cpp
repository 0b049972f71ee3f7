// The production window goes while the host drives a "Torfresma" line: closed
// by the window manager (a close request, as QWidget::close sends it) or
// destroyed from outside. Either way it leaves as the operator's close does:
// production stopped, the modal showing returns, and the host's exit code is 0.
#include "conducao.h"
#include "estacao_demo.h"
#include "leituras.h"

#include "host/ex_f_producao.h"
#include "host/lib.h"
#include "ui/f_producao_automatizada.h"
#include "support/invariantes.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

class JanelaFechadaDeFora : public ::testing::TestWithParam<bool> {};

TEST_P(JanelaFechadaDeFora, ParaAProducaoESaiComZero) {
    const bool destruir = GetParam();
    EstacaoDemo e;
    if (!e.Preparar(2)) {
        if (e.semBanco) GTEST_SKIP() << "private PostgreSQL not running";
        return;
    }
    QSqlDatabase leituras = QSqlDatabase::cloneDatabase(e.host->Conexao(), QStringLiteral("host_leituras_teste"));
    ASSERT_TRUE(leituras.open());
    {
        host::TOpcoesConducao op;
        op.linha = 2;
        op.iniciar = true;
        host::TLeitorRegistros leitor(leituras, 2);
        host::TConducao conducao(op, &leitor, {});
        std::unique_ptr<Sim> sim;
        QPointer<QThread> thread;
        bool fechou = false;
        // While the modal window runs: once boxes are recorded, the window goes.
        QElapsedTimer relogio;
        relogio.start();
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            QPointer<TF_ProducaoAutomatizada> j = F_ProducaoAutomatizada;
            if (!j || fechou) return;
            if (!sim && j->ThreadAtual()) sim = e.Simulador(2, 150);
            if (relogio.elapsed() > 60000) {
                ADD_FAILURE() << "no box recorded in 60 s";
                fechou = true;
                j->close();
                return;
            }
            if (e.Aceitas() < 2) return;
            fechou = true;
            thread = j->ThreadAtual();
            if (destruir) delete j.data();
            else j->close();
        });
        vigia.start(100);
        // The host's own safety: a showing that never returns is a failure, not a hang.
        QTimer::singleShot(120000, [&] {
            ADD_FAILURE() << "the modal showing did not return";
            QCoreApplication::exit(0);
        });
        Ex_F_ProducaoAutomatizada(true);
        vigia.stop();
        ASSERT_TRUE(fechou);
        EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 20000)) << "production stopped";
        // What the host does next: LibExit, then its summary and exit code.
        QTest::qWait(300);
        LibExit();
        EXPECT_EQ(conducao.Concluir(), 0);
        sim.reset();
    }
    leituras.close();
    leituras = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("host_leituras_teste"));
    e.host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
    EXPECT_INVARIANTES(e.host->Conexao());
}

INSTANTIATE_TEST_SUITE_P(Janela, JanelaFechadaDeFora, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Destruida" : "FechadaPeloGerenciador"); });

}  // namespace
