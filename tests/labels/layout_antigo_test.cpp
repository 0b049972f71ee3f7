// Field-by-field layouts: column expressions (quoting included) and whole labels
// through the spooler, the port and the decoded-text path.
#include "banco_etiqueta.h"
#include "labels/impressora.h"
#include "labels/layout_etiqueta.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Builds a field in memory, with no database. The fixed ordemRegistro of 2 is where the X2 in the
// expected aliases comes from, and the default tamanho of 6 is the width seen in the expected RPAD
// calls.
CampoLayout Campo(const char* tipo, const QString& conteudo, bool fixo, bool aparar, const QString& formato = QString(),
                  int tamanho = 6) {
    CampoLayout c;
    c.ordemRegistro = 2;
    c.tipo = QLatin1String(tipo);
    c.conteudo = conteudo;
    c.fixo = fixo;
    c.eliminaEspacoVazio = aparar;
    c.formato = formato;
    c.tamanho = tamanho;
    return c;
}

}  // namespace

// Compares the generated SQL text character for character, so even the leading blank counts: an
// untrimmed constant outside a fixed-width register starts directly with its quote, while the
// other expressions start with a blank.
TEST(MontarColunaLayout, Expressoes) {
    using T = TipoColunaLayout;
    struct Caso {
        CampoLayout campo;
        QString coluna;
        T tipo;
        // Left empty where no expression may be built at all: a V field over a column of type
        // Outro. Constants also carry Outro, but they have no column behind them and still get an
        // expression.
        QString esperado;
    };
    // Trimming wins over the fixed width: with both flags set the result is TRIM without RPAD. A D
    // or G in a number format becomes a point or comma for TO_CHAR, and TRANSLATE then swaps the
    // two signs. With 9G990D0, 1234.5 is first written as 1,234.5 and ends as 1.234,5. A format
    // that already has a plain point, such as 990.00, gets no swap.
    const QList<Caso> casos = {
        {Campo("C", QStringLiteral("AB"), true, false), {}, T::Outro, QStringLiteral(" RPAD('AB', 6) AS X2")},
        {Campo("C", QStringLiteral("AB"), true, true), {}, T::Outro, QStringLiteral(" TRIM('AB') AS X2")},
        {Campo("C", QStringLiteral("AB"), false, false), {}, T::Outro, QStringLiteral("'AB' AS X2")},
        {Campo("C", QStringLiteral("AB"), false, true), {}, T::Outro, QStringLiteral(" TRIM('AB') AS X2")},
        // a constant can never leave its literal
        {Campo("C", QStringLiteral("x' || current_user || '"), false, false), {}, T::Outro,
         QStringLiteral("'x'' || current_user || ''' AS X2")},
        {Campo("V", QStringLiteral("PESO"), true, false, QStringLiteral("990D00")), QStringLiteral("peso"), T::Numero,
         QStringLiteral(" RPAD(TRIM(TRANSLATE(TO_CHAR(\"peso\", '990.00'), '.,', ',.')), 6) AS X2")},
        {Campo("V", QStringLiteral("PESO"), true, true, QStringLiteral("990.00")), QStringLiteral("peso"), T::Numero,
         QStringLiteral(" TRIM(TO_CHAR(\"peso\", '990.00')) AS X2")},
        {Campo("V", QStringLiteral("PESO"), false, false, QStringLiteral("9G990D0")), QStringLiteral("peso"), T::Numero,
         QStringLiteral(" TRANSLATE(TO_CHAR(\"peso\", '9,990.0'), '.,', ',.') AS X2")},
        {Campo("V", QStringLiteral("PESO"), false, true, QStringLiteral("9'9")), QStringLiteral("peso"), T::Numero,
         QStringLiteral(" TRIM( TO_CHAR(\"peso\", '9''9')) AS X2")},
        {Campo("V", QStringLiteral("DT"), true, false, QStringLiteral("DD/MM/YYYY")), QStringLiteral("dt"), T::DataHora,
         QStringLiteral(" RPAD(TO_CHAR(\"dt\" , 'DD/MM/YYYY'), 6) AS X2")},
        {Campo("V", QStringLiteral("DT"), true, true, QStringLiteral("DD/MM")), QStringLiteral("dt"), T::DataHora,
         QStringLiteral(" TRIM(TO_CHAR(\"dt\" , 'DD/MM')) AS X2")},
        {Campo("V", QStringLiteral("DT"), false, false, QStringLiteral("DD")), QStringLiteral("dt"), T::DataHora,
         QStringLiteral(" TO_CHAR(\"dt\" , 'DD') AS X2")},
        {Campo("V", QStringLiteral("DT"), false, true, QStringLiteral("DD")), QStringLiteral("dt"), T::DataHora,
         QStringLiteral(" TRIM( TO_CHAR(\"dt\" , 'DD')) AS X2")},
        {Campo("V", QStringLiteral("Nome"), true, false), QStringLiteral("Nome"), T::Texto,
         QStringLiteral(" RPAD(NULLIF(\"Nome\", ''), 6) AS X2")},
        // an empty constant is NULL: padding it gives nothing
        {Campo("C", QString(), true, false), {}, T::Outro, QStringLiteral(" RPAD(NULL, 6) AS X2")},
        // quoted text of a number format keeps its separators through the swap
        {Campo("V", QStringLiteral("PESO"), false, false, QStringLiteral("\"Kg.:\"990D00")), QStringLiteral("peso"), T::Numero,
         QStringLiteral(" TRANSLATE(TO_CHAR(\"peso\", '\"Kg,:\"990.00'), '.,', ',.') AS X2")},
        {Campo("V", QStringLiteral("Nome"), true, true), QStringLiteral("Nome"), T::Texto, QStringLiteral(" TRIM(\"Nome\") AS X2")},
        {Campo("V", QStringLiteral("Nome"), false, false), QStringLiteral("Nome"), T::Texto, QStringLiteral(" \"Nome\" AS X2")},
        {Campo("U", QStringLiteral("HEX"), false, false), QStringLiteral("hex"), T::Texto, QStringLiteral(" \"hex\" AS X2UNICODE")},
        // a column name can never leave its identifier
        {Campo("V", QStringLiteral("a\"b"), false, false), QStringLiteral("a\"b"), T::Texto, QStringLiteral(" \"a\"\"b\" AS X2")},
        {Campo("V", QStringLiteral("D"), false, false), QStringLiteral("d"), T::Outro, QString()},
    };
    for (const Caso& c : casos) EXPECT_EQ(ExpressaoColunaLayout(c.campo, c.coluna, c.tipo), c.esperado) << c.esperado.toStdString();
}

