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
#include "support/invariantes.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <future>
#include <thread>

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

// A message as the socket side queues it.
void Colocar(TFilaEsteira& fila, const QString& texto, quint64 conexao = 1) {
    TMensagemEsteira m = TextoMensagemEsteira(texto.toLatin1(), texto.size());
    m.conexao = conexao;
    fila.Colocar(m);
}

class EsteiraTeste : public TDispositivosEsteira {
public:
    QStringList respostas;   // "connection: text"
    std::atomic<int> fechamentosEsteira{0}, fechamentosTodos{0};
    void Responder(quint64 conexao, const QString& t) override { respostas << QString::number(conexao) + ": " + t; }
    void FecharEsteira() override { ++fechamentosEsteira; }
    void FecharTodos() override { ++fechamentosTodos; }
};

class Esteira : public PlantaTeste {
protected:
    void PrepararPlanta() override {
        // Conveyor codes of the pre-labels: "A" and the number in six digits.
        ExecutarSqlAdmin(b, "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, amostra) "
                            "select n, 10, 100, 'N' from generate_series(4600, 4899) n");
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
        aquisicao = a.get();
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
    TAquisicao* aquisicao = nullptr;   // of the last thread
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
        Colocar(janela.cliente, c.mensagem);
        EXPECT_EQ(t.GetValue(), c.leitura) << c.mensagem.toStdString();
        EXPECT_EQ(t.vERRO, c.erro) << c.mensagem.toStdString();
        EXPECT_EQ(janela.vControleValor(), c.mensagem);
    }
    // The message handled last, sent again on its connection, is not handled
    // twice: the wait goes on to the next different one.
    t.LimparLeitura();
    Colocar(janela.cliente, Aplipack("A004568"));
    EXPECT_EQ(t.GetValue(), "0000000120000004568R1002%12340g");
    std::unique_ptr<QThread> leitura(QThread::create([&] { t.LimparLeitura(); t.FRetorno = t.GetValue(); }));
    leitura->start();
    Colocar(janela.cliente, Aplipack("A004568"));
    Colocar(janela.cliente, Aplipack("A004569"));
    ASSERT_TRUE(Aguardar([&] { return leitura->isFinished(); }));
    EXPECT_EQ(t.FRetorno, "0000000120000004569R1002%12340g");
    EXPECT_EQ(t.vLinhaProducao, 10);
    EXPECT_EQ(janela.ContarLog("Mensagem repetida ignorada: " + Aplipack("A004568")), 1);
    // A message that did not fit, or held control bytes, is refused as it came.
    const struct { QByteArray bruto; QString leitura; QString erro; } ruins[] = {
        {Aplipack("A004570").toLatin1().insert(3, '\0'), "01A\\x00004570 000012002 12.34",
         ERROR_0019 + ": caracteres de controle na mensagem"},
    };
    for (const auto& r : ruins) {
        t.LimparLeitura();
        janela.cliente.Colocar(TextoMensagemEsteira(r.bruto, r.bruto.size()));
        EXPECT_EQ(t.GetValue(), r.leitura);
        EXPECT_EQ(t.vERRO, r.erro);
    }
}

