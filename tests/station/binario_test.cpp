// The headless station loads no widget library: neither its binary nor this
// test program (which runs the production session in process) needs QtWidgets.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace {

QString Executar(const QString& programa, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << programa.toStdString() << " " << args.join(u' ').toStdString() << " failed: "
                      << p.readAll().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAll());
}

// The lines naming a Qt library (what a failure shows).
QString LinhasQt(const QString& texto) {
    QStringList r;
    for (const QString& l : texto.split(u'\n'))
        if (l.contains(QStringLiteral("libQt6"))) r << l.trimmed();
    return r.join(u'\n');
}

void SemWidgets(const QString& binario) {
    ASSERT_TRUE(QFile::exists(binario)) << binario.toStdString();
    // What it asks for itself...
    const QString dinamica = Executar(QStringLiteral("readelf"), {QStringLiteral("-d"), binario});
    ASSERT_TRUE(dinamica.contains(QStringLiteral("(NEEDED)"))) << dinamica.toStdString();
    EXPECT_FALSE(dinamica.contains(QStringLiteral("libQt6Widgets"))) << LinhasQt(dinamica).toStdString();
    // ...and everything it loads through its libraries.
    const QString carregadas = Executar(QStringLiteral("ldd"), {binario});
    ASSERT_TRUE(carregadas.contains(QStringLiteral("libQt6Core"))) << carregadas.toStdString();
    EXPECT_FALSE(carregadas.contains(QStringLiteral("libQt6Widgets"))) << LinhasQt(carregadas).toStdString();
}

TEST(EstacaoBinario, VorkaStationNaoCarregaQtWidgets) { SemWidgets(QStringLiteral(VORKA_STATION_BIN)); }

TEST(EstacaoBinario, ProgramaDeTesteDaSessaoNaoCarregaQtWidgets) {
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
    SemWidgets(QCoreApplication::applicationFilePath());
}

}  // namespace
