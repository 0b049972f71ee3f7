// The host's reader of the production log: it goes on after the database
// dropped its connection (an outage, a restart of the server).
#include "leituras.h"
#include "support/pg.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <utility>

using namespace vorka::teste;

TEST(LeitorRegistros, VoltaDepoisQueOServidorDerrubaAConexao) {
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    QSqlDatabase db = AbrirConexao(b, QStringLiteral("leitor_registros"));
    ASSERT_TRUE(db.isOpen());
    {
        vorka::host::TLeitorRegistros leitor(db, 0);
        QString erro;
        ASSERT_TRUE(leitor.Marcar(&erro)) << erro.toStdString();
        const auto registrar = [&](int id) {
            ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_pcp.producao_automatica (id_producao_automatica, "
                                               "id_linha_producao, data_criacao, mensagem_erro) "
                                               "values (%1, 1, localtimestamp, 'ERROR_0002: Não leitura de peso na balança')")
                                    .arg(id));
        };
        registrar(900001);
        auto novas = leitor.Novas(&erro);
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        ASSERT_EQ(novas.size(), 1);

        // The server ends the reader's session; the next read still answers.
        QSqlQuery pid(db);
        ASSERT_TRUE(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
        ExecutarSqlAdmin(b, QStringLiteral("select pg_terminate_backend(%1)").arg(pid.value(0).toInt()));
        registrar(900002);
        novas = leitor.Novas(&erro);
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        ASSERT_EQ(novas.size(), 1);
        EXPECT_EQ(novas[0].id, 900002);

        // A statement the server refuses is reported, not retried on a new connection.
        ExecutarSqlAdmin(b, QStringLiteral("alter table vorka_pcp.producao_automatica rename to producao_automatica_x"));
        novas = leitor.Novas(&erro);
        EXPECT_TRUE(novas.isEmpty());
        EXPECT_FALSE(erro.isEmpty());
        ExecutarSqlAdmin(b, QStringLiteral("alter table vorka_pcp.producao_automatica_x rename to producao_automatica"));
    }
    db.close();
}

// Stations sharing an order record rows of the pre-label's line: with the ids
// of its own rows the reader takes those, whatever their line, once each,
// also when one is committed only after a later read.
TEST(LeitorRegistros, SoAsLeiturasDaEstacao) {
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    QSqlDatabase db = AbrirConexao(b, QStringLiteral("leitor_proprias"));
    ASSERT_TRUE(db.isOpen());
    {
        QList<qint64> gravadas;   // what this station's threads would hand over
        vorka::host::TLeitorRegistros leitor(db, 2);
        leitor.DefinirProprias([&] { return std::exchange(gravadas, {}); });
        gravadas << 1;   // before the mark: not the run's
        QString erro;
        ASSERT_TRUE(leitor.Marcar(&erro)) << erro.toStdString();
        const auto registrar = [&](int id, int linha) {
            ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_pcp.producao_automatica (id_producao_automatica, "
                                               "id_linha_producao, data_criacao, mensagem_erro) "
                                               "values (%1, %2, localtimestamp, 'ERROR_0002: Não leitura de peso na balança')")
                                    .arg(id)
                                    .arg(linha));
        };
        registrar(900001, 1);   // this station's, on another line
        registrar(900002, 2);   // another station's, on this line
        registrar(900003, 1);   // another station's
        gravadas << 900001 << 900004;   // 900004 not visible yet
        auto novas = leitor.Novas(&erro);
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        ASSERT_EQ(novas.size(), 1);
        EXPECT_EQ(novas[0].id, 900001);
        EXPECT_EQ(novas[0].linha, 1);
        registrar(900004, 3);
        novas = leitor.Novas(&erro);
        ASSERT_EQ(novas.size(), 1);
        EXPECT_EQ(novas[0].id, 900004);
        EXPECT_TRUE(leitor.Novas(&erro).isEmpty());
    }
    db.close();
}
