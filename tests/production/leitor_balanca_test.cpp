// Reader and scale on pseudo-terminals: the station's real devices feed the
// reading thread from barcode to committed rows.
#include "apoio.h"
#include "estacao_fixture.h"

#include "peripherals/perifericos_estacao.h"
#include "production/dispositivos_estacao.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "support/pty.h"

#include <thread>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Fixture in which three threads meet: one streams weights into the scale's terminal, the reading
// thread consumes both devices, and the test thread sends barcodes and polls the database and the
// log for the outcome. TearDown undoes this in a fixed order, because each thread uses objects the
// fixture owns.
class LeitorBalanca : public EstacaoFixture {
protected:
    void SetUp() override {
        EstacaoFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested again
        // here. TearDown still runs after a skip, hence its checks for members that were never
        // created.
        if (IsSkipped()) return;
        CriarPlanta(b);
        EstacaoPadrao(QStringLiteral("COM3"));
        Porta(QStringLiteral("COM2"));
        Porta(QStringLiteral("COM3"));
        est = std::make_shared<TPerifericosEstacao>();
        QString esteira = QStringLiteral("Conexão Balança/Leitor Serial");
        TLinhaPerifericos linha;
        linha.codigoEmpresa = 1;
        est->VerificarPerifericos(linha, esteira);
        ASSERT_TRUE(est->ComPortLeitor() && est->ComPortBalanca());
        janela.copia = CopiaPadrao();
        // These are addresses of members inside est, so est has to outlive the reading thread that
        // works with janela.
        janela.externos = {&est->vRetornoComPortLeitor, &est->vRetornoComPortBalanca, &est->vRetornossClientBalanca,
                           &est->vRetornossClientAutomatizacao, &est->vRetornossServerAutomatizacao};
        leitor = std::make_unique<PontaPty>(Porta(QStringLiteral("COM2")).B());
        balanca = std::make_unique<PontaPty>(Porta(QStringLiteral("COM3")).B());
        // The scale streams its stable weight, as scales do.
        escala = std::thread([this] {
            while (!fim) {
                // The literal is split because a hex escape takes every hex digit that follows it,
                // and the E would be absorbed into \x02. The explicit length of 11 covers the
                // control byte, E, two spaces, six digits and the carriage return, without the
                // terminating null.
                balanca->Escrever(QByteArray("\x02" "E  012345\r", 11));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        t = std::make_unique<TThreadLeitura>(&janela, CriarAquisicaoEstacao(&janela, est, QString()));
        // The unique_ptr owns the thread object, and TearDown still calls isFinished() on it, so
        // it must not delete itself when it ends.
        t->FreeOnTerminate = false;
        t->LimparLeitura();
        t->start();
    }
    void TearDown() override {
        if (t) {
            t->Parar();
            Aguardar([&] { return t->isFinished(); });
        }
        // Set only after the wait for the reader, so weights keep arriving while it winds down.
        // The join must come before balanca is reset, since the loop dereferences it, and joining
        // a thread that never started would throw.
        fim = true;
        if (escala.joinable()) escala.join();
        t.reset();
        leitor.reset();
        balanca.reset();
        est.reset();
        EstacaoFixture::TearDown();
    }
    int Linhas() { return Valor(host->Conexao(), "select count(*) from vorka_pcp.producao_automatica").toInt(); }
    // Sends one barcode and returns once its row is visible. Both counts are taken before the
    // write, so a row committed at once still counts as new. A failed ASSERT here leaves only this
    // helper, and the calling test carries on.
    void Ler(const QString& codigo) {
        const int antes = Linhas();
        const int esperas = janela.ContarLog("Inicio GetValue");
        ASSERT_TRUE(Aguardar([&] { return janela.ContarLog("Inicio GetValue") > 0 && !est->vRetornoComPortBalanca.Vazio(); }));
        ASSERT_TRUE(leitor->Escrever((codigo + "\r").toLatin1()));
        ASSERT_TRUE(Aguardar([&] { return Linhas() > antes && janela.ContarLog("Inicio GetValue") > esperas; }));
    }

    JanelaTeste janela;
    std::shared_ptr<TPerifericosEstacao> est;
    std::unique_ptr<PontaPty> leitor, balanca;
    std::unique_ptr<TThreadLeitura> t;
    std::thread escala;
    // Atomic because the test thread writes it while the scale thread polls it.
    std::atomic<bool> fim{false};
};

TEST_F(LeitorBalanca, CodigoEPesoAteOsRegistros) {
    Ler(CodigoBarras(4567, 2));
    // The streamed digits 012345 become 12345g in the reading and 12.345 in the lot's peso. The
    // column mensagem_erro also carries the success text.
    EXPECT_EQ(Valor(host->Conexao(), "select string_plc || '|' || mensagem_erro from vorka_pcp.producao_automatica").toString(),
              CodigoBarras(4567, 2) + "12345g|Gerado Lote Entrada");
    EXPECT_DOUBLE_EQ(Valor(host->Conexao(), "select peso from vorka_pcp.lote_entrada").toDouble(), 12.345);
    EXPECT_EQ(Valor(host->Conexao(), "select quantidade from vorka_pcp.lote_entrada").toInt(), 2);
    // Lengths other than 25 are refused before any weighing.
    for (const QString& c : {CodigoBarras(4568).left(24), CodigoBarras(4568) + "9"}) {
        Ler(c);
        EXPECT_EQ(Valor(host->Conexao(), "select string_plc || '|' || mensagem_erro from vorka_pcp.producao_automatica "
                                         "order by id_producao_automatica desc limit 1").toString(),
                  LEITURA_ZERADA + "|" + ERROR_0019 + ": " + c);
    }
    // The refused codes each added a row to producao_automatica but no lot, so only the first
    // reading's lot exists.
    EXPECT_EQ(Valor(host->Conexao(), "select count(*) from vorka_pcp.lote_entrada").toInt(), 1);
    EXPECT_FALSE(est->pesagemAtiva);
}

}  // namespace

// Weighing passes without a device: the window's time decides how often the
// scale's last text is read.
TEST(Pesagem, TempoZeroLeUmaVez) {
    VORKA_EXIGIR_BANCO(b);
    CriarPlanta(b);
    HostTeste host(b);
    host.Sincronizar({});
    JanelaTeste janela;
    janela.copia = CopiaPadrao();
    auto disp = std::make_shared<DispositivosTeste>();
    TAquisicaoLeitorBalanca aq(&janela, disp);
    auto t = NovaThread(janela, disp);
    for (int limite : {0, -5}) {
        ExecutarSqlAdmin(b, QString("update vorka_pcp.linha_producao set timeout_pesagem = %1").arg(limite));
        // The counter accumulates across passes, so it is zeroed to make the expected 1 refer to
        // this limit alone.
        disp->leituras = 0;
        janela.balanca.Escrever("12,5");
        janela.leitor.Escrever(CodigoBarras(4567));
        // The decimal comma is accepted and the value scaled by 1000: 12,5 gives 12500g.
        EXPECT_EQ(aq.GetValue(*t), CodigoBarras(4567) + "12500g");
        EXPECT_EQ(disp->leituras.load(), 1) << limite;
        EXPECT_FALSE(t->pesagemAtiva.load());
    }
    // A null weighing time too.
    ExecutarSqlAdmin(b, "update vorka_pcp.linha_producao set timeout_pesagem = null");
    disp->leituras = 0;
    janela.balanca.Limpar();
    janela.leitor.Escrever(CodigoBarras(4567));
    // With the scale text cleared, the barcode comes back without a weight suffix and the failure
    // shows in vERRO.
    EXPECT_EQ(aq.GetValue(*t), CodigoBarras(4567));
    EXPECT_EQ(t->vERRO, ERROR_0002);
    EXPECT_EQ(disp->leituras.load(), 0);
    // A scale text arriving during a longer window is taken by a later pass.
    ExecutarSqlAdmin(b, "update vorka_pcp.linha_producao set timeout_pesagem = 300");
    // Drops the ERROR_0002 left by the previous call.
    t->vERRO.clear();
    disp->leituras = 0;
    std::thread atrasada([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        janela.balanca.Escrever("7,25");
    });
    janela.leitor.Escrever(CodigoBarras(4567));
    EXPECT_EQ(aq.GetValue(*t), CodigoBarras(4567) + "7250g");
    atrasada.join();
    // Only a lower bound, since the number of passes before the text arrives depends on timing.
    EXPECT_GE(disp->leituras.load(), 1);
}

// A rejection raised while reading prints with the error layout of the
// pre-label's line, or none when the line is not one of the user's.
TEST(Pesagem, LayoutDeErroDaLinhaLida) {
    VORKA_EXIGIR_BANCO(b);
    CriarPlanta(b);
    ExecutarSqlAdmin(b, "insert into vorka_ven.layout_exp (id_layout_exp, descricao) values (80, 'Erro 10'), (90, 'Erro 20');"
                        "update vorka_pcp.linha_producao set id_layout_pre_etq_erro = 70 + id_linha_producao, timeout_pesagem = 0;"
                        "update vorka_pcp.pre_etiqueta set id_linha_producao = 20 where id_pre_etiqueta = 4568");
    HostTeste host(b);
    host.Sincronizar({});
    JanelaTeste janela;
    janela.copia = CopiaPadrao();
    auto disp = std::make_shared<DispositivosTeste>();
    TAquisicaoLeitorBalanca aq(&janela, disp);
    auto t = NovaThread(janela, disp);
    struct Caso {
        int pre;
        QString erro;
        QVariant layout;
    };
    // no weight on line 10; then a pre-label of the inactive line 20; then line 10 again
    const Caso casos[] = {{4567, ERROR_0002, 80}, {4568, ERROR_0014, QVariant()}, {4567, ERROR_0002, 80}};
    for (const Caso& c : casos) {
        janela.balanca.Limpar();
        janela.leitor.Escrever(CodigoBarras(c.pre));
        aq.GetValue(*t);
        EXPECT_EQ(t->vERRO, c.erro) << c.pre;
        EXPECT_EQ(t->linhaProducao.Campo(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).toInt(), c.layout.toInt()) << c.pre;
        // Needed beside the integer check, because a null value also converts to 0.
        EXPECT_EQ(t->linhaProducao.Campo(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).isNull(), c.layout.isNull()) << c.pre;
    }
}
