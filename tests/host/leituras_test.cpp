// The host's reader of the production log: it goes on after the database
// dropped its connection (an outage, a restart of the server).
#include "leituras.h"
#include "support/pg.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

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
