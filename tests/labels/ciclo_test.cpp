// One accepted box through the real reading loop: reading, recorded entry, and
// the filled ZPL label at a network printer.
#include "apoio.h"
#include "common/formato.h"
#include "common/avisos.h"
#include "production/pedido_etiqueta.h"
#include "production/apoio.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Runs the real reading thread between a simulated scale and barcode reader on one side and a
// loopback printer on the other. The thread is declared after the window and the printer, and
// TearDown stops it before anything it works with goes away.
class CicloEtiqueta : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigurarImpressao(cfg, 3000);
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        CriarPlanta(b);
        // Layout 90 is tied to item 501, so the box read in the tests is printed with it. Column
        // names match the template tags whatever their case: the column produto fills <<PRODUTO>>.
        ExecutarSqlAdmin(b, QStringLiteral(
            "insert into vorka_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, layout_etiqueta) values "
            "(90, 'Caixa', 'SELECT p.codigo_produto AS produto, :NUMERO_CAIXA AS caixa, CAST(:PESO_LIQUIDO AS numeric) AS peso "
            "FROM vorka_ven.produto p WHERE p.sequencial_produto = :SEQUENCIAL_PRODUTO', 1, 1, "
            "'^XA^FD<<PRODUTO>>|<<CAIXA>>|<<PESO>>^FS^XZ');"
            "update vorka_pcp.item_tabela_pcp set id_layout_exp = 90 where id_item_tabela_pcp = 501;"));
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({});
        janela.copia = CopiaPadrao(0);
        // The printer already listens when the fixture is constructed, so its port is known here.
        // It has to be in the window's copy before a test creates the reading thread.
        janela.copia.parametrosProducao.Definir(QStringLiteral("PORTA_IMPRESSORA_1"), rede.destino());
        // The messages share the mutex of the window's log, so a test has to hold janela.m while
        // it reads them.
        InstalarObservadorMensagemPadrao([this](const MensagemPadraoMostrada& m) {
            QMutexLocker l(&janela.m);
            mensagens << m.texto;
        });
        InstalarGeracaoEtiqueta();
    }
    void TearDown() override {
        // A failed assertion leaves the test body early with the thread still running. It is
        // stopped and waited for here, because destroying a running QThread aborts the process.
        if (t && t->isRunning()) {
            t->Parar();
            Aguardar([&] { return t->isFinished(); });
        }
        t.reset();
        InstalarPedidoEtiqueta(nullptr);
        InstalarObservadorMensagemPadrao(nullptr);
        host.reset();
    }
    QTemporaryDir cfg;
    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    JanelaTeste janela;
    ImpressoraRede rede;
    std::unique_ptr<TThreadLeitura> t;
    QStringList mensagens;
};

}  // namespace

TEST_F(CicloEtiqueta, CaixaAceitaSaiComEtiqueta) {
    t = NovaThread(janela);
    t->LimparLeitura();
    t->start();
    // The log line shows that the thread has reached its reading step, so the input written next
    // meets a running loop.
    ASSERT_TRUE(Aguardar([&] { return janela.ContarLog(QStringLiteral("Inicio GetValue")) >= 1; }));
    // The weight goes in before the barcode, so it is already there when the code arrives. The
    // scale sends a decimal comma, and the box is recorded as 12.5 kg.
    janela.balanca.Escrever(QStringLiteral("12,5"));
    janela.leitor.Escrever(CodigoBarras(4567));
    // the UI thread keeps serving queued calls meanwhile
    ASSERT_TRUE(Aguardar([&] { return rede.Fechadas() >= 1; }, 15000)) << janela.log.join(u'\n').toStdString();
    // One connection has already closed at this point, so the job is complete and this returns
    // without waiting.
    const QByteArray job = rede.Recebido();
    t->Parar();
    // The thread has to be finished before the tables are checked, so that it is not still writing
    // to them.
    ASSERT_TRUE(Aguardar([&] { return t->isFinished(); }));

    QSqlQuery q(host->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select numero_caixa, peso from vorka_pcp.lote_entrada")));
    ASSERT_TRUE(q.next());
    const QString caixa = q.value(0).toString();
    const double peso = q.value(1).toDouble();
    EXPECT_FALSE(caixa.isEmpty());
    // The box number is generated during the run, so the expected label is built from the recorded
    // row. That ties the printed number and weight to what was stored. The line end comes after
    // the template's own text.
    EXPECT_EQ(job, QStringLiteral("^XA^FD12|%1|%2^FS^XZ\r\n").arg(caixa, FloatToStr(peso)).toUtf8());
    // accepted, and the label request did not fail (no ERROR_9992 row)
    EXPECT_EQ(Valor(host->Conexao(), QStringLiteral("select string_agg(mensagem_erro, '|') from vorka_pcp.producao_automatica")).toString(),
              QStringLiteral("Gerado Lote Entrada"));
    QMutexLocker l(&janela.m);
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'|').toStdString();
}

