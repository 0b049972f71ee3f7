// Shared database routines against a real database, and the pure ones by table.
#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "common/sql_parametros.h"
#include "production/datamodule.h"
#include "support/biblioteca.h"

#include <QSqlQuery>
#include <QThread>
#include <memory>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

// Checks the shared routines in two groups. Tests on this fixture work against a database prepared
// in SetUp and are skipped when it can't be created; the RotinasPuras tests need none. A database
// test usually inserts its rows with ExecutarSqlAdmin, calls the routine under test and compares
// the result, or reads the tables back through Um. The host supplies the connection, so Um can't
// be used once a test has reset it.
class Rotinas : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once, so host stays null and the test body doesn't run.
        // TearDown still does, and resetting a null pointer is harmless.
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({});
    }
    void TearDown() override { host.reset(); }
    // Gives the first column of the first row. No row gives a null QVariant, and so does failing
    // SQL, which also marks the test as failed.
    QVariant Um(const QString& sql) {
        QSqlQuery q(host->Conexao());
        EXPECT_TRUE(q.exec(sql));
        return q.next() ? q.value(0) : QVariant();
    }
    BancoTeste b;
    std::unique_ptr<HostTeste> host;
};

TEST_F(Rotinas, NomeEmpresa) {
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_fis.empresa (codigo_empresa, razao_social) values (3, 'Frigorífico Exemplo Ltda')"));
    // The accented letter is raised to upper case as well: "í" becomes "Í".
    EXPECT_EQ(NomeEmpresa(3), QStringLiteral("FRIGORÍFICO EXEMPLO LTDA"));
    // No query for zero or less: works even without any connection.
    host.reset();
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-2), QStringLiteral("<Todas>"));
}

TEST_F(Rotinas, BuscarValor) {
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_fis.empresa (codigo_empresa, razao_social, nome_fantasia) values "
                                       "(1, 'A', 'X'), (2, 'B', 'X'), (3, 'C', 'Y')"));
    EXPECT_TRUE(BuscarValor("vorka_fis.empresa", "razao_social", "codigo_empresa", "", 99).isNull());
    EXPECT_EQ(BuscarValor("vorka_fis.empresa", "razao_social", "codigo_empresa", "", 2).toString(), "B");
    // The key may be an expression. Companies 1 and 2 both have the name X, and the extra
    // condition drops company 1, which leaves "B".
    EXPECT_EQ(BuscarValor("vorka_fis.empresa", "razao_social", "upper(nome_fantasia)", "codigo_empresa > 1", "X").toString(), "B");
    // Without the condition two rows match and no order is asked for, so either name is right.
    const QString primeira = BuscarValor("vorka_fis.empresa", "razao_social", "nome_fantasia", "", "X").toString();
    EXPECT_TRUE(primeira == "A" || primeira == "B");
    // A name is never a way into the statement.
    EXPECT_THROW(BuscarValor("vorka_fis.empresa; drop table x", "a", "b", "", 1), EVorka);
}

TEST_F(Rotinas, ValorConfiguracao) {
    // With no row in the table the answer is null, not an error. The second call spells the column
    // in capitals to show that case doesn't matter.
    EXPECT_TRUE(ValorConfiguracao("utiliza_rendimento").isNull());
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka.config_vorka (utiliza_rendimento) values (1)"));
    EXPECT_EQ(ValorConfiguracao("UTILIZA_RENDIMENTO").toInt(), 1);
}

TEST_F(Rotinas, ProximoSequencial) {
    const double a = ProximoSequencial("  VORKA_PCP.SQ_NUMERO_CAIXA  ");
    // Spaces and case are ignored, so both spellings draw from one sequence and the second number
    // follows the first. This holds while nothing else draws from it in between.
    EXPECT_EQ(ProximoSequencial("vorka_pcp.sq_numero_caixa"), a + 1);
    // An unknown name and one that isn't a name at all end in the same error, which quotes the
    // name trimmed.
    for (const QString& nome : {QStringLiteral(" vorka_pcp.nao_existe "), QStringLiteral("x; drop table y")}) {
        try {
            ProximoSequencial(nome);
            ADD_FAILURE() << "no error for " << nome.toStdString();
        } catch (const EVorka& e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Sequence %1 não existe!").arg(nome.trimmed()));
        }
    }
}

