// The demo plant loads on a fresh database (every key satisfied) and holds
// what each path of the station needs.
#include "common/banco.h"
#include "common/formato.h"
#include "common/sql_parametros.h"
#include "labels/parametros_etiqueta.h"
#include "support/pg.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using vorka::teste::BancoTeste;

// The fixed path is tried before the search path. The result is empty when neither has psql, which
// SetUp reports.
QString Psql() {
    const QString local = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
    if (QFileInfo::exists(local)) return local;
    return QStandardPaths::findExecutable(QStringLiteral("psql"));
}

// Runs one SQL file as the superuser, stopping at the first error.
QString CarregarArquivo(const BancoTeste& b, const QString& arquivo) {
    QProcess p;
    // "-X" keeps a personal psqlrc from changing the run. ON_ERROR_STOP makes psql leave with a
    // failing exit code at the first bad statement; by default it would go on and exit with 0. The
    // arguments go as a list, without a shell, so paths need no quoting.
    p.start(Psql(), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                     QStringLiteral("-h"), b.socket, QStringLiteral("-p"), QString::number(b.porta), QStringLiteral("-U"),
                     QStringLiteral("postgres"), QStringLiteral("-d"), b.nome, QStringLiteral("-f"), arquivo});
    // This is also false when psql could not be started, so that case gives the same message as
    // running past the two minutes. After the kill the process is waited for, since it must not be
    // destroyed while it runs.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("psql did not finish");
    }
    // The exit code means nothing after a crash, so the kind of exit is checked as well. An empty
    // result means success for the caller.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

// Fixture whose database is built once and shared by all its tests: SetUpTestSuite creates it,
// loads every demo file and opens the connection that Valor and the tests use. Loading problems
// are only collected there; SetUp turns them into a skip or a failure in front of each test. As
// the tests share one database, none may change rows that another one counts.
class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_banco = new BancoTeste;
        // A null s_banco is the sign that there is no database: SetUp then skips each test and
        // TearDownTestSuite has nothing to undo.
        if (!vorka::teste::CriarBancoTeste(*s_banco, QStringLiteral("demo"))) {
            delete s_banco;
            s_banco = nullptr;
            return;
        }
        const QDir pasta(QStringLiteral(VORKA_SOURCE_DIR "/db/demo"));
        // The files are loaded in the order of their names, so a file may only refer to rows from
        // files that sort before it.
        for (const QString& f : pasta.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            const QString erro = CarregarArquivo(*s_banco, pasta.filePath(f));
            // The loop goes on after a failing file, so later messages may merely follow from the
            // first one.
            if (!erro.isEmpty()) s_erros += f + QStringLiteral(": ") + erro;
            ++s_arquivos;
        }
        s_db = vorka::teste::AbrirConexao(*s_banco, QStringLiteral("demo"));
    }
    static void TearDownTestSuite() {
        if (!s_banco) return;
        s_db.close();
        // The static handle is emptied first, because Qt wants no live copy of a connection when
        // it is removed. The database object goes last, once nothing is connected through it.
        s_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("demo"));
        delete s_banco;
        s_banco = nullptr;
    }
    void SetUp() override {
        // The order gives the clearest message. No server is a skip, a missing psql is named
        // before the loading errors it would cause, and an empty folder is caught here because it
        // leaves no error text behind.
        if (!s_banco) GTEST_SKIP() << "private PostgreSQL not running";
        ASSERT_FALSE(Psql().isEmpty()) << "psql not found";
        ASSERT_GT(s_arquivos, 0);
        ASSERT_TRUE(s_erros.isEmpty()) << s_erros.toStdString();
    }
    // First column of the first row of a statement run as the application.
    static QVariant Valor(const QString& sql) {
        QSqlQuery q(s_db);
        // A failing statement marks the test as failed but goes on and returns an empty value.
        // That value converts to 0, so without this check a broken query would pass wherever a
        // count of 0 is expected.
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    static inline BancoTeste* s_banco = nullptr;
    static inline QSqlDatabase s_db;
    static inline QString s_erros;
    static inline int s_arquivos = 0;
};

