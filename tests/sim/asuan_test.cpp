// An "Asuan" line end to end: the production window of the demo station runs
// line 4 with its real reading thread; the PLC simulator (node-opcua) plays
// the conveyor's tags and handshake; vorka_sim plays the label printer.
#include "processo_sim.h"
#include "simuladores.h"

#include "common/configuracao.h"
#include "common/dialogos.h"
#include "common/thread_ui.h"
#include "host/datamodule.h"
#include "labels/f_mensagem_padrao.h"
#include "production/erros_producao.h"
#include "production/f_producao_automatizada.h"
#include "production/opc_asuan.h"
#include "support/biblioteca.h"
#include "support/plc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
            return QMessageBox::Ok;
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
    TF_ProducaoAutomatizada& Janela() {
        janela = std::make_unique<TF_ProducaoAutomatizada>();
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
    sim::FontePreEtiquetas fonte(url, kLinhaAsuan, 10);
    QList<sim::Caixa> caixas;
    QString erro;
    for (int i = 0; i < 4; ++i) {
        sim::Caixa c;
        ASSERT_TRUE(fonte.Proxima(c, erro)) << erro.toStdString();
        caixas << c;
    }
    auto leitura = [](const sim::Caixa& c) { return sim::LeituraTorfresma(c, c.pesoBruto); };
    const QString a = leitura(caixas[0]);
    sim::Caixa semPecas = caixas[1];
    semPecas.codigo.replace(22, 2, QStringLiteral("00"));
    // A, A again (the PLC repeats it: discarded), B without pieces, C, D.
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar({QStringLiteral("--dsr"), QStringLiteral("Esteira.DSR"), QStringLiteral("--dtr"), QStringLiteral("Esteira.DTR"),
                             QStringLiteral("--data"), QStringLiteral("Esteira.Dados"), QStringLiteral("--hold-ms"), QStringLiteral("1500"),
                             QStringLiteral("--reading"), a, QStringLiteral("--reading"), a, QStringLiteral("--reading"),
                             leitura(semPecas), QStringLiteral("--reading"), leitura(caixas[2]), QStringLiteral("--reading"),
                             leitura(caixas[3])}))
        << plc.Erro().toStdString();
    ServidorPlc(plc.Url());

    TF_ProducaoAutomatizada& j = Janela();
    j.btnInicio->click();
    ASSERT_EQ(j.btnInicio->text(), QStringLiteral("Parar")) << dialogos.join(u'\n').toStdString();
    EXPECT_TRUE(j.TimerThread->isActive());

    auto id = [](const sim::Caixa& c) { return QString::number(c.codigo.mid(9, 10).toLongLong()); };
    const QString aceito = QStringLiteral("mensagem_erro = 'Gerado Lote Entrada'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Registros(aceito).size() >= 3; }, 60000))
        << Registros().join(u'\n').toStdString() << "\n" << plc.Saida().toStdString();
    const QStringList todos = Registros();
    EXPECT_EQ(Registros(aceito).mid(0, 3),
              (QStringList{id(caixas[0]) + QStringLiteral(" Gerado Lote Entrada"), id(caixas[2]) + QStringLiteral(" Gerado Lote Entrada"),
                           id(caixas[3]) + QStringLiteral(" Gerado Lote Entrada")}))
        << todos.join(u'\n').toStdString();
    // The repeated reading made no row; the one without pieces was refused.
    EXPECT_EQ(todos.filter(id(caixas[0])).size(), 1) << todos.join(u'\n').toStdString();
    EXPECT_TRUE(todos.contains(id(caixas[1]) + u' ' + ERROR_0010)) << todos.join(u'\n').toStdString();
    EXPECT_TRUE(plc.Linhas().contains(QStringLiteral("plc: reading not taken; next"))) << plc.Saida().toStdString();

    // The handshake as the PLC saw it: DSR 1, ready, DSR 0 and DTR 0, DSR 1.
    const QStringList l = plc.Linhas();
    const int pronto = int(l.indexOf(QStringLiteral("plc: ready ") + a));
    ASSERT_GE(pronto, 1) << l.join(u'\n').toStdString();
    EXPECT_EQ(l[pronto - 1], QStringLiteral("plc: DSR 1"));
    ASSERT_GT(l.size(), pronto + 3);
    EXPECT_EQ(l.mid(pronto + 1, 3), (QStringList{QStringLiteral("plc: DSR 0"), QStringLiteral("plc: DTR 0"), QStringLiteral("plc: DSR 1")}))
        << l.join(u'\n').toStdString();

    // Each accepted box's label reached the printer.
    ASSERT_TRUE(impressora->Linha(QStringLiteral("^printer: job 3, \\d+ bytes"), 15000).hasMatch())
        << impressora->Saida().toStdString() << mensagens.join(u'|').toStdString();

    // The PLC goes away: the reads fail within the time-out and the outage
    // is recorded once, without hanging the line.
    plc.Matar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Registros(QStringLiteral("mensagem_erro = '") + ERROR_9996 + u'\'').isEmpty(); }, 15000))
        << Registros().join(u'\n').toStdString();
    QTest::qWait(1500);
    EXPECT_EQ(Registros(QStringLiteral("mensagem_erro = '") + ERROR_9996 + u'\'').size(), 1);
    EXPECT_EQ(j.btnInicio->text(), QStringLiteral("Parar"));
    Parar(j);
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(u'\n').toStdString();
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

}  // namespace