TEST_F(Esteira, TorfresmaRepeticaoEErros) {
    TThreadLeitura& t = Thread("Torfresma");
    const QString boa = CodigoBarras(4567) + "12500g";
    // A new reading, answered; the same one again from its connection is
    // answered again and not handled: the wait goes on to the next message.
    Colocar(janela.servidor, boa);
    EXPECT_EQ(t.GetValue(), boa);
    aquisicao->ResponderEsteira(t, "200: Transação OK");
    Colocar(janela.servidor, boa);
    // An error report counts as new.
    Colocar(janela.servidor, "ERRO2 ERRO3");
    EXPECT_EQ(t.GetValue(), "ERRO2 ERRO3");
    EXPECT_EQ(t.vERRO, ERROR_0025);
    EXPECT_EQ(janela.servidor.Tamanho(), 0u);
    EXPECT_EQ(disp->respostas, QStringList({"1: 200: Transação OK", "1: 200: Transação OK"}));
    // The same reading from another connection is handled by the rules.
    Colocar(janela.servidor, boa, 2);
    t.vERRO.clear();
    EXPECT_EQ(t.GetValue(), boa);
    // A garbled reading is refused with its code.
    Colocar(janela.servidor, "ABCDEFGHI0000004567AB002%12500g");
    EXPECT_EQ(t.GetValue(), "ABCDEFGHI0000004567AB002%12500g");
    EXPECT_EQ(t.vERRO, ERROR_0001);
    aquisicao->ResponderEsteira(t, "400: " + ERROR_0001);
    // Its repeat is answered again and waited past; a new one wakes the wait.
    std::unique_ptr<QThread> leitura(QThread::create([&] { t.vERRO.clear(); t.FRetorno = t.GetValue(); }));
    leitura->start();
    Colocar(janela.servidor, "ABCDEFGHI0000004567AB002%12500g");
    Colocar(janela.servidor, CodigoBarras(4568) + "12500g", 3);
    ASSERT_TRUE(Aguardar([&] { return leitura->isFinished(); }));
    EXPECT_EQ(t.FRetorno, CodigoBarras(4568) + "12500g");
    EXPECT_EQ(t.vERRO, "");
    EXPECT_EQ(disp->respostas.mid(2), QStringList({"1: 400: " + ERROR_0001, "1: 400: " + ERROR_0001}));
    // The answer goes to the connection the reading came from.
    aquisicao->ResponderEsteira(t, "200: Transação OK");
    EXPECT_EQ(disp->respostas.last(), "3: 200: Transação OK");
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
    // The line names its conveyor at `host` (none when empty).
    void Preparar(const QString& esteira, quint16 porta, const QString& host = "127.0.0.1") {
        est = std::make_shared<TPerifericosEstacao>();
        est->DefinirLog([this](const QString& texto) { janela.Monitoragem(texto); });
        TLinhaPerifericos l;
        l.codigoEmpresa = 1;
        l.linha = {true, host, porta};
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
    ASSERT_TRUE(est->EsteiraEscutando());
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
    ASSERT_TRUE(Aguardar([&] { return t->isFinished() && !est->EsteiraEscutando(); }));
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

// --- framing, queueing and hostile traffic on the "Torfresma" socket --------

class EsteiraFluxo : public EsteiraSocket {
protected:
    // The conveyor of the line, connected from `origem`.
    std::unique_ptr<QTcpSocket> Conectar(const QString& origem = "127.0.0.1") {
        auto s = std::make_unique<QTcpSocket>();
        if (origem != "127.0.0.1") s->bind(QHostAddress(origem));
        s->connectToHost("127.0.0.1", porta);
        Aguardar([&] { return s->state() == QAbstractSocket::ConnectedState; });
        return s;
    }
    void Iniciar(const QString& host = "127.0.0.1") {
        porta = PortaLivre();
        Preparar("Torfresma", porta, host);
        ASSERT_TRUE(est->EsteiraEscutando());
        esteira = Conectar();
        ASSERT_EQ(esteira->state(), QAbstractSocket::ConnectedState);
    }
    // Waits until the conveyor has received `n` bytes more than before.
    QString Respostas(qsizetype n, int limiteMs = 60000) {
        Aguardar([&] {
            recebido += esteira->readAll();
            return recebido.size() >= n;
        }, limiteMs);
        const QString r = QString::fromLatin1(recebido.left(n));
        recebido.remove(0, n);
        return r;
    }
    // `n` connections from `origem`, a few at a time so the kernel's accept
    // queue never overflows (an overflowed handshake leaves the client
    // believing it is connected to nobody).
    std::vector<std::unique_ptr<QTcpSocket>> Multidao(int n, const QString& origem) {
        std::vector<std::unique_ptr<QTcpSocket>> r;
        while (int(r.size()) < n) {
            const quint64 antes = est->ConexoesRecebidas();
            const int lote = std::min(20, n - int(r.size()));
            for (int i = 0; i < lote; ++i) {
                r.push_back(std::make_unique<QTcpSocket>());
                if (origem != "127.0.0.1") r.back()->bind(QHostAddress(origem));
                r.back()->connectToHost("127.0.0.1", porta);
            }
            EXPECT_TRUE(Aguardar([&] { return est->ConexoesRecebidas() >= antes + lote; }, 30000));
        }
        return r;
    }
    // A fresh box of the real conveyor is recorded and answered "200".
    void ConveyorAindaAtendido(const char* caso) {
        const QString leitura = CodigoBarras(proxima++, 1) + "12500g";
        esteira->write(leitura.toLatin1());
        esteira->flush();
        EXPECT_EQ(Respostas(QByteArray("200: Transa\xE7\xE3o OK").size()), "200: Transação OK") << caso;
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where string_plc = '" + leitura +
                    "' and id_lote_entrada is not null"), 1) << caso;
        EXPECT_TRUE(t->isRunning()) << caso;
        EXPECT_FALSE(janela.erroThread) << caso;
        Invariantes(caso);
    }
    // The plant's invariants (one entry per pre-label, every entry with its log row, ...).
    void Invariantes(const char* caso) {
        const QStringList violacoes = ViolacoesInvariantes(host->Conexao());
        EXPECT_TRUE(violacoes.isEmpty()) << caso << ": " << violacoes.join(u'\n').toStdString();
    }
    QStringList LidasEmOrdem() {
        QStringList r;
        QSqlQuery q(host->Conexao());
        q.exec("select coalesce(string_plc, '') from vorka_pcp.producao_automatica order by id_producao_automatica");
        while (q.next()) r << q.value(0).toString();
        return r;
    }

    quint16 porta = 0;
    std::unique_ptr<QTcpSocket> esteira;
    QByteArray recebido;
    int proxima = 4800;
};

