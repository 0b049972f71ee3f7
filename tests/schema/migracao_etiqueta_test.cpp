// The label-status table added to a plant database that already has
// production: the plant's rows stay as they were, its accepted boxes get an
// unknown label status, and running it again changes nothing.
#include "support/pg.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vorka::teste;

TEST(MigracaoEtiqueta, MantemOsDadosDaPlantaEDaSituacaoDesconhecidaAsCaixasAceitas) {
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b));
    // The plant as it was before the table existed, with one more accepted box.
    ExecutarSqlAdmin(b, QStringLiteral(
        "drop table vorka_pcp.etiqueta_lote_entrada;"
        "insert into vorka_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, data_etiqueta)"
        " values (2, '00000002007', 1, 20.1, null);"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, mensagem_erro)"
        " values (4, 1, 1000002, 2, 'Gerado Lote Entrada');"));
    QSqlDatabase db = AbrirConexao(b, QStringLiteral("migracao"));
    const QString retrato = QStringLiteral(
        "select md5(coalesce((select string_agg(t::text, '|' order by t.id_lote_entrada) from vorka_pcp.lote_entrada t), '') ||"
        " coalesce((select string_agg(t::text, '|' order by t.id_producao_automatica) from vorka_pcp.producao_automatica t), '') ||"
        " coalesce((select string_agg(t::text, '|' order by t.id_pre_etiqueta) from vorka_pcp.pre_etiqueta t), ''))");
    const QString antes = ValorSql(db, retrato);
    const QString migracao = LerTexto(QStringLiteral(VORKA_SOURCE_DIR "/db/schema/83_etiqueta_caixa.sql"));
    ASSERT_FALSE(migracao.isEmpty());
    ExecutarSqlAdmin(b, migracao);
    ExecutarSqlAdmin(b, migracao);   // again: nothing changes
    EXPECT_EQ(ValorSql(db, retrato), antes);
    EXPECT_EQ(ValorSql(db, QStringLiteral("select string_agg(id_lote_entrada || situacao || impressoes, ',' order by id_lote_entrada)"
                                       " from vorka_pcp.etiqueta_lote_entrada")),
              QStringLiteral("1P0,2P0"));
    // The station's role may write it.
    EXPECT_EQ(ValorSql(db, QStringLiteral("select has_table_privilege('vorka_user', 'vorka_pcp.etiqueta_lote_entrada', 'UPDATE')")),
              QStringLiteral("true"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("migracao"));
}
