// An "Asuan" line end to end: the production window of the demo station runs
// line 4 with its real reading thread; the PLC simulator (node-opcua) plays
// the conveyor's tags and handshake; vorka_sim plays the label printer.
#include "processo_sim.h"
#include "simuladores.h"

#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/erros.h"
#include "common/thread_ui.h"
#include "production/datamodule.h"
#include "production/erros_producao.h"
#include "ui/f_producao_automatizada.h"
#include "production/opc_asuan.h"
#include "support/biblioteca.h"
#include "support/invariantes.h"
#include "support/plc.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

constexpr int kLinhaAsuan = 4;
const char* const kLibWTClient = VORKA_BINARY_DIR "/bin/libWTClient.so";

QStringList Coluna(QSqlDatabase db, const QString& sql) {
    QStringList r;
    QSqlQuery q(db);
    if (!q.exec(sql)) ADD_FAILURE() << sql.toStdString();
    while (q.next()) r << q.value(0).toString();
    return r;
}

// The demo plant in a fresh database, the printer simulator, the demo's
// settings with a short OPC time-out, and the window on line 4.
class LinhaAsuan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        ASSERT_TRUE(CarregarDemo(b));
        url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
        ASSERT_TRUE(tmp.isValid());
        impressora = std::make_unique<Sim>(QStringList{QStringLiteral("printer"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                       QStringLiteral("--dir"), tmp.filePath(QStringLiteral("labels"))});
        const auto m = impressora->Linha(QStringLiteral("^printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
        ASSERT_TRUE(m.hasMatch()) << impressora->Saida().toStdString();
        ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'")
                                .arg(m.captured(1)));
        tmpAntes = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        qputenv("ClientName", "ESTACAO01");
        const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
        QFile::copy(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"), ini);
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Opc/TimeoutMs"), 1000);
        }
        DefinirArquivoConfiguracao(ini);
        DefinirArquivoBibliotecaOPC(QString::fromUtf8(kLibWTClient));
        InstalarObservadorMensagemPadrao([this](const MensagemPadraoMostrada& msg) {
            EnfileirarNaThreadUI([this, t = msg.texto] { mensagens << t; });
        });
        InstalarObservadorDialogo([this](const Dialogo& d) {
            dialogos << d.titulo + QStringLiteral(" | ") + d.texto;
            return botoes::Ok;
        });
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
    }
    void TearDown() override {
        janela.reset();
        host.reset();
        InstalarObservadorDialogo({});
        InstalarObservadorMensagemPadrao(nullptr);
        DefinirArquivoConfiguracao(QString());
        DefinirArquivoBibliotecaOPC(QString());
        if (tmpAntes.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", tmpAntes);
    }

    void ServidorPlc(const QString& endereco) {
        ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_server = '%1'").arg(endereco));
    }
    // The window, shown, with line 4 picked.
    TF_ProducaoAutomatizada& Janela(std::unique_ptr<TF_ProducaoAutomatizada> j = nullptr) {
        janela = j ? std::move(j) : std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        for (int i = 0; i < janela->LinhasEmpresa(); ++i)
            if (janela->LinhaEmpresa(i).Campo("ID_LINHA_PRODUCAO").toInt() == kLinhaAsuan) janela->EscolherLinha(i);
        return *janela;
    }
    QStringList Registros(const QString& filtro = QStringLiteral("true")) {
        return Coluna(host->Conexao(), QStringLiteral("select coalesce(id_pre_etiqueta::text, '-') || ' ' || mensagem_erro"
                                                      "  from vorka_pcp.producao_automatica"
                                                      " where id_producao_automatica > 1000 and ") +
                                           filtro + QStringLiteral(" order by id_producao_automatica"));
    }
    // Free boxes of the line as the PLC puts them in its data tags.
    QList<sim::Caixa> CaixasLivres(int n) {
        sim::FontePreEtiquetas fonte(url, kLinhaAsuan, 10);
        QList<sim::Caixa> caixas;
        QString erro;
        for (int i = 0; i < n; ++i) {
            sim::Caixa c;
            if (!fonte.Proxima(c, erro)) ADD_FAILURE() << erro.toStdString();
            caixas << c;
        }
        return caixas;
    }
    static QString Leitura(const sim::Caixa& c) { return sim::LeituraTorfresma(c, c.pesoBruto); }
    static QString Id(const sim::Caixa& c) { return QString::number(c.codigo.mid(9, 10).toLongLong()); }
    static QString Aceita(const sim::Caixa& c) { return Id(c) + QStringLiteral(" Gerado Lote Entrada"); }
    static QString Com(const QString& erro) { return QStringLiteral("mensagem_erro = '") + erro + u'\''; }
    // Waits for the thread to end after a stop.
    void Parar(TF_ProducaoAutomatizada& j) {
        QPointer<QThread> t = j.ThreadAtual();
        if (j.btnInicio->text() == QStringLiteral("Parar")) j.btnInicio->click();
        EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Iniciar"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 15000)) << "the thread ends and frees itself";
    }

    BancoTeste b;
    QString url;
    QTemporaryDir tmp;
    QByteArray tmpAntes;
    std::unique_ptr<Sim> impressora;
    std::unique_ptr<HostTeste> host;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    QStringList mensagens, dialogos;
};

TEST_F(LinhaAsuan, CaixasDoPlcViramRegistrosEEtiquetas) {
    // Four free boxes of the line, weighed as their products weigh.
    const QList<sim::Caixa> caixas = CaixasLivres(4);
    const QString a = Leitura(caixas[0]);
    sim::Caixa semPecas = caixas[1];
    semPecas.codigo.replace(22, 2, QStringLiteral("00"));
    // A, A again (the PLC repeats it: discarded and acknowledged), B without
    // pieces, C, D; in 16-bit registers, the unused ones at 0.
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar({QStringLiteral("--dsr"), QStringLiteral("Esteira.DSR"), QStringLiteral("--dtr"), QStringLiteral("Esteira.DTR"),
                             QStringLiteral("--data"), QStringLiteral("Esteira.Dados"), QStringLiteral("--data-type"), QStringLiteral("int16"),
                             QStringLiteral("--reading"), a, QStringLiteral("--reading"), a, QStringLiteral("--reading"), Leitura(semPecas),
                             QStringLiteral("--reading"), Leitura(caixas[2]), QStringLiteral("--reading"), Leitura(caixas[3])}))
        << plc.Erro().toStdString();
    ServidorPlc(plc.Url());

    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), QStringLiteral("Parar")) << dialogos.join(u'\n').toStdString();
    EXPECT_TRUE(j.TimerThread->isActive());

    const QString aceito = QStringLiteral("mensagem_erro = 'Gerado Lote Entrada'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Registros(aceito).size() >= 3; }, 60000))
        << Registros().join(u'\n').toStdString() << "\n" << plc.Saida().toStdString();
    const QStringList todos = Registros();
    EXPECT_EQ(Registros(aceito).mid(0, 3), (QStringList{Aceita(caixas[0]), Aceita(caixas[2]), Aceita(caixas[3])}))
        << todos.join(u'\n').toStdString();
    // The repeated reading made no row; the one without pieces was refused.
    EXPECT_EQ(todos.filter(Id(caixas[0])).size(), 1) << todos.join(u'\n').toStdString();
    EXPECT_TRUE(todos.contains(Id(caixas[1]) + u' ' + ERROR_0010)) << todos.join(u'\n').toStdString();

    // The handshake as the PLC saw it: DSR 1, ready, DSR 0 and DTR 0, DSR 1;
    // the repeat gets DTR 0 too, so the PLC goes on.
    const QStringList l = plc.Linhas();
    const int pronto = int(l.indexOf(QStringLiteral("plc: ready ") + a));
    ASSERT_GE(pronto, 1) << l.join(u'\n').toStdString();
    EXPECT_EQ(l[pronto - 1], QStringLiteral("plc: DSR 1"));
    ASSERT_GT(l.size(), pronto + 3);
    EXPECT_EQ(l.mid(pronto + 1, 3), (QStringList{QStringLiteral("plc: DSR 0"), QStringLiteral("plc: DTR 0"), QStringLiteral("plc: DSR 1")}))
        << l.join(u'\n').toStdString();
    const int repetida = int(l.indexOf(QStringLiteral("plc: ready ") + a, pronto + 1));
    ASSERT_GT(repetida, pronto) << l.join(u'\n').toStdString();
    EXPECT_EQ(l.indexOf(QStringLiteral("plc: DTR 0"), repetida), repetida + 2) << l.join(u'\n').toStdString();

    // Each accepted box's label reached the printer.
    ASSERT_TRUE(impressora->Linha(QStringLiteral("^printer: job 3, \\d+ bytes"), 15000).hasMatch())
        << impressora->Saida().toStdString() << mensagens.join(u'|').toStdString();

    // The PLC goes away: the reads fail within the time-out and the outage
    // is recorded once, without hanging the line.
    plc.Matar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Registros(Com(ERROR_9996)).isEmpty(); }, 15000))
        << Registros().join(u'\n').toStdString();
    QTest::qWait(1500);
    EXPECT_EQ(Registros(Com(ERROR_9996)).size(), 1);
    EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Parar"));
    Parar(j);
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(u'\n').toStdString();
    EXPECT_INVARIANTES(host->Conexao());
}