namespace {

// Fixture that writes a layout as rows (one statement, its registers, their fields) and then
// prints it through Rodar. The rows refer to each other by the ids the test passes, so a test
// creates the layout first, then each register, then that register's fields.
class LayoutAntigo : public BaseEtiqueta {
protected:
    void SetUp() override {
        BaseEtiqueta::SetUp();
        // A skip inside the base SetUp only returns from that function, so without this check the
        // lines below would still run for a test already marked as skipped.
        if (IsSkipped()) return;
        // The result is kept instead of skipping here, because only a test that reads a captured
        // spool job needs the scheduler; the others print to plain files.
        cups = UsarCupsPrivado();
        DefinirImpressoraAtual(QStringLiteral("Generic_Zebra"));
    }
    // Single quotes in sql are doubled here, so callers pass the statement as it should run. It
    // must not contain a percent sign followed by a digit, since the arg call after it would take
    // that for its own place marker.
    void Layout(int id, const QString& sql, int ativo = 1) {
        Sql(QStringLiteral("insert into vorka_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout) "
                           "values (%1, 'Layout %1', '%2', %3, null)")
                .arg(id)
                .arg(QString(sql).replace("'", "''"))
                .arg(ativo));
    }
    void Registro(int id, int layout, int ordem, bool fixo) {
        Sql(QStringLiteral("insert into vorka_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) "
                           "values (%1, %2, %3, %4)")
                .arg(id)
                .arg(layout)
                .arg(ordem)
                .arg(fixo ? 1 : 0));
    }
    // A null formato is stored as SQL NULL, which differs from an empty string. Only the quotes in
    // conteudo are doubled; a quote in formato must arrive already doubled.
    void CampoL(int registro, int ordem, const QString& tipo, const QString& conteudo, const QString& formato = QString(),
                int tamanho = 0, bool aparar = false) {
        Sql(QStringLiteral("insert into vorka_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, "
                           "formato, tamanho, conteudo, elimina_espaco_vazio) values (%1, %2, %3, '%4', %5, %6, '%7', %8)")
                .arg(++m_campo)
                .arg(registro)
                .arg(ordem)
                .arg(tipo)
                .arg(formato.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(formato))
                .arg(tamanho)
                .arg(QString(conteudo).replace("'", "''"))
                .arg(aparar ? 1 : 0));
    }
    // The two-register layout 40: "CX:<box> FIM" and a fixed-width register.
    void LayoutPadrao() {
        Layout(40, QStringLiteral("SELECT :NUMERO_CAIXA AS caixa, CAST(:PESO AS float8) AS peso, current_date AS dia, "
                                  "CAST(1.5 AS numeric(10,2)) AS decimal, 'Ab''c' AS txt, localtimestamp AS agora"));
        // Register 401 is free-width: its three fields follow each other directly, so box C1 would
        // give "CX:C1 FIM".
        Registro(401, 40, 1, false);
        CampoL(401, 1, QStringLiteral("C"), QStringLiteral("CX:"));
        CampoL(401, 2, QStringLiteral("V"), QStringLiteral("CAIXA"));
        CampoL(401, 3, QStringLiteral("C"), QStringLiteral(" FIM"));
        Registro(402, 40, 2, true);
        // In the fixed register each value is padded to its tamanho: "Ab'c" gets six blanks to
        // reach 10, the ten-character date two to reach 12, and "1,50" four to reach 8. The last
        // field, "12,50", would get three, but the expected lines end right after it, so blanks at
        // the end of a line do not reach the printer.
        CampoL(402, 1, QStringLiteral("V"), QStringLiteral("TXT"), QString(), 10);
        CampoL(402, 2, QStringLiteral("V"), QStringLiteral("DIA"), QStringLiteral("DD/MM/YYYY"), 12);
        CampoL(402, 3, QStringLiteral("V"), QStringLiteral("DECIMAL"), QStringLiteral("990D00"), 8);
        CampoL(402, 4, QStringLiteral("V"), QStringLiteral("PESO"), QStringLiteral("990D00"), 8);
    }
    // Asks the database for the date because the layout prints current_date; the test machine's
    // own clock or time zone could give another day.
    QString Hoje() { return Valor(QStringLiteral("select to_char(current_date, 'DD/MM/YYYY')")).toString(); }
    // Ten characters of a new UUID: eight hexadecimal digits, the hyphen and one digit more. Used
    // as the box number, it tells this run's spool job and temporary file from those of other
    // runs.
    QString Marca() { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(10); }
    bool cups = false;
    // Last field id handed out. The test framework builds a new fixture for each test, so the ids
    // start again at 1 every time.
    int m_campo = 0;
};

}  // namespace