TEST_F(Rotinas, ClausulaInPorTipo) {
    // The value's type picks the column: the double and the int go to numero, the date-time to
    // data and the text to caracter. Key 8 is there to show later that deleting key 9 leaves other
    // keys alone.
    InserirClausulaIn(9, 12.5);
    InserirClausulaIn(9, 7);
    InserirClausulaIn(9, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    InserirClausulaIn(9, QStringLiteral("Ação"));
    InserirClausulaIn(8, 1.0);
    // Ordered as numbers, 7 comes before 12.5; ordered as text it would come after.
    EXPECT_EQ(Um("select string_agg(numero::text, ',' order by numero) from vorka.clausula_in where chave = 9").toString(), "7,12.5");
    EXPECT_EQ(Um("select data::date::text from vorka.clausula_in where chave = 9 and data is not null").toString(), "2026-03-04");
    EXPECT_EQ(Um("select caracter from vorka.clausula_in where chave = 9 and caracter is not null").toString(), "Ação");
    // Bool, null, 64-bit and unsigned values are refused, although a plain int such as the 7 above
    // is accepted.
    for (const QVariant& v : {QVariant(true), QVariant(), QVariant(qint64(5)), QVariant(5u)}) {
        try {
            InserirClausulaIn(9, v);
            ADD_FAILURE() << "accepted " << v.typeName();
        } catch (const EVorka& e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    ExcluirClausulaIn(9);
    EXPECT_EQ(Um("select count(*) from vorka.clausula_in where chave = 9").toInt(), 0);
    EXPECT_EQ(Um("select count(*) from vorka.clausula_in where chave = 8").toInt(), 1);
}

TEST_F(Rotinas, ServidorUsuarioLogoEMarcaLayout) {
    const QDateTime agora = QDateTime::currentDateTime();
    // The margin of five hours either way leaves room for the two clocks to be read in different
    // zones.
    EXPECT_LT(std::abs(DataHoraServidor().secsTo(agora)), 5 * 3600);
    EXPECT_EQ(UsuarioBanco(), QStringLiteral("vorka"));
    EXPECT_FALSE(LogotipoEmpresa().has_value());
    // A 1x1 PNG as the logo of the session's company.
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_fis.empresa (codigo_empresa, razao_social, logotipo) values (1, 'A', "
                                       "decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'))"));
    // The company has to be set before the logo is asked for, since the logo is that of the
    // session's company.
    DataModule_Library->SetEmpresa(1);
    auto logo = LogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), QSize(1, 1));
    EXPECT_EQ(EmpresaAtual().toInt(), 1);
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_ven.layout_exp (id_layout_exp) values (5)"));
    MarcarUtilizacaoLayout(QStringLiteral("DATA_BASE"), 5);
    // The row was inserted with its id alone, so the date of use comes from the call above.
    EXPECT_FALSE(Um("select data_utilizacao from vorka_ven.layout_exp where id_layout_exp = 5").isNull());
}