TEST_F(LinhaAsuan, SemServidorAJanelaParaComAdvertencia) {
    quint16 livre = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        livre = s.serverPort();
    }
    ServidorPlc(QStringLiteral("opc.tcp://127.0.0.1:%1").arg(livre));
    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    EXPECT_EQ(dialogos, QStringList{QStringLiteral(".:: Advertência ::. | ") + ERROR_9995});
    EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(j.ThreadAtual(), nullptr);
    EXPECT_EQ(Registros(), QStringList{QStringLiteral("- ") + ERROR_9995});
}

TEST_F(LinhaAsuan, SemBibliotecaRegistraErro9994) {
    DefinirArquivoBibliotecaOPC(tmp.filePath(QStringLiteral("libWTClient.so")));
    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(Registros(), (QStringList{QStringLiteral("- ") + ERROR_9994, QStringLiteral("- ") + ERROR_9995}));
    EXPECT_EQ(dialogos, QStringList{QStringLiteral(".:: Advertência ::. | ") + ERROR_9995});
}

TEST_F(LinhaAsuan, TagAusenteNoServidorRegistraErro9996) {
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar({QStringLiteral("--skip"), QStringLiteral("Esteira.Dados[31]")})) << plc.Erro().toStdString();
    ServidorPlc(plc.Url());
    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    // The line runs with the tags it has; the missing one is on record.
    EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_EQ(Registros(), QStringList{QStringLiteral("- ") + ERROR_9996});
    ASSERT_TRUE(plc.Linha(QStringLiteral("^plc: DSR 1$")).hasMatch()) << plc.Saida().toStdString();
    Parar(j);
    // Stopping lowers DSR.
    EXPECT_TRUE(plc.Linha(QStringLiteral("^plc: DSR 0$")).hasMatch()) << plc.Saida().toStdString();
}

