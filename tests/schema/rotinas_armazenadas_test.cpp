// Stored routines of the stand-in database, called as the station calls them.
#include "support/pg.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

using vorka::teste::BancoTeste;

// Calls the database's stored functions through SQL and compares their answers with values worked
// out by hand from a small seeded plant. For each test SetUp creates the database, opens m_db and
// inserts the shared rows, so a test may change them without affecting the next one. Tests add
// their own rows with ExecutarSqlAdmin, then ask through Valor when a value matters or through
// Executar when success or failure does. Both use the single connection m_db, which matters where
// a routine keeps state per session. The expected numbers depend on the ids and weights seeded in
// SetUp, so changing a seed row means recalculating them.
class Rotinas : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
        // TearDown, which then works on a connection that was never opened.
        if (!vorka::teste::CriarBancoTeste(m_banco, QStringLiteral("rot"))) GTEST_SKIP() << "private PostgreSQL not running";
        m_db = vorka::teste::AbrirConexao(m_banco, QStringLiteral("rotinas"));
        vorka::teste::ExecutarSqlAdmin(m_banco, QStringLiteral(R"(
            INSERT INTO vorka_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'E');
            INSERT INTO vorka_ven.embalagem VALUES (1, 'Caixa', 0.800, 1, 0.010), (2, 'Sem plástico', 0.500, 0, 0.050);
            INSERT INTO vorka_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_embalagem)
                 VALUES (1, '1001', 'A', 1), (2, '1002', 'B', 2), (3, '1003', 'C', NULL);
            INSERT INTO vorka_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao) VALUES (1, 1, 'L1'), (2, 1, 'L2');
            INSERT INTO vorka_pcp.turno VALUES (1, 1, 'Sempre', '00:00', '23:59:59.999'), (2, 1, 'Nunca', '12:00', '12:00'),
                                               (3, 1, 'Noite', '23:59:59.999', '23:59:59.9995');
            INSERT INTO vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, id_turno)
                 VALUES (1, 1, 1, NULL), (2, 1, 1, 1), (3, 1, 1, 2), (4, 1, 2, 1), (5, 1, 1, NULL);
            INSERT INTO vorka_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao) VALUES (1, 1, 'E1');
            INSERT INTO vorka_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, padrao, porta)
                 VALUES (7, 1, 1, 'COM3');
        )"));
    }
    // The order matters: Qt warns that a connection is still in use if removeDatabase runs while a
    // QSqlDatabase handle refers to it, so m_db is closed and replaced by an empty handle first.
    // Removing the name lets the next test register "rotinas" again.
    void TearDown() override {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rotinas"));
    }
    // Returns the first column of the first row, with parametros bound to the "?" marks in order.
    // No row gives a null QVariant, and so does an SQL NULL, so callers cannot tell the two apart
    // by isNull. Errors are reported with EXPECT because the ASSERT macros need a function
    // returning void; the test therefore continues after a failed statement.
    QVariant Valor(const QString& sql, const QVariantList& parametros = {}) {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& p : parametros) q.addBindValue(p);
        EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    // Unlike Valor, does not fail the test when the server refuses the statement, so it also suits
    // calls that must be refused. The sql is sent as it stands, without parameters.
    bool Executar(const QString& sql) {
        QSqlQuery q(m_db);
        const bool ok = q.exec(sql);
        m_erro = q.lastError().text();
        return ok;
    }
    BancoTeste m_banco;
    // Also the session in which pending inconsistencies are kept: registering and recording them
    // must both go through this connection.
    QSqlDatabase m_db;
    // Error text of the latest Executar, overwritten by each call, so it has to be read before the
    // next one.
    QString m_erro;
};

