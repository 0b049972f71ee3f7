// Any text of a label field marked UNICODE: the hexadecimal decoding, raw
// and after the code-page step the label routine runs first.
#include "common/rotinas_banco.h"
#include "labels/pagina_codigo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString t = vorka::HexParaTexto(bytes);
    if (t.size() != bytes.size() / 4) std::abort();
    vorka::HexParaTexto(vorka::ParaPaginaCodigo(QString::fromUtf8(bytes)));
    return 0;
}