// Data tags as a plant's PLCs leave them. A register at 0, a tag the server
// lacks and a read that gets no answer give no character: the box is read.
// A reading still unusable is recorded once per DTR "1" spell, never in a
// loop of rows.
struct CasoTags {
    const char* nome;
    QStringList args;           // PLC options besides the box
    QStringList montagem;       // rows of the set-up
    bool lida;                  // the box is read (else: one ERROR_9997 per spell)
};

void PrintTo(const CasoTags& c, std::ostream* os) { *os << c.nome; }

class TagsDeDados : public LinhaAsuan, public ::testing::WithParamInterface<CasoTags> {};

TEST_P(TagsDeDados, CaixaLidaOuUmErroPorDtr) {
    const CasoTags& caso = GetParam();
    const sim::Caixa caixa = CaixasLivres(1).value(0);
    const QString leitura = Leitura(caixa);
    ASSERT_LE(leitura.size(), 31) << "tag 31 is past the reading";
    // Unread, a box is given again after 1.5 s (DTR 0 between): each is a
    // spell of its own; two in all.
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar(caso.args + QStringList{QStringLiteral("--reading"), leitura, QStringLiteral("--count"),
                                                     caso.lida ? QStringLiteral("1") : QStringLiteral("2"), QStringLiteral("--hold-ms"),
                                                     caso.lida ? QStringLiteral("0") : QStringLiteral("1500")}))
        << plc.Erro().toStdString();
    ServidorPlc(plc.Url());
    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), QStringLiteral("Parar")) << dialogos.join(u'\n').toStdString();

    // The PLC is done once the box was taken (or both spells went by).
    const auto fimDoPlc = plc.Linha(QStringLiteral("^plc: (?:[0-9.]+ )?\\d+ readings given, done"), 60000);
    ASSERT_TRUE(fimDoPlc.hasMatch()) << plc.Saida().toStdString() << Registros().join(u'\n').toStdString();
    // A loop of rows would show within a few seconds.
    QTest::qWait(3000);
    QStringList esperados = caso.montagem;
    if (caso.lida) esperados << Aceita(caixa);
    else esperados << QStringLiteral("- ") + ERROR_9997 << QStringLiteral("- ") + ERROR_9997;
    EXPECT_EQ(Registros(), esperados) << Registros().join(u'\n').toStdString() << "\n" << plc.Saida().toStdString();
    if (!caso.lida) {
        EXPECT_EQ(plc.Linhas().filter(QStringLiteral("reading not taken")).size(), 2) << plc.Saida().toStdString();
    }
    EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Parar"));
    Parar(j);
    EXPECT_INVARIANTES(host->Conexao());
}