// The gross weight is the net weight, plus the tare, plus the pieces times the plastic weight when
// the packaging's flag is on. With an order tare of 1.5 the first product gives 1.5 + 10 x 0.010 =
// 1.600, so the plastic still counts when the box weight is replaced.
TEST_F(Rotinas, PesoBrutoSomaTaraDaCaixaEPlasticoPorPeca) {
    struct Caso {
        int produto;
        double liquido, pecas, caixas, tara, esperado;
    } casos[] = {
        {1, 0, 10, 1, 0, 0.900},      // box 0.800 + 10 pieces x 0.010
        {1, 18, 10, 1, 0, 18.900},    // plus the net weight
        {1, 0, 10, 1, 1.5, 1.600},    // the order's tare replaces the box
        {1, 0, 0, 2, 0, 1.600},       // two boxes
        {2, 0, 10, 1, 0, 0.500},      // packaging without plastic
        {3, 5, 10, 1, 0, 5.000},      // product without packaging
    };
    // The result passes through floating point, so the comparison allows the few last-place units
    // of EXPECT_DOUBLE_EQ instead of asking for exact equality.
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(Valor(QStringLiteral("select vorka_ven.peso_bruto_produto(?, ?, ?, ?, ?)"),
                               {c.produto, c.liquido, c.pecas, c.caixas, c.tara})
                             .toDouble(),
                         c.esperado)
            << "produto " << c.produto << " líquido " << c.liquido << " peças " << c.pecas << " tara " << c.tara;
}

// Each run of mask letters sets a minimum width, filled with zeros on the left: PPPPPP turns 1002
// into 001002 and SS turns 7 into 07. A null or blank mask gives the same label as
// DDMMAA-PPPP-SSS. Year letters may be A or Y, and other text such as "LT " is copied through.
TEST_F(Rotinas, EtiquetaDoLoteSegueAMascara) {
    struct Caso {
        const char* codigo;
        int sequencia;
        QVariant mascara;
        const char* esperado;
    } casos[] = {
        {"1002", 7, QVariant(), "151226-1002-007"},
        {"1002", 7, QStringLiteral("   "), "151226-1002-007"},
        {"1002", 7, QStringLiteral("DDMMAA-PPPP-SSS"), "151226-1002-007"},
        {"1002", 7, QStringLiteral("AAAAMMDD/PPPPPP/SS"), "20261215/001002/07"},
        {"1002", 1234, QStringLiteral("LT SS"), "LT 1234"},         // never cut
        {"123456", 3, QStringLiteral("PPPP.S"), "123456.3"},
        {"1002", 5, QStringLiteral("YYMMDD"), "261215"},
    };
    // The casts give each parameter a definite type, including the mask when it is bound as null
    // and carries no type of its own.
    for (const auto& c : casos)
        EXPECT_EQ(Valor(QStringLiteral("select vorka_pcp.pkg_lote_separacao_etiqueta_lote("
                                       "cast(? as timestamp), cast(? as varchar), cast(? as numeric), cast(? as varchar))"),
                        {QStringLiteral("2026-12-15 10:30"), QString::fromLatin1(c.codigo), c.sequencia, c.mascara})
                      .toString(),
                  QString::fromLatin1(c.esperado))
            << c.esperado;
}

// The letter returned is not the one stored: an open 'I' row gives 'S', and an 'I' row that has an
// end gives 'P' even without a 'P' row after it. An open 'F' row after a closed start gives 'F'.
TEST_F(Rotinas, SituacaoDaOrdemPeloHistorico) {
    struct Caso {
        const char* historico;  // rows inserted before asking, oldest first
        const char* situacao;
        const char* codigo;
    } casos[] = {
        {"", "Não Iniciada", "A"},
        {"('I', localtimestamp - interval '1 hour', NULL)", "Iniciada", "S"},
        {"('I', localtimestamp - interval '2 hour', localtimestamp - interval '1 hour')", "Parada", "P"},
        {"('I', localtimestamp - interval '2 hour', localtimestamp - interval '1 hour'), ('P', localtimestamp - interval '1 hour', NULL)",
         "Parada", "P"},
        {"('I', localtimestamp - interval '3 hour', localtimestamp - interval '2 hour'), ('F', localtimestamp - interval '1 hour', NULL)",
         "Finalizada", "F"},
    };
    for (const auto& c : casos) {
        // Each case must start from an empty history, otherwise the rows of the previous case
        // would take part in the answer.
        vorka::teste::ExecutarSqlAdmin(m_banco, QStringLiteral("DELETE FROM vorka_pcp.historico_horas_tabela_pcp"));
        // An empty case inserts nothing, since VALUES without rows is a syntax error. In the
        // insert, data_fim is cast to timestamp because a column holding just NULLs would
        // otherwise be taken as text.
        if (*c.historico)
            vorka::teste::ExecutarSqlAdmin(
                m_banco, QStringLiteral("INSERT INTO vorka_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_inicio, data_fim) "
                                        "SELECT 1, s, i, f::timestamp FROM (VALUES %1) v(s, i, f)")
                             .arg(QLatin1String(c.historico)));
        // The description is compared as UTF-8 because "Não Iniciada" has an accent; the codes are
        // plain ASCII.
        EXPECT_EQ(Valor(QStringLiteral("select vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(1)")).toString(),
                  QString::fromUtf8(c.situacao))
            << c.historico;
        EXPECT_EQ(Valor(QStringLiteral("select vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(1)")).toString(),
                  QString::fromLatin1(c.codigo))
            << c.historico;
    }
    // Another order's history does not count.
    EXPECT_EQ(Valor(QStringLiteral("select vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(5)")).toString(),
              QStringLiteral("A"));
}

