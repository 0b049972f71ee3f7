// The weighing log on a fresh database: the encoding recomputed by the
// programs equals the server's, the application's role only appends, two
// connections of one station never fork its chain, and vorka_alibi finds
// each kind of tampering done by the table's owner.
#include "registro_pesagem.h"
#include "support/pg.h"

#include "production/regras_leitura.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Appends one weighing record of `estacao` through the log's own function.
bool Anexar(QSqlDatabase db, const QString& estacao, qint64 preEtiqueta, double liquido, const QVariant& balanca = QStringLiteral("modelo=T1"),
            QString* erro = nullptr) {
    // Fills a whole row of the log's type and hands it to the database function. The fields passed
    // as null, namely the record number, the time and both hashes, are not the caller's to choose;
    // the tests read them back from the stored records.
    QSqlQuery q(db);
    // Gross weight is derived from net so that the three weights agree: a net of 10 goes in as
    // gross 10.5, tare 0.5, net 10. The net value is bound under two names because the statement
    // uses it in two places. The order of the fields must follow the columns of the table, since
    // the cast of a row matches by position.
    q.prepare(QStringLiteral(
        "select vorka_pcp.registro_pesagem_anexar(row(cast(:estacao as text), null, 'pesagem', cast(:lote as bigint),"
        " cast(:caixa as text), cast(:pre as bigint), 2, 1002, '1002', cast(:liquido as numeric) + 0.5, 0.5,"
        " cast(:liquido2 as numeric), null, cast(:balanca as text), 'P', null, null)::vorka_pcp.registro_pesagem)"));
    q.bindValue(QStringLiteral(":estacao"), estacao);
    // The lot number is tied to the pre-label number, so a test can name the lot without reading
    // it back: pre-label 7002 belongs to lot 12002.
    q.bindValue(QStringLiteral(":lote"), preEtiqueta + 5000);
    q.bindValue(QStringLiteral(":caixa"), QStringLiteral("CX%1").arg(preEtiqueta));
    q.bindValue(QStringLiteral(":pre"), preEtiqueta);
    q.bindValue(QStringLiteral(":liquido"), liquido);
    q.bindValue(QStringLiteral(":liquido2"), liquido);
    // A null QVariant is stored as SQL null, which the encoding must keep apart from an empty
    // text.
    q.bindValue(QStringLiteral(":balanca"), balanca);
    // The error text is written on failure only. A caller that passes its own string must start
    // with it empty, as a success does not clear it.
    if (q.exec()) return true;
    if (erro) *erro = q.lastError().text();
    return false;
}

// The code stays at -1 unless the program ended by itself, so a run that never finished cannot
// pass for the exit codes 0 and 1 that the tests expect.
struct Execucao {
    int codigo = -1;
    QString saida;
};

// Runs the checker as a separate process against the test database and waits for it. The
// connection URL is added after the caller's arguments, so callers pass only the command and its
// options.
Execucao Alibi(const BancoTeste& b, const QStringList& args) {
    QProcess p;
    p.setProgram(QStringLiteral(VORKA_ALIBI_BIN));
    p.setArguments(args + QStringList{QStringLiteral("--url"), QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4")
                                                                     .arg(b.usuario)
                                                                     .arg(b.porta)
                                                                     .arg(b.nome, b.socket)});
    p.start();
    Execucao e;
    // Reached on a timeout and also when the program could not be started. The second wait lets
    // the killed process be reaped before the QProcess is destroyed; the result then keeps code -1
    // and no output.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return e;
    }
    // A crash also counts as -1. Its raw exit code has no meaning and might otherwise look like a
    // reported break.
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard error is appended after standard output, so the order between the two streams is
    // lost. Look for fragments in this text, not for positions.
    e.saida = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return e;
}