INSTANTIATE_TEST_SUITE_P(
    Plc, TagsDeDados,
    ::testing::Values(CasoTags{"RegistradorEmZero", {QStringLiteral("--data-type"), QStringLiteral("int16")}, {}, true},
                      CasoTags{"TextoVazio", {QStringLiteral("--data-type"), QStringLiteral("string")}, {}, true},
                      CasoTags{"TagAusente", {QStringLiteral("--skip"), QStringLiteral("Esteira.Dados[31]")},
                               {QStringLiteral("- ") + ERROR_9996}, true},
                      CasoTags{"LeituraSemResposta", {QStringLiteral("--slow"), QStringLiteral("Esteira.Dados[31]")}, {}, true},
                      CasoTags{"RegistradorSemCaractere", {QStringLiteral("--stuck"), QStringLiteral("Esteira.Dados[31]=-1")}, {}, false}),
    [](const ::testing::TestParamInfo<CasoTags>& i) { return std::string(i.param.nome); });

TEST_F(LinhaAsuan, HandshakePerdidoSeRefazEmSegundos) {
    // The station's DSR 0 and DTR 0 of the first box never reach the PLC:
    // it keeps DTR 1 with the same data until the station says so again.
    const QList<sim::Caixa> caixas = CaixasLivres(2);
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar({QStringLiteral("--drop-handshake"), QStringLiteral("1"), QStringLiteral("--reading"), Leitura(caixas[0]),
                             QStringLiteral("--reading"), Leitura(caixas[1]), QStringLiteral("--count"), QStringLiteral("2")}))
        << plc.Erro().toStdString();
    ServidorPlc(plc.Url());
    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), QStringLiteral("Parar")) << dialogos.join(u'\n').toStdString();

    ASSERT_TRUE(plc.Linha(QStringLiteral("^plc: DTR 0 lost$"), 60000).hasMatch()) << plc.Saida().toStdString();
    // Seconds, not the periodic restart's 25 minutes (generous for a busy machine).
    EXPECT_TRUE(QTest::qWaitFor([&] { return Registros().size() >= 2; }, 20000))
        << plc.Saida().toStdString() << Registros().join(u'\n').toStdString();
    EXPECT_EQ(Registros(), (QStringList{Aceita(caixas[0]), Aceita(caixas[1])}))
        << Registros().join(u'\n').toStdString() << "\n" << plc.Saida().toStdString();
    const QStringList l = plc.Linhas();
    EXPECT_EQ(l.filter(QStringLiteral("lost")), (QStringList{QStringLiteral("plc: DSR 0 lost"), QStringLiteral("plc: DTR 0 lost")}));
    // The handshake came again once: the first box's DTR 0 reached the PLC
    // before the second box was put up.
    const int segunda = int(l.indexOf(QStringLiteral("plc: ready ") + Leitura(caixas[1])));
    ASSERT_GT(segunda, 0) << l.join(u'\n').toStdString();
    EXPECT_EQ(l.mid(0, segunda).count(QStringLiteral("plc: DTR 0")), 1) << l.join(u'\n').toStdString();
    Parar(j);
    EXPECT_INVARIANTES(host->Conexao());
}