TEST_F(LayoutAntigo, RegistrosViraLinhasNoSpool) {
    if (!cups) GTEST_SKIP() << "private CUPS not running";
    LayoutPadrao();
    TEtiqueta e = EtiquetaBase(QString(), 40);
    const QString caixa = Marca();
    // The box number is printed in the first register, which lets the capture below be searched by
    // it, and it also ends the name of the temporary file checked at the end.
    e.numeroCaixa = caixa;
    e.usaSpoolImpressora = true;
    Rodar(e);
    // On the spool path each register keeps its own line, ended by CR LF. The port path joins the
    // registers instead, as the next test shows.
    EXPECT_EQ(EsperarCaptura(QStringLiteral("Generic_Zebra"), caixa.toLatin1()),
              QStringLiteral("CX:%1 FIM\r\nAb'c      %2  1,50    12,50\r\n").arg(caixa, Hoje()).toLatin1());
    EXPECT_TRUE(Mensagens().isEmpty());
    EXPECT_EQ(MarcasDoLayout(40), 1);
    // The label goes through a temporary file named after the box; it has to be gone once the job
    // is sent.
    EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath(QStringLiteral("VORKA/etiqueta_") + caixa)));
}

TEST_F(LayoutAntigo, ArquivoNaPortaEmUmaLinha) {
    LayoutPadrao();
    // A path in the test folder stands for the printer port, so what was sent can be read back as
    // a file.
    const QString porta = dir.filePath(QStringLiteral("lpt1"));
    TEtiqueta e = EtiquetaBase(porta, 40);
    e.numeroCaixa = Marca();
    Rodar(e);
    QFile f(porta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The registers are joined with nothing between them, hence "FIMAb'c", and a single CR LF
    // closes the whole label.
    EXPECT_EQ(f.readAll(), QStringLiteral("CX:%1 FIMAb'c      %2  1,50    12,50\r\n").arg(e.numeroCaixa, Hoje()).toLatin1());
    EXPECT_TRUE(Mensagens().isEmpty());
}

// Lines as the plant's printers expect them, one register per case.
TEST_F(LayoutAntigo, ValoresComoNaPlanta) {
    // Holds the arguments of CampoL for one field. An empty formato here means that the field has
    // none.
    struct Campo_ {
        const char* tipo;
        QString conteudo, formato;
        int tamanho;
        bool aparar;
    };
    struct Caso {
        const char* nome;
        QString sql;
        bool fixo;
        QList<Campo_> campos;
        // The expected line without its ending; the CR LF is added when comparing.
        QByteArray linha;
    };
    // In the quoted-text case the fields are trimmed, yet two blanks stay between "Kg.:" and
    // "12,50": TO_CHAR puts them after the quoted text, and TRIM only strips the ends. In the last
    // case the empty column and the empty constant add nothing despite widths 5 and 3, so A, "x "
    // and B give "Ax B".
    const QList<Caso> casos = {
        // numeric of any scale, bigint and count(*) are numbers; a date is a date-time
        {"numeros e datas",
         "SELECT CAST(12.5 AS numeric(12,3)) AS peso_liquido, CAST(0.75 AS numeric) AS tara, "
         "(SELECT count(*) FROM generate_series(1, 3)) AS caixas, DATE '2026-03-04' AS dia",
         false,
         {{"C", "P:", {}, 0, false}, {"V", "PESO_LIQUIDO", "990D000", 0, true}, {"C", " T:", {}, 0, false},
          {"V", "TARA", "0D00", 0, true}, {"C", " N:", {}, 0, false}, {"V", "CAIXAS", "999", 0, true},
          {"C", " D:", {}, 0, false}, {"V", "DIA", "DD/MM/YYYY", 0, true}},
         "P:12,500 T:0,75 N:3 D:04/03/2026"},
        // bound parameters keep their types: the number and the date-time take the formats
        {"parametros tipados", "SELECT :PESO AS peso, :DATA_PRODUCAO AS producao, :NUMERO_CAIXA AS caixa", false,
         {{"V", "PESO", "990D00", 0, true}, {"C", " ", {}, 0, false}, {"V", "PRODUCAO", "DD/MM/YYYY HH24:MI", 0, true},
          {"C", " ", {}, 0, false}, {"V", "CAIXA", {}, 0, false}},
         "12,50 14/12/2026 08:30 C1"},
        // quoted text of a number format prints as written
        {"texto entre aspas", "SELECT CAST(12.5 AS numeric) AS peso", false,
         {{"V", "PESO", "\"Kg.:\"990D00", 0, true}, {"V", "PESO", "\"a,b\"990D0", 0, true}},
         "Kg.:  12,50a,b  12,5"},
        // an empty text pads to nothing in a fixed-width register
        {"vazios", "SELECT '' AS vazio, 'x' AS x", true,
         {{"C", "A", {}, 1, false}, {"V", "VAZIO", {}, 5, false}, {"C", "", {}, 3, false}, {"V", "X", {}, 2, false},
          {"C", "B", {}, 1, false}},
         "Ax B"},
    };
    int id = 70;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Raised before use, so the first case is layout 71 with register 710. Each case gets its
        // own ids because the rows of the earlier ones are still there.
        ++id;
        Layout(id, c.sql);
        Registro(id * 10, id, 1, c.fixo);
        int ordem = 0;
        // An empty format is turned into a null string so that CampoL stores NULL, and its quotes
        // are doubled here because CampoL does not do that for formats.
        for (const Campo_& f : c.campos)
            CampoL(id * 10, ++ordem, QLatin1String(f.tipo), f.conteudo,
                   f.formato.isEmpty() ? QString() : QString(f.formato).replace("'", "''"), f.tamanho, f.aparar);
        // One port file per case, so a label that was not printed cannot be hidden by the output
        // of the case before.
        const QString porta = dir.filePath(QStringLiteral("p%1").arg(id));
        TEtiqueta e = EtiquetaBase(porta, id);
        e.numeroCaixa = QStringLiteral("C1");
        Rodar(e);
        QFile f(porta);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.linha + "\r\n");
        EXPECT_TRUE(Mensagens().isEmpty());
    }
}