TEST(RotinasPuras, NomeEstacao) {
    const QString pc = NomeComputador().toUpper();
    // The computer's name is expected for a variable that is unset, blank, "Console" or "MS Sans
    // Serif" with or without outer spaces, shorter than four characters, or holding "?" or "ÿ".
    // Thus "abc" falls back and "abcd" is kept. An accepted name is raised to upper case but keeps
    // its spaces, as "  LINHA01 " shows.
    const QList<QPair<QVariant, QString>> casos = {
        {QVariant(), pc},
        {QStringLiteral("   "), pc},
        {QStringLiteral("Console"), pc},
        {QStringLiteral("  MS Sans Serif "), pc},
        {QStringLiteral("abc"), pc},
        {QStringLiteral("est?1"), pc},
        {QStringLiteral("estaÿ"), pc},
        {QStringLiteral("abcd"), QStringLiteral("ABCD")},
        {QStringLiteral("  linha01 "), QStringLiteral("  LINHA01 ")},
    };
    // The variable belongs to the whole process, so its value is kept for after the loop. The loop
    // uses EXPECT, which carries on after a mismatch and so still reaches the line that puts it
    // back.
    const QByteArray antes = qgetenv("ClientName");
    for (const auto& [valor, esperado] : casos) {
        // A null value in the table stands for a variable that isn't set at all, as opposed to a
        // blank one.
        if (valor.isNull()) qunsetenv("ClientName");
        else qputenv("ClientName", valor.toString().toUtf8());
        EXPECT_EQ(NomeEstacao(), esperado) << valor.toString().toStdString();
    }
    qputenv("ClientName", antes);
    EXPECT_LE(NomeComputador().size(), 15);
    EXPECT_FALSE(NomeComputador().contains(u'.'));
}

// Four hex digits make one character, low byte first: "4100" is 0x0041, "A", and "E700" is 0x00E7,
// "ç". Digits that don't complete a character are dropped, so "410" gives nothing and "4100420"
// gives only "A".
TEST(RotinasPuras, HexParaTexto) {
    EXPECT_EQ(HexParaTexto(QByteArray()), QString());
    EXPECT_EQ(HexParaTexto(QByteArray("41004200")), QStringLiteral("AB"));
    EXPECT_EQ(HexParaTexto(QByteArray("410")), QString());
    EXPECT_EQ(HexParaTexto(QByteArray("E700")), QStringLiteral("ç"));
    EXPECT_EQ(HexParaTexto(QByteArray("4100420")), QStringLiteral("A"));  // odd digit ignored
}

TEST(RotinasPuras, ParametrosSql) {
    // Names come in order of first appearance, spelled as written and without repeats. A colon
    // inside single or double quotes, in either kind of comment or in a "::" cast starts no
    // parameter, and the doubled quote in 'it''s :n' doesn't end the string.
    const QList<QPair<QString, QStringList>> casos = {
        {"select * from t where a = :a and b = :B and c = :a", {"a", "B"}},
        {"select ':x', \"a:y\" from t where d::date = :d -- :c\n /* :e */", {"d"}},
        {"select 'it''s :n' from t where x = :1", {"1"}},
        {"select 1", {}},
    };
    for (const auto& [sql, esperado] : casos) EXPECT_EQ(ParametrosSql(sql), esperado) << sql.toStdString();
}

TEST(RotinasPuras, Formatos) {
    // Numbers are written and read with a decimal comma and without a thousands separator. Text
    // that isn't a number gives the default, here -1.
    EXPECT_EQ(FloatToStr(1234.5), QStringLiteral("1234,5"));
    EXPECT_EQ(FloatToStr(3), QStringLiteral("3"));
    EXPECT_EQ(StrToFloatDef(QStringLiteral("1,25"), -1), 1.25);
    EXPECT_EQ(StrToFloatDef(QStringLiteral("abc"), -1), -1);
    EXPECT_EQ(DateToStr(QDate(2026, 1, 2)), QStringLiteral("02/01/2026"));
    // In this format "mm" is the month and "nn" the minutes: 2 January at 03:04 gives "01" for the
    // one and "04" for the other.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss:zzz"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))),
              QStringLiteral("02/01/2026 03:04:05:006"));
}

TEST_F(Rotinas, DataHoraVaiComoRelogioDaPlanta) {
    // Whatever the session's zone, a bound date-time is stored as the same wall-clock value.
    Consulta q;
    // The zone is a setting of the database session, so it matters that the next statement runs on
    // the same connection.
    q.SQL(QStringLiteral("SET TIME ZONE 'Asia/Tokyo'")).ExecSQL();
    q.SQL(QStringLiteral("select (:d)::timestamp::text t, (:dia)::date::text d"))
        .Bind(QStringLiteral("d"), QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 5)))
        .Bind(QStringLiteral("dia"), QDate(2026, 3, 4))
        .Open();
    // The five milliseconds survive the trip along with the hour.
    EXPECT_EQ(q.Campo(QStringLiteral("t")).toString(), QStringLiteral("2026-03-04 10:20:30.005"));
    EXPECT_EQ(q.Campo(QStringLiteral("d")).toString(), QStringLiteral("2026-03-04"));
}