// Owns one named Qt connection for the length of a scope. The name must be unique among the open
// ones, and a connection may only be used in the thread that created it. Declare queries after
// this object, so that they are destroyed before it.
class Conexao {
public:
    explicit Conexao(const BancoTeste& b, const QString& nome) : m_nome(nome) { db = AbrirConexao(b, nome); }
    ~Conexao() {
        db.close();
        // Qt wants no live handle to a connection when its name is removed. Assigning an empty
        // QSqlDatabase drops this member's reference first; without it, removeDatabase would warn
        // that the connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_nome);
    }
    QSqlDatabase db;

private:
    QString m_nome;
};

TEST(RegistroPesagem, CodificacaoIgualADoServidor) {
    VORKA_EXIGIR_BANCO(b);
    Conexao c(b, QStringLiteral("pesagem_codificacao"));
    // Backslashes, line breaks, an equals sign, accents, nulls and an empty text.
    ASSERT_TRUE(Anexar(c.db, QStringLiteral("EST_Ç"), 7001, 12.345, QStringLiteral("a\\b\nc=d; é")));
    // A typed null: the scale's identity is absent from this record, while the other two carry
    // text.
    ASSERT_TRUE(Anexar(c.db, QStringLiteral("EST_Ç"), 7002, 0.001, QVariant(QMetaType::fromType<QString>())));
    // Here the text is a backslash followed by the letter n, two characters. The first record
    // holds a real line break, so an encoding that escaped carelessly would confuse the two.
    ASSERT_TRUE(Anexar(c.db, QStringLiteral("EST_Ç"), 7003, 999.5, QStringLiteral("\\n")));
    QSqlQuery ins(c.db);
    // The function takes the lot, not the pre-label: 7002 + 5000 is the lot given by Anexar. It
    // returns the number of the record it adds, 4 after the three weighings.
    ASSERT_TRUE(ins.exec(QStringLiteral("select vorka_pcp.registrar_etiqueta(7002 + 5000, 'I')"))) << ins.lastError().text().toStdString();
    ASSERT_TRUE(ins.next());
    EXPECT_EQ(ins.value(0).toLongLong(), 4);

    QByteArray anterior(32, '\0');
    for (qint64 pre : {7001, 7002, 7003}) {
        QString erro;
        const QList<host::TRegistroPesagem> rs = host::RegistrosDaPreEtiqueta(c.db, pre, &erro);
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        // Pre-label 7002 has two records, its weighing (number 2) and the label event (number 4);
        // the other two have just the weighing.
        ASSERT_EQ(rs.size(), pre == 7002 ? 2 : 1);
        for (const host::TRegistroPesagem& r : rs) {
            QSqlQuery q(c.db);
            // The server encodes the stored row itself, found by station and number, so the
            // comparison below covers the read through Qt as well as the encoding.
            q.prepare(QStringLiteral("select vorka_pcp.registro_pesagem_canonico(p) from vorka_pcp.registro_pesagem p"
                                     " where estacao = :e and numero = :n"));
            q.bindValue(QStringLiteral(":e"), r.estacao);
            q.bindValue(QStringLiteral(":n"), r.numero);
            ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
            // Two separate proofs: the bytes are the same on both sides, and the hash recomputed
            // from the fields equals the one stored. Comparing hashes alone would not show where
            // an encoding differs.
            EXPECT_EQ(host::CanonicoPesagem(r), q.value(0).toByteArray()) << r.numero;
            EXPECT_EQ(host::HashPesagem(r), r.hash) << r.numero;
        }
    }
    const auto ultimo = host::UltimoRegistro(c.db, QStringLiteral("EST_Ç"));
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->numero, 4);
    EXPECT_EQ(ultimo->tipo, QStringLiteral("etiqueta"));
    EXPECT_EQ(ultimo->Campo(QStringLiteral("situacao_etiqueta")), QStringLiteral("I"));
    // The label call gave only a lot and a status, yet its record carries the net weight of that
    // lot's weighing. It is compared as text, so a change in the number of decimals would fail
    // too.
    EXPECT_EQ(ultimo->Campo(QStringLiteral("peso_liquido")), QStringLiteral("0.001"));
    const host::TResultadoCadeia v = host::VerificarCadeia(c.db, QStringLiteral("EST_Ç"));
    EXPECT_TRUE(v.erro.isEmpty()) << v.erro.toStdString();
    // The message reads through the optional, which is fine because gtest evaluates it only when
    // the expectation fails, that is, when a break is present.
    EXPECT_FALSE(v.quebra.has_value()) << v.quebra->motivo.toStdString();
    EXPECT_EQ(v.registros, 4);
    EXPECT_EQ(v.ultimoHash, ultimo->hash);
    // A box weighed before the log existed has no chain for its label.
    ASSERT_TRUE(ins.exec(QStringLiteral("select vorka_pcp.registrar_etiqueta(424242, 'F')")));
    // The call succeeds and yields a null number instead of an error, so labelling an unknown lot
    // does not stop the caller.
    ASSERT_TRUE(ins.next());
    EXPECT_TRUE(ins.value(0).isNull());
}

