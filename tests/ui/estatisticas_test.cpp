// The statistics panel beside the grid on a day worked out by hand: its
// figures, its following the grid's day and line, hiding it, and the window's
// CSV export.
#include "production/datamodule.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"
#include "ui/painel_estatisticas.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"
#include "support/dia_linha.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

const QDate kDia(2026, 3, 10);

class PainelEstatisticas : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ClientName", "ESTACAO01");
        // A skip returns from SetUp and the test body does not run, but TearDown still does; both
        // pointers are null by then, and reset on a null pointer does nothing.
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
        ExecutarSqlAdmin(b, SqlDiaLinha());
        // The label workers sign in as the tests do (no role password kept).
        ExecutarSqlAdmin(b, QStringLiteral("delete from vorka.papel_senha"));
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
    }
    void TearDown() override {
        // The window goes before the host whose session it uses, and the host before the database
        // it was built on. Members are destroyed in the reverse of their declaration, which gives
        // the same order.
        janela.reset();
        host.reset();
    }
    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
};

// A cell with no item reads as an empty text, so a comparison fails instead of following a null
// pointer.
QString Celula(QTableWidget* t, int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); }

// Matches the code in column 0, so the tests do not depend on the order of the products. Gives -1
// when the code is absent, which callers rule out before using the row.
int LinhaDoProduto(QTableWidget* t, const QString& codigo) {
    for (int r = 0; r < t->rowCount(); ++r)
        if (Celula(t, r, 0) == codigo) return r;
    return -1;
}

}  // namespace

TEST_F(PainelEstatisticas, MostraOsNumerosDoDia) {
    TPainelEstatisticas p;
    p.show();
    p.Atualizar(kDia, 1);
    ASSERT_TRUE(EsperarAte([&] { return !p.Atualizando(); }, 20000));
    EXPECT_EQ(p.Atuais().leituras, 12);
    const QString resumo = p.findChild<QLabel*>(QStringLiteral("lblResumoEstatisticas"))->text();
    EXPECT_TRUE(resumo.contains(QStringLiteral("12")) && resumo.contains(QStringLiteral("7"))) << resumo.toStdString();
    auto* codigos = p.findChild<QTableWidget*>(QStringLiteral("tbEstatisticasCodigos"));
    ASSERT_EQ(codigos->rowCount(), 3);
    // Checked by position, so this also fixes which code comes first in the table.
    EXPECT_EQ(Celula(codigos, 0, 0), QStringLiteral("ERROR_0003"));
    EXPECT_EQ(Celula(codigos, 0, 1), QStringLiteral("2"));
    auto* produtos = p.findChild<QTableWidget*>(QStringLiteral("tbEstatisticasProdutos"));
    ASSERT_EQ(produtos->rowCount(), 2);
    const int v = LinhaDoProduto(produtos, QStringLiteral("V-9901")), pad = LinhaDoProduto(produtos, QStringLiteral("P-9902"));
    ASSERT_GE(v, 0);
    ASSERT_GE(pad, 0);
    EXPECT_EQ(Celula(produtos, v, 1), QStringLiteral("3"));
    EXPECT_TRUE(Celula(produtos, v, 7).isEmpty()) << "no giveaway for a variable-weight product";
    EXPECT_FALSE(Celula(produtos, pad, 7).isEmpty());
    EXPECT_EQ(p.findChild<TGraficoQuartos*>()->Quartos().value(32), 2);
}

TEST_F(PainelEstatisticas, SegueAGradeEOcultaEExportaCsv) {
    janela = std::make_unique<TF_ProducaoAutomatizada>();
    auto& j = *janela;
    j.show();
    ASSERT_TRUE(j.pnEstatisticas);
    // The position in the window's list is not the line's id, so the entry whose id is 1 is
    // searched for.
    int indice = -1;
    for (int i = 0; i < j.LinhasEmpresa(); ++i)
        if (j.LinhaEmpresa(i).Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble() == 1) indice = i;
    ASSERT_GE(indice, 0);
    j.EscolherLinha(indice);
    j.cxDateEdit1->setDate(kDia);
    j.btnatualizar->click();
    // Idle alone could be true before the refresh has begun, and twelve readings alone could be
    // seen while another reading is still running.
    ASSERT_TRUE(EsperarAte([&] { return j.pnEstatisticas->Atuais().leituras == 12 && !j.pnEstatisticas->Atualizando(); }, 20000))
        << j.pnEstatisticas->Atuais().leituras;
    EXPECT_EQ(j.pnEstatisticas->Atuais().linha, 1);

    // The operator hides it and shows it again.
    ASSERT_TRUE(j.pnEstatisticas->isVisible());
    ASSERT_TRUE(j.btnEstatisticas->isChecked());
    j.btnEstatisticas->click();
    EXPECT_FALSE(j.pnEstatisticas->isVisible());
    j.btnEstatisticas->click();
    EXPECT_TRUE(j.pnEstatisticas->isVisible());

    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("janela.csv"));
    bool pronto = false;
    // Starts non-empty, so an empty text at the end can only have come from the callback.
    QString erro = QStringLiteral("-");
    j.ExportarCsv(arquivo, [&](const QString& e) {
        pronto = true;
        erro = e;
    });
    ASSERT_TRUE(EsperarAte([&] { return pronto; }, 20000));
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last record must end in CRLF too: one header plus twelve records makes 13, while mere
    // separators would make 12.
    EXPECT_EQ(f.readAll().count("\r\n"), 13) << "header and twelve records";
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("janela-estatisticas.csv"))));
    ASSERT_FALSE(j.btnExportarCsv->text().isEmpty());
}
