// The production-record grid over a long day: every record reaches the grid
// however many other statements run on the host's connection meanwhile, and
// the refresh after readings brings every new record without holding up the
// thread that asks for it.
#include "common/banco.h"
#include "common/erros.h"
#include "ui/grade_producao.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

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

    // Records of line 1 with these ids, today.
    void Inserir(const QString& ids) {
        ExecutarSqlAdmin(b, QStringLiteral(
            "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
            "select g, 1, localtimestamp, 'ERROR_0002: sem peso ' || g from %1 g").arg(ids));
    }

    // Waits for the refresh after readings to settle.
    static bool Assentar(const TModeloProducao& m) {
        return EsperarAte([&] { return !m.AtualizandoNovas(); }, 30000);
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

// The refresh after readings reads on the grid's own thread: while another
// session holds the table the call returns and this thread's events go on
// (a statement here would fail on the lock time-out instead). The newer
// records arrive, and with the next refresh so does one committed after a
// newer one was shown.
TEST_F(GradeLonga, NovasLidasForaDaThreadQuePede) {
    // Connections opened from now on give up a lock wait after 10 s.
    host.reset();
    ExecutarSqlAdmin(b, QStringLiteral("alter database %1 set lock_timeout = '10s'").arg(b.nome));
    host = std::make_unique<HostTeste>(b);
    host->Sincronizar({});

    TModeloProducao m;
    m.Abrir(QDate::currentDate(), 1);
    ASSERT_EQ(Ids(m).first(), 11999);
    Inserir(QStringLiteral("unnest(array[12001, 12003])"));
    m.AtualizarNovas(QDate::currentDate(), 1);
    ASSERT_TRUE(Assentar(m));
    EXPECT_EQ(Ids(m).mid(0, 3), (QList<int>{12003, 12001, 11999}));

    QSqlDatabase trava = AbrirConexao(b, QStringLiteral("trava"));
    ASSERT_TRUE(trava.open());
    QSqlQuery q(trava);
    ASSERT_TRUE(q.exec(QStringLiteral("begin")));
    ASSERT_TRUE(q.exec(QStringLiteral("lock table vorka_pcp.producao_automatica in access exclusive mode")));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                                      "data_criacao, mensagem_erro) values (12002, 1, localtimestamp, 'ERROR_0005: usada')")))
        << q.lastError().text().toStdString();
    QStringList erros;
    InstalarTratadorExcecao([&](QObject*, const std::exception& e) { erros << MensagemExcecao(e); });
    m.AtualizarNovas(QDate::currentDate(), 1);
    bool tique = false;
    QTimer relogio;
    relogio.setSingleShot(true);
    QObject::connect(&relogio, &QTimer::timeout, [&] { tique = true; });
    relogio.start(1500);
    EXPECT_TRUE(EsperarAte([&] { return tique; }, 10000));
    EXPECT_TRUE(m.AtualizandoNovas());
    EXPECT_EQ(Ids(m).mid(0, 3), (QList<int>{12003, 12001, 11999}));
    ASSERT_TRUE(q.exec(QStringLiteral("commit")));
    ASSERT_TRUE(Assentar(m));
    m.AtualizarNovas(QDate::currentDate(), 1);
    ASSERT_TRUE(Assentar(m));
    InstalarTratadorExcecao(nullptr);
    EXPECT_TRUE(erros.isEmpty()) << erros.join(u'|').toStdString();
    EXPECT_EQ(Ids(m).mid(0, 5), (QList<int>{12003, 12002, 12001, 11999, 11998}));
    EXPECT_EQ(m.index(1, 10).data().toString(), QStringLiteral("ERROR_0005: usada"));
}

// A grid never opened opens at the first refresh; more new records than a
// block start it again from the newest, and scrolling still reads every
// record once, in order.
TEST_F(GradeLonga, MuitasNovasRecomecamDoTopoSemPerderRegistros) {
    TModeloProducao m;
    m.AtualizarNovas(QDate::currentDate(), 1);
    ASSERT_TRUE(Assentar(m));
    ASSERT_TRUE(m.Aberta());
    ASSERT_EQ(Ids(m).first(), 11999);
    Inserir(QStringLiteral("generate_series(12001, 12100)"));
    m.AtualizarNovas(QDate::currentDate(), 1);
    ASSERT_TRUE(Assentar(m));
    EXPECT_EQ(m.rowCount(), TModeloProducao::kBloco);
    QList<int> esperados;
    for (int id = 12100; id >= 12001; --id) esperados << id;
    for (int id = 11999; id >= 1; --id)
        if (id % 6 != 0) esperados << id;
    for (int bloco = 0; m.canFetchMore({}) && bloco < 1000; ++bloco) m.fetchMore({});
    EXPECT_TRUE(Ids(m) == esperados) << m.rowCount() << " rows";
}

// Fewer new records than a block go on top of the rows shown, which stay;
// past the most rows kept the oldest go, and scrolling reads them again,
// each once, in order.
TEST_F(GradeLonga, NovasEntramNoTopoELinhasAntigasVoltamAoRolar) {
    TModeloProducao m;
    m.DefinirEsperasNovas(0, 0);
    m.Abrir(QDate::currentDate(), 1);
    for (int bloco = 0; bloco < 3; ++bloco) m.fetchMore({});
    const int lidas = m.rowCount();
    ASSERT_EQ(lidas, 4 * TModeloProducao::kBloco);
    int inseridas = 0, reaberturas = 0;
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int z) { inseridas += z - a + 1; });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++reaberturas; });
    Inserir(QStringLiteral("generate_series(12001, 12020)"));
    m.AtualizarNovas(QDate::currentDate(), 1);
    ASSERT_TRUE(Assentar(m));
    EXPECT_EQ(inseridas, 20);
    EXPECT_EQ(reaberturas, 0);
    EXPECT_EQ(m.rowCount(), lidas + 20);
    EXPECT_EQ(Ids(m).mid(19, 3), (QList<int>{12001, 11999, 11998}));
    // Enough blocks of new records to pass the most rows kept.
    for (int id = 12021; m.rowCount() < TModeloProducao::kMaxLinhas; id += 20) {
        Inserir(QStringLiteral("generate_series(%1, %2)").arg(id).arg(id + 19));
        m.AtualizarNovas(QDate::currentDate(), 1);
        ASSERT_TRUE(Assentar(m));
    }
    Inserir(QStringLiteral("generate_series(13001, 13020)"));
    m.AtualizarNovas(QDate::currentDate(), 1);
    ASSERT_TRUE(Assentar(m));
    EXPECT_EQ(reaberturas, 0);
    EXPECT_EQ(m.rowCount(), TModeloProducao::kMaxLinhas);
    ASSERT_TRUE(m.canFetchMore({}));
    const QList<int> novas = Ids(m);
    for (int bloco = 0; m.canFetchMore({}) && bloco < 1000; ++bloco) m.fetchMore({});
    const QList<int> todas = Ids(m);
    EXPECT_TRUE(todas.mid(0, novas.size()) == novas);
    EXPECT_TRUE(std::is_sorted(todas.rbegin(), todas.rend()));
    EXPECT_EQ(QSet<int>(todas.begin(), todas.end()).size(), todas.size());
    EXPECT_EQ(todas.last(), 1);
    EXPECT_EQ(todas.first(), 13020);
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