struct CasoPapel {
    const char* nome;
    const char* sql;
    bool concedido;        // UPDATE and DELETE granted to the role (an older blanket grant run again)
    const char* erro;      // words of the refusal
};

class RegistroPesagemPapel : public ::testing::TestWithParam<CasoPapel> {};

// Each case appends one record as the application, tries to alter the log over the same
// connection, and checks both the refusal and its wording. It then alters the record as the owner
// to show that the chain reports what privileges do not prevent.
TEST_P(RegistroPesagemPapel, AplicacaoSoAcrescenta) {
    const CasoPapel& c = GetParam();
    VORKA_EXIGIR_BANCO(b);
    Conexao app(b, QStringLiteral("pesagem_papel"));
    ASSERT_TRUE(Anexar(app.db, QStringLiteral("EST_A"), 101, 10));
    // With the privileges granted, the statement gets past the permission check, so the refusal
    // must come from the table's own protection. The different expected words tell the two
    // barriers apart.
    if (c.concedido) ExecutarSqlAdmin(b, QStringLiteral("grant update, delete, truncate on vorka_pcp.registro_pesagem to vorka_user"));
    QSqlQuery q(app.db);
    EXPECT_FALSE(q.exec(QString::fromLatin1(c.sql)));
    // Both the SQL failure and its text are checked, so that a misspelt statement cannot pass as a
    // refusal. The expected words are decoded as UTF-8 because some have accents.
    EXPECT_TRUE(q.lastError().text().contains(QString::fromUtf8(c.erro))) << q.lastError().text().toStdString();
    // The owner still can (and the chain then tells).
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.registro_pesagem set tara = 0.4"));
    // The owner's update moved the tare from 0.5 to 0.4 and left the hash alone, so record 1, the
    // only one, no longer matches its fields.
    const host::TResultadoCadeia v = host::VerificarCadeia(app.db, QStringLiteral("EST_A"));
    ASSERT_TRUE(v.quebra.has_value());
    EXPECT_EQ(v.quebra->numero, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RegistroPesagemPapel,
    ::testing::Values(CasoPapel{"update", "update vorka_pcp.registro_pesagem set peso_liquido = 9", false, "permission denied"},
                      CasoPapel{"delete", "delete from vorka_pcp.registro_pesagem", false, "permission denied"},
                      CasoPapel{"truncate", "truncate vorka_pcp.registro_pesagem", false, "permission denied"},
                      CasoPapel{"update_concedido", "update vorka_pcp.registro_pesagem set peso_liquido = 9", true, "não pode ser alterado"},
                      CasoPapel{"delete_concedido", "delete from vorka_pcp.registro_pesagem", true, "não pode ser alterado"},
                      CasoPapel{"truncate_concedido", "truncate vorka_pcp.registro_pesagem", true, "não pode ser alterado"}),
    [](const auto& i) { return std::string(i.param.nome); });

// Two connections appending to one station at once: one chain, no gap.
TEST(RegistroPesagem, DuasConexoesUmaCadeia) {
    VORKA_EXIGIR_BANCO(b);
    constexpr int kPorConexao = 25;
    // One slot for each thread, allocated before they start, so neither writes where the other
    // does and no lock is needed. The main thread reads them after the joins.
    std::vector<QString> erros(2);
    std::vector<std::thread> ts;
    // Each thread opens its own connection inside its body, as Qt requires, and takes k by value,
    // because the loop variable changes while the threads run.
    for (int k = 0; k < 2; ++k)
        ts.emplace_back([&b, &erros, k] {
            Conexao c(b, QStringLiteral("pesagem_concorrente_%1").arg(k));
            for (int i = 0; i < kPorConexao && erros[size_t(k)].isEmpty(); ++i) {
                // A transaction that holds a while after appending, as a box's does.
                if (!c.db.transaction()) erros[size_t(k)] = c.db.lastError().text();
                // The pre-label ranges do not overlap: 9000 to 9024 for the first thread, 9100 to
                // 9124 for the second.
                if (!Anexar(c.db, QStringLiteral("EST_C"), 9000 + k * 100 + i, 5 + i, QStringLiteral("modelo=T1"), &erros[size_t(k)])) break;
                // Sleeping between the append and the commit keeps the transaction open, which
                // gives the other connection time to append while this record is still
                // uncommitted.
                QSqlQuery(c.db).exec(QStringLiteral("select pg_sleep(0.002)"));
                if (!c.db.commit()) erros[size_t(k)] = c.db.lastError().text();
            }
        });
    for (auto& t : ts) t.join();
    for (const QString& e : erros) EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    Conexao c(b, QStringLiteral("pesagem_concorrente"));
    const host::TResultadoCadeia v = host::VerificarCadeia(c.db, QStringLiteral("EST_C"));
    EXPECT_FALSE(v.quebra.has_value()) << v.quebra->numero << ": " << v.quebra->motivo.toStdString();
    // The count and the last number must both be 50. A skipped number would make the last one
    // larger than the count.
    EXPECT_EQ(v.registros, 2 * kPorConexao);
    EXPECT_EQ(v.ultimo, 2 * kPorConexao);
    // Both connections' records are in it, interleaved or not.
    const auto ultimo = host::UltimoRegistro(c.db, QStringLiteral("EST_C"));
    ASSERT_TRUE(ultimo.has_value());
    EXPECT_EQ(ultimo->numero, 2 * kPorConexao);
    EXPECT_EQ(ultimo->hash, v.ultimoHash);
}

// Three outcomes are described: a number above 0 is a break the chain shows by itself; 0 with no
// anchor words is an untouched log; 0 with anchor words is a change that only the anchor reveals.
struct CasoAdulteracao {
    const char* nome;
    const char* sql;       // run by the table's owner on EST_A's records 1..5
    qint64 numero;         // the first broken link (0: the chain holds)
    const char* motivo;    // words of the report
    const char* ancora = "";   // with record 5's hash as the anchor, when the chain alone holds ("": holds then too)
};

class Adulteracao : public ::testing::TestWithParam<CasoAdulteracao> {};

// Builds two stations, notes EST_A's last hash, tampers as the owner, then runs the checker with
// the anchor, over all stations, on each station alone, and for one pre-label. EST_B is the
// control: nothing done to EST_A may disturb it.
TEST_P(Adulteracao, VorkaAlibiAcha) {
    const CasoAdulteracao& c = GetParam();
    VORKA_EXIGIR_BANCO(b);
    {
        Conexao app(b, QStringLiteral("pesagem_adulteracao"));
        for (int i = 1; i <= 5; ++i) ASSERT_TRUE(Anexar(app.db, QStringLiteral("EST_A"), 100 + i, 10 + i));
        for (int i = 1; i <= 2; ++i) ASSERT_TRUE(Anexar(app.db, QStringLiteral("EST_B"), 200 + i, 20 + i));
    }
    // Record 5 as the station's summary printed it, before any tampering.
    QString ancora;
    {
        Conexao app(b, QStringLiteral("pesagem_ancora"));
        const auto ultimo = host::UltimoRegistro(app.db, QStringLiteral("EST_A"));
        ASSERT_TRUE(ultimo.has_value());
        // The form is number, colon, hash in hexadecimal, here "5:" and 64 digits. It must be
        // taken before the tampering, or it would vouch for the altered log.
        ancora = QStringLiteral("%1:%2").arg(ultimo->numero).arg(QString::fromLatin1(ultimo->hash.toHex()));
    }
    if (*c.sql) ExecutarSqlAdmin(b, QString::fromLatin1(c.sql));
    const Execucao ancorada = Alibi(b, {QStringLiteral("verify"), QStringLiteral("--station"), QStringLiteral("EST_A"),
                                        QStringLiteral("--anchor"), ancora});
    // The anchor names record 5, so the report points there even when record 2 was the one edited
    // or when record 5 is gone.
    if (c.numero == 0 && *c.ancora) {
        EXPECT_EQ(ancorada.codigo, 1) << ancorada.saida.toStdString();
        EXPECT_TRUE(ancorada.saida.contains(QStringLiteral("station EST_A: BROKEN at record 5: ") + QLatin1String(c.ancora)))
            << ancorada.saida.toStdString();
    } else {
        EXPECT_EQ(ancorada.codigo, c.numero == 0 ? 0 : 1) << ancorada.saida.toStdString();
    }

    const Execucao todas = Alibi(b, {QStringLiteral("verify")});
    EXPECT_TRUE(todas.saida.contains(QStringLiteral("station EST_B: chain holds, records 1..2"))) << todas.saida.toStdString();
    const Execucao so = Alibi(b, {QStringLiteral("verify"), QStringLiteral("--station"), QStringLiteral("EST_A")});
    // Pre-label 101 belongs to EST_A's record 1. The space after "#1" keeps a longer number from
    // matching.
    const Execucao show = Alibi(b, {QStringLiteral("show"), QStringLiteral("101")});
    EXPECT_TRUE(show.saida.contains(QStringLiteral("EST_A #1 "))) << show.saida.toStdString();
    if (c.numero == 0 && *c.ancora) {
        // Undone in a way the chain alone cannot tell: only the anchor does.
        EXPECT_EQ(todas.codigo, 0) << todas.saida.toStdString();
        EXPECT_EQ(so.codigo, 0) << so.saida.toStdString();
        return;
    }
    if (c.numero == 0) {
        EXPECT_EQ(todas.codigo, 0) << todas.saida.toStdString();
        EXPECT_EQ(so.codigo, 0) << so.saida.toStdString();
        EXPECT_TRUE(so.saida.contains(QStringLiteral("station EST_A: chain holds, records 1..5, last hash "))) << so.saida.toStdString();
        EXPECT_EQ(show.codigo, 0) << show.saida.toStdString();
        // Today's records: the walk over the day holds too; none tomorrow.
        const QString hoje = QDate::currentDate().toString(Qt::ISODate);
        // The same day at both ends must cover that whole day, since the records were appended
        // moments ago.
        const Execucao dia = Alibi(b, {QStringLiteral("verify"), QStringLiteral("--from"), hoje, QStringLiteral("--to"), hoje});
        EXPECT_EQ(dia.codigo, 0) << dia.saida.toStdString();
        // The range starts after the records, and an empty range is a success with its own
        // message, not a break.
        const Execucao amanha = Alibi(b, {QStringLiteral("verify"), QStringLiteral("--station"), QStringLiteral("EST_A"), QStringLiteral("--from"),
                                          QDate::currentDate().addDays(2).toString(Qt::ISODate)});
        EXPECT_EQ(amanha.codigo, 0) << amanha.saida.toStdString();
        EXPECT_TRUE(amanha.saida.contains(QStringLiteral("station EST_A: no record"))) << amanha.saida.toStdString();
        return;
    }
    const QString quebra = QStringLiteral("station EST_A: BROKEN at record %1: %2").arg(c.numero).arg(QLatin1String(c.motivo));
    EXPECT_EQ(todas.codigo, 1) << todas.saida.toStdString();
    EXPECT_TRUE(todas.saida.contains(quebra)) << quebra.toStdString() << "\n" << todas.saida.toStdString();
    EXPECT_EQ(so.codigo, 1) << so.saida.toStdString();
    EXPECT_TRUE(so.saida.contains(quebra)) << so.saida.toStdString();
    EXPECT_FALSE(so.saida.contains(QStringLiteral("EST_B"))) << so.saida.toStdString();
    // Record 1 is not the one altered in these cases, yet showing it fails: the command also
    // checks the chain of the station it belongs to.
    EXPECT_EQ(show.codigo, 1) << show.saida.toStdString();
    EXPECT_TRUE(show.saida.contains(quebra)) << show.saida.toStdString();
    // The exit code reflects only the stations asked for: EST_B alone gives 0 while the run over
    // all stations gives 1.
    const Execucao outra = Alibi(b, {QStringLiteral("verify"), QStringLiteral("--station"), QStringLiteral("EST_B")});
    EXPECT_EQ(outra.codigo, 0) << outra.saida.toStdString();
}

// Shifts EST_A's records from number 3 on one up, leaving 3 free.
#define ABRE_3                                                                                              \
    "update vorka_pcp.registro_pesagem set numero = numero + 100 where estacao = 'EST_A' and numero >= 3;" \
    "update vorka_pcp.registro_pesagem set numero = numero - 99 where estacao = 'EST_A' and numero >= 103;"

// The number expected is where the walk first fails, not always the record touched. A record
// edited without a new hash fails itself; one rehashed as number 3 passes, and number 4, still
// holding the old hash, fails. The record added as number 6 links correctly to 5 but carries 5's
// hash as its own, so its fields do not match. Renumbering passes through numbers above 100 so
// that no step lands on one still in use: 3 becomes 103, then 2.
INSTANTIATE_TEST_SUITE_P(
    Casos, Adulteracao,
    ::testing::Values(
        CasoAdulteracao{"intacta", "", 0, ""},
        CasoAdulteracao{"peso_editado", "update vorka_pcp.registro_pesagem set peso_liquido = 13.5 where estacao = 'EST_A' and numero = 3",
                        3, "fields changed"},
        CasoAdulteracao{"hora_editada",
                        "update vorka_pcp.registro_pesagem set data_hora = data_hora - interval '1 hour' where estacao = 'EST_A' and numero = 2",
                        2, "fields changed"},
        CasoAdulteracao{"nulo_editado", "update vorka_pcp.registro_pesagem set balanca = null where estacao = 'EST_A' and numero = 5", 5,
                        "fields changed"},
        // The record made whole again with its own hash: the next one's link says it.
        CasoAdulteracao{"editado_e_rehasheado",
                        "update vorka_pcp.registro_pesagem set tara = 0.1 where estacao = 'EST_A' and numero = 3;"
                        "update vorka_pcp.registro_pesagem p set hash = sha256(vorka_pcp.registro_pesagem_canonico(p))"
                        " where estacao = 'EST_A' and numero = 3",
                        4, "link broken"},
        CasoAdulteracao{"apagado_no_meio", "delete from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero = 2", 2,
                        "record missing"},
        CasoAdulteracao{"apagado_e_renumerado",
                        "delete from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero = 2;"
                        "update vorka_pcp.registro_pesagem set numero = numero + 100 where estacao = 'EST_A' and numero > 2;"
                        "update vorka_pcp.registro_pesagem set numero = numero - 101 where estacao = 'EST_A' and numero > 100",
                        2, "link broken"},
        // A well-formed record slipped in as number 3: the shifted one after it no longer hashes.
        CasoAdulteracao{"inserido_no_meio",
                        ABRE_3
                        "insert into vorka_pcp.registro_pesagem"
                        " select estacao, 3, tipo, id_lote_entrada + 1, numero_caixa, 150, id_linha_producao, sequencial_produto,"
                        " codigo_produto, 1.5, 0.5, 1.0, data_hora, balanca, situacao_etiqueta, hash, hash"
                        " from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero = 2;"
                        "update vorka_pcp.registro_pesagem p set hash = sha256(vorka_pcp.registro_pesagem_canonico(p))"
                        " where estacao = 'EST_A' and numero = 3",
                        4, "link broken"},
        CasoAdulteracao{"inserido_no_fim",
                        "insert into vorka_pcp.registro_pesagem"
                        " select estacao, 6, tipo, id_lote_entrada, numero_caixa, id_pre_etiqueta, id_linha_producao, sequencial_produto,"
                        " codigo_produto, peso_bruto, tara, peso_liquido, data_hora, balanca, situacao_etiqueta, hash, hash"
                        " from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero = 5",
                        6, "fields changed"},
        // What the owner can do unseen by the chain alone.
        CasoAdulteracao{"reescrita_inteira",
                        "update vorka_pcp.registro_pesagem set peso_liquido = 1 where estacao = 'EST_A' and numero = 2;"
                        "do $$ declare r vorka_pcp.registro_pesagem; h bytea; begin"
                        " select hash into h from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero = 1;"
                        " for r in select * from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero >= 2 order by numero loop"
                        "  r.hash_anterior := h; r.hash := sha256(vorka_pcp.registro_pesagem_canonico(r)); h := r.hash;"
                        "  update vorka_pcp.registro_pesagem set hash_anterior = r.hash_anterior, hash = r.hash"
                        "   where estacao = 'EST_A' and numero = r.numero;"
                        " end loop; end $$",
                        0, "", "its hash "},
        CasoAdulteracao{"cortada_no_fim", "delete from vorka_pcp.registro_pesagem where estacao = 'EST_A' and numero = 5", 0, "",
                        "the anchor's record is missing"},
        CasoAdulteracao{"numeros_trocados",
                        "update vorka_pcp.registro_pesagem set numero = 102 where estacao = 'EST_A' and numero = 2;"
                        "update vorka_pcp.registro_pesagem set numero = 2 where estacao = 'EST_A' and numero = 3;"
                        "update vorka_pcp.registro_pesagem set numero = 3 where estacao = 'EST_A' and numero = 102",
                        2, "link broken"}),
    [](const auto& i) { return std::string(i.param.nome); });

#undef ABRE_3

struct CasoBalanca {
    const char* nome;
    QList<QPair<QString, QVariant>> colunas;
    const char* esteira;
    const char* esperado;
};

class IdentidadeDaBalanca : public ::testing::TestWithParam<CasoBalanca> {};

// Needs no database: the parameter row is built in memory, column by column, and the identity text
// is compared whole, so the order of the parts and the separators count.
TEST_P(IdentidadeDaBalanca, DosParametros) {
    const CasoBalanca& c = GetParam();
    TLinhaCopiada p;
    for (const auto& [coluna, valor] : c.colunas) p.Definir(coluna, valor);
    EXPECT_EQ(IdentidadeBalanca(p, QString::fromLatin1(c.esteira)), QString::fromUtf8(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, IdentidadeDaBalanca,
    ::testing::Values(
        CasoBalanca{"nada", {}, "", ""},
        CasoBalanca{"serial",
                    {{QStringLiteral("NOME_MODELO_BALANCA"), QStringLiteral("Toledo 9091")},
                     {QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), 12.0},
                     {QStringLiteral("PORTA"), QStringLiteral("/dev/ttyUSB0")}},
                    "", "modelo=Toledo 9091; item=12; endereco=/dev/ttyUSB0"},
        CasoBalanca{"rede",
                    {{QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), 3},
                     {QStringLiteral("IP"), QStringLiteral("10.0.0.7")},
                     {QStringLiteral("IP_PORTA"), QStringLiteral("4001")},
                     {QStringLiteral("PORTA"), QStringLiteral("COM1")}},
                    "", "item=3; endereco=10.0.0.7:4001"},
        CasoBalanca{"esteira", {{QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), QVariant()}}, "Torfresma", "esteira=Torfresma"}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