TEST_F(Rotinas, OrdemVisivelNoTurno) {
    struct Caso {
        int ordem, linha;
        QVariant esperado;  // null: order without a shift
    } casos[] = {
        {1, 1, QVariant()},  // no shift
        {2, 1, 1},           // shift covering the day
        {3, 1, 0},           // empty shift
        {4, 0, 1},           // any line
        {4, 1, QVariant()},  // order of another line: no row
        {99, 1, QVariant()}, // no such order
    };
    for (const auto& c : casos) {
        const QVariant v = Valor(QStringLiteral("select vorka_pcp.pkg_linha_producao_visualizaopturno(?, ?, 'I')"),
                                 {c.ordem, c.linha});
        // Nullness is compared first because toInt turns a null into 0, which would pass for
        // "outside the shift".
        EXPECT_EQ(v.isNull(), c.esperado.isNull()) << "ordem " << c.ordem;
        if (!c.esperado.isNull()) {
            EXPECT_EQ(v.toInt(), c.esperado.toInt()) << "ordem " << c.ordem;
        }
    }
}

TEST_F(Rotinas, PortaSerialDetectadaGravadaNoItem) {
    // Item 7 starts with COM3 from the seed, so reading COM7 back proves the write.
    Valor(QStringLiteral("select vorka_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(?, ?)"), {7.0, QStringLiteral("COM7")});
    EXPECT_EQ(Valor(QStringLiteral("select porta from vorka_pcp.parametro_balanca_item where id_parametro_balanca_item = 7")).toString(),
              QStringLiteral("COM7"));
    // A device path keeps its case; a blank name changes nothing.
    Valor(QStringLiteral("select vorka_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(?, ?)"),
          {7.0, QStringLiteral("/dev/ttyUSB0")});
    // Follows the device path on purpose: the path must survive this call, so one read afterwards
    // checks both the kept case and the ignored blank.
    Valor(QStringLiteral("select vorka_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(?, ?)"), {7.0, QStringLiteral("  ")});
    EXPECT_EQ(Valor(QStringLiteral("select porta from vorka_pcp.parametro_balanca_item where id_parametro_balanca_item = 7")).toString(),
              QStringLiteral("/dev/ttyUSB0"));
    // No item 8 exists, and the routine must raise an error instead of updating nothing in
    // silence. Executar is used because Valor would count that error as a test failure.
    EXPECT_FALSE(Executar(QStringLiteral("select vorka_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(8, 'COM1')")));
}

