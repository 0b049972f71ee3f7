// Label requests of the production loop: layout choice, the record, the wait,
// the loop's hook, and error labels.
#include "banco_etiqueta.h"
#include "production/pedido_etiqueta.h"
#include "production/thread_leitura.h"

using namespace vorka;
using namespace vorka::teste;

namespace {

// Stands in for the window side of the reading thread: it hands out the values a test puts in
// copia, keeps the monitoring messages in log, and answers the remaining calls with empty or false
// values.
class JanelaMinima : public TLadoJanela {
public:
    TCopiaJanela copia;
    QStringList log;
    TCopiaJanela CopiarValores() override { return copia; }
    void LimparLog() override {}
    TBuffersRecepcao Buffers() override { return {}; }
    QString vControleValor() const override { return {}; }
    void setvControleValor(const QString&) override {}
    void setcodigoSIF(int) override {}
    bool vErroThread() const override { return false; }
    void setvErroThread(bool) override {}
    bool vReiniciaThread() const override { return false; }
    void setvReiniciaThread(bool) override {}
    bool cbReiniciaThread() const override { return false; }
    void Monitoragem(const QString& msg) override { log << msg; }
    bool ImpressaoErro(int, const QString&, double) override { return false; }
    void DefinirStatus(const QString&) override {}
    void AtualizarGrade() override {}
    void PararProcesso() override {}
    void ExecutarDepoisThread(TThreadLeitura*) override {}
};

// Reads nothing. These tests use the thread object as a holder of production state and do not
// start it.
class SemLeitura : public TAquisicao {
public:
    QString GetValue(TThreadLeitura&) override { return {}; }
};

class PedidoEtiqueta : public BaseEtiqueta {
protected:
    void SetUp() override {
        BaseEtiqueta::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // inserts below would still run.
        if (IsSkipped()) return;
        // The query's columns fill the markers of the same name, whatever their case: box CX1,
        // language 2 and lot 33 give ORDCX1/2/33. The ORD, REP, MAT and INATIVO prefixes tell
        // which layout was used.
        LayoutZpl(71, QStringLiteral("SELECT :NUMERO_CAIXA AS c, :ID_IDIOMA AS i, :NUMERO_LOTE AS l"), QStringLiteral("ORD<<C>>/<<I>>/<<L>>"));
        LayoutZpl(72, QStringLiteral("SELECT :NUMERO_CAIXA AS c"), QStringLiteral("REP<<C>>"));
        LayoutZpl(73, QStringLiteral("SELECT :NUMERO_CAIXA AS c"), QStringLiteral("MAT<<C>>"));
        // The final 0 makes this layout inactive. Material 2 points to it, which gives the case
        // where no layout is left.
        LayoutZpl(74, QStringLiteral("SELECT :NUMERO_CAIXA AS c"), QStringLiteral("INATIVO<<C>>"), QString(), 0);
        // Order 500 has one item, for product 100, with layout 71 for normal work and 72 for
        // reprocessing. Behind it stand the materials: product 100 falls back to layout 73,
        // product 200 to the inactive 74.
        Sql(QStringLiteral(
            "insert into vorka_mat.material (codigo_material, descricao, id_layout_exp) values (1, 'Carne', 73), (2, 'Osso', 74);"
            "insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_material, dias_validade) "
            "  values (100, '000000100', 'Picanha', 1, 90), (200, '000000200', 'Osso', 2, 30);"
            "insert into vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao) values (500, 1, 10);"
            "insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_layout_exp, "
            "  id_layout_exp_reprocesso) values (501, 500, 100, 71, 72);"));
        // The test printer's address is stored as the port of printer 1, the number the tests pass
        // when they ask for a label.
        janela.copia.parametrosProducao.Definir(QStringLiteral("PORTA_IMPRESSORA_1"), rede.destino());
        janela.copia.parametros.Definir(QStringLiteral("INFORMAR_LAYOUT_REPROCESSO"), 1);
        t = std::make_unique<TThreadLeitura>(&janela, std::make_unique<SemLeitura>());
        // The unique_ptr owns the thread object, so it must not delete itself as well.
        t->FreeOnTerminate = false;
        Produto(QStringLiteral("000000100"), 500);
        t->Operacao = QStringLiteral("D");
        t->vLinhaProducao = 10;
        t->idioma_padrao = 1;
        t->p_data = QDateTime(QDate(2026, 12, 14), QTime(7, 0));
        t->data_producao = t->p_data;
    }
    void TearDown() override {
        // The thread object goes first, while the window it points to and whatever the base class
        // set up still exist.
        t.reset();
        BaseEtiqueta::TearDown();
    }
    void Produto(const QString& codigo, double tabela) {
        TLinhaCopiada d;
        d.Definir(QStringLiteral("CODIGO_PRODUTO"), codigo);
        // The sequence number is the code read as a number, so "000000100" becomes 100 and matches
        // the product inserted in SetUp.
        d.Definir(QStringLiteral("SEQUENCIAL_PRODUTO"), codigo.toDouble());
        d.Definir(QStringLiteral("ID_TABELA_PCP"), tabela);
        d.Definir(QStringLiteral("ID_ITEM_TABELA_PCP"), 501);
        // Zero days means that the detail has no expiry of its own, which is what lets the
        // Registro test see the product's 90 days.
        d.Definir(QStringLiteral("DIAS_VALIDADE"), 0);
        t->detalhe = d;
        t->FCodigoProduto = codigo;
    }
    JanelaMinima janela;
    ImpressoraRede rede;
    std::unique_ptr<TThreadLeitura> t;
};

}  // namespace

