// The production window's last-label button: a label the station prints with
// the demo's box layout shows up in the window (icon and full-size window),
// drawn at the layout's resolution, and its barcode reads back.
#include "production/datamodule.h"
#include "labels/parametros_etiqueta.h"
#include "labels/ultima_etiqueta.h"
#include "labels/zpl_render.h"
#include "ui/f_producao_automatizada.h"
#include "ui/previa_etiqueta.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"

#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

TEST(PreviaEtiqueta, JanelaMostraAEtiquetaQueAcabouDeSerImpressa) {
    BancoTeste b;
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    QTcpServer impressora;
    ASSERT_TRUE(impressora.listen(QHostAddress::LocalHost));
    QByteArray impresso;
    QObject::connect(&impressora, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = impressora.nextPendingConnection())
            QObject::connect(c, &QTcpSocket::readyRead, [&, c] { impresso += c->readAll(); });
    });

    HostTeste host(b);
    host.Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
    DataModule_Library->SetEmpresa(1);
    TF_ProducaoAutomatizada j;
    j.show();
    auto* previa = j.findChild<TPreviaEtiqueta*>(QStringLiteral("btnPreviaEtiqueta"));
    ASSERT_TRUE(previa);
    const quint64 antes = TUltimaEtiqueta::Instancia().Ultima().numero;

    // The box label as the label thread prints it: layout 1 at 300 dpi.
    TParametrosEtiquetaList p;
    p.Add(QStringLiteral("PESO_LIQUIDO"), 12.345, tdFlutuante);
    p.Add(QStringLiteral("PESO_BRUTO"), 12.845, tdFlutuante);
    p.Add(QStringLiteral("DATA_PRODUCAO"), QDateTime(QDate(2026, 12, 15), QTime(8, 0)), tdDataHora);
    p.Add(QStringLiteral("DATA_VALIDADE"), QDateTime(QDate(2027, 1, 14), QTime(8, 0)), tdDataHora);
    p.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("4321"), tdTexto);
    p.Add(QStringLiteral("CODIGO_EMPRESA"), 1, tdInteiro);
    p.Add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001"), tdTexto);
    ASSERT_TRUE(ImprimirEtiquetaZPL(p, QStringLiteral("socket://127.0.0.1:%1").arg(impressora.serverPort()), QString(), 1,
                                    QStringLiteral("2")));
    ASSERT_TRUE(EsperarAte([&] { return impresso.contains("^XZ") && previa->Numero() > antes; }, 10000))
        << impresso.constData();

    // What the window shows is the job the printer got, drawn at 300 dpi (^PW1200 ^LL900).
    const TUltimaEtiqueta::Etiqueta ultima = TUltimaEtiqueta::Instancia().Ultima();
    EXPECT_EQ(ultima.dpi, 300);
    EXPECT_TRUE(impresso.contains(ultima.zpl.toUtf8()));
    ASSERT_EQ(previa->Imagem().size(), QSize(1200, 900));
    EXPECT_EQ(previa->Imagem().convertToFormat(QImage::Format_RGB32), RenderizarZpl(impresso, OpcoesZpl{300}).etiquetas.value(0));
    EXPECT_TRUE(previa->isEnabled());

    // The full-size window, and its barcode read back by a real reader.
    previa->click();
    ASSERT_TRUE(previa->Janela());
    auto* figura = previa->Janela()->findChild<QLabel*>(QStringLiteral("lblPreviaEtiqueta"));
    ASSERT_TRUE(figura);
    EXPECT_EQ(figura->pixmap().size(), QSize(1200, 900));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("previa.png"));
    ASSERT_TRUE(figura->pixmap().toImage().save(png));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(zbar.readAllStandardOutput().trimmed(), QByteArray("000001001000000004321"));

    // The next label replaces it, in the open window too.
    impresso.clear();
    p.Get(4)->valor = QStringLiteral("4322");
    ASSERT_TRUE(ImprimirEtiquetaZPL(p, QStringLiteral("socket://127.0.0.1:%1").arg(impressora.serverPort()), QString(), 1,
                                    QStringLiteral("2")));
    ASSERT_TRUE(EsperarAte([&] { return previa->Numero() > ultima.numero; }, 10000));
    EXPECT_EQ(figura->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              previa->Imagem().convertToFormat(QImage::Format_RGB32));
    previa->Janela()->close();
}

// At conveyor speed the button draws the newest label, not every one: a burst
// of labels costs a couple of drawings, and the last one always shows.
TEST(PreviaEtiqueta, RajadaDesenhaSoAUltima) {
    TPreviaEtiqueta previa;
    int desenhos = 0;
    QObject::connect(&previa, &TPreviaEtiqueta::atualizada, [&] { ++desenhos; });
    const auto zpl = [](int n) { return QStringLiteral("^XA^PW200^LL100^FO10,10^GB%1,20,20^FS^XZ").arg(10 + n); };
    for (int n = 0; n < 200; ++n) {
        TUltimaEtiqueta::Instancia().Registrar(zpl(n), 203);
        QCoreApplication::processEvents();
    }
    const quint64 ultima = TUltimaEtiqueta::Instancia().Ultima().numero;
    ASSERT_TRUE(EsperarAte([&] { return previa.Numero() == ultima; }, 5 * TPreviaEtiqueta::kIntervaloMs));
    EXPECT_LE(desenhos, 3);
    EXPECT_EQ(previa.Imagem().convertToFormat(QImage::Format_RGB32),
              RenderizarZpl(zpl(199).toUtf8(), OpcoesZpl{203}).etiquetas.value(0));
    EXPECT_TRUE(previa.isEnabled());
    // Nothing new: no drawing, no timer left running.
    const int antes = desenhos;
    QTest::qWait(2 * TPreviaEtiqueta::kIntervaloMs);
    EXPECT_EQ(desenhos, antes);
}
