// Any serial stream through the packet framer: packets never hold the stop
// string, and what waits stays bounded.
#include "peripherals/enquadrador_pacote.h"

#include <cstdint>
#include <cstdlib>

// Takes four setting bytes, then the start and stop strings, then chunks that all go to one
// framer, so packets may span calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    vorka::TEnquadradorPacote e;
    const int ni = data[0] % 3, nf = data[1] % 3;
    if (size < size_t(4 + ni + nf)) return 0;
    e.StartString = QString::fromLatin1(reinterpret_cast<const char*>(data + 4), ni);
    e.StopString = QString::fromLatin1(reinterpret_cast<const char*>(data + 4 + ni), nf);
    e.IncludeStrings = data[2] & 1;
    e.Size = (data[2] >> 1) % 8;
    e.MaxBufferSize = 32 + data[3];
    const char* p = reinterpret_cast<const char*>(data + 4 + ni + nf);
    const char* fim = reinterpret_cast<const char*>(data + size);
    while (p < fim) {
        // A length byte of 40 asks for 6 bytes; a lone last one gives an empty chunk.
        const qsizetype k = std::min<qsizetype>(uint8_t(*p) % 17, fim - p - 1);
        const QStringList pacotes = e.Alimentar(QString::fromLatin1(p + 1, k));
        // With the strings included a packet may hold the stop string, and an empty stop string is
        // contained in every text.
        if (!e.IncludeStrings && !e.StopString.isEmpty())
            for (const QString& s : pacotes)
                if (s.contains(e.StopString)) std::abort();
        if (e.Pendente() > e.MaxBufferSize + 64 + e.Size) std::abort();
        p += k + 1;
    }
    return 0;
}