TEST_F(Rotinas, InconsistenciasSaoDaSessaoEGravadasSoPeloPacote) {
    ASSERT_TRUE(Executar(QStringLiteral(
        "select vorka_fis.pkg_inconsistencia_contabil_registra_inconsistencia(1, localtimestamp, 'NF 10', 'NFE', '10', 'Conta sem centro de custo')")))
        << m_erro.toStdString();
    // Registering only keeps the entry pending in the session; the table stays empty until the
    // recording call below.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_fis.inconsistencia_contabilizacao")).toInt(), 0);
    ASSERT_TRUE(Executar(QStringLiteral("select vorka_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"))) << m_erro.toStdString();
    EXPECT_EQ(Valor(QStringLiteral("select descricao_erro from vorka_fis.inconsistencia_contabilizacao")).toString(),
              QStringLiteral("Conta sem centro de custo"));
    // Recorded once: a second call adds nothing.
    ASSERT_TRUE(Executar(QStringLiteral("select vorka_fis.pkg_inconsistencia_contabil_grava_inconsistencia()")));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_fis.inconsistencia_contabilizacao")).toInt(), 1);

    // Another session neither sees nor deletes this session's rows.
    {
        // A second connection is a second server session on the same database.
        QSqlDatabase outra = vorka::teste::AbrirConexao(m_banco, QStringLiteral("rotinas_outra"));
        QSqlQuery q(outra);
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from vorka_fis.inconsistencia_contabilizacao")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        // The delete must succeed yet touch none of the first session's rows; the count on m_db
        // after this block confirms it.
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM VORKA_FIS.INCONSISTENCIA_CONTABILIZACAO")));
        q.finish();
        outra.close();
    }
    // Stands outside the block so that q and outra are already destroyed when the connection is
    // removed.
    QSqlDatabase::removeDatabase(QStringLiteral("rotinas_outra"));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_fis.inconsistencia_contabilizacao")).toInt(), 1);

    // Reset forgets what is pending; the window's delete empties the list.
    ASSERT_TRUE(Executar(QStringLiteral(
        "select vorka_fis.pkg_inconsistencia_contabil_registra_inconsistencia(1, NULL, 'NF 11', 'NFE', '11', 'x')")));
    // Reset comes before the recording call: had 'NF 11' stayed pending, that call would write it
    // and the final count would be 1. The delete in between removes 'NF 10', recorded earlier.
    ASSERT_TRUE(Executar(QStringLiteral("select vorka_fis.pkg_inconsistencia_contabil_zera_inconsistencia()")));
    ASSERT_TRUE(Executar(QStringLiteral("DELETE FROM VORKA_FIS.INCONSISTENCIA_CONTABILIZACAO")));
    ASSERT_TRUE(Executar(QStringLiteral("select vorka_fis.pkg_inconsistencia_contabil_grava_inconsistencia()")));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_fis.inconsistencia_contabilizacao")).toInt(), 0);
}