// For a box of 12.5 kg the layout computes 12500 + 100 and prints 012600. AI 3103 carries
// kilograms with three decimals, so the barcode says 12.600 kg against a recorded 12.500 kg and
// the check must refuse the label.
TEST_F(CicloEtiqueta, EtiquetaReprovadaNaVerificacaoFalhaComoAImpressora) {
    // The net-weight AI 100 g above the box's recorded net weight.
    ExecutarSqlAdmin(b, QStringLiteral(
        "insert into vorka_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, layout_etiqueta) values "
        "(91, 'Caixa GS1', 'SELECT to_char(round(CAST(:PESO_LIQUIDO AS numeric) * 1000) + 100, ''FM000000'') AS peso', 1, 1, "
        "'^XA^PW800^LL300^FO40,40^BY2^BCN,80,Y,N,N,D^FD(01)07891234567895(3103)<<PESO>>^FS^XZ');"
        "update vorka_pcp.item_tabela_pcp set id_layout_exp = 91 where id_item_tabela_pcp = 501;"));
    t = NovaThread(janela);
    t->LimparLeitura();
    t->start();
    ASSERT_TRUE(Aguardar([&] { return janela.ContarLog(QStringLiteral("Inicio GetValue")) >= 1; }));
    janela.balanca.Escrever(QStringLiteral("12,5"));
    janela.leitor.Escrever(CodigoBarras(4567));
    // The status and the reason are joined into one text, such as F: followed by the message. The
    // coalesce is needed because joining a null would make the whole text null and hide the
    // status.
    const QString situacao = QStringLiteral("select situacao || ':' || coalesce(mensagem, '') from vorka_pcp.etiqueta_lote_entrada");
    // The test waits for the status F in the table, since a refused label never reaches the
    // printer and there is no connection to wait for.
    ASSERT_TRUE(Aguardar([&] { return Valor(host->Conexao(), situacao).toString().startsWith(u'F'); }, 15000))
        << janela.log.join(u'\n').toStdString();
    t->Parar();
    ASSERT_TRUE(Aguardar([&] { return t->isFinished(); }));

    const QString registrada = Valor(host->Conexao(), situacao).toString();
    EXPECT_TRUE(registrada.startsWith(QStringLiteral("F:Etiqueta reprovada na verificação: GS1: peso líquido do AI (3103) é ")))
        << registrada.toStdString();
    // the box is recorded, and its label request failed as a printer failure does
    EXPECT_EQ(Valor(host->Conexao(), QStringLiteral("select count(*) from vorka_pcp.lote_entrada")).toInt(), 1);
    // Ordered by id, so the accepted entry has to come first and the label error after it.
    const QString erros = Valor(host->Conexao(), QStringLiteral("select string_agg(mensagem_erro, '|' order by id_producao_automatica)"
                                                                " from vorka_pcp.producao_automatica")).toString();
    EXPECT_TRUE(erros.startsWith(QStringLiteral("Gerado Lote Entrada|ERROR_9992: "))) << erros.toStdString();
    // the operator was told why
    {
        QMutexLocker l(&janela.m);
        // Dropping the first two characters removes the status and its colon, so the operator must
        // have seen exactly the text that was stored.
        EXPECT_TRUE(mensagens.contains(registrada.mid(2))) << mensagens.join(u'|').toStdString();
    }
    // and nothing reached the printer
    EXPECT_EQ(rede.Fechadas(), 0);
    // Fechadas only counts connections that have already closed, so this gives a late job another
    // 300 ms to show up.
    EXPECT_TRUE(rede.Recebido(300).isEmpty());
}
