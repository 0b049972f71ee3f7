// vorka_label_preview as a program: pictures written where asked, one per
// label, at the resolution asked; skipped commands on stderr; bad use fails.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Outcome of one run. codigo stays -1 unless the process ends normally, so a crash or timeout
// can't be mistaken for exit code 0.
struct Saida {
    int codigo = -1;
    QString out, err;
};

Saida Rodar(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VORKA_BINARY_DIR "/bin/vorka_label_preview"), args);
    Saida s;
    // False when the program can't start as well as after 60 seconds; either way the caller gets
    // -1 and empty texts.
    if (!p.waitForFinished(60000)) return s;
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

}  // namespace

TEST(LabelPreview, GravaUmaFiguraPorEtiqueta) {
    QTemporaryDir dir;
    const QString zpl = dir.filePath(QStringLiteral("caixa.zpl"));
    QFile f(zpl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two formats differ in ^LL, 200 against 300, so the picture sizes below also prove which
    // label went to which file.
    f.write("^XA^PW400^LL200^FO10,10^GB50,50,50^FS^XGR:LOGO.GRF,1,1^FS^XZ\r\n^XA^PW400^LL300^FO10,10^GB5,5,5^FS^XZ");
    // Closing flushes the buffered bytes to disk before the child process reads them.
    f.close();

    Saida s = Rodar({zpl});
    ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
    // A missing or unreadable picture loads as a null QImage of size 0x0, so this also checks that
    // the file exists.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("caixa.png"))).size(), QSize(400, 200));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("caixa-2.png"))).size(), QSize(400, 300));
    EXPECT_TRUE(s.err.contains(u"skipped ^XG")) << s.err.toStdString();

    // -o names the first picture; --dpi sizes what ^PW/^LL leave open (4 inches wide).
    const QString png = dir.filePath(QStringLiteral("saida/etq.png"));
    QDir().mkpath(dir.filePath(QStringLiteral("saida")));
    QFile g(dir.filePath(QStringLiteral("livre.zpl")));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("^XA^FO0,0^GB10,10,10^FS^XZ");
    g.close();
    s = Rodar({g.fileName(), QStringLiteral("-o"), png, QStringLiteral("--dpi"), QStringLiteral("600")});
    ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
    // Width is 4 x 600 = 2400 dots; the height is well beyond the 10-dot box.
    EXPECT_EQ(QImage(png).size(), QSize(2400, 600));

    EXPECT_NE(Rodar({dir.filePath(QStringLiteral("nao_existe.zpl"))}).codigo, 0);
    // The input already rendered above, which leaves the non-numeric resolution as the reason to
    // fail.
    EXPECT_NE(Rodar({zpl, QStringLiteral("--dpi"), QStringLiteral("abc")}).codigo, 0);
    QFile v(dir.filePath(QStringLiteral("vazio.zpl")));
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("nada aqui");
    v.close();
    s = Rodar({v.fileName()});
    // Exactly 1, since a crash would give -1 and also differ from 0.
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.err.contains(u"no label")) << s.err.toStdString();
}
