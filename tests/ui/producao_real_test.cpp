// The window with the real reading thread and the station's real serial
// devices (pseudo-terminals): a box read by the barcode reader and weighed
// on the scale reaches the production log and the window's grid.
#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/thread_ui.h"
#include "production/datamodule.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"
#include "ui/painel_peso.h"
#include "production/thread_leitura.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"
#include "support/pty.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

TEST(JanelaComDispositivos, CaixaLidaEPesadaChegaAGrade) {
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b));
    // Error labels go to a label printer on a loopback port.
    QTcpServer impressora;
    ASSERT_TRUE(impressora.listen(QHostAddress::LocalHost));
    QByteArray impresso;
    int conexoes = 0;
    QObject::connect(&impressora, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = impressora.nextPendingConnection()) {
            ++conexoes;
            QObject::connect(c, &QTcpSocket::readyRead, [&, c] { impresso += c->readAll(); });
        }
    });
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = ' socket://127.0.0.1:%1 '")
                            .arg(impressora.serverPort()));
    // A short weighing window keeps the test quick.
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 1"));

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray tmpAntes = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("ClientName", "ESTACAO01");
    const QString pastaSerial = tmp.filePath(QStringLiteral("serial"));
    QDir().mkpath(pastaSerial);
    const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), pastaSerial);
        // The demo plant's role password (the reading thread connects by itself).
        s.setValue(QStringLiteral("Database/RolePassword"), QStringLiteral("demo-role"));
    }
    DefinirArquivoConfiguracao(ini);
    QStringList mensagens;
    InstalarObservadorMensagemPadrao([&](const MensagemPadraoMostrada& m) {
        EnfileirarNaThreadUI([&mensagens, t = m.texto] { mensagens << t; });
    });
    QStringList dialogos;
    InstalarObservadorDialogo([&](const Dialogo& d) {
        dialogos << d.texto;
        return botoes::Ok;
    });
    ParPty leitor(QStringLiteral("COM2"), QStringLiteral("COM2-dispositivo"), pastaSerial);
    ParPty balanca(QStringLiteral("COM3"), QStringLiteral("COM3-dispositivo"), pastaSerial);
    ASSERT_TRUE(leitor.Iniciar());
    ASSERT_TRUE(balanca.Iniciar());

    {
        HostTeste host(b);
        host.Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
        TF_ProducaoAutomatizada j;
        j.show();
        j.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
        int linha1 = -1;
        for (int i = 0; i < j.LinhasEmpresa(); ++i)
            if (j.LinhaEmpresa(i).Campo("ID_LINHA_PRODUCAO").toInt() == 1) linha1 = i;
        ASSERT_GE(linha1, 0);
        j.EscolherLinha(linha1);
        j.btnatualizarClick();
        const int antes = j.MainTable->rowCount();

        j.cbMonitorar->setChecked(true);
        j.btnInicio->click();
        ASSERT_EQ(j.btnInicio->text(), "Parar") << dialogos.join(u'|').toStdString();
        QPointer<QThread> t = j.ThreadAtual();
        ASSERT_TRUE(t);
        ASSERT_TRUE(EsperarAte([&] { return t && t->isRunning(); }));

        PontaPty dispLeitor(leitor.B()), dispBalanca(balanca.B());
        // The operator scans the box (again, as at a real station, when the
        // scan got lost while the ports settled) and the scale sends its
        // weight while the line weighs.
        auto Ler = [&](PontaPty& l, PontaPty& bal, const QByteArray& codigo) {
            for (int tentativa = 0; tentativa < 3; ++tentativa) {
                if (!l.Escrever(codigo)) return false;
                if (EsperarAte([&] { return j.edtprogresso->text() == QStringLiteral("Lendo Peso..."); }, 3000)) {
                    for (int i = 0; i < 8; ++i) {
                        bal.Escrever(QByteArray("\x02S012345\r"));
                        EsperarAte([] { return false; }, 50);
                    }
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(dispLeitor.Aberta() && dispBalanca.Aberta());
        // Product code, pre-label 1000777 of line 1 (not used yet), marks, pieces.
        ASSERT_TRUE(Ler(dispLeitor, dispBalanca, "0000000010001000777D1 050\r"));
        ASSERT_TRUE(EsperarAte([&] { return j.MainTable->rowCount() > antes; }, 15000))
            << "status: " << j.edtprogresso->text().toStdString() << " dialogs: " << dialogos.join(u'|').toStdString()
            << "\nlog:\n" << j.mmMonitorar->toPlainText().toStdString();
        // The thread refreshed the grid: the new record is the first row.
        EXPECT_EQ(j.MainTable->Valor(0, "id_pre_etiqueta").toString(), "1000777");
        EXPECT_EQ(j.MainTable->Valor(0, "peso_liquido").isNull(), j.MainTable->Valor(0, "mensagem").toString().startsWith("ERROR"));
        // What the scale sent, shown while the line produces, and the box's recorded weight.
        EXPECT_TRUE(j.pnPeso->isVisible());
        EXPECT_EQ(j.pnPeso->lblPeso->text(), QLocale().toString(12.345, 'f', 3) + QStringLiteral(" kg"));
        EXPECT_TRUE(j.pnPeso->lblEstabilidade->text().contains(QStringLiteral("Estável"))) << j.pnPeso->lblEstabilidade->text().toStdString();
        if (!j.MainTable->Valor(0, "mensagem").toString().startsWith("ERROR")) {
            EXPECT_TRUE(EsperarAte([&] { return j.pnPeso->lblUltimaCaixa->text().contains(QLocale().toString(12.345, 'f', 3)); }, 3000))
                << j.pnPeso->lblUltimaCaixa->text().toStdString();
        }

        // A box with a sample still to collect is rejected and gets its error
        // label (line 1 prints them with layout 3, the production-log id as
        // the box number).
        const int comPrimeira = j.MainTable->rowCount();
        ASSERT_TRUE(Ler(dispLeitor, dispBalanca, "0000000010001002000D1 050\r"));
        ASSERT_TRUE(EsperarAte([&] { return j.MainTable->rowCount() > comPrimeira; }, 15000));
        EXPECT_TRUE(j.MainTable->Valor(0, "mensagem").toString().startsWith("ERROR_0018")) << j.MainTable->Valor(0, "mensagem").toString().toStdString();
        // The accepted box's own label may reach the printer first; wait for the error label's end.
        ASSERT_TRUE(EsperarAte([&] {
            const auto i = impresso.indexOf("ERROR_0018");
            return i >= 0 && impresso.indexOf("^XZ", i) >= 0;
        }, 15000))
            << impresso.constData() << " connections: " << conexoes << " messages: " << mensagens.join(u'|').toStdString();
        EXPECT_TRUE(impresso.contains("LEITURA REJEITADA"));
        EXPECT_TRUE(impresso.contains("ERROR_0018"));
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'|').toStdString();
        EXPECT_TRUE(impresso.contains("Linha 01"));

        j.btnInicio->click();
        EXPECT_EQ(j.edtprogresso->text(), "Parado");
        EXPECT_FALSE(j.pnPeso->isVisible());
        ASSERT_TRUE(EsperarAte([&] { return t.isNull(); }, 15000)) << "the thread ends and frees itself";

        QSqlQuery q(host.Conexao());
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_pre_etiqueta = 1000777")));
        q.next();
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    InstalarObservadorDialogo({});
    InstalarObservadorMensagemPadrao(nullptr);
    DefinirArquivoConfiguracao(QString());
    if (tmpAntes.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmpAntes);
}

namespace {
// A conveyor link that never delivers: the loop waits until it is stopped.
class EsteiraMuda : public TAquisicao {
public:
    QString GetValue(TThreadLeitura& t) override {
        std::unique_lock l(m);
        cv.wait(l, [&] { return parar || t.Parando(); });
        return {};
    }
    void Interromper() override {
        {
            std::lock_guard l(m);
            parar = true;
        }
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    bool parar = false;
};
}  // namespace

// The demo plant's window on its "Asuan" line, the PLC link replaced by one
// that never delivers and counts the reading threads that ask for it.
class JanelaAsuan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
        const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Database/RolePassword"), QStringLiteral("demo-role"));
            s.setValue(QStringLiteral("Devices/SerialFolder"), tmp.path());
        }
        DefinirArquivoConfiguracao(ini);
        qputenv("ClientName", "ESTACAO01");
        InstalarObservadorDialogo([this](const Dialogo& d) {
            dialogos << d.texto;
            return botoes::Ok;
        });
        RegistrarAquisicaoEsteira(QStringLiteral("Asuan"), [this](TThreadLeitura&, const std::shared_ptr<TPerifericosEstacao>& p) {
            ++criadas;
            comPerifericos = p != nullptr;
            return std::make_unique<EsteiraMuda>();
        });
    }
    void TearDown() override {
        j.reset();
        host.reset();
        RegistrarAquisicaoEsteira(QStringLiteral("Asuan"), {});
        InstalarObservadorDialogo({});
        DefinirArquivoConfiguracao(QString());
    }
    // Opens the window on the Asuan line and presses "Iniciar".
    void Iniciar() {
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        j = std::make_unique<TF_ProducaoAutomatizada>();
        j->show();
        int asuan = -1;
        for (int i = 0; i < j->LinhasEmpresa(); ++i)
            if (j->LinhaEmpresa(i).Campo("FORNECEDOR_ESTEIRA_AUTOMAT").toString() == "Asuan") asuan = i;
        ASSERT_GE(asuan, 0);
        j->EscolherLinha(asuan);
        j->btnInicio->click();
    }
    BancoTeste b;
    QTemporaryDir tmp;
    QStringList dialogos;
    std::atomic<int> criadas{0};
    std::atomic<bool> comPerifericos{false};
    std::unique_ptr<HostTeste> host;
    std::unique_ptr<TF_ProducaoAutomatizada> j;
};