TEST_F(EsteiraFluxo, DuasMensagensNumSegmentoEUmaEmPedacos) {
    Iniciar();
    const QString a = CodigoBarras(4600, 1) + "12500g", b = CodigoBarras(4601, 1) + "12500g";
    // Two messages in one segment, then one split across three.
    esteira->write((a + "\r\nERRO1\r\n").toLatin1());
    esteira->flush();
    EXPECT_EQ(Respostas(17 + 5 + ERROR_0024.toLatin1().size()), "200: Transação OK400: " + ERROR_0024);
    const QByteArray partida = (b + "\r\n").toLatin1();
    for (const QByteArray& pedaco : {partida.left(7), partida.mid(7, 15), partida.mid(22)}) {
        esteira->write(pedaco);
        esteira->flush();
        Aguardar([] { return false; }, 30);   // each piece in a segment of its own
    }
    EXPECT_EQ(Respostas(17), "200: Transação OK");
    EXPECT_EQ(LidasEmOrdem(), QStringList({a, "ERRO1", b}));
}

TEST_F(EsteiraFluxo, RajadaDe200CaixasSemEsperarTodasRespondidasEGravadasEmOrdem) {
    Iniciar();
    // As the simulator sends them: back to back, no terminator; every tenth
    // box without weight is refused.
    QByteArray rajada;
    QStringList enviadas;
    QString esperado;
    for (int i = 0; i < 200; ++i) {
        const bool semPeso = i % 10 == 9;
        const QString leitura = CodigoBarras(4600 + i, 1) + (semPeso ? "0g" : "12500g");
        rajada += leitura.toLatin1();
        enviadas << leitura;
        esperado += semPeso ? "400: " + ERROR_0002 : QString("200: Transação OK");
    }
    esteira->write(rajada);
    EXPECT_EQ(Respostas(esperado.toLatin1().size(), 180000), esperado);
    EXPECT_EQ(LidasEmOrdem(), enviadas);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 180);
    Invariantes("rajada");
}