TEST(RotinasPuras, TiparParametrosSql) {
    // Knows a type for "peso" in any case and answers an empty text for other names, which leaves
    // ":caixa" without a cast. The cast keeps the parameter's spelling, so :PESO stays in
    // capitals, and quoted text, "::int" and comments come through unchanged.
    auto tipo = [](const QString& n) { return n.compare("peso", Qt::CaseInsensitive) == 0 ? QStringLiteral("numeric") : QString(); };
    const QList<QPair<QString, QString>> casos = {
        {"select :PESO as p, :caixa c", "select CAST(:PESO AS numeric) as p, :caixa c"},
        {"select ':peso', x::int from t where a = :peso -- :peso", "select ':peso', x::int from t where a = CAST(:peso AS numeric) -- :peso"},
        {"select 1", "select 1"},
    };
    for (const auto& [sql, esperado] : casos) EXPECT_EQ(TiparParametrosSql(sql, tipo), esperado) << sql.toStdString();
}

// A typed bind reaches the statement with its type: it comes back as that
// type, and compares with a column in that type.
TEST_F(Rotinas, BindTipadoChegaComSeuTipo) {
    // One bind and what is expected back: volta is the type of the value read and texto its form
    // after VarToStr.
    struct Caso {
        QVariant valor;
        TipoBind tipo;
        QMetaType::Type volta;
        QString texto;
    };
    // The second row is a null that still carries a type: it comes back as a Double and prints as
    // empty. The last one is free text, so "12.5" keeps its point, while the number 12.5 prints
    // with a comma.
    const QList<Caso> casos = {
        {12.5, TipoBind::Numero, QMetaType::Double, "12,5"},
        {QVariant(QMetaType::fromType<double>()), TipoBind::Numero, QMetaType::Double, ""},
        {3, TipoBind::Inteiro, QMetaType::Int, "3"},
        {QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)), TipoBind::DataHora, QMetaType::QDateTime, "04/03/2026 10:20:30"},
        {QDate(2026, 3, 4), TipoBind::Data, QMetaType::QDate, "04/03/2026"},
        {QStringLiteral("12.5"), TipoBind::Livre, QMetaType::QString, "12.5"},
    };
    for (const Caso& c : casos) {
        Consulta q;
        q.SQL(QStringLiteral("select :v as v")).Bind(QStringLiteral("v"), c.valor, c.tipo).Open();
        const QVariant v = q.Campo(QStringLiteral("v"));
        EXPECT_EQ(v.metaType().id(), int(c.volta)) << c.texto.toStdString();
        EXPECT_EQ(VarToStr(v), c.texto);
    }
    // In arithmetic a number stays a number.
    Consulta q;
    q.SQL(QStringLiteral("select :v * 2 as v")).Bind(QStringLiteral("v"), 1.25, TipoBind::Numero).Open();
    EXPECT_EQ(VarToStr(q.Campo(QStringLiteral("v"))), QStringLiteral("2,5"));
}

// The key is compared in the key column's type: numbers as numbers.
TEST_F(Rotinas, BuscarValorNoTipoDaColuna) {
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_fis.empresa (codigo_empresa, razao_social, nome_fantasia) values "
                                       "(12.50, 'Doze e meio', '012'), (7, 'Sete', '7')"));
    struct Caso {
        const char* chave;
        QVariant valor;
        QString esperado;
    };
    // Against the numeric column "007" is compared as 7 and finds "Sete". Against the text column
    // "12" doesn't find "012", because the leading zero counts there.
    const QList<Caso> casos = {
        {"codigo_empresa", 12.5, "Doze e meio"},                 // 12.50 read as text is "12.50"
        {"codigo_empresa", QStringLiteral("12.5"), "Doze e meio"},
        {"codigo_empresa", QStringLiteral("007"), "Sete"},
        {"codigo_empresa", 7, "Sete"},
        {"nome_fantasia", QStringLiteral("012"), "Doze e meio"}, // text keys stay text
        {"nome_fantasia", QStringLiteral("12"), ""},
        {"codigo_empresa", QString(), ""},                       // an empty key finds nothing
    };
    for (const Caso& c : casos)
        EXPECT_EQ(VarToStr(BuscarValor("vorka_fis.empresa", "razao_social", c.chave, "", c.valor)), c.esperado)
            << c.chave << " " << VarToStr(c.valor).toStdString();
}

