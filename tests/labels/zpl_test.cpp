// ZPL layouts: resolution, checks and their messages, placeholders, one job and one mark per row.
#include "banco_etiqueta.h"
#include "common/erros.h"
#include "common/formato.h"
#include "labels/parametros_etiqueta.h"

#include <QSqlField>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Exercises the path from a parameter list to the bytes a network printer receives, plus the two
// steps inside it that can be called alone: typing a value and filling a template. A printing test
// stores a layout, which is an SQL statement with one template per resolution, then passes a list
// to ImprimirEtiquetaZPL and compares the jobs captured by ImpressoraRede and the marks counted in
// the database. The fixture prepares layout 15 and a list that satisfies it, and tests add to
// both. Jobs accumulate in the printer object, so later expectations count the earlier ones.
class Zpl : public BaseEtiqueta {
protected:
    void SetUp() override {
        BaseEtiqueta::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be checked here
        // before the database is used.
        if (IsSkipped()) return;
        // The prefixes 203 and 300 show in the output which template was chosen. No 600 dpi
        // template is given, and FalhasComMensagem relies on that.
        LayoutZpl(15, QStringLiteral("SELECT :NUMERO_CAIXA AS caixa, CAST(:PESO AS numeric) AS peso"),
                  QStringLiteral("203:<<CAIXA>>"), QStringLiteral("300:<<CAIXA>>"));
        lista.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("C1"), tdTexto);
        // Lower case on purpose: the statement of layout 15 asks for :PESO, so these tests also
        // need the lookup to ignore case.
        lista.Add(QStringLiteral("peso"), 1.5, tdFlutuante);
    }
    // Returns the error text, or a marker when nothing was thrown, so a missing error shows up as
    // a plain text mismatch.
    QString Falha(const TParametrosEtiquetaList& l, const QString& porta, const QString& sql, double id, const QString& res) {
        try {
            ImprimirEtiquetaZPL(l, porta, sql, id, res);
        } catch (const EVorka& e) {
            return e.mensagem();
        }
        return QStringLiteral("(sem erro)");
    }
    // googletest builds a new fixture for each test, so entries added in one test don't reach the
    // next.
    TParametrosEtiquetaList lista;
};

}  // namespace

// Add returns the index of the new entry and keeps duplicates. GetParam then finds the first
// match: Peso and PESO are both stored, and peso gives 1, not 2. Case is ignored for accented
// letters too.
TEST(ParametrosEtiqueta, ListaProcuraPrimeiroSemCaixa) {
    TParametrosEtiquetaList l;
    EXPECT_EQ(l.Add(QStringLiteral("Peso"), 1, tdFlutuante), 0);
    EXPECT_EQ(l.Add(QStringLiteral("PESO"), 2, tdFlutuante), 1);
    EXPECT_EQ(l.Add(QStringLiteral("ação"), 3, tdInteiro), 2);
    EXPECT_EQ(l.GetParam(QStringLiteral("peso"))->valor.toInt(), 1);
    EXPECT_EQ(l.GetParam(QStringLiteral("AÇÃO"))->valor.toInt(), 3);
    EXPECT_EQ(l.GetParam(QStringLiteral("tara")), nullptr);
    EXPECT_EQ(l.Get(1)->valor.toInt(), 2);
    // Three entries occupy indexes 0 to 2, so 3 is the first one out of range and gives null
    // instead of failing.
    EXPECT_EQ(l.Get(3), nullptr);
}

TEST(ParametrosEtiqueta, ValorTipado) {
    struct Caso {
        QVariant valor;
        int tipo;
        QVariant esperado;   // invalid = the binding fails
    };
    // Text takes a decimal comma, 2.5 is refused as an integer rather than rounded, and a date
    // alone becomes midnight. A null value is not an error: it gives a null that still carries its
    // type, so it is valid and goes through the equality branch below.
    const QList<Caso> casos = {
        {QStringLiteral("12,5"), tdFlutuante, 12.5},
        {7, tdInteiro, 7},
        {QStringLiteral("abc"), tdFlutuante, QVariant()},
        {2.5, tdInteiro, QVariant()},
        {QVariant(), tdFlutuante, QVariant(QMetaType::fromType<double>())},
        {3, 99, QVariant()},
        {QDate(2026, 1, 2), tdDataHora, QDateTime(QDate(2026, 1, 2), QTime(0, 0))},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor.toString().toStdString());
        if (!c.esperado.isValid()) {
            try {
                ValorTipado(QStringLiteral("P"), c.valor, c.tipo);
                ADD_FAILURE() << "no error";
            } catch (const EVorka& e) {
                // The message quotes the value as received and the type as its number.
                EXPECT_EQ(e.mensagem(), QStringLiteral("Atenção Problemas no parâmetro P com valor %1 e tipo de dados %2")
                                            .arg(VarToStr(c.valor))
                                            .arg(c.tipo));
            }
        } else {
            EXPECT_EQ(ValorTipado(QStringLiteral("P"), c.valor, c.tipo), c.esperado);
        }
    }
}