// Hostile traffic, one case after another on the same running line: after
// each the line runs and its conveyor is answered.
TEST_F(EsteiraFluxo, TrafegoHostilNaoParaALinha) {
    Iniciar();
    ConveyorAindaAtendido("inicio");

    // NUL bytes from the conveyor itself: inside the text recorded escaped and
    // refused with a code; at its end they are padding.
    {
        const QByteArray comNulo = (CodigoBarras(4700, 1) + "12").toLatin1() + QByteArray(1, '\0') + "500g";
        esteira->write(comNulo + QByteArray(4, '\0') + "\r\n");
        const QString erro = ERROR_0019 + ": caracteres de controle na mensagem";
        EXPECT_EQ(Respostas(5 + erro.toLatin1().size()), "400: " + erro);
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where string_plc = '" + CodigoBarras(4700, 1) +
                    "12\\x00500g' and mensagem_erro = '" + erro + "'"), 1);
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where string_plc like '%\\x00\\x00%'"), 0);
        ConveyorAindaAtendido("NUL");
    }
    // 1 MB without a terminator from another connection of the conveyor's host.
    {
        auto outro = Conectar();
        outro->write(QByteArray(1024 * 1024, 'A'));
        ASSERT_TRUE(Aguardar([&] {
            return N("select count(*) from vorka_pcp.producao_automatica where string_plc like '%[cortada: 1048576 bytes]'") == 1;
        }, 60000));
        EXPECT_EQ(N("select max(length(string_plc)) from vorka_pcp.producao_automatica"), 4000);
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = '" + ERROR_0019 +
                    ": mensagem de 1048576 bytes'"), 1);
        outro->abort();
        ConveyorAindaAtendido("1 MB");
    }
    // 5 MB of random bytes: a flood of refusals, but the conveyor takes turns with it.
    {
        auto outro = Conectar();
        QByteArray lixo(5 * 1024 * 1024, '\0');
        QRandomGenerator gerador(42);
        gerador.fillRange(reinterpret_cast<quint32*>(lixo.data()), lixo.size() / 4);
        outro->write(lixo);
        ASSERT_TRUE(Aguardar([&] { return N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro like 'ERROR_00%' and string_plc not like '0000000120%'") > 50; }, 60000));
        ConveyorAindaAtendido("5 MB");
        ConveyorAindaAtendido("5 MB, again");
        outro->abort();
    }
    // 200 connections from a peer that is not the line's conveyor: each closed at once, said once.
    {
        auto estranhos = Multidao(200, "127.0.0.2");
        ASSERT_TRUE(Aguardar([&] {
            return std::all_of(estranhos.begin(), estranhos.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        }, 60000));
        EXPECT_EQ(janela.ContarLog("Conexão recusada de 127.0.0.2: a esteira da linha é 127.0.0.1"), 1);
        // Only the conveyor is left (the earlier connections went when they closed).
        EXPECT_TRUE(Aguardar([&] { return est->ConexoesServidor() == 1; }, 60000)) << est->ConexoesServidor();
        ConveyorAindaAtendido("200 foreign connections");
    }
    // A foreign peer sending a good box: closed, nothing recorded for it.
    {
        auto estranho = Conectar("127.0.0.2");
        const QString leitura = CodigoBarras(4701, 1) + "12500g";
        estranho->write(leitura.toLatin1());
        Aguardar([&] { return estranho->state() == QAbstractSocket::UnconnectedState; });
        EXPECT_EQ(estranho->state(), QAbstractSocket::UnconnectedState);
        ConveyorAindaAtendido("foreign peer");
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where string_plc = '" + leitura + "'"), 0);
    }
}

// Framed and unframed messages as conveyors and their gateways send them:
// framing bytes at the ends are dropped, a status text stays whole, a
// control byte inside is refused; a frame of framing bytes only is no
// message (no row, no answer: the next box's answer comes next).
TEST_F(EsteiraFluxo, MensagensEnquadradasComoOsGatewaysMandam) {
    Iniciar();
    const QByteArray nul(1, '\0');
    const QString ok = "200: Transação OK", controle = "400: " + ERROR_0019 + ": caracteres de controle na mensagem";
    const QString status = "ERRO1 tempo esgotado aguardando o leitor g 2";
    struct Caso {
        const char* nome;
        QByteArray bytes;
        QString gravada;    // string_plc of its row; empty: no row
        QString resposta;   // empty: no answer
    };
    auto leitura = [](int pre) { return (CodigoBarras(pre, 1) + "12500g").toLatin1(); };
    const Caso casos[] = {
        {"stx/etx", "\x02" + leitura(4610) + "\x03", leitura(4610), ok},
        {"trailing nul", leitura(4611) + nul, leitura(4611), ok},
        {"leading soh", "\x01" + leitura(4612), leitura(4612), ok},
        {"cr lf", leitura(4613) + "\r\n", leitura(4613), ok},
        {"stx, etx, nul and cr lf", "\x02" + leitura(4614) + "\x03" + nul + "\r\n", leitura(4614), ok},
        {"status text with a g", "\x02" + status.toLatin1() + "\x03\r\n", status, "400: " + ERROR_0024},
        {"control byte inside", leitura(4615).insert(20, '\x07') + "\r\n",
         QString::fromLatin1(leitura(4615)).insert(20, "\\x07"), controle},
        {"framing bytes only", "\x02\x03" + nul + "\r\n", "", ""},
        {"after it, a box", leitura(4616) + "\x03", leitura(4616), ok},
    };
    for (const Caso& c : casos) {
        const int antes = Linhas();
        esteira->write(c.bytes);
        esteira->flush();
        if (c.resposta.isEmpty()) continue;   // the next case shows nothing came
        EXPECT_EQ(Respostas(c.resposta.toLatin1().size()), c.resposta) << c.nome;
        EXPECT_EQ(Linhas(), antes + 1) << c.nome;
        EXPECT_EQ(LidasEmOrdem().last(), c.gravada) << c.nome;
    }
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada'"), 6);
    Invariantes("enquadradas");
    ConveyorAindaAtendido("depois das molduras");
}

// A conveyor that missed its answer sends the box again: it gets the answer
// the box got, and nothing is recorded twice. Another connection, or the
// same one after "Parar"/"Iniciar", is answered by the rules.
TEST_F(EsteiraFluxo, CaixaReenviadaRecebeARespostaDeNovo) {
    Iniciar();
    const QString ok = "200: Transação OK", semPeso = "400: " + ERROR_0002, usada = "400: " + ERROR_0005;
    const QString a = CodigoBarras(4620, 1) + "12500g", b = CodigoBarras(4621, 1) + "0g";
    auto linhasDe = [&](const QString& l) {
        return N("select count(*) from vorka_pcp.producao_automatica where string_plc = '" + l + "'");
    };
    struct Caso { QString mensagem; QString resposta; };
    const Caso casos[] = {{a, ok}, {a, ok}, {a + "\r\n", ok}, {b, semPeso}, {b, semPeso}};
    for (const Caso& c : casos) {
        esteira->write(c.mensagem.toLatin1());
        esteira->flush();
        EXPECT_EQ(Respostas(c.resposta.toLatin1().size()), c.resposta) << c.mensagem.toStdString();
    }
    EXPECT_EQ(linhasDe(a), 1);
    EXPECT_EQ(linhasDe(b), 1);
    EXPECT_EQ(janela.ContarLog("Mensagem repetida, resposta reenviada: " + a), 2);

    // The same box from another connection of the conveyor: a recorded box.
    {
        auto outra = Conectar();
        outra->write(a.toLatin1());
        QByteArray r;
        Aguardar([&] { return (r += outra->readAll()).size() >= usada.toLatin1().size(); }, 60000);
        EXPECT_EQ(QString::fromLatin1(r), usada);
    }
    EXPECT_EQ(linhasDe(a), 2);

    // "Parar" and "Iniciar": the new production remembers nothing, so the
    // box sent again is answered by the rules, never left waiting.
    t->DesconectarThread();
    t->Parar();
    ASSERT_TRUE(Aguardar([&] { return t->isFinished(); }, 60000));
    t.reset();
    est.reset();
    Preparar("Torfresma", porta);
    ASSERT_TRUE(est->EsteiraEscutando());
    esteira = Conectar();
    ASSERT_EQ(esteira->state(), QAbstractSocket::ConnectedState);
    for (const Caso& c : {Caso{a, usada}, Caso{a, usada}, Caso{b, semPeso}}) {
        esteira->write(c.mensagem.toLatin1());
        esteira->flush();
        EXPECT_EQ(Respostas(c.resposta.toLatin1().size()), c.resposta) << c.mensagem.toStdString();
    }
    EXPECT_EQ(linhasDe(a), 3);
    EXPECT_EQ(linhasDe(b), 2);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 1);
    Invariantes("reenviada");
    ConveyorAindaAtendido("depois dos reenvios");
}

// "Parar" while a box is in hand (its label being printed): the conveyor
// still gets the box's answer before its connection closes; no new
// connection is taken meanwhile.
TEST_F(EsteiraFluxo, PararEntregaARespostaDaCaixaEmMaos) {
    Iniciar();
    std::atomic<bool> naEtiqueta{false}, liberar{false};
    InstalarPedidoEtiqueta([&](TThreadLeitura&, int, const QString&) {
        naEtiqueta = true;
        for (int i = 0; i < 6000 && !liberar; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const QString leitura = CodigoBarras(4630, 1) + "12500g";
    esteira->write(("\x02" + leitura + "\x03").toLatin1());
    esteira->flush();
    const bool entrou = Aguardar([&] { return naEtiqueta.load(); }, 60000);
    // The window's stop: the device link first, then the thread.
    t->DesconectarThread();
    t->Parar();
    EXPECT_FALSE(est->EsteiraEscutando());
    liberar = true;
    ASSERT_TRUE(entrou);
    EXPECT_EQ(Respostas(QByteArray("200: Transa\xE7\xE3o OK").size()), "200: Transação OK");
    ASSERT_TRUE(Aguardar([&] { return t->isFinished(); }, 60000));
    InstalarPedidoEtiqueta(nullptr);
    // Then the station closes the connection.
    EXPECT_TRUE(Aguardar([&] {
        esteira->readAll();
        return esteira->state() == QAbstractSocket::UnconnectedState;
    }, 30000));
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where string_plc = '" + leitura +
                "' and id_lote_entrada is not null"), 1);
    Invariantes("parar");
}

// The conveyor's sockets do not need the window's thread: while it is busy
// (a long grid refresh, a dialog) a box is still taken in and answered.
TEST_F(EsteiraFluxo, RespostaNaoEsperaAThreadDaJanela) {
    Iniciar();
    ConveyorAindaAtendido("inicio");
    const QByteArray leitura = (CodigoBarras(4702, 1) + "12500g").toLatin1();
    std::promise<QByteArray> resposta;
    std::thread outraEsteira([&] {
        QTcpSocket s;
        s.connectToHost("127.0.0.1", porta);
        QByteArray r;
        if (s.waitForConnected(30000)) {
            s.write(leitura);
            while (r.size() < 17 && s.waitForReadyRead(30000)) r += s.readAll();
        }
        resposta.set_value(r);
    });
    // This (the window's) thread processes no event until the answer has come.
    std::future<QByteArray> f = resposta.get_future();
    const bool veio = f.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    outraEsteira.join();
    ASSERT_TRUE(veio);
    EXPECT_EQ(f.get(), QByteArray("200: Transa\xE7\xE3o OK"));
}

// A line that names no conveyor hears anyone on loopback only; a crowd of
// idle connections never pushes out the conveyor that sends.
TEST_F(EsteiraFluxo, SemEsteiraNomeadaConexoesLimitadas) {
    Iniciar("");
    EXPECT_EQ(est->EnderecoEscuta(), QHostAddress(QHostAddress::LocalHost));
    ConveyorAindaAtendido("inicio");
    auto outros = Multidao(200, "127.0.0.1");
    ASSERT_TRUE(Aguardar([&] {
        const auto fechadas = std::count_if(outros.begin(), outros.end(),
                                            [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        return fechadas == 200 - TRedeEsteira::kMaxConexoes + 1;
    }, 60000));
    EXPECT_LE(est->ConexoesServidor(), TRedeEsteira::kMaxConexoes);
    ConveyorAindaAtendido("200 idle connections");
}

TEST(EnderecoEscutaEsteira, DoAjusteOuDaRotaAteAEsteira) {
    QString erro;
    EXPECT_EQ(EnderecoEscutaEsteira("any", {}, 9302, erro), QHostAddress(QHostAddress::Any));
    EXPECT_EQ(EnderecoEscutaEsteira(" 10.1.2.3 ", {}, 9302, erro), QHostAddress("10.1.2.3"));
    EXPECT_EQ(EnderecoEscutaEsteira("", {QHostAddress("127.0.0.1")}, 9302, erro), QHostAddress("127.0.0.1"));
    EXPECT_EQ(EnderecoEscutaEsteira("", {}, 9302, erro), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(erro.isEmpty());
    EXPECT_TRUE(EnderecoEscutaEsteira("estacao", {}, 9302, erro).isNull());
    EXPECT_FALSE(erro.isEmpty());
}

}  // namespace
