// Any bytes from a scale, under any decoder settings taken from the input.
#include "peripherals/balanca.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Eleven bytes fill the decoder's fields, negative positions included, and one scale then takes
// the readings in turn, so state left by one reaches the next; only a crash, hang or sanitizer
// report is a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    vorka::TBalanca b;
    // Gives -4 to 35: byte 0 becomes -4 and byte 45 becomes 1.
    auto s16 = [&](size_t i) { return std::int16_t(data[i] % 40 - 4); };
    b.PosicaoCaracterEstabilizacao = s16(0);
    b.PosicaoInicioPeso = s16(1);
    b.TamanhoPeso = s16(2);
    b.CasasDecimaisPeso = std::int16_t(data[3] % 12 - 2);
    b.UtilizaEstabilizacaoBalanca = std::int16_t(data[4] % 3);
    b.QuantidadeVerificacoesPeso = std::int16_t(data[5] % 5);
    b.UtilizaProtocoloPrt1 = data[6] & 1;
    b.ProtocoloCapturaPeso = (data[6] & 2) ? 2 : 0;
    b.TamanhoBuffer = std::int16_t(data[7] % 40);
    b.FormaEnvioPeso = std::int16_t(data[8] % 2);
    b.PosicaoInicioIndicadorPesagem = s16(9);
    b.CaracterPesoEstavel = QString(QChar(char16_t(data[10])));
    // The rest is a stream of readings separated by byte 0xFF.
    const char* p = reinterpret_cast<const char*>(data + 11);
    const char* fim = reinterpret_cast<const char*>(data + size);
    // Equality lets a trailing 0xFF give one last empty reading.
    while (p <= fim) {
        const char* q = static_cast<const char*>(std::memchr(p, 0xFF, size_t(fim - p)));
        if (!q) q = fim;
        b.processarString(QString::fromLatin1(p, q - p));
        const long double peso = b.Peso();
        (void)peso;
        p = q + 1;
    }
    return 0;
}
