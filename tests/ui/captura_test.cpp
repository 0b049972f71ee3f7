// Screenshot of the running window with coloured rows, taken on a real X
// server (Xvfb) and kept as a test artifact.
#include "production/datamodule.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"

#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {
// Stands in for the production thread: it does no work and just stays alive until interrupted, so
// the window can be pictured in its running state.
class ThreadParada : public QThread {
protected:
    void run() override {
        while (!isInterruptionRequested()) QThread::msleep(5);
    }
};
}  // namespace

TEST(Captura, JanelaRodandoComLinhasColoridas) {
    if (QGuiApplication::platformName() != u"xcb") GTEST_SKIP() << "runs under Xvfb (ctest ui_captura_xvfb)";
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    // Five records on three lines, with ids that fix their order in the grid; the texts decide
    // which colour a row gets.
    ExecutarSqlAdmin(b, QStringLiteral(
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) values "
        "(1, 1, localtimestamp, 'ERROR_0002: Não leitura de peso na balança'),"
        "(2, 2, localtimestamp, 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)'),"
        "(3, 1, localtimestamp, 'Gerado Lote Entrada'),"
        "(4, 3, localtimestamp, 'ERROR_9994: Erro ao buscar nomes da tag''s na tabela de parâmetros'),"
        "(5, 1, localtimestamp, 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)')"));
    qputenv("ClientName", "ESTACAO01");
    std::unique_ptr<ThreadParada> thread;
    // The window receives a bare pointer while the unique_ptr here keeps ownership, so the thread
    // object outlives the window.
    TF_ProducaoAutomatizada::DefinirCriadorThread([&](TLadoJanela*) -> QThread* {
        thread = std::make_unique<ThreadParada>();
        return thread.get();
    });
    {
        // The inner block destroys the window and then the host before the thread is stopped and
        // released below.
        HostTeste host(b);
        host.Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
        TF_ProducaoAutomatizada j;
        j.resize(1280, 720);
        j.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
        int todas = -1;
        for (int i = 0; i < j.LinhasEmpresa(); ++i)
            if (j.LinhaEmpresa(i).Campo("ID_LINHA_PRODUCAO").toInt() == 0) todas = i;
        j.EscolherLinha(todas);
        j.btnInicio->click();
        ASSERT_EQ(j.btnInicio->text(), "Parar");
        j.btnatualizarClick();
        // A selected or current row could be painted in the highlight colour and hide the colour
        // under test.
        j.cxGrid1->clearSelection();
        j.cxGrid1->setCurrentIndex({});
        ASSERT_EQ(j.MainTable->rowCount(), 5);
        // Lets pending paint events run before the window is grabbed.
        QTest::qWait(200);

        const QImage img = j.grab().toImage();
        const QString png = PastaArtefatos() + QStringLiteral("/janela_producao_rodando.png");
        ASSERT_TRUE(img.save(png));
        // Row 0 is record 5 ("Caixa já utilizada"), row 1 record 4 (general errors), row 2 none.
        auto corDaLinha = [&](int linha) {
            // Samples near the right edge of column 3 at mid-height, to keep clear of the text. In
            // a cell 100 pixels wide starting at 0, the centre is 49 and the point is 49 + 50 - 3
            // = 96.
            const QRect r = j.cxGrid1->visualRect(j.MainTable->index(linha, 3));
            const QPoint p = j.cxGrid1->viewport()->mapTo(&j, r.center() + QPoint(r.width() / 2 - 3, 0));
            // The grabbed image is in device pixels: at a ratio of 2, window point (96, 10) is
            // image pixel (192, 20).
            return img.pixelColor(p * img.devicePixelRatio());
        };
        EXPECT_EQ(corDaLinha(0), QColor(255, 255, 128));
        EXPECT_EQ(corDaLinha(1), QColor(255, 117, 117));
        EXPECT_NE(corDaLinha(2), QColor(255, 117, 117));
        EXPECT_NE(corDaLinha(2), QColor(255, 255, 128));
        // The button now reads "Parar", so this second click stops the run.
        j.btnInicio->click();
    }
    // The creator captured a local variable by reference, so it is removed before that variable
    // goes away.
    TF_ProducaoAutomatizada::DefinirCriadorThread({});
    if (thread) {
        // A QThread must not be destroyed while running, so the test asks it to end and waits; the
        // loop notices within about 5 ms.
        thread->requestInterruption();
        thread->wait();
    }
}
