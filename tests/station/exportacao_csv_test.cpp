// vorka_station --export-csv on a day worked out by hand: the records file
// read back (as RFC 4180 reads it) against the database, and the statistics
// file beside it, in both number formats.
#include "planta.h"
#include "support/dia_linha.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorka::teste;

namespace {

// RFC 4180 records of a file.
QList<QStringList> LerCsv(const QString& arquivo, QChar sep) {
    QFile f(arquivo);
    // An unreadable file yields no records, which the size assertions of the caller turn into a
    // failure.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString t = QString::fromUtf8(f.readAll());
    QList<QStringList> r;
    QStringList linha;
    QString campo;
    // True while inside quotes, where separators and line ends are plain text of the field.
    bool aspas = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (aspas) {
            // A doubled quote inside quotes stands for one: "a""b" gives a"b. This test has to
            // come before the closing quote's, or the first of the two would end the quoted part.
            if (c == u'"' && i + 1 < t.size() && t[i + 1] == u'"') {
                campo += u'"';
                ++i;
            }
            else if (c == u'"') {
                aspas = false;
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            aspas = true;
        } else if (c == sep) {
            linha << campo;
            // Only CR LF outside quotes ends a record; a lone CR or LF falls through and stays in
            // the field.
            campo.clear();
        } else if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            linha << campo;
            campo.clear();
            r << linha;
            linha.clear();
            ++i;
        } else {
            campo += c;
        }
    }
    // Text after the last CR LF is not returned, so a file whose final record lacks its line end
    // comes out one record short and fails the count.
    return r;
}

// One number format: idioma goes to --language, and the other two are what the files must then
// use.
struct CasoCsv {
    const char* nome;
    const char* idioma;
    QChar separador;
    QChar decimal;
};

class ExportacaoCsv : public ::testing::TestWithParam<CasoCsv> {};

}  // namespace

TEST_P(ExportacaoCsv, ArquivoConfereComOBanco) {
    const CasoCsv& c = GetParam();
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    ExecutarSqlAdmin(p.b, SqlDiaLinha());
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("dia.csv"));
    Programa e(QStringLiteral("vorka_station"), p,
               {QStringLiteral("--export-csv"), arquivo, QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--date"),
                QStringLiteral("2026-03-10"), QStringLiteral("--language"), QString::fromLatin1(c.idioma)});
    ASSERT_TRUE(e.Terminar(60000)) << e.Tudo().toStdString();
    ASSERT_EQ(e.Codigo(), 0) << e.Tudo().toStdString();

    const QList<QStringList> linhas = LerCsv(arquivo, c.separador);
    ASSERT_EQ(linhas.size(), 1 + 12) << "header and line 1's twelve records";
    const int colunas = int(linhas[0].size());
    EXPECT_EQ(colunas, 13);
    QSqlQuery q(p.db);
    // The left joins keep readings that made no box, and coalesce turns their nulls into the empty
    // text the file holds. Rows are compared by position, so the order by must match the file's
    // order.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select to_char(pa.data_criacao, 'YYYY-MM-DD\"T\"HH24:MI:SS'), coalesce(pa.id_pre_etiqueta::text, ''), "
        "coalesce(pr.codigo_produto, ''), coalesce(pr.descricao, ''), coalesce(to_char(le.peso, 'FM9990.000'), ''), "
        "coalesce(pa.mensagem_erro, ''), coalesce(le.id_lote_entrada::text, '') "
        "from vorka_pcp.producao_automatica pa left join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada "
        "left join vorka_ven.produto pr on pr.sequencial_produto = le.sequencial_produto "
        "where pa.data_criacao::date = '2026-03-10' and pa.id_linha_producao = 1 order by pa.id_producao_automatica")));
    // Starts at 1 to step over the header.
    int i = 1;
    while (q.next()) {
        ASSERT_LT(i, linhas.size());
        const QStringList& l = linhas[i++];
        ASSERT_EQ(l.size(), colunas);
        EXPECT_EQ(l[0], q.value(0).toString());
        EXPECT_EQ(l[1], q.value(1).toString());
        EXPECT_EQ(l[2], q.value(2).toString());
        EXPECT_EQ(l[3], q.value(3).toString());
        // The query writes weights with a point; with a decimal comma 36.000 must read 36,000 in
        // the file.
        EXPECT_EQ(l[6], q.value(4).toString().replace(u'.', c.decimal));
        EXPECT_EQ(l[10], q.value(5).toString());
        EXPECT_EQ(l[12], q.value(6).toString());
        EXPECT_EQ(l[11].isEmpty(), q.value(6).toString().isEmpty()) << "a box has its label status";
    }
    // Catches a query with too few rows, which the loop alone would let pass: i must end at 13,
    // the header and twelve records.
    EXPECT_EQ(i, linhas.size());

    const QList<QStringList> est = LerCsv(dir.filePath(QStringLiteral("dia-estatisticas.csv")), c.separador);
    ASSERT_GT(est.size(), 5);
    // Finds a figure by the key in either of the first two columns. Records too short for the
    // wanted column are skipped, so the first long enough one with that key answers; no match
    // gives an empty string, which fails the comparison.
    auto valor = [&est](const QString& chave, int coluna) {
        for (const QStringList& l : est)
            if (l.size() > coluna && (l[1] == chave || l[0] == chave)) return l[coluna];
        return QString();
    };
    EXPECT_EQ(valor(QStringLiteral("ERROR_0003"), 3), QStringLiteral("2"));
    EXPECT_EQ(valor(QStringLiteral("V-9901"), 5), QStringLiteral("36") + c.decimal + QStringLiteral("000"));
    EXPECT_EQ(valor(QStringLiteral("V-9901"), 7), QStringLiteral("2") + c.decimal + QStringLiteral("000"));
    EXPECT_EQ(valor(QStringLiteral("P-9902"), 10), QStringLiteral("0") + c.decimal + QStringLiteral("400"));
    EXPECT_EQ(valor(QStringLiteral("P-9902"), 12), QStringLiteral("0") + c.decimal + QStringLiteral("2500"));
}

// Where the comma is the decimal sign the separator is a semicolon, so 36,000 stays one field
// without quotes.
INSTANTIATE_TEST_SUITE_P(Formatos, ExportacaoCsv,
                         ::testing::Values(CasoCsv{"portugues", "1", u';', u','}, CasoCsv{"espanhol", "2", u';', u','},
                                           CasoCsv{"ingles", "3", u',', u'.'}),
                         [](const auto& i) { return std::string(i.param.nome); });

// A date not written as year-month-day must end the program with code 2 and leave no output file
// behind.
TEST(ExportacaoCsvOpcoes, DataInvalidaSai2) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    QTemporaryDir dir;
    Programa e(QStringLiteral("vorka_station"), p,
               {QStringLiteral("--export-csv"), dir.filePath(QStringLiteral("x.csv")), QStringLiteral("--line"), QStringLiteral("1"),
                QStringLiteral("--date"), QStringLiteral("10/03/2026")});
    ASSERT_TRUE(e.Terminar(30000));
    EXPECT_EQ(e.Codigo(), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.csv"))));
}