// PostgreSQL can add a foreign key without checking the rows already there, and it then stays
// marked as not validated. The second count requires more than 20 keys, so that a schema with no
// keys at all cannot satisfy the first one.
TEST_F(Demo, CarregaComTodasAsChavesValidas) {
    // Keys are checked on insert; none may have been left unvalidated.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from pg_constraint c join pg_namespace n on n.oid = c.connamespace "
                                   "where n.nspname like 'vorka%' and c.contype = 'f' and not c.convalidated"))
                  .toInt(),
              0);
    EXPECT_GT(Valor(QStringLiteral("select count(*) from pg_constraint c join pg_namespace n on n.oid = c.connamespace "
                                   "where n.nspname like 'vorka%' and c.contype = 'f'"))
                  .toInt(),
              20);
}

// The function must raise an SQL error for any other text: exec gives false only when the
// statement itself fails, so a function that merely returned false would not pass.
TEST_F(Demo, SenhaDoPapelEhADaConfiguracaoDaEstacao) {
    QSqlQuery q(s_db);
    EXPECT_TRUE(q.exec(QStringLiteral("select vorka.habilitar_papel('demo-role')"))) << q.lastError().text().toStdString();
    EXPECT_FALSE(q.exec(QStringLiteral("select vorka.habilitar_papel('outra')")));
}

TEST_F(Demo, QuatroLinhasAutomatizadasDoUsuarioUmaDeCadaTipo) {
    // The last condition is a placeholder that each check fills with its own maker. The other
    // conditions limit the count to active automated lines of the connected database user, in
    // companies that user may see, with a weighing timeout set.
    const QString sql = QStringLiteral(
        "select count(*) from vorka_pcp.linha_producao l "
        "join vorka_pcp.usuario_linha_producao u on u.id_linha_producao = l.id_linha_producao and u.usuario = trim(current_user) "
        "join vorka_fis.empresa e on e.codigo_empresa = l.codigo_empresa "
        "where l.ativa = 1 and l.utiliza_esteira_automatizada = 1 and l.timeout_pesagem > 0 "
        "and e.codigo_empresa in (select codigo_empresa from vorka.empresas_permitidas) and %1");
    EXPECT_EQ(Valor(sql.arg(QStringLiteral("l.fornecedor_esteira_automat is null"))).toInt(), 1);
    EXPECT_EQ(Valor(sql.arg(QStringLiteral("l.fornecedor_esteira_automat = 'Asuan'"))).toInt(), 1);
    // These two makers also need a host and a port on their line. The inner placeholder takes the
    // maker's name before the finished condition goes into the main statement.
    for (const char* maker : {"Aplipack", "Torfresma"})
        EXPECT_EQ(Valor(sql.arg(QStringLiteral("l.fornecedor_esteira_automat = '%1' and l.host_automatizacao is not null "
                                               "and l.port_automatizacao > 0")
                                    .arg(QLatin1String(maker))))
                      .toInt(),
                  1)
            << maker;
}

TEST_F(Demo, EstacaoTemBalancaPadraoLeitorImpressoraETagsDoPLC) {
    // The count is exact, so it fails in both directions: a missing port, tag or default scale
    // gives 0, and a second default scale for the station gives 2 through the join.
    EXPECT_EQ(Valor(QStringLiteral(
                        "select count(*) from vorka_pcp.parametro_balanca p "
                        "join vorka_pcp.parametro_balanca_item i on i.id_parametro_balanca = p.id_parametro_balanca and i.padrao = 1 "
                        "join vorka_pcp.balanca b on b.id_balanca = i.id_balanca "
                        "where p.estacao = 'ESTACAO01' and p.codigo_empresa = 1 and p.porta_leitor is not null "
                        "and p.porta_impressora_1 is not null and p.plc_tag_server is not null and p.plc_tag_read_item1 is not null "
                        "and p.plc_tag_identificador is not null and p.plc_tag_write_item1 is not null"))
                  .toInt(),
              1);
    // One scale must be reached over the network, with both its address and its port filled in.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_pcp.parametro_balanca_item where comunicacao = 'I' "
                                   "and ip is not null and ip_porta > 0"))
                  .toInt(),
              1);
}