TEST_F(PedidoEtiqueta, BuscarLayoutEtiqueta) {
    struct Caso {
        const char* nome;
        QString operacao, produto;
        double tabela;
        int informarReprocesso;
        double esperado;
    };
    // The order's item comes first, and its reprocess layout needs both operation RP and the
    // parameter at 1. Operation RE skips the item and takes the material's layout, as does an
    // order without a matching item (999). Product 200 is not in order 500, so it reaches material
    // 2, whose layout 74 is inactive, and the result is 0.
    const QList<Caso> casos = {
        {"item da ordem", QStringLiteral("D"), QStringLiteral("000000100"), 500, 1, 71},
        {"reprocesso numa linha RP", QStringLiteral("RP"), QStringLiteral("000000100"), 500, 1, 72},
        {"RP sem informar o layout de reprocesso", QStringLiteral("RP"), QStringLiteral("000000100"), 500, 0, 71},
        {"RE usa o material", QStringLiteral("RE"), QStringLiteral("000000100"), 500, 1, 73},
        {"sem item na ordem", QStringLiteral("D"), QStringLiteral("000000100"), 999, 1, 73},
        {"material com layout inativo", QStringLiteral("D"), QStringLiteral("000000200"), 500, 1, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Set before the thread object is built, and a new object is built for each case, so no
        // case works with the parameter of the one before.
        janela.copia.parametros.Definir(QStringLiteral("INFORMAR_LAYOUT_REPROCESSO"), c.informarReprocesso);
        TThreadLeitura th(&janela, std::make_unique<SemLeitura>());
        th.FreeOnTerminate = false;
        th.detalhe = t->detalhe;
        // The product changes by code alone: SEQUENCIAL_PRODUTO stays at 100 and the item id at
        // 501. The last case can give 0 only if the search goes by the code, because the other two
        // still lead to the item with layout 71.
        th.detalhe.Definir(QStringLiteral("CODIGO_PRODUTO"), c.produto);
        th.detalhe.Definir(QStringLiteral("ID_TABELA_PCP"), c.tabela);
        th.Operacao = c.operacao;
        EXPECT_EQ(BuscarLayoutEtiqueta(th), c.esperado);
    }
    // With layout_padrao off, the layout chosen on the thread is returned as it is. Number 9 is
    // none of the layouts set up here, so this path does not look for an active one.
    t->layout_padrao = false;
    t->layout_impressao = 9;
    EXPECT_EQ(BuscarLayoutEtiqueta(*t), 9);
}

TEST_F(PedidoEtiqueta, Registro) {
    struct Caso {
        QString lote;
        double numeroLote;
    };
    // The lot is text on the thread but a number in the record. "15" becomes 15, while "12A" and
    // an empty lot become 0 instead of stopping the label.
    for (const Caso& c : {Caso{QStringLiteral("15"), 15}, Caso{QStringLiteral("12A"), 0}, Caso{QString(), 0}}) {
        t->numero_lote = c.lote;
        EXPECT_EQ(MontarEtiquetaProducao(*t, 1, QStringLiteral("X")).numeroLote, c.numeroLote) << c.lote.toStdString();
    }
    // The gross weight is the recorded weight plus the added tare, 10 + 0.5 = 10.5. Language 0
    // counts as not chosen and falls back to idioma_padrao.
    t->Peso_Gravar = 10;
    t->taraAgregada = 0.5;
    t->idioma = 0;
    TEtiqueta e = MontarEtiquetaProducao(*t, 1, QStringLiteral("CX"));
    EXPECT_EQ(e.idIdioma.toDouble(), 1);   // the line's default language
    EXPECT_EQ(static_cast<double>(e.pesoBruto), 10.5);
    EXPECT_EQ(e.portaImpressora, rede.destino());
    EXPECT_EQ(e.idLayoutImpressao, 71);
    EXPECT_FALSE(e.usaSpoolImpressora);
    EXPECT_TRUE(e.imprimeTesteira);
    // no expiry on the detail: the product's days
    EXPECT_EQ(e.dataValidade, t->p_data.addDays(90));
}

TEST_F(PedidoEtiqueta, GerarEtiquetaPeloGanchoDoLaco) {
    // Installs the label request as the hook of the production loop. The test then calls it
    // through PedidoEtiquetaInstalado, the way the loop reaches it.
    InstalarGeracaoEtiqueta();
    t->numero_lote = QStringLiteral("33");
    t->idioma = 2;
    PedidoEtiquetaInstalado()(*t, 1, QStringLiteral("CX1"));
    // The hook is shared by the whole process, so it is removed before later tests run.
    InstalarPedidoEtiqueta(nullptr);
    // The carriage return and newline at the end are added on sending; the layout text has
    // neither.
    EXPECT_EQ(rede.Recebido(), QByteArray("ORDCX1/2/33\r\n"));
    EXPECT_TRUE(janela.log.contains(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)")));
    EXPECT_TRUE(janela.log.contains(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)")));
    // no product read: nothing is asked of the printer
    t->FCodigoProduto = QStringLiteral("  ");
    GerarEtiqueta(*t, 1, QStringLiteral("CX2"));
    // The count stays at the one connection of the first label, so the blank product code opened
    // no second one.
    EXPECT_EQ(rede.Fechadas(), 1);
}

TEST_F(PedidoEtiqueta, ImpressaoErro) {
    // language 14 when none is given; the error layout of the line
    EXPECT_TRUE(ImpressaoErro(1, QStringLiteral("777"), 0, QStringLiteral("  ") + rede.destino() + QStringLiteral(" "), 71,
                              QStringLiteral("EST")));
    // The port was given with blanks around it and still reached the printer, so it is trimmed.
    // Language 0 was replaced by 14, and the lot is 0 because an error label has none.
    EXPECT_EQ(rede.Recebido(), QByteArray("ORD777/14/0\r\n"));
    EXPECT_TRUE(ImpressaoErro(1, QStringLiteral("778"), 3, rede.destino(), 71, QStringLiteral("EST")));
    // Asks for two jobs and looks at the second, index 1. A language that is given, here 3, is
    // kept.
    EXPECT_EQ(rede.Trabalhos(2).value(1), QByteArray("ORD778/3/0\r\n"));
}