// Pieces still allowed for an order item under piece control.
TEST_F(Rotinas, PecasRestantesDoItemPelaMateriaPrimaQueEntrou) {
    // Order 1 is on a line of type 'D' with three deboning weighings, order 4 on a line of type
    // 'M'. Of the five carcasses, four belong to today's purchase order, three 'EX' and one 'NR';
    // the fifth is from yesterday and must not count. Destinations 1 and 2 are domestic with model
    // 'N', destination 3 is not and has model 'S'.
    vorka::teste::ExecutarSqlAdmin(m_banco, QStringLiteral(R"(
        INSERT INTO vorka_ven.grupo_produto VALUES (1, 'G1'), (2, 'G2');
        UPDATE vorka_ven.produto SET id_grupo_produto = 1 WHERE sequencial_produto IN (1, 2);
        UPDATE vorka_ven.produto SET id_grupo_produto = 2 WHERE sequencial_produto = 3;
        UPDATE vorka_pcp.linha_producao SET tipo_processo = 'D' WHERE id_linha_producao = 1;
        UPDATE vorka_pcp.linha_producao SET tipo_processo = 'M' WHERE id_linha_producao = 2;
        UPDATE vorka_pcp.tabela_pcp SET data_programacao = current_date;
        INSERT INTO vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, fator_rastreabilidade_desossa)
             VALUES (1, 1, 1, 2), (2, 1, 2, 4), (3, 1, 3, 0), (4, 4, 1, NULL);
        INSERT INTO vorka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) VALUES (1, 1), (4, 4);
        INSERT INTO vorka_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto)
             VALUES (1, 1, 3), (2, 1, 3), (3, 1, 2);
        INSERT INTO vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, id_tabela_pcp, id_item_tabela_pcp, quantidade, producao)
             VALUES (1, 1, 1, 1, 1, 1), (2, 2, 1, 2, 4, 1);
        INSERT INTO vorka_pec.ordem_compra_gado VALUES (1, 1, current_date, NULL, 2), (2, 1, current_date - 1, NULL, 1);
        INSERT INTO vorka_pec.lote_abate (id_lote_abate, id_ordem_compra_gado) VALUES (1, 1), (2, 2);
        INSERT INTO vorka_pec.registro_abate (id_registro_abate, id_lote_abate) VALUES (1, 1), (2, 1), (3, 2);
        INSERT INTO vorka_pec.carcaca_pesagem (id_carcaca_pesagem, id_registro_abate, resultado_classificacao)
             VALUES (1, 1, 'EX'), (2, 1, 'EX'), (3, 2, 'EX'), (4, 2, 'NR'), (5, 3, 'EX');
        INSERT INTO vorka_pec.destino_abate (id_destino_abate, descricao, mercado_interno, tipo_destino, modelo_rastreabilidade)
             VALUES (1, 'MI', 1, 'D', 'N'), (2, 'MI 2', 1, 'D', 'N'), (3, 'UE', 0, 'E', 'S');
        INSERT INTO vorka_ven.ordem_venda (id_ordem_venda, id_destino_abate) VALUES (1, 3), (2, 1);
    )"));
    // Takes the product's code, not its sequencial_produto, and yields null when the item is not
    // of that product.
    const auto restante = [&](int item, const char* produto) {
        return Valor(QStringLiteral("select vorka_pcp.quantidade_pc_restante(cast(? as numeric), cast(? as varchar))"),
                     {item, QString::fromLatin1(produto)});
    };
    // 3 deboning heads x factor 2, less its own 1 piece and the group's 4 pieces
    // brought back through their factor 4 (4 / 4 x 2).
    EXPECT_DOUBLE_EQ(restante(1, "1001").toDouble(), 3.0);
    // Another product's entries of a group in its composition family: the
    // largest per-product sum counts.
    vorka::teste::ExecutarSqlAdmin(m_banco, QStringLiteral(
        "INSERT INTO vorka_pcp.familia_composicao_produto VALUES (1, 9, 2, NULL);"
        "UPDATE vorka_ven.produto SET id_familia = 9 WHERE sequencial_produto = 1;"
        "INSERT INTO vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, id_tabela_pcp, id_item_tabela_pcp, quantidade)"
        " VALUES (3, 3, 1, 3, 5), (4, 3, 1, 3, 1.25);"));
    // Product 3 has 5 + 1.25 = 6.25 in two entries, summed before being deducted. The result is
    // -3.25: an order past its allowance gives a negative number, not zero.
    EXPECT_DOUBLE_EQ(restante(1, "1001").toDouble(), 6 - (1 + 2 + 6.25));
    // Factor 0 admits nothing; entries of products whose family holds this
    // product's group count whole.
    EXPECT_DOUBLE_EQ(restante(3, "1003").toDouble(), 0 * 3 - (6.25 + 1));
    // Slaughter line without a sales order: the day's carcasses once per
    // domestic destination (4 x 2).
    EXPECT_DOUBLE_EQ(restante(4, "1001").toDouble(), 8.0);
    // With a sales order: its destination's traceability model picks the results.
    vorka::teste::ExecutarSqlAdmin(m_banco, QStringLiteral("UPDATE vorka_pcp.item_tabela_pcp SET id_ordem_venda = 1 WHERE id_item_tabela_pcp = 4"));
    // Sales order 1 goes to destination 3, whose model 'S' admits only the 'EX' carcasses: 3 of
    // the 4.
    EXPECT_DOUBLE_EQ(restante(4, "1001").toDouble(), 3.0);
    vorka::teste::ExecutarSqlAdmin(m_banco, QStringLiteral("UPDATE vorka_pcp.item_tabela_pcp SET id_ordem_venda = 2 WHERE id_item_tabela_pcp = 4"));
    // Destination 1 has model 'N', so the 'NR' carcass counts too. The 4 is not doubled as it was
    // without a sales order, since one destination is now known.
    EXPECT_DOUBLE_EQ(restante(4, "1001").toDouble(), 4.0);
    // Item of another product: no row.
    EXPECT_TRUE(restante(1, "1002").isNull());
}

TEST_F(Rotinas, RegistroDeProducaoTemOrigemAutomaticaPorPadrao) {
    ASSERT_TRUE(Executar(QStringLiteral(
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, mensagem_erro, data_criacao, usuario_criacao) "
        "values (nextval('vorka_pcp.sq_producao_automatica'), 0, 'ERROR_0004: x', localtimestamp, current_user)")))
        << m_erro.toStdString();
    // Needs no filter, since the row just inserted is the only one in the table.
    EXPECT_EQ(Valor(QStringLiteral("select origem_automatica from vorka_pcp.producao_automatica")).toInt(), 1);
}

// nextval really advances each sequence. A missing one fails inside Valor, and again here because
// the null result reads as 0.
TEST_F(Rotinas, SequenciasDoProcessoExistem) {
    for (const char* s : {"vorka_pcp.sq_numero_caixa", "vorka_pcp.sq_producao_automatica", "vorka_pcp.sq_lote_entrada",
                          "vorka_pcp.sq_lote_separacao"})
        EXPECT_GT(Valor(QStringLiteral("select nextval(cast(? as regclass))"), {QString::fromLatin1(s)}).toLongLong(), 0) << s;
}

}  // namespace