TEST_F(Demo, CadaLinhaTemOrdemDeHojeEMilharesDePreEtiquetas) {
    // These checks count the lines or pre-labels that break the rule and expect none. The order is
    // compared with the server's current date, so the demo data must date its orders from the day
    // of loading; a fixed date would fail on the next day.
    EXPECT_EQ(Valor(QStringLiteral(
                        "select count(*) from vorka_pcp.linha_producao l where l.ativa = 1 and not exists ("
                        " select 1 from vorka_pcp.tabela_pcp t join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp"
                        " join vorka_pcp.ordem_producao o on o.id_tabela_pcp = t.id_tabela_pcp"
                        " where t.id_linha_producao = l.id_linha_producao and t.situacao = 'A' and i.situacao = 'A'"
                        " and t.data_programacao::date = current_date)"))
                  .toInt(),
              0);
    // Any active line with fewer than 1000 pre-labels is counted, including one that has none.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_pcp.linha_producao l where l.ativa = 1 and "
                                   "(select count(*) from vorka_pcp.pre_etiqueta p where p.id_linha_producao = l.id_linha_producao) < 1000"))
                  .toInt(),
              0);
    // Pre-labels name the products of their line's order, so every box has an order.
    EXPECT_EQ(Valor(QStringLiteral(
                        "select count(*) from vorka_pcp.pre_etiqueta p where not exists ("
                        " select 1 from vorka_pcp.tabela_pcp t join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp"
                        " where t.id_linha_producao = p.id_linha_producao and i.sequencial_produto = p.sequencial_produto)"))
                  .toInt(),
              0);
    // Pre-labels on an "Aplipack" line need an id_alfa of exactly 7 characters.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_pcp.pre_etiqueta p join vorka_pcp.linha_producao l "
                                   "on l.id_linha_producao = p.id_linha_producao "
                                   "where l.fornecedor_esteira_automat = 'Aplipack' and length(p.id_alfa) <> 7"))
                  .toInt(),
              0);
}

// Each check asks for at least one row for a different path of the weighing: variable standard
// weight, items counted in units, a registered minimum weight, and neither minimum nor standard
// weight. Removing such a row from the demo data leaves its path without an example.
TEST_F(Demo, ProdutosCobremPesoPadraoUnidadesLimitesESeparacaoDeLote) {
    EXPECT_GE(Valor(QStringLiteral("select count(*) from vorka_ven.produto where permite_peso_padrao = 1 and tipo_peso_padrao = 'V'"))
                  .toInt(),
              1);
    EXPECT_GE(Valor(QStringLiteral("select count(*) from vorka_pcp.item_tabela_pcp where tipo_unidade_medida = 'U'")).toInt(), 1);
    EXPECT_GE(Valor(QStringLiteral("select count(*) from vorka_ven.produto where limite_minimo_peso > 0")).toInt(), 1);
    EXPECT_GE(Valor(QStringLiteral("select count(*) from vorka_ven.produto where limite_minimo_peso is null "
                                   "and permite_peso_padrao = 0")).toInt(),
              1);
    // Lot separation is reached from the item through its sales order to the destination. Exactly
    // one item must lead to a destination with separation, sampling and a maximum lot weight all
    // set.
    EXPECT_EQ(Valor(QStringLiteral(
                        "select count(*) from vorka_pcp.item_tabela_pcp i join vorka_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda"
                        " join vorka_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate"
                        " where d.utiliza_separacao_lote = 1 and d.utiliza_coleta_lote = 1 and d.qtde_maxima_kg_lote > 0"))
                  .toInt(),
              1);
    // Every product reaches a layout through its material.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_ven.produto p left join vorka_mat.material m "
                                   "on m.codigo_material = p.codigo_material where m.id_layout_exp is null"))
                  .toInt(),
              0);
}