TEST(ParametrosEtiqueta, Marcadores) {
    QSqlRecord r;
    QSqlField peso(QStringLiteral("peso"), QMetaType(QMetaType::QString));
    peso.setValue(QStringLiteral("1,5"));
    r.append(peso);
    QSqlField nome(QStringLiteral("Nome"), QMetaType(QMetaType::QString));
    // Each group of four digits is one UTF-16 unit, low byte first: 4100 is 0x0041, A, and 4200 is
    // 0x0042, B. Only the UNICODE form of the marker decodes it; the plain one prints the digits.
    nome.setValue(QStringLiteral("41004200"));  // hexadecimal UTF-16 of "AB"
    r.append(nome);
    struct Caso {
        QString modelo, esperado;
    };
    // Spelling matters in a way that is easy to break. For the field peso, <<Peso>> alone stays in
    // the text, yet it is filled in a template that also holds <<PESO>> and <<peso>>. Likewise
    // <<NOME>> alone is not filled for the field Nome.
    for (const Caso& c : {Caso{QStringLiteral("A<<Peso>>"), QStringLiteral("A<<Peso>>")},
                          Caso{QStringLiteral("<<PESO>>-<<peso>>-<<Peso>>"), QStringLiteral("1,5-1,5-1,5")},
                          Caso{QStringLiteral("<<Nome>>|<<UNICODE Nome>>|<<unicode nome>>"), QStringLiteral("41004200|AB|AB")},
                          Caso{QStringLiteral("<<NOME>>"), QStringLiteral("<<NOME>>")},
                          Caso{QStringLiteral("^XA^FO10,10^FS^XZ"), QStringLiteral("^XA^FO10,10^FS^XZ")}}) {
        EXPECT_EQ(PreencherModeloZpl(c.modelo, r), c.esperado) << c.modelo.toStdString();
    }
}

TEST_F(Zpl, Resolucao) {
    ImpressoraRede rede;
    // no station row: 203 dpi
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, rede.destino(), QString(), 15, QString()));
    EXPECT_EQ(rede.Recebido(), QByteArray("203:C1\r\n"));
    // From here the station's row decides when the call names no resolution: code 2 selects the
    // 300 dpi template.
    Sql(QStringLiteral("insert into vorka_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                       "resolucao_impressora_zebra) values (5, 1, 'ESTACAO_TESTE', '2')"));
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, rede.destino(), QString(), 15, QString()));
    // an unknown resolution prints nothing and still reports success
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, rede.destino(), QString(), 15, QStringLiteral("4")));
    // The 203 dpi job sent before the row existed is still counted, so the 300 dpi one is at index
    // 1. The explicit 4 was not replaced by the station's 2, or another 300 dpi job would have
    // been sent.
    const auto jobs = rede.Trabalhos(2, 3000);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[1], QByteArray("300:C1\r\n"));
}

TEST_F(Zpl, UmTrabalhoEUmaMarcaPorLinha) {
    // Three rows come back, and the same parameter value is repeated in each of them.
    LayoutZpl(30, QStringLiteral("SELECT g AS n, :CODIGO_PRODUTO AS p FROM generate_series(1, 3) g ORDER BY g"),
              QStringLiteral("^XA<<N>>/<<P>>^XZ"));
    lista.Add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("777"), tdTexto);
    lista.Add(QStringLiteral("NAO_USADO"), QStringLiteral("x"), 42);  // unused entries are harmless
    ImpressoraRede rede;
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, rede.destino(), QString(), 30, QString()));
    EXPECT_EQ(rede.Trabalhos(3), QList<QByteArray>({"^XA1/777^XZ\r\n", "^XA2/777^XZ\r\n", "^XA3/777^XZ\r\n"}));
    EXPECT_EQ(MarcasDoLayout(30), 3);
    // a replacement statement replaces the layout's own
    EXPECT_TRUE(ImprimirEtiquetaZPL(lista, rede.destino(), QStringLiteral("SELECT 9 AS n, 'z' AS p"), 30, QString()));
    // The fourth job overall. The template still comes from layout 30; only the statement was
    // replaced.
    EXPECT_EQ(rede.Trabalhos(4).value(3), QByteArray("^XA9/z^XZ\r\n"));
}

