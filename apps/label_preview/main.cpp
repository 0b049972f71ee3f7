// vorka_label_preview FILE.zpl [-o FILE.png] [--dpi N]
//
// Draws the labels of a ZPL file as the printer would print them. The first
// label goes to the output (FILE.png beside the input by default), further
// ones to NAME-2.png, NAME-3.png, …; skipped commands are listed on stderr.
#include "labels/zpl_render.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

using namespace vorka;

// Turns one ZPL input into PNG files in a straight run: the arguments are checked, the input is
// read whole, RenderizarZpl returns the pictures plus notes on what it left out, and the pictures
// are saved in order. Wrong usage ends with code 2; a failed read, an input without labels or a
// failed write ends with code 1. The notes go to stderr and do not change the exit code, while the
// name and pixel size of each saved picture go to stdout.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. It lets the program run without a display; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vorka_label_preview"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Draws the labels of a ZPL file as PNG pictures."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("FILE.zpl"), QStringLiteral("ZPL file (- reads standard input)"));
    p.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("PNG of the first label"), QStringLiteral("FILE.png")});
    p.addOption({QStringLiteral("dpi"), QStringLiteral("printer resolution: 203, 300 or 600 (203)"), QStringLiteral("N"), QStringLiteral("203")});
    p.process(app);
    QTextStream err(stderr);
    if (p.positionalArguments().size() != 1) {
        err << "usage: vorka_label_preview FILE.zpl [-o FILE.png] [--dpi N]\n";
        return 2;
    }
    const QString entrada = p.positionalArguments().first();
    bool ok = false;
    const int dpi = p.value(QStringLiteral("dpi")).toInt(&ok);
    if (!ok || dpi < 100 || dpi > 1200) {
        err << "vorka_label_preview: --dpi must be 203, 300 or 600\n";
        return 2;
    }
    QFile f;
    const bool aberto = entrada == u"-" ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(entrada), f.open(QIODevice::ReadOnly));
    if (!aberto) {
        err << "vorka_label_preview: cannot read " << entrada << ": " << f.errorString() << "\n";
        return 1;
    }
    const ResultadoZpl r = RenderizarZpl(f.readAll(), OpcoesZpl{dpi});
    for (const QString& a : r.avisos) err << "vorka_label_preview: not drawn: " << a << "\n";
    if (!r.desconhecidos.isEmpty()) err << "vorka_label_preview: skipped " << r.desconhecidos.join(QLatin1Char(' ')) << "\n";
    if (r.etiquetas.isEmpty()) {
        err << "vorka_label_preview: no label (^XA … ^XZ) in " << entrada << "\n";
        return 1;
    }
    QString saida = p.value(QStringLiteral("o"));
    if (saida.isEmpty()) {
        // Standard input has no name, so its picture becomes label.png in the current folder.
        // completeBaseName drops just the last suffix: dir/a.b.zpl gives dir/a.b.png.
        const QFileInfo fi(entrada == u"-" ? QStringLiteral("label.zpl") : entrada);
        saida = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".png");
    }
    const QFileInfo fs(saida);
    for (int i = 0; i < r.etiquetas.size(); ++i) {
        // With -o out/x.png and three labels the names are out/x.png, out/x-2.png and out/x-3.png.
        const QString nome = i == 0 ? saida : fs.path() + QLatin1Char('/') + fs.completeBaseName() + QStringLiteral("-%1.png").arg(i + 1);
        // The first failure ends the run; pictures saved before it stay on disk.
        if (!r.etiquetas[i].save(nome, "PNG")) {
            err << "vorka_label_preview: cannot write " << nome << "\n";
            return 1;
        }
        QTextStream(stdout) << nome << " " << r.etiquetas[i].width() << "x" << r.etiquetas[i].height() << "\n";
    }
    return 0;
}