// Inside a transaction the server's time is still the time of the statement.
TEST_F(Rotinas, DataHoraServidorNaTransacao) {
    // The transaction is opened on the connection that the queries below use; on another one it
    // would have no effect on them.
    QSqlDatabase db = ConexaoPorNome(QStringLiteral("Data_Base"));
    ASSERT_TRUE(db.transaction());
    Consulta q;
    // transaction_timestamp stays fixed for the whole transaction, and the sleep lets 10 ms pass.
    // A server time taken from the start of the transaction would equal inicio and fail the strict
    // comparison below.
    q.SQL(QStringLiteral("select transaction_timestamp()::timestamp as inicio, pg_sleep(0.01)")).Open();
    const QDateTime inicio = q.Campo(QStringLiteral("inicio")).toDateTime();
    q.Close();
    EXPECT_GT(DataHoraServidor(), inicio);
    db.rollback();
}

// A worker thread keeps its statements prepared: each run sees only its own
// values, a nested run of the same text gets a statement of its own, and
// the server prepares the text once per connection.
TEST_F(Rotinas, ConsultasPreparadasNaThread) {
    ExecutarSqlAdmin(b, QStringLiteral("insert into vorka_fis.empresa (codigo_empresa, razao_social, nome_fantasia) values "
                                       "(1, 'A', 'X'), (2, 'B', null), (3, 'C', 'Z')"));
    const QString texto = QStringLiteral("select razao_social, cast(:extra as text) extra from vorka_fis.empresa where codigo_empresa = :c");
    QStringList vistos;
    // Starts at -1, so a thread that never got as far as counting can't be mistaken for a count.
    int preparados = -1;
    // The lambda fills the two locals above by reference. They are read only after wait has
    // reported the thread's end, which is what makes reading them from here sound.
    std::unique_ptr<QThread> t(QThread::create([&] {
        for (int c : {1, 2, 3}) {
            Consulta q;
            q.SQL(texto).Bind(QStringLiteral("c"), c);
            // Bound in the first run alone. The later runs must show nothing after the slash: a
            // leftover value would give "B/só a primeira" for company 2.
            if (c == 1) q.Bind(QStringLiteral("extra"), QStringLiteral("só a primeira"));
            q.Open();
            QString linha = q.Campo(QStringLiteral("razao_social")).toString() + u'/' + q.Campo(QStringLiteral("extra")).toString();
            if (c == 2) {
                // The same text while the first is still open.
                Consulta dentro;
                // The nested query asks for company 3 while the outer one is open on company 2, so
                // its "C" is added to the outer row's "B/" and gives "B//C".
                dentro.SQL(texto).Bind(QStringLiteral("c"), 3).Open();
                linha += u'/' + dentro.Campo(QStringLiteral("razao_social")).toString();
            }
            vistos << linha;
        }
        Consulta p;
        // pg_prepared_statements lists the statements of the current session alone, so the count
        // has to be taken in this thread. The pattern looks for $2 because :extra comes first in
        // the text and :c second.
        p.SQL(QStringLiteral("select count(*) from pg_prepared_statements where statement like '%codigo_empresa = $2%'")).Open();
        preparados = p.Campo(0).toInt();
    }));
    t->start();
    ASSERT_TRUE(t->wait(20000));
    EXPECT_EQ(vistos, (QStringList{"A/só a primeira", "B//C", "C/"}));
    // The text ran four times, once of them nested, and the expected count is still one.
    EXPECT_EQ(preparados, 1);
}
