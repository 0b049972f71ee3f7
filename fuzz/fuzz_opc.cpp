// OPC UA answers from a hostile or broken server: every decoder the client
// runs on received bytes must refuse bad input with EBinario, never crash,
// hang or read out of bounds.
#include "opc/ua_binario.h"

#include <cstddef>
#include <cstdint>

using namespace vorka::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    if (n < 1) return 0;
    const uint8_t qual = dados[0];
    ++dados;
    --n;
    try {
        if (n >= kTamanhoCabecalho) LerCabecalho(dados);
        Leitor r(dados, n);
        switch (qual % 8) {
            case 0: {
                uint32_t tipo = 0;
                LerCabecalhoResposta(r, tipo);
                LerResultadosLeitura(r);
                break;
            }
            case 1: LerResultadosNavegacao(r); break;
            case 2: LerRespostaCriarSessao(r); break;
            case 3: LerResultadosEscrita(r); break;
            case 4: LerRespostaAbrirCanal(r); break;
            case 5: LerAck(r); break;
            case 6: r.Valor(); r.Var(); r.NoExpandido(); break;
            case 7: {
                const Variant v = r.Var();
                VariantParaTexto(v);
                break;
            }
        }
    } catch (const EBinario&) {
    }
    return 0;
}