// A window whose status call throws once, in the middle of the station's
// DSR/DTR "0" writes (after DSR, before DTR).
class JanelaStatusQueFalha : public TF_ProducaoAutomatizada {
public:
    int falhas = 0;
    void DefinirStatus(const QString& texto) override {
        if (texto == QStringLiteral("Processando Retorno...") && falhas++ == 0) throw EVorka(QStringLiteral("status indisponível"));
        TF_ProducaoAutomatizada::DefinirStatus(texto);
    }
};

TEST_F(LinhaAsuan, HandshakeQueLevantaExcecaoNaoCalaALinha) {
    const QList<sim::Caixa> caixas = CaixasLivres(2);
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar({QStringLiteral("--reading"), Leitura(caixas[0]), QStringLiteral("--reading"), Leitura(caixas[1]),
                             QStringLiteral("--count"), QStringLiteral("2")}))
        << plc.Erro().toStdString();
    ServidorPlc(plc.Url());
    QStringList excecoes;
    struct Restaurar {
        TratadorExcecao antes = TratadorExcecaoAtual();
        ~Restaurar() { InstalarTratadorExcecao(antes); }
    } restaurar;
    InstalarTratadorExcecao([&](QObject*, const std::exception& e) { excecoes << MensagemExcecao(e); });
    TF_ProducaoAutomatizada& j = Janela(std::make_unique<JanelaStatusQueFalha>());
    j.cbMonitorar->setChecked(true);
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), QStringLiteral("Parar")) << dialogos.join(u'\n').toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return Registros().size() >= 2; }, 30000))
        << plc.Saida().toStdString() << Registros().join(u'\n').toStdString();
    EXPECT_EQ(Registros(), (QStringList{Aceita(caixas[0]), Aceita(caixas[1])}))
        << Registros().join(u'\n').toStdString() << "\n" << plc.Saida().toStdString();
    // The failure was shown, not swallowed.
    EXPECT_EQ(excecoes, QStringList{QStringLiteral("status indisponível")}) << excecoes.join(u'\n').toStdString();
    // Each wait for a reading logs "Inicio GetValue" once. A poll that goes
    // on to DTR logs both lines below, the few that return earlier only the
    // first: after enough idle polls, twice the lines would mean two a call.
    const QString aguarda = QStringLiteral(": Info: Aguardando DTR = 1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return j.mmMonitorar->toPlainText().count(aguarda) >= 20; }, 20000));
    const QString log = j.mmMonitorar->toPlainText();
    const qsizetype inicios = log.count(QStringLiteral(": Inicio GetValue\n"));
    const qsizetype dtr = log.count(aguarda);
    EXPECT_LT(inicios, 2 * dtr) << log.right(2000).toStdString();
    Parar(j);
    EXPECT_INVARIANTES(host->Conexao());
}

}  // namespace
