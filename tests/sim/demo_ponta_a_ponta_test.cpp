// The demo plant end to end: the production window of station ESTACAO01 runs
// line 1 with its real reading thread while vorka_sim plays the reader, the
// scale and the label printer, as scripts/demo starts them.
#include "processo_sim.h"

#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/thread_ui.h"
#include "production/datamodule.h"
#include "labels/ultima_etiqueta.h"
#include "labels/zpl_render.h"
#include "ui/f_producao_automatizada.h"
#include "support/biblioteca.h"
#include "support/pty.h"
#include "ui/previa_etiqueta.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QFile>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

QStringList Coluna(QSqlDatabase db, const QString& sql) {
    QStringList r;
    QSqlQuery q(db);
    if (!q.exec(sql)) ADD_FAILURE() << sql.toStdString();
    while (q.next()) r << q.value(0).toString();
    return r;
}

// Line 1: reader and scale on pseudo-terminals; line 2: a "Torfresma"
// conveyor that connects to the station; line 3: an "Aplipack" conveyor the
// station connects to.
class DemoPontaAPonta : public ::testing::TestWithParam<int> {};

// A loopback port free at this moment.
quint16 PortaLivre() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost) ? s.serverPort() : 0;
}

TEST_P(DemoPontaAPonta, CaixasDosSimuladoresViramRegistrosEEtiquetas) {
    const int idLinha = GetParam();
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b));
    const QString url =
        QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
    // A short weighing window keeps the test quick.
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 1"));
    // The conveyors on ports of this test.
    const quint16 portaEsteira = PortaLivre();
    ASSERT_NE(portaEsteira, 0);
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = %2")
                            .arg(portaEsteira)
                            .arg(idLinha));

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    Sim impressora({QStringLiteral("printer"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--dir"),
                    tmp.filePath(QStringLiteral("labels"))});
    const auto m = impressora.Linha(QStringLiteral("^printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(m.hasMatch()) << impressora.Saida().toStdString();
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'")
                            .arg(m.captured(1)));

    const QByteArray tmpAntes = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("ClientName", "ESTACAO01");
    const QString pastaSerial = tmp.filePath(QStringLiteral("serial"));
    QDir().mkpath(pastaSerial + QStringLiteral("/sim"));
    // The demo's deployment settings, with this test's serial folder.
    const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
    QFile::copy(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"), ini);
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), pastaSerial);
    }
    DefinirArquivoConfiguracao(ini);
    QStringList mensagens, dialogos;
    InstalarObservadorMensagemPadrao([&](const MensagemPadraoMostrada& msg) {
        EnfileirarNaThreadUI([&mensagens, t = msg.texto] { mensagens << t; });
    });
    InstalarObservadorDialogo([&](const Dialogo& d) {
        dialogos << d.texto;
        return botoes::Ok;
    });
    ParPty leitor(QStringLiteral("COM2"), QStringLiteral("sim/COM2"), pastaSerial);
    ParPty balanca(QStringLiteral("COM3"), QStringLiteral("sim/COM3"), pastaSerial);
    ASSERT_TRUE(leitor.Iniciar());
    ASSERT_TRUE(balanca.Iniciar());

    {
        HostTeste host(b);
        host.Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
        TF_ProducaoAutomatizada j;
        j.show();
        int linha1 = -1;
        for (int i = 0; i < j.LinhasEmpresa(); ++i)
            if (j.LinhaEmpresa(i).Campo("ID_LINHA_PRODUCAO").toInt() == idLinha) linha1 = i;
        ASSERT_GE(linha1, 0);
        j.EscolherLinha(linha1);
        const QStringList comum{QStringLiteral("--db"), url, QStringLiteral("--line"), QString::number(idLinha),
                                QStringLiteral("--interval-ms"), QStringLiteral("1500"), QStringLiteral("--first-ms"),
                                QStringLiteral("500")};
        const QString endereco = QStringLiteral("127.0.0.1:%1").arg(portaEsteira);
        // The station connects to an "Aplipack" conveyor when it starts.
        std::unique_ptr<Sim> linha;
        if (idLinha == 3) {
            linha = std::make_unique<Sim>(QStringList{QStringLiteral("aplipack"), QStringLiteral("--listen"), endereco} + comum);
            ASSERT_TRUE(linha->Linha(QStringLiteral("^aplipack: listening")).hasMatch()) << linha->Saida().toStdString();
        }
        // A modal window (the error window) would wait for a person: close
        // it and let the test fail instead of hanging.
        QStringList modais;
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                modais << w->windowTitle();
                w->close();
            }
        });
        vigia.start(1000);
        j.btnInicio->click();
        ASSERT_EQ(j.btnInicio->text(), "Parar") << dialogos.join(u'|').toStdString() << modais.join(u'|').toStdString();
        EXPECT_TRUE(modais.isEmpty()) << modais.join(u'|').toStdString();
        QPointer<QThread> t = j.ThreadAtual();
        ASSERT_TRUE(t);

        // As scripts/demo runs it, faster; the reader's first codes may be
        // lost while the station's ports settle, as at a real station.
        if (idLinha == 1)
            linha = std::make_unique<Sim>(QStringList{QStringLiteral("line"), QStringLiteral("--reader-port"), leitor.B(),
                                                      QStringLiteral("--scale-port"), balanca.B(), QStringLiteral("--station"),
                                                      QStringLiteral("ESTACAO01"), QStringLiteral("--settle-ms"),
                                                      QStringLiteral("200"), QStringLiteral("--stream-ms"), QStringLiteral("50")} +
                                          comum);
        if (idLinha == 2)
            linha = std::make_unique<Sim>(QStringList{QStringLiteral("torfresma"), QStringLiteral("--connect"), endereco} + comum);
        const QString registros = QStringLiteral(
            "select id_pre_etiqueta || ' ' || mensagem_erro from vorka_pcp.producao_automatica"
            " where id_producao_automatica > 1000 order by id_producao_automatica");
        const QString aceitos = QStringLiteral(
            "select id_pre_etiqueta from vorka_pcp.producao_automatica where id_producao_automatica > 1000"
            " and mensagem_erro = 'Gerado Lote Entrada' order by id_pre_etiqueta");
        // Four boxes (on line 1 of its products 1002, 1003, 1004 and 1001).
        ASSERT_TRUE(QTest::qWaitFor([&] { return Coluna(host.Conexao(), aceitos).size() >= 4; }, 30000))
            << Coluna(host.Conexao(), registros).join(u'\n').toStdString() << "\n"
            << linha->Saida().toStdString() << dialogos.join(u'|').toStdString();
        // No box was refused for its reading or its weight: the codes are
        // whole and the weights suit the products (a box the lot rules pick
        // for a sample is the demo's own doing).
        static const QRegularExpression erroPeso(QStringLiteral("ERROR_00(02|08|09|15|19)"));
        for (const QString& r : Coluna(host.Conexao(), registros)) EXPECT_FALSE(r.contains(erroPeso)) << r.toStdString();
        // ...and each was one the simulator sent.
        QStringList enviados;
        static const QRegularExpression re(QStringLiteral("(?:reader|torfresma): sent \\d{9}(\\d{10})|aplipack: sent \\d\\dA(\\d{6})"));
        for (auto it = re.globalMatch(linha->Saida()); it.hasNext();) {
            const auto e = it.next();
            enviados << QString::number(e.captured(1).isEmpty() ? 3000000 + e.captured(2).toLongLong() : e.captured(1).toLongLong());
        }
        for (const QString& id : Coluna(host.Conexao(), aceitos)) EXPECT_TRUE(enviados.contains(id)) << id.toStdString();

        // Their box labels reached the printer, one job each.
        const auto job = impressora.Linha(QStringLiteral("^printer: job 4, \\d+ bytes, (.+)$"), 15000);
        ASSERT_TRUE(job.hasMatch()) << impressora.Saida().toStdString() << mensagens.join(u'|').toStdString();
        QFile f(job.captured(1));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray zpl = f.readAll();
        EXPECT_TRUE(zpl.startsWith("^XA")) << zpl.constData();
        EXPECT_TRUE(zpl.contains("Frigorífico Demonstração Ltda")) << zpl.constData();
        // Weights with comma decimals and dates as the plant prints them.
        static const QRegularExpression peso(QStringLiteral("Peso( líquido)?: \\d+(,\\d+)? kg")),
            data(QStringLiteral("\\d\\d/\\d\\d/\\d{4}"));
        EXPECT_TRUE(peso.match(QString::fromUtf8(zpl)).hasMatch()) << zpl.constData();
        EXPECT_TRUE(data.match(QString::fromUtf8(zpl)).hasMatch()) << zpl.constData();
        EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(u'|').toStdString();

        // The printer's picture of the job reads back to the barcode the station sent...
        const auto figura = impressora.Linha(QStringLiteral("^printer: job 4 picture (.+)$"), 15000);
        ASSERT_TRUE(figura.hasMatch()) << impressora.Saida().toStdString();
        static const QRegularExpression barras(QStringLiteral("\\^BC[^\\^]*\\^FD([^\\^]+)"));
        const QString codigo = barras.match(QString::fromUtf8(zpl)).captured(1);
        EXPECT_EQ(codigo.size(), 21) << zpl.constData();
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), figura.captured(1)});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput().trimmed()), codigo);
        // ...and the window's last-label button shows a label the printer got.
        auto* previa = j.findChild<TPreviaEtiqueta*>();
        ASSERT_TRUE(previa);
        // Boxes keep coming: compare with the label the button has caught up with.
        TUltimaEtiqueta::Etiqueta ultima;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            ultima = TUltimaEtiqueta::Instancia().Ultima();
            return !previa->Imagem().isNull() && previa->Numero() == ultima.numero;
        }, 5000));
        EXPECT_EQ(ultima.dpi, 203);
        EXPECT_EQ(previa->Imagem().convertToFormat(QImage::Format_RGB32), RenderizarZpl(ultima.zpl.toUtf8(), OpcoesZpl{ultima.dpi}).etiquetas.value(0));
        // (the printer files a job once the station has closed it)
        const bool impressa = QTest::qWaitFor([&] {
            for (const QFileInfo& fi : QDir(tmp.filePath(QStringLiteral("labels"))).entryInfoList({QStringLiteral("job-*.prn")})) {
                QFile g(fi.filePath());
                if (g.open(QIODevice::ReadOnly) && g.readAll() == ultima.zpl.toUtf8() + "\r\n") return true;
            }
            return false;
        }, 5000);
        EXPECT_TRUE(impressa) << ultima.zpl.toStdString();

        j.btnInicio->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.isNull(); }, 15000)) << "the thread ends and frees itself";
    }
    InstalarObservadorDialogo({});
    InstalarObservadorMensagemPadrao(nullptr);
    DefinirArquivoConfiguracao(QString());
    if (tmpAntes.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmpAntes);
}

INSTANTIATE_TEST_SUITE_P(Linhas, DemoPontaAPonta, ::testing::Values(1, 2, 3));

}  // namespace
