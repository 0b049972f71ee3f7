// Error window: translation by the database, technical text, accounting
// inconsistencies and the silent abort.
#include "common/erros.h"
#include "host/lib.h"
#include "ui/f_erro.h"
#include "ui/f_processar_contabilizacao_inconsistencia.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// A query that fails marks the test as failed through EXPECT and gives 0, so an expected count of
// 0 cannot hide the error.
int Contar(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    q.next();
    return q.value(0).toInt();
}

// Counts the reset calls of the session in a table of the test.
void RegistrarZeragens(const BancoTeste& b) {
    // Replaces the reset function with one that adds a row per call, so the number of rows is the
    // number of resets. It runs with the rights of its caller, hence the grants on the table and
    // on the sequence behind the serial column. It still deletes the pending rows, but just those
    // of the calling session.
    ExecutarSqlAdmin(b, QStringLiteral(
        "CREATE TABLE public.zeragens (n serial); GRANT ALL ON public.zeragens, public.zeragens_n_seq TO PUBLIC;"
        "CREATE OR REPLACE FUNCTION vorka_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void "
        "LANGUAGE sql AS $$ INSERT INTO public.zeragens DEFAULT VALUES; "
        "DELETE FROM vorka_fis.inconsistencia_pendente_dados WHERE sessao = pg_backend_pid() $$;"));
}

}  // namespace

// Both errors go through the same F_Erro window, so the second must replace the text and the
// technical message left by the first.
TEST(TF_Erro, DoisErrosSeguidosMostramOSegundoECopiamSeuTextoTecnico) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    host.Sincronizar({});
    ASSERT_TRUE(F_Erro);
    const QString bruto1 = QStringLiteral("ERROR: duplicate key value violates unique constraint \"pk_caixa\"");
    const QString bruto2 = QStringLiteral("ERROR: division by zero");
    QStringList vistos;
    for (const QString& bruto : {bruto1, bruto2}) {
        // Armed before the error is thrown, because ExecutarProtegido does not return while the
        // modal window is open; the timer fires inside the window's own event loop and the click
        // lets it end.
        AoAbrirModal([&](QWidget* w) {
            vistos << static_cast<TF_Erro*>(w)->Memo1->toPlainText();
            EXPECT_EQ(w, F_Erro);
            EXPECT_EQ(w->size(), QSize(479, 208));
            F_Erro->SpeedButton1->click();
        });
        ExecutarProtegido(nullptr, [&] { throw EBancoDados(bruto); });
    }
    // The translation of the first error keeps the constraint name: the quoted pk_caixa of the raw
    // text reappears in the parentheses.
    EXPECT_EQ(vistos, (QStringList{"Registro já cadastrado (restrição pk_caixa).", "Divisão por zero."}));
    EXPECT_EQ(F_Erro->sMensagemTecnica, bruto2);
    F_Erro->Copiarinformaestcnicas1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\nDivisão por zero.\n\n****** Mensagem Técnica ******\n") +
                  bruto2 + u'\n');
}

TEST(TF_Erro, AbortSilenciosoNaoMostraNada) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    host.Sincronizar({});
    bool abriu = false;
    // Rejects a window that should not be there, so that a wrong result fails the test instead of
    // leaving it stuck.
    AoAbrirModal([&](QWidget* w) { abriu = true; static_cast<QDialog*>(w)->reject(); }, 300);
    ExecutarProtegido(nullptr, [] { Abort(); });
    // The condition is never true, so this runs events for 350 ms. That outlasts the 300 ms
    // watcher, which holds a reference to abriu and must be finished before the variable goes
    // away.
    EsperarAte([] { return false; }, 350);
    EXPECT_FALSE(abriu);
}

TEST(TF_Erro, SemBancoMostraOTextoBruto) {
    // The library is loaded but never synchronised: the translation query
    // cannot run.
    CarregarBiblioteca();
    // Loading the library is enough for the error window to exist; no connection is needed.
    ASSERT_TRUE(F_Erro);
    QString visto;
    AoAbrirModal([&](QWidget*) {
        visto = F_Erro->Memo1->toPlainText();
        F_Erro->SpeedButton1->click();
    });
    // Calls Translate directly; with no translation to be had, the raw message serves as both the
    // visible and the technical text.
    F_Erro->Translate(nullptr, EVorka(QStringLiteral("falha sem banco")));
    EXPECT_EQ(visto, "falha sem banco");
    EXPECT_EQ(F_Erro->sMensagemTecnica, "falha sem banco");
    // There is no HostTeste in this test, so it closes the library itself.
    LibExit();
}

TEST(TF_Erro, InconsistenciaContabilSemLinhasNaoMostraJanelaEZera) {
    VORKA_EXIGIR_BANCO(b);
    RegistrarZeragens(b);
    HostTeste host(b);
    host.Sincronizar({});
    // A marker value: if the ordinary error window had handled the exception, this text would have
    // been overwritten.
    F_Erro->sMensagemTecnica = QStringLiteral("anterior");
    bool abriu = false;
    AoAbrirModal([&](QWidget* w) { abriu = true; static_cast<QDialog*>(w)->reject(); }, 300);
    // The message carries CTB_ONLINE, which leads to the accounting list instead of the error
    // window. With no pending rows there is nothing to list, yet the reset must still run exactly
    // once.
    ExecutarProtegido(nullptr, [] { throw EBancoDados(QStringLiteral("ORA-20001: CTB_ONLINE lançamento sem conta")); });
    EsperarAte([] { return false; }, 350);
    EXPECT_FALSE(abriu);
    EXPECT_EQ(Contar(host.Conexao(), QStringLiteral("select count(*) from public.zeragens")), 1);
    EXPECT_EQ(F_Erro->sMensagemTecnica, "anterior");
}

