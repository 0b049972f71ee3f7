// The production-record grid over a long day: every record reaches the grid
// however many other statements run on the host's connection meanwhile.
#include "common/banco.h"
#include "common/erros.h"
#include "production/grade_producao.h"
#include "support/biblioteca.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

class GradeLonga : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        // 12,000 records today: every sixth on line 2, the rest on line 1;
        // and records of yesterday that never show.
        ExecutarSqlAdmin(b, QStringLiteral(
            "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
            "select g, case when g % 6 = 0 then 2 else 1 end, localtimestamp, 'ERROR_0002: sem peso ' || g "
            "from generate_series(1, 12000) g;"
            "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao) "
            "select g, 1, localtimestamp - interval '1 day' from generate_series(20001, 20100) g;"
            "analyze vorka_pcp.producao_automatica"));
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({});
    }

    // Another statement on the host's connection (the host's own work, the
    // error window's translation, the error table).
    static void OutraInstrucao() {
        Consulta q;
        q.SQL(QStringLiteral("select count(*) from vorka_pcp.producao_automatica")).Open();
        ASSERT_FALSE(q.Eof());
    }

    static QList<int> Ids(const TModeloProducao& m) {
        QList<int> ids;
        for (int r = 0; r < m.rowCount(); ++r) ids << m.Valor(r, QStringLiteral("id_producao_automatica")).toInt();
        return ids;
    }

    BancoTeste b;
    std::unique_ptr<HostTeste> host;
};

TEST_F(GradeLonga, OutrasInstrucoesNaoCortamAGrade) {
    struct Caso {
        int linha;
        QList<int> esperados;
    };
    QList<int> linha1, todas;
    for (int id = 12000; id >= 1; --id) {
        todas << id;
        if (id % 6 != 0) linha1 << id;
    }
    for (const Caso& c : {Caso{1, linha1}, Caso{0, todas}}) {
        TModeloProducao m;
        m.Abrir(QDate::currentDate(), c.linha);
        EXPECT_EQ(m.rowCount(), TModeloProducao::kBloco);
        OutraInstrucao();
        // Scroll to the end with a statement between blocks now and then.
        for (int bloco = 0; m.canFetchMore({}) && bloco < 1000; ++bloco) {
            m.fetchMore({});
            if (bloco % 50 == 0) OutraInstrucao();
        }
        EXPECT_FALSE(m.canFetchMore({}));
        EXPECT_EQ(m.rowCount(), c.esperados.size()) << "line " << c.linha;
        EXPECT_TRUE(Ids(m) == c.esperados) << "line " << c.linha;
        EXPECT_EQ(m.index(0, 10).data().toString(), QStringLiteral("ERROR_0002: sem peso %1").arg(c.esperados.first()));
    }
}

// A page that cannot be read stops the scrolling and reaches the error
// handler from the event loop, not from inside the view's layout.
TEST_F(GradeLonga, FalhaDeUmaPaginaVaiAoTratador) {
    TModeloProducao m;
    m.Abrir(QDate::currentDate(), 1);
    ASSERT_TRUE(m.canFetchMore({}));
    QStringList erros;
    InstalarTratadorExcecao([&](QObject*, const std::exception& e) { erros << MensagemExcecao(e); });
    ExecutarSqlAdmin(b, QStringLiteral("alter table vorka_pcp.producao_automatica rename to producao_automatica_fora"));
    EXPECT_NO_THROW(m.fetchMore({}));
    EXPECT_FALSE(m.canFetchMore({}));
    EXPECT_EQ(m.rowCount(), TModeloProducao::kBloco);
    EXPECT_TRUE(erros.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros[0].contains(QStringLiteral("producao_automatica"))) << erros[0].toStdString();
    InstalarTratadorExcecao(nullptr);
}

}  // namespace
