// The weighing log added to a plant database that already has production:
// the plant's rows stay as they were, the log starts empty, running the
// schema again keeps the records, and the station's role may only add them.
#include "support/pg.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vorka::teste;

TEST(MigracaoPesagem, MantemOsDadosDaPlantaERegistrosJaFeitos) {
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b));
    // The plant as it was before the log existed.
    ExecutarSqlAdmin(b, QStringLiteral("drop table vorka_pcp.registro_pesagem cascade"));
    QSqlDatabase db = AbrirConexao(b, QStringLiteral("migracao_pesagem"));
    const QString retrato = QStringLiteral(
        "select md5(coalesce((select string_agg(t::text, '|' order by t.id_lote_entrada) from vorka_pcp.lote_entrada t), '') ||"
        " coalesce((select string_agg(t::text, '|' order by t.id_producao_automatica) from vorka_pcp.producao_automatica t), '') ||"
        " coalesce((select string_agg(t::text, '|' order by t.id_lote_entrada) from vorka_pcp.etiqueta_lote_entrada t), '') ||"
        " coalesce((select string_agg(t::text, '|' order by t.id_pre_etiqueta) from vorka_pcp.pre_etiqueta t), ''))");
    const QString antes = ValorSql(db, retrato);
    const QString migracao = LerTexto(QStringLiteral(VORKA_SOURCE_DIR "/db/schema/84_registro_pesagem.sql"));
    const QString permissoes = LerTexto(QStringLiteral(VORKA_SOURCE_DIR "/db/schema/99_grants.sql"));
    ASSERT_FALSE(migracao.isEmpty());
    ASSERT_FALSE(permissoes.isEmpty());
    ExecutarSqlAdmin(b, migracao);
    ExecutarSqlAdmin(b, permissoes);
    EXPECT_EQ(ValorSql(db, QStringLiteral("select count(*) from vorka_pcp.registro_pesagem")), QStringLiteral("0"));
    // A box of the demo weighed now, as the station records it.
    const QString entrada = ValorSql(db, QStringLiteral("select min(id_lote_entrada) from vorka_pcp.lote_entrada"));
    EXPECT_EQ(ValorSql(db, QStringLiteral("select vorka_pcp.registrar_pesagem('ESTACAO01', %1, 1000001, 'modelo=X', 'P')").arg(entrada)),
              QStringLiteral("1"));
    EXPECT_EQ(ValorSql(db, QStringLiteral("select vorka_pcp.registrar_etiqueta(%1, 'I')").arg(entrada)), QStringLiteral("2"));
    const QString registros = QStringLiteral(
        "select string_agg(numero || tipo || situacao_etiqueta || encode(hash, 'hex'), ',' order by numero) from vorka_pcp.registro_pesagem");
    const QString feitos = ValorSql(db, registros);
    ExecutarSqlAdmin(b, migracao);   // again: the records stay
    ExecutarSqlAdmin(b, permissoes);
    EXPECT_EQ(ValorSql(db, registros), feitos);
    EXPECT_EQ(ValorSql(db, QStringLiteral("select count(*) from vorka_pcp.registro_pesagem p"
                                       " where p.hash <> sha256(vorka_pcp.registro_pesagem_canonico(p))")),
              QStringLiteral("0"));
    // Net and tare from the entry, gross their sum.
    EXPECT_EQ(ValorSql(db, QStringLiteral("select count(*) from vorka_pcp.registro_pesagem r join vorka_pcp.lote_entrada le using (id_lote_entrada)"
                                       " where r.peso_liquido = coalesce(le.peso, 0) and r.tara = coalesce(le.tara_total, 0)"
                                       " and r.peso_bruto = r.peso_liquido + r.tara")),
              QStringLiteral("2"));
    EXPECT_EQ(ValorSql(db, retrato), antes);
    for (const char* p : {"SELECT", "INSERT", "UPDATE", "DELETE", "TRUNCATE"})
        EXPECT_EQ(ValorSql(db, QStringLiteral("select has_table_privilege('vorka_user', 'vorka_pcp.registro_pesagem', '%1')").arg(QLatin1String(p))),
                  QLatin1String(p) == u"SELECT" || QLatin1String(p) == u"INSERT" ? QStringLiteral("true") : QStringLiteral("false"))
            << p;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("migracao_pesagem"));
}