TEST_F(LayoutAntigo, TextoDecodificado) {
    // The hexadecimal text is UTF-16 with the low byte first: 4100 is A and 4200 is B.
    Layout(50, QStringLiteral("SELECT '41004200' AS hexa, 'x' AS y"));
    Registro(501, 50, 1, false);
    CampoL(501, 1, QStringLiteral("C"), QStringLiteral("P:"));
    // Type U is what has the column decoded before printing; a V field would print the digits
    // themselves.
    CampoL(501, 2, QStringLiteral("U"), QStringLiteral("HEXA"));
    Registro(502, 50, 2, false);
    CampoL(502, 1, QStringLiteral("V"), QStringLiteral("Y"));
    const QString porta = dir.filePath(QStringLiteral("decod"));
    TEtiqueta e = EtiquetaBase(porta, 50);
    e.numeroCaixa = Marca();
    Rodar(e);
    QFile f(porta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // "P:" and the decoded "AB" form the first register and "x" the second, joined as on the file
    // path and closed by one CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("P:ABx\r\n"));
    EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath(QStringLiteral("VORKA/etiqueta_") + e.numeroCaixa)));
}

TEST_F(LayoutAntigo, Falhas) {
    // The statement is valid but returns no row, so there is nothing to print and the operator is
    // told to weigh again.
    Layout(41, QStringLiteral("SELECT :NUMERO_CAIXA AS caixa WHERE false"));
    Registro(411, 41, 1, false);
    CampoL(411, 1, QStringLiteral("V"), QStringLiteral("CAIXA"));
    Layout(42, QStringLiteral("SELECT 1 AS a"), 0);
    Layout(43, QStringLiteral("SELECT 1 AS a"));
    Registro(431, 43, 1, false);
    // The quote in the name tries to close the identifier. The whole text must be looked up as one
    // column name and reported as not found, never run as SQL.
    CampoL(431, 1, QStringLiteral("V"), QStringLiteral("A\" FROM pg_roles --"));
    // the data statement ends its own session: the reading loop warns of a lost connection
    Layout(44, QStringLiteral("SELECT public.fim_da_sessao() AS a"));
    Registro(441, 44, 1, false);
    CampoL(441, 1, QStringLiteral("V"), QStringLiteral("A"));
    const QString porta = dir.filePath(QStringLiteral("nada"));
    const QString abortado = QStringLiteral("Operation aborted");
    struct Caso {
        int layout;
        QStringList mensagens;
    };
    // The inactive layout gives two messages, first the reason and then the general error ending
    // in the abort text. Layout 44 expects none: a lost session is not reported through this list.
    const QList<Caso> casos = {
        {41, {QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (41) ! Parametros: NUMERO_CAIXA = C1\r"
                             "Total parametros: 1")}},
        {42, {QStringLiteral("O Layout Informado(42) encontra-se inativo! Por favor, verifique!"),
              QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r42 - Layout 42!\r\r") + abortado}},
        {43, {QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r43 - Layout 43!\r\r"
                             "Campo 'A\" FROM pg_roles --' não encontrado.")}},
        {44, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.layout);
        // The message list grows over the whole test, so the count taken before printing marks
        // where the messages of this case begin.
        const int antes = static_cast<int>(Mensagens().size());
        TEtiqueta e = EtiquetaBase(porta, c.layout);
        e.numeroCaixa = QStringLiteral("C1");
        Rodar(e);
        QStringList vistas;
        for (const auto& m : Mensagens().mid(antes)) vistas << m.texto;
        EXPECT_EQ(vistas, c.mensagens) << vistas.join(u'|').toStdString();
        // The cases share one port path, which works because none of them may create it: a failed
        // label must not even open the port.
        EXPECT_FALSE(QFile::exists(porta));
        EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath(QStringLiteral("VORKA/etiqueta_C1"))));
    }
}

