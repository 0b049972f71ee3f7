// Conveyor sockets: the messages of "Aplipack" and "Torfresma" as tables, the
// acquisitions on the window's buffers, and whole cycles over loopback
// sockets from the conveyor's message to committed rows and the answer.
#include "apoio.h"

#include "common/erros.h"
#include "common/formato.h"
#include "peripherals/perifericos_estacao.h"
#include "production/dispositivos_estacao.h"
#include "production/erros_producao.h"
#include "production/esteira.h"
#include "production/regras_esteira.h"
#include "production/regras_leitura.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace vorka;
using namespace vorka::teste;

namespace {

// An "Aplipack" message: 2 leading characters, the 7-character code, a
// blank, product, pieces field, a blank and the weight field.
QString Aplipack(const QString& alfa, const QString& produto = "000012", const QString& pecas = "002",
                 const QString& peso = "12.34") {
    return "01" + alfa + " " + produto + pecas + " " + peso;
}

TEST(RegrasEsteira, PesoDaEsteira) {
    struct Caso { QString texto; std::optional<double> kg; };
    const Caso casos[] = {
        {"12.34", 12.34}, {"12,34", 12.34}, {" 1.5 ", 1.5}, {"00.00", 0.0}, {"-1.00", -1.0}, {"12", 12.0},
        {"", std::nullopt}, {"ab.cd", std::nullopt}, {"1.2.3", std::nullopt}, {"1e3", std::nullopt},
        {"1.000,5", std::nullopt}, {"inf", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(PesoEsteiraKg(c.texto), c.kg) << c.texto.toStdString();
}

TEST(RegrasEsteira, MensagemAplipack) {
    struct Caso { QString mensagem; QString erro; QString alfa; QString gramas; };
    const Caso casos[] = {
        {Aplipack("A004567"), "", "A004567", "12340"},
        {Aplipack("A004567", "000012", "002", "1.5"), "", "A004567", "1500"},
        {"NO LEIDO", ERROR_0023, "", ""},
        {"01 NO LEIDO 000012", ERROR_0023, "", ""},
        {"01", ERROR_0001, "", ""},
        {"01000000", ERROR_0001, "000000", ""},
        {Aplipack("A004567", "000012", "002", "ab.cd"), ERROR_0002, "A004567", ""},
        {Aplipack("A004567", "000012", "002", ""), ERROR_0002, "A004567", ""},
        {Aplipack("A004567", "000012", "002", "00.00"), "", "A004567", "0"},   // refused later as no weight
    };
    for (const auto& c : casos) {
        const TMensagemAplipack m = LerMensagemAplipack(c.mensagem);
        EXPECT_EQ(m.erro, c.erro) << c.mensagem.toStdString();
        if (c.erro != ERROR_0023) {
            EXPECT_EQ(m.codigoAlfa, c.alfa) << c.mensagem.toStdString();
            EXPECT_EQ(m.gramas, c.gramas) << c.mensagem.toStdString();
        }
    }
}

TEST(RegrasEsteira, LeituraAplipack) {
    struct Caso { QString mensagem; QString id; QString leitura; QString erro; };
    const Caso casos[] = {
        {Aplipack("A004567"), "4567", "0000000120000004567R1002%12340g", ""},
        {Aplipack("A004567", " 00012", "130"), "4567", "0000000120000004567R1130%12340g", ""},
        {Aplipack("A004567", "ABCDEF"), "4567", "", ERROR_0001},
        {Aplipack("A004567", "      "), "4567", "", ERROR_0001},
    };
    for (const auto& c : casos) {
        QString erro;
        const QString leitura = MontarLeituraAplipack(c.mensagem, "12340", c.id, erro);
        EXPECT_EQ(leitura, c.leitura) << c.mensagem.toStdString();
        EXPECT_EQ(erro, c.erro) << c.mensagem.toStdString();
    }
    // The rebuilt reading cuts as any raw reading: pieces at 23–24, weight from 26.
    TCamposLeitura campos;
    QString erro;
    CortarCodigos("0000000120000004567R1002%12340g", campos, erro);
    CortarPesoPecas("0000000120000004567R1002%12340g", "Aplipack", campos, erro);
    EXPECT_EQ(erro, "");
    EXPECT_EQ(campos.codigoProduto, "12");
    EXPECT_EQ(campos.numeroCaixa, "0000004567");
    EXPECT_EQ(campos.pecas, "02");
    EXPECT_DOUBLE_EQ(campos.pesoGravar, 12.34);
}

TEST(RegrasEsteira, MensagemTorfresma) {
    struct Caso { QString mensagem; QString erroRelatorio; QString erroLeitura; };
    const QString boa = "0000000120000004567AB002%12500g";
    const Caso casos[] = {
        {boa, "", ""},
        {"0000000120000004567AB002%12,5g", "", ""},
        {"ERRO1", ERROR_0024, ""},
        {"xx ERRO2 ERRO3", ERROR_0025, ""},
        {"ERRO3", ERROR_0026, ""},
        {"ERRO4;ERRO1", ERROR_0024, ""},
        {"ERRO4", ERROR_0027, ""},
        {"ABCDEFGHI0000004567AB002%12500g", "", ERROR_0001},
        {"0000000120000X04567AB002%12500g", "", ERROR_0001},
        {"0000000120000004567AB002%12x00g", "", ERROR_0002},
        {"0000000120000004567ABxy2%12500g", "", ERROR_0010},
        {"0000000120000004567AB0", "", ""},   // no weight: the loop's own ERROR_0002
        {"", "", ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ErroTorfresma(c.mensagem), c.erroRelatorio) << c.mensagem.toStdString();
        if (c.erroRelatorio.isEmpty()) {
            EXPECT_EQ(ValidarLeituraBruta(c.mensagem), c.erroLeitura) << c.mensagem.toStdString();
        }
    }
}

// --- acquisitions on the window's buffers -----------------------------------

class EsteiraTeste : public TDispositivosEsteira {
public:
    QStringList respostas;
    std::atomic<int> fechamentosEsteira{0}, fechamentosTodos{0};
    void Responder(const QString& t) override { respostas << t; }
    void FecharEsteira() override { ++fechamentosEsteira; }
    void FecharTodos() override { ++fechamentosTodos; }
};

class Esteira : public PlantaTeste {
protected:
    void PrepararPlanta() override {
        // Conveyor codes of the pre-labels: "A" and the number in six digits.
        ExecutarSqlAdmin(b, "update vorka_pcp.pre_etiqueta set id_alfa = 'A' || lpad(id_pre_etiqueta::text, 6, '0')");
    }
    void TearDown() override {
        threads.clear();
        host.reset();
    }
    TThreadLeitura& Thread(const QString& esteira) {
        janela.copia.linhaSelecionada.Definir("FORNECEDOR_ESTEIRA_AUTOMAT", esteira);
        std::unique_ptr<TAquisicao> a;
        if (esteira == "Aplipack") a = std::make_unique<TAquisicaoAplipack>(&janela, disp);
        else a = std::make_unique<TAquisicaoTorfresma>(&janela, disp);
        threads.push_back(std::make_unique<TThreadLeitura>(&janela, std::move(a)));
        threads.back()->FreeOnTerminate = false;
        return *threads.back();
    }
    int N(const QString& sql) { return Valor(host->Conexao(), sql).toInt(); }
    QString Ultima() {
        return Valor(host->Conexao(), "select coalesce(string_plc, '') || '|' || mensagem_erro from vorka_pcp.producao_automatica "
                                      "order by id_producao_automatica desc limit 1").toString();
    }

    std::shared_ptr<EsteiraTeste> disp = std::make_shared<EsteiraTeste>();
    std::vector<std::unique_ptr<TThreadLeitura>> threads;
};

TEST_F(Esteira, AplipackMensagemTratadaUmaVez) {
    TThreadLeitura& t = Thread("Aplipack");
    struct Caso { QString mensagem; QString leitura; QString erro; int linha; };
    const Caso casos[] = {
        {Aplipack("A004567"), "0000000120000004567R1002%12340g", "", 10},
        {"01 NO LEIDO", "", ERROR_0023, 10},
        {Aplipack("Z999999"), "", ERROR_0004, 10},
        {Aplipack("A004567", "000012", "002", "x"), "", ERROR_0002, 10},
        {Aplipack("A004567", "00001A"), "", ERROR_0001, 10},
    };
    for (const auto& c : casos) {
        t.LimparLeitura();
        janela.cliente.Escrever(c.mensagem);
        EXPECT_EQ(t.GetValue(), c.leitura) << c.mensagem.toStdString();
        EXPECT_EQ(t.vERRO, c.erro) << c.mensagem.toStdString();
        EXPECT_EQ(janela.vControleValor(), c.mensagem);
    }
    // The last message still stands in the buffer: the next reading needs a
    // different one.
    janela.cliente.Escrever(Aplipack("A004568"));
    janela.setvControleValor(Aplipack("A004568"));
    std::unique_ptr<QThread> leitura(QThread::create([&] { t.LimparLeitura(); t.FRetorno = t.GetValue(); }));
    leitura->start();
    janela.cliente.Escrever(Aplipack("A004569"));
    ASSERT_TRUE(Aguardar([&] { return leitura->isFinished(); }));
    EXPECT_EQ(t.FRetorno, "0000000120000004569R1002%12340g");
    EXPECT_EQ(t.vLinhaProducao, 10);
}

TEST_F(Esteira, TorfresmaRepeticaoEErros) {
    TThreadLeitura& t = Thread("Torfresma");
    const QString boa = CodigoBarras(4567) + "12500g";
    // A new reading; then the same one again is not handled (no error either).
    janela.servidor.Escrever(boa);
    EXPECT_EQ(t.GetValue(), boa);
    t.FStringAnterior = boa;
    janela.setvControleValor(QString());
    EXPECT_EQ(t.GetValue(), "");
    EXPECT_EQ(t.vERRO, "");
    // An error report counts as new and is cleared from the buffer.
    janela.servidor.Escrever("ERRO2 ERRO3");
    EXPECT_EQ(t.GetValue(), "ERRO2 ERRO3");
    EXPECT_EQ(t.vERRO, ERROR_0025);
    EXPECT_TRUE(janela.servidor.Vazio());
    // A garbled reading is refused with its code.
    janela.servidor.Escrever("ABCDEFGHI0000004567AB002%12500g");
    EXPECT_EQ(t.GetValue(), "ABCDEFGHI0000004567AB002%12500g");
    EXPECT_EQ(t.vERRO, ERROR_0001);
    // The message standing in the buffer is waited past; a new one wakes it.
    std::unique_ptr<QThread> leitura(QThread::create([&] { t.FRetorno = t.GetValue(); }));
    leitura->start();
    janela.servidor.Escrever(CodigoBarras(4568) + "12500g");
    ASSERT_TRUE(Aguardar([&] { return leitura->isFinished(); }));
    EXPECT_EQ(t.FRetorno, CodigoBarras(4568) + "12500g");
    EXPECT_EQ(t.vERRO, "");
    t.DesconectarThread();
    EXPECT_EQ(disp->fechamentosEsteira.load(), 1);
}

// --- whole cycles over loopback sockets -------------------------------------

quint16 PortaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class EsteiraSocket : public Esteira {
protected:
    void Preparar(const QString& esteira, quint16 porta) {
        est = std::make_shared<TPerifericosEstacao>();
        TLinhaPerifericos l;
        l.codigoEmpresa = 1;
        l.linha = {true, "127.0.0.1", porta};
        QString vEsteira = esteira;
        est->VerificarPerifericos(l, vEsteira);
        janela.externos = {&est->vRetornoComPortLeitor, &est->vRetornoComPortBalanca, &est->vRetornossClientBalanca,
                           &est->vRetornossClientAutomatizacao, &est->vRetornossServerAutomatizacao};
        janela.copia.linhaSelecionada.Definir("FORNECEDOR_ESTEIRA_AUTOMAT", vEsteira);
        t = std::make_unique<TThreadLeitura>(&janela, CriarAquisicaoEstacao(&janela, est, vEsteira));
        t->FreeOnTerminate = false;
        t->LimparLeitura();
        t->start();
    }
    void TearDown() override {
        if (t) {
            t->Parar();
            Aguardar([&] { return t->isFinished(); });
        }
        t.reset();
        est.reset();
        Esteira::TearDown();
    }
    int Linhas() { return N("select count(*) from vorka_pcp.producao_automatica"); }
    // Sends one message and waits for its row and for the next wait.
    void Enviar(QTcpSocket& s, const QString& mensagem) {
        const int antes = Linhas();
        const int esperas = janela.ContarLog("Inicio GetValue");
        s.write(mensagem.toLatin1());
        s.flush();
        ASSERT_TRUE(Aguardar([&] { return Linhas() > antes && janela.ContarLog("Inicio GetValue") > esperas; }))
            << mensagem.toStdString();
    }
    // What the conveyor has received once `texto` has arrived.
    QString Recebido(QTcpSocket& s, QByteArray& acumulado, const QString& texto) {
        Aguardar([&] {
            acumulado += s.readAll();
            return QString::fromLatin1(acumulado).endsWith(texto);
        });
        const QString r = QString::fromLatin1(acumulado);
        acumulado.clear();
        return r;
    }

    std::shared_ptr<TPerifericosEstacao> est;
    std::unique_ptr<TThreadLeitura> t;
};

TEST_F(EsteiraSocket, TorfresmaDaLeituraAosRegistrosEAResposta) {
    const quint16 porta = PortaLivre();
    Preparar("Torfresma", porta);
    ASSERT_TRUE(est->ssServerAutomatizacao() && est->ssServerAutomatizacao()->isListening());
    QTcpSocket esteira;
    esteira.connectToHost("127.0.0.1", porta);
    ASSERT_TRUE(Aguardar([&] { return esteira.state() == QAbstractSocket::ConnectedState; }));
    QByteArray recebido;

    const QString boa = CodigoBarras(4567, 2) + "12500g";
    Enviar(esteira, boa);
    EXPECT_EQ(Recebido(esteira, recebido, "200: Transação OK"), "200: Transação OK");
    EXPECT_EQ(Ultima(), boa + "|Gerado Lote Entrada");
    EXPECT_EQ(N("select quantidade from vorka_pcp.lote_entrada"), 2);
    EXPECT_DOUBLE_EQ(Valor(host->Conexao(), "select peso from vorka_pcp.lote_entrada").toDouble(), 12.5);

    // An error report: recorded with its text and answered "400: " + error.
    Enviar(esteira, "ERRO2 ERRO3");
    EXPECT_EQ(Recebido(esteira, recebido, ERROR_0025), "400: " + ERROR_0025);
    EXPECT_EQ(Ultima(), "ERRO2 ERRO3|" + ERROR_0025);

    // The box already recorded, read again with another weight.
    Enviar(esteira, CodigoBarras(4567, 2) + "12600g");
    EXPECT_EQ(Recebido(esteira, recebido, ERROR_0005), "400: " + ERROR_0005);

    // A garbled reading does not end the loop.
    Enviar(esteira, "ABCDEFGHI0000004568AB001%12500g");
    EXPECT_EQ(Recebido(esteira, recebido, ERROR_0001), "400: " + ERROR_0001);
    EXPECT_TRUE(t->isRunning());
    EXPECT_FALSE(janela.erroThread);

    // A recorded box whose label fails: "200" first, then "400" with the failure.
    InstalarPedidoEtiqueta([](TThreadLeitura&, int, const QString&) { throw EVorka("impressora fora de linha"); });
    Enviar(esteira, CodigoBarras(4569, 1) + "12500g");
    const QString resposta = Recebido(esteira, recebido, ERROR_9992);
    InstalarPedidoEtiqueta(nullptr);
    EXPECT_EQ(resposta, "200: Transação OK400: " + ERROR_9992);

    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 2);
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = '" + ERROR_9992 + "'"), 2);

    // Stop: the server socket is closed by the thread's final steps.
    t->DesconectarThread();
    t->Parar();
    ASSERT_TRUE(Aguardar([&] { return t->isFinished() && !est->ssServerAutomatizacao()->isListening(); }));
}

TEST_F(EsteiraSocket, AplipackDaMensagemAosRegistros) {
    QTcpServer esteira;
    ASSERT_TRUE(esteira.listen(QHostAddress::LocalHost, 0));
    Preparar("Aplipack", esteira.serverPort());
    ASSERT_TRUE(Aguardar([&] { return esteira.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> conexao(esteira.nextPendingConnection());
    ASSERT_TRUE(Aguardar([&] {
        QMutexLocker l(&janela.m);
        return janela.status.contains("ERP Disponível - Aguardando Retorno Server Aplipack...");
    }));

    Enviar(*conexao, Aplipack("A004567"));
    EXPECT_EQ(Ultima(), "0000000120000004567R1002%12340g|Gerado Lote Entrada");
    EXPECT_DOUBLE_EQ(Valor(host->Conexao(), "select peso from vorka_pcp.lote_entrada").toDouble(), 12.34);
    EXPECT_EQ(N("select quantidade from vorka_pcp.lote_entrada"), 2);

    Enviar(*conexao, "01 NO LEIDO");
    EXPECT_EQ(Ultima(), "|" + ERROR_0023);
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where coalesce(string_plc, '') = '' and id_pre_etiqueta is null"), 1);

    Enviar(*conexao, Aplipack("Z999999"));
    EXPECT_EQ(Ultima(), "|" + ERROR_0004);

    EXPECT_EQ(Linhas(), 3);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 1);
    {
        QMutexLocker l(&janela.m);
        EXPECT_TRUE(janela.status.contains("Executando Processo..."));
    }
    // "Aplipack" gets no answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(conexao->bytesAvailable(), 0);
}

// Pieces fields that are blank or not a number, as the conveyor sends them
// (positions 22–24 of the raw reading: a mark and the two digits).
const QStringList kPecasInvalidas = {"0  ", "   ", "0A2", "02A", "0 -", "0x ", "0.."};

TEST_F(EsteiraSocket, TorfresmaPecasInvalidasRecusadasSemPararALinha) {
    const quint16 porta = PortaLivre();
    Preparar("Torfresma", porta);
    QTcpSocket esteira;
    esteira.connectToHost("127.0.0.1", porta);
    ASSERT_TRUE(Aguardar([&] { return esteira.state() == QAbstractSocket::ConnectedState; }));
    QByteArray recebido;
    for (const QString& pecas : kPecasInvalidas) {
        const QString leitura = "0000000120000004567AB" + pecas + "%12500g";
        Enviar(esteira, leitura);
        EXPECT_EQ(Recebido(esteira, recebido, ERROR_0010), "400: " + ERROR_0010) << leitura.toStdString();
        EXPECT_EQ(Ultima(), leitura + "|" + ERROR_0010);
        ASSERT_TRUE(t->isRunning()) << leitura.toStdString();
    }
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = '" + ERROR_0010 + "'"),
              kPecasInvalidas.size());
    EXPECT_FALSE(janela.erroThread);
    // The line goes on: the next good box is recorded and answered.
    Enviar(esteira, CodigoBarras(4567, 2) + "12500g");
    EXPECT_EQ(Recebido(esteira, recebido, "200: Transação OK"), "200: Transação OK");
    EXPECT_EQ(Ultima(), CodigoBarras(4567, 2) + "12500g|Gerado Lote Entrada");
}

TEST_F(EsteiraSocket, AplipackPecasInvalidasRecusadasSemPararALinha) {
    QTcpServer esteira;
    ASSERT_TRUE(esteira.listen(QHostAddress::LocalHost, 0));
    Preparar("Aplipack", esteira.serverPort());
    ASSERT_TRUE(Aguardar([&] { return esteira.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> conexao(esteira.nextPendingConnection());
    for (const QString& pecas : kPecasInvalidas) {
        Enviar(*conexao, Aplipack("A004567", "000012", pecas));
        EXPECT_EQ(Ultima(), "0000000120000004567R1" + pecas + "%12340g|" + ERROR_0010);
        ASSERT_TRUE(t->isRunning()) << pecas.toStdString();
    }
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = '" + ERROR_0010 + "'"),
              kPecasInvalidas.size());
    EXPECT_FALSE(janela.erroThread);
    Enviar(*conexao, Aplipack("A004567"));
    EXPECT_EQ(Ultima(), "0000000120000004567R1002%12340g|Gerado Lote Entrada");
    QCoreApplication::processEvents();
    EXPECT_EQ(conexao->bytesAvailable(), 0);
}

}  // namespace
