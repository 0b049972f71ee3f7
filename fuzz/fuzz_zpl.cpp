// Any job bytes through the ZPL renderer: no crash, no sanitizer report, and
// the pictures stay within the size limits.
#include "labels/zpl_render.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vorka::OpcoesZpl op;
    op.dpi = data[0] % 3 == 0 ? 203 : data[0] % 3 == 1 ? 300 : 600;
    op.maxLadoPol = 3;
    op.maxPixels = 1'000'000;
    const vorka::ResultadoZpl r =
        vorka::RenderizarZpl(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), op);
    for (const QImage& i : r.etiquetas)
        if (qint64(i.width()) * i.height() > op.maxPixels || i.width() > 3 * op.dpi || i.height() > 3 * op.dpi) std::abort();
    return 0;
}