// Occupies the names the temporary file could take, the plain one and the one with date and time
// added, and expects the print to be given up with an error rather than overwrite a file.
TEST_F(LayoutAntigo, SemNomeLivreParaOArquivo) {
    LayoutPadrao();
    const QString pasta = QDir(QDir::tempPath()).filePath(QStringLiteral("VORKA"));
    QDir().mkpath(pasta);
    const QString caixa = Marca();
    QStringList criados{QDir(pasta).filePath(QStringLiteral("etiqueta_") + caixa)};
    const QDateTime agora = QDateTime::currentDateTime();
    // Takes the names for the current second and the four after it, since the print starts
    // slightly later than agora. The date pattern has to match the one used for printing, or the
    // name would be found free and the label would come out.
    for (int s = 0; s < 5; ++s)
        criados << QDir(pasta).filePath(QStringLiteral("etiqueta_") + caixa + agora.addSecs(s).toString(QStringLiteral("ddMMyy_HH_mm_ss")));
    for (const QString& c : criados) {
        QFile f(c);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString porta = dir.filePath(QStringLiteral("lpt"));
    TEtiqueta e = EtiquetaBase(porta, 40);
    e.numeroCaixa = caixa;
    Rodar(e);
    // Removed before any check, so that a failing one does not leave these files in the shared
    // temporary folder.
    for (const QString& c : criados) QFile::remove(c);
    const auto msgs = Mensagens();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].texto, QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r40 - Layout 40!\r\rOperation aborted"));
    EXPECT_EQ(msgs[0].tamanhoFonte, 9);
    EXPECT_FALSE(QFile::exists(porta));
}