TEST_F(JanelaAsuan, ReiniciaAThreadReal) {
    ASSERT_NO_FATAL_FAILURE(Iniciar());
    ASSERT_EQ(j->btnInicio->text(), "Parar");
    QPointer<QThread> primeira = j->ThreadAtual();
    ASSERT_TRUE(qobject_cast<TThreadLeitura*>(primeira.data()));
    EXPECT_TRUE(j->TimerThread->isActive());
    ASSERT_TRUE(EsperarAte([&] { return primeira && primeira->isRunning(); }));

    // The periodic restart: the old thread ends and frees itself, a new one runs.
    j->TimerThreadTimer();
    QPointer<QThread> segunda = j->ThreadAtual();
    EXPECT_NE(segunda, primeira);
    EXPECT_EQ(criadas, 2);
    ASSERT_TRUE(EsperarAte([&] { return primeira.isNull(); }, 10000));
    EXPECT_TRUE(segunda && segunda->isRunning());
    EXPECT_EQ(j->btnInicio->text(), "Parar");
    EXPECT_TRUE(j->TimerThread->isActive());

    j->btnInicio->click();
    EXPECT_FALSE(j->TimerThread->isActive());
    ASSERT_TRUE(EsperarAte([&] { return segunda.isNull(); }, 10000));
    EXPECT_EQ(j->edtprogresso->text(), "Parado");
}

TEST_F(JanelaAsuan, NaoPreparaLeitorBalancaNemSockets) {
    // A station without scales: setting up a reader and a scale would warn.
    ExecutarSqlAdmin(b, "delete from vorka_pcp.parametro_balanca_item");
    ASSERT_NO_FATAL_FAILURE(Iniciar());
    EXPECT_TRUE(dialogos.isEmpty()) << dialogos.join(u'|').toStdString();
    EXPECT_EQ(criadas, 1);
    EXPECT_FALSE(comPerifericos);
    EXPECT_EQ(j->Perifericos(), nullptr);
    ASSERT_EQ(j->btnInicio->text(), "Parar");
    QPointer<QThread> t = j->ThreadAtual();
    j->btnInicio->click();
    ASSERT_TRUE(EsperarAte([&] { return t.isNull(); }, 10000));
}