// A new-format layout counts only if its statement and its template for each of the three
// resolutions hold text; a null fails the comparison just as a blank does. A null novo_layout
// means the old format. In the last check the left join together with "is distinct from" also
// counts a line whose error layout does not exist, which a plain "<>" would let pass.
TEST_F(Demo, LayoutsNovoComTresResolucoesEAntigoPorCampos) {
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_ven.layout_exp where novo_layout = 1 and trim(sql) <> '' "
                                   "and trim(layout_etiqueta) <> '' and trim(layout_etiqueta_300dpi) <> '' "
                                   "and trim(layout_etiqueta_600dpi) <> ''"))
                  .toInt(),
              2);
    EXPECT_GE(Valor(QStringLiteral("select count(*) from vorka_ven.layout_exp l join vorka_ven.layout_exp_registro r "
                                   "on r.id_layout_exp = l.id_layout_exp join vorka_ven.layout_exp_campo c "
                                   "on c.id_layout_exp_registro = r.id_layout_exp_registro "
                                   "where coalesce(l.novo_layout, 0) = 0 and c.tipo = 'V'"))
                  .toInt(),
              3);
    // The error label layout of every automated line exists and is new-format.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from vorka_pcp.linha_producao l left join vorka_ven.layout_exp x "
                                   "on x.id_layout_exp = l.id_layout_pre_etq_erro "
                                   "where l.ativa = 1 and l.imprime_etiqueta_erro = 1 and x.novo_layout is distinct from 1"))
                  .toInt(),
              0);
}

// The layouts' own statements run with the parameters the label side offers,
// each with its data type: numbers come back as numbers, dates as dates.
TEST_F(Demo, SqlDosLayoutsRodaComParametrosDaEtiqueta) {
    using namespace vorka;
    QSqlQuery q(s_db);
    // Sorted by the first column, the key, so linhas[0] belongs to layout 1 and linhas[1] to
    // layout 2.
    ASSERT_TRUE(q.exec(QStringLiteral("select id_layout_exp, sql from vorka_ven.layout_exp where id_layout_exp in (1, 2) "
                                      "order by 1")));
    QStringList linhas;
    while (q.next()) {
        Consulta l(s_db);
        const QString sql = q.value(1).toString();
        l.SQL(sql);
        // Binds a parameter only if the statement names it, in upper or lower case, since the two
        // layouts use different sets of the values offered below. The type number decides both how
        // the value is converted and how it is bound.
        auto ligar = [&](const char* nome, const QVariant& v, int tipo) {
            if (ParametrosSql(sql).contains(QLatin1String(nome), Qt::CaseInsensitive))
                l.Bind(QLatin1String(nome), ValorTipado(QLatin1String(nome), v, tipo), TipoBindDados(tipo));
        };
        ligar("PESO_LIQUIDO", 19.5, tdFlutuante);
        ligar("PESO_BRUTO", 20.4, tdFlutuante);
        // Both dates are at midnight, and the expected texts below show the day alone, without a
        // time.
        ligar("DATA_PRODUCAO", QDateTime(QDate(2026, 12, 15), QTime(0, 0)), tdDataHora);
        ligar("DATA_VALIDADE", QDateTime(QDate(2027, 2, 13), QTime(0, 0)), tdDataHora);
        ligar("NUMERO_CAIXA", QStringLiteral("00001001007"), tdTexto);
        ligar("CODIGO_EMPRESA", 1.0, tdFlutuante);
        ligar("CODIGO_PRODUTO", QStringLiteral("1001"), tdTexto);
        // The layout's number is added to the message, as the failing statement comes from the
        // database and not from this code.
        ASSERT_NO_THROW(l.Open()) << q.value(0).toInt();
        ASSERT_FALSE(l.Eof());
        QStringList campos;
        // VarToStr writes values the Brazilian way, so 19.5 is compared as "19,5" and a date as
        // day/month/year.
        for (int i = 0; i < l.Registro().count(); ++i) campos << VarToStr(l.Campo(i));
        linhas << campos.join(u'|');
    }
    // Fatal on purpose: with fewer than two rows the indexes below would run past the end of the
    // list. The comparisons look only at the end of each line, so the columns before it may change
    // freely.
    ASSERT_EQ(linhas.size(), 2);
    // ZPL layout: the template takes the values as text.
    EXPECT_TRUE(linhas[0].endsWith(QStringLiteral("|19,5|20,4|15/12/2026|13/02/2027|00001001007|000001001000001001007")))
        << linhas[0].toStdString();
    // Field layout: its formats work on the number and the date-times.
    EXPECT_TRUE(linhas[1].endsWith(QStringLiteral("|19,5|00001001007|15/12/2026|13/02/2027"))) << linhas[1].toStdString();
}

}  // namespace