TEST(TF_Erro, InconsistenciaContabilComLinhasMostraALista) {
    VORKA_EXIGIR_BANCO(b);
    RegistrarZeragens(b);
    HostTeste host(b);
    host.Sincronizar({});
    QSqlQuery q(host.Conexao());
    // Registered on the host's own connection, since pending rows belong to a database session.
    // K2, dated 2 March, goes in before K1, dated 1 March, so finding K1 in the first row proves
    // the ordering by date. The 300-character description exercises the cut to 250.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select vorka_fis.pkg_inconsistencia_contabil_registra_inconsistencia(1, '2026-03-02', 'K2', 'NF', '102', 'Conta contábil não encontrada'),"
        "       vorka_fis.pkg_inconsistencia_contabil_registra_inconsistencia(1, '2026-03-01', 'K1', 'NF', '101', repeat('x', 300))")))
        << q.lastError().text().toStdString();
    // Starts at -1, so the row check also fails if the window never opens.
    int linhas = -1;
    QString total, primeiraChave, descricao;
    AoAbrirModal([&](QWidget* w) {
        auto* f = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), "Inconsistências Contábeis");
        linhas = f->Grade->model()->rowCount();
        primeiraChave = f->Grade->model()->index(0, 2).data().toString();
        descricao = f->Grade->model()->index(0, 5).data().toString();
        total = f->RodapeTotal->text();
        f->close();
    });
    ExecutarProtegido(nullptr, [] { throw EBancoDados(QStringLiteral("erro CTB_ONLINE")); });
    EXPECT_EQ(linhas, 2);
    EXPECT_EQ(primeiraChave, "K1") << "ordered by date";
    EXPECT_EQ(descricao.size(), 250);
    EXPECT_EQ(total, "Total:2");
    EXPECT_EQ(Contar(host.Conexao(), QStringLiteral("select count(*) from public.zeragens")), 1);
    // After the window is closed, the table behind its list must be empty again.
    EXPECT_EQ(Contar(host.Conexao(), QStringLiteral("select count(*) from vorka_fis.inconsistencia_contabilizacao")), 0);
}

// Fills the table behind the list directly and never shows the window, so the report is tested
// apart from the error path.
TEST(TF_ProcessarContabilizacaoInconsistencia, RelatorioEmPdfEPng) {
    VORKA_EXIGIR_BANCO(b);
    HostTeste host(b);
    host.Sincronizar({});
    // Company 1 may already exist in the template, in which case its row stays as it is.
    ExecutarSqlAdmin(b, QStringLiteral(
        "insert into vorka_fis.empresa (codigo_empresa, razao_social) values (1, 'Frigorífico Demonstração') on conflict do nothing"));
    QSqlQuery q(host.Conexao());
    // Row g is dated g hours after midnight on 1 March, so row 60 falls on 3 March at 12:00. The
    // line break inside each description checks that the report keeps the second line, and 60 such
    // rows are meant to overflow one page.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "insert into vorka_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, documento, descricao_erro) "
        "select 1, timestamp '2026-03-01' + g * interval '1 hour', 'K' || g, 'NF', (1000 + g)::text, "
        "'Lançamento sem conta contábil para o histórico ' || g || E'\nsegunda linha da descrição' from generate_series(1, 60) g")))
        << q.lastError().text().toStdString();
    TF_ProcessarContabilizacaoInconsistencia f;
    f.AbrirInconsistencias();
    ASSERT_EQ(f.Grade->model()->rowCount(), 60);
    const QString base = PastaArtefatos() + QStringLiteral("/inconsistencias_contabeis");
    const int paginas = f.Relatorio.ImprimirPdf(base + QStringLiteral(".pdf"));
    EXPECT_GE(paginas, 2);
    const QString texto = f.Relatorio.TextoCorpo();
    EXPECT_TRUE(texto.contains(QStringLiteral("segunda linha da descrição")));
    EXPECT_TRUE(f.HtmlCabecalho().contains(QStringLiteral("Período:")));
    // Called with 2 and 3, the footer must print the first number as the page.
    EXPECT_TRUE(f.HtmlRodape(2, 3).contains(QStringLiteral("Vorka - Sistemas Corporativos - RB")));
    EXPECT_TRUE(f.HtmlRodape(2, 3).contains(QStringLiteral("Pag.: 2")));
    // The base goes without an extension because pdftoppm adds .png itself, which puts the picture
    // beside the PDF.
    const QString png = PdfParaPng(base + QStringLiteral(".pdf"), base);
    EXPECT_FALSE(png.isEmpty()) << "pdftoppm";
    QImage img(png);
    EXPECT_FALSE(img.isNull());
    // At the 60 dpi used for the conversion, an A4 portrait page is about 496 by 702 pixels.
    EXPECT_GT(img.height(), img.width()) << "A4 portrait";
}