TEST_F(LayoutAntigo, NovoFormatoInativoImprime) {
    // The marker <<C>> is filled from column c of the result, so any statement used with this
    // layout has to name its column c.
    LayoutZpl(60, QStringLiteral("SELECT :NUMERO_CAIXA AS c"), QStringLiteral("Z<<C>>"), QString(), 0);
    const QString porta = dir.filePath(QStringLiteral("zpl"));
    TEtiqueta e = EtiquetaBase(porta, 60);
    e.numeroCaixa = QStringLiteral("K9");
    // a replacement statement does not change the parameters offered
    e.sqlFixaImpressao = QStringLiteral("SELECT :NUMERO_CAIXA || '!' AS c");
    Rodar(e);
    QFile f(porta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The replacement statement ran in place of the layout's own: K9 is still bound to
    // NUMERO_CAIXA, the statement adds the exclamation mark, and the Z comes from the template.
    EXPECT_EQ(f.readAll(), QByteArray("ZK9!\r\n"));
    EXPECT_TRUE(Mensagens().isEmpty());
}

// Registers that make a ZPL label have its barcode read back, by the file
// and by the decoded-text paths: a code cut by the label's width never
// reaches the port.
TEST_F(LayoutAntigo, ZplComCodigoVerificado) {
    const QString porta = dir.filePath(QStringLiteral("zebra"));
    struct Caso {
        int layout;
        const char* largura;
        bool decodificado;
        bool passa;
    };
    // Each path is tried with a label that is wide enough and one that is not. In Code 128 with
    // one symbol per character, nine digits plus start, check and stop take 134 modules, or 268
    // dots at two dots each. Starting at dot 20 the code ends near 288, which fits in 800 but not
    // in 150.
    const Caso casos[] = {{60, "800", false, true}, {61, "150", false, false}, {62, "800", true, true}, {63, "150", true, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.layout);
        // Ends right after ^FD, so the box number from the next field becomes the barcode's data
        // and the last constant closes the label.
        const QString inicio = QStringLiteral("^XA^PW%1^LL200^FO20,20^BY2^BCN,80,Y,N,N^FD").arg(QLatin1String(c.largura));
        // the decoded-text path reads UTF-16 (little-endian) in hexadecimal
        const QByteArray hexa = QByteArray(reinterpret_cast<const char*>(inicio.utf16()), inicio.size() * 2).toHex();
        // The hexadecimal column is selected in every case, but only the decoded ones have a field
        // that reads it. Its digits come from the string's memory, so they are low byte first only
        // on a little-endian machine.
        Layout(c.layout, QStringLiteral("SELECT :NUMERO_CAIXA AS caixa, '%1' AS hexa").arg(QString::fromLatin1(hexa)));
        Registro(c.layout * 10, c.layout, 1, false);
        // Both branches give the same ZPL; only the field type differs, and that decides which of
        // the two paths carries the label.
        if (c.decodificado) {
            CampoL(c.layout * 10, 1, QStringLiteral("U"), QStringLiteral("HEXA"));
        } else {
            CampoL(c.layout * 10, 1, QStringLiteral("C"), inicio);
        }
        CampoL(c.layout * 10, 2, QStringLiteral("V"), QStringLiteral("CAIXA"));
        CampoL(c.layout * 10, 3, QStringLiteral("C"), QStringLiteral("^FS^XZ"));
        // The cases share this port, so the file of an earlier label that passed has to go before
        // a rejected one can be checked for leaving nothing.
        QFile::remove(porta);
        const int antes = static_cast<int>(Mensagens().size());
        TEtiqueta e = EtiquetaBase(porta, c.layout);
        e.numeroCaixa = QStringLiteral("000777007");
        Rodar(e);
        QStringList vistas;
        for (const auto& m : Mensagens().mid(antes)) vistas << m.texto;
        if (c.passa) {
            EXPECT_TRUE(vistas.isEmpty()) << vistas.join(u'|').toStdString();
            QFile f(porta);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray recebido = f.readAll();
            // Only the start is compared, up to the closing ^XZ; whatever follows it is left open.
            EXPECT_TRUE(recebido.startsWith((inicio + QStringLiteral("000777007^FS^XZ")).toLatin1())) << recebido.toStdString();
        } else {
            // A rejected label gives exactly one message, naming the code that did not fit,
            // without the general layout error seen in the other failures.
            EXPECT_EQ(vistas, QStringList{QStringLiteral("Etiqueta reprovada na verificação: o código de barras \"000777007\" não "
                                                         "cabe na etiqueta")});
            EXPECT_FALSE(QFile::exists(porta));
        }
    }
}