TEST_F(Zpl, FalhasComMensagem) {
    // A statement of one blank counts as empty.
    LayoutZpl(16, QStringLiteral(" "), QStringLiteral("^XA^XZ"));
    LayoutZpl(17, QStringLiteral("SELECT :NUMERO_CAIXA AS a, :LOTE AS b"), QStringLiteral("^XA<<A>>^XZ"));
    // The row exists, but with novo_layout 0 it is reported as not found, just like the missing
    // 99.
    Sql(QStringLiteral("insert into vorka_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta) "
                       "values (18, 'antigo', 'select 1', 0, 'x')"));
    TParametrosEtiquetaList ruim;
    ruim.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("C"), tdTexto);
    ruim.Add(QStringLiteral("PESO"), QStringLiteral("abc"), tdFlutuante);
    ImpressoraRede rede;
    const QString p = rede.destino();
    struct Caso {
        const TParametrosEtiquetaList* l;
        QString sql;
        double id;
        QString res, mensagem;
    };
    // Layout 16 fails even with a replacement statement, so its own one must be filled in
    // regardless. The id 15.5 is not cut down to the existing 15, and its message shows it with a
    // decimal comma.
    const QList<Caso> casos = {
        {&lista, QString(), 99, QString(), QStringLiteral("Layout Etiqueta (99) não localizado. Por favor verifique.")},
        {&lista, QString(), 18, QString(), QStringLiteral("Layout Etiqueta (18) não localizado. Por favor verifique.")},
        {&lista, QStringLiteral("SELECT 1 AS a"), 16, QString(),
         QStringLiteral("O campo Comando SQL do Layout Etiqueta (16) está vazio. Por favor verifique.")},
        {&lista, QString(), 15, QStringLiteral("3"),
         QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (15) está vazio. Por favor verifique.")},
        {&lista, QString(), 17, QString(),
         QStringLiteral("Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (17) não previsto na Rotina de Impressão")},
        {&ruim, QString(), 15, QString(), QStringLiteral("Atenção Problemas no parâmetro PESO com valor abc e tipo de dados 6")},
        {&lista, QString(), 15.5, QString(), QStringLiteral("Layout Etiqueta (15,5) não localizado. Por favor verifique.")},
    };
    for (const Caso& c : casos) EXPECT_EQ(Falha(*c.l, p, c.sql, c.id, c.res), c.mensagem);
    EXPECT_EQ(rede.Fechadas(), 0);  // nothing reached the printer
    EXPECT_EQ(MarcasDoLayout(17), 0);
}

TEST_F(Zpl, FalhaAoEnviar) {
    int porta;
    {
        // Takes a port and gives it up at the end of the block, which leaves an address where
        // nobody is listening.
        ImpressoraRede temporaria;
        porta = temporaria.porta();
    }
    const QString destino = QStringLiteral("socket://127.0.0.1:%1").arg(porta);
    EXPECT_EQ(Falha(lista, destino, QString(), 15, QString()),
              QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(destino));
    // A label that could not be sent must not be marked as printed.
    EXPECT_EQ(MarcasDoLayout(15), 0);
}

// The statement sees each parameter with its data type: a number comes back
// as a number (comma decimals), a date-time as a date-time.
TEST_F(Zpl, ParametrosComSeuTipo) {
    // PESO and DATA_PRODUCAO appear twice, so one list entry has to serve each place its name is
    // used. The multiplication and to_char work on the values as number and date-time.
    LayoutZpl(31, QStringLiteral("SELECT :PESO AS peso, :PESO * 2 AS dobro, :DATA_PRODUCAO AS data, :BANDA AS banda, "
                                 ":NUMERO_CAIXA AS caixa, to_char(:DATA_PRODUCAO, 'DD/MM') AS dia"),
              QStringLiteral("<<PESO>>|<<DOBRO>>|<<DATA>>|<<BANDA>>|<<CAIXA>>|<<DIA>>"));
    TParametrosEtiquetaList l;
    l.Add(QStringLiteral("PESO"), 12.5, tdFlutuante);
    l.Add(QStringLiteral("DATA_PRODUCAO"), QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30)), tdDataHora);
    l.Add(QStringLiteral("BANDA"), 2, tdInteiro);
    // Sent as text, so the leading zeros survive to the label.
    l.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("0012"), tdTexto);
    ImpressoraRede rede;
    EXPECT_TRUE(ImprimirEtiquetaZPL(l, rede.destino(), QString(), 31, QString()));
    EXPECT_EQ(rede.Recebido(), QByteArray("12,5|25|15/12/2026 10:20:30|2|0012|15/12\r\n"));
}
