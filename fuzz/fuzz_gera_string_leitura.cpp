// Any network stream, in any chunking, with any start character and length.
#include "peripherals/balanca.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    vorka::TBalanca b;
    b.CaracterInicioString = data[0];
    b.TamanhoBuffer = std::int16_t((data[1] | (data[2] << 8)) % 300 - 20);
    const std::int16_t n = b.TamanhoBuffer > 0 ? b.TamanhoBuffer : 25;
    QString leitura;
    const char* p = reinterpret_cast<const char*>(data + 3);
    const char* fim = reinterpret_cast<const char*>(data + size);
    while (p < fim) {
        // The first byte of each chunk is its length.
        const size_t k = std::min<size_t>(size_t(uint8_t(*p)) % 64, size_t(fim - p - 1));
        const QString anterior = leitura;
        b.geraStringLeitura(QString::fromLatin1(p + 1, qsizetype(k)), leitura);
        if (!leitura.isEmpty() && leitura != anterior && leitura.size() != n) std::abort();
        p += k + 1;
    }
    return 0;
}
