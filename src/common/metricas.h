#pragma once
// Process-wide counters of the station for its metrics endpoint: written
// where each fact happens (a relaxed atomic or two per box, no lock), read by
// whoever exports them. Counters move only once a station turns them on
// (Ativar); the conveyor's queue depth is always kept, being a level and not
// a count.
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace vorka::metricas {

void Ativar(bool ligadas);
bool Ativas();

// Upper bounds (seconds) of the cycle histogram's buckets, +Inf left out:
// a box takes from a few milliseconds (an early rejection) to a second or
// two (a label and a lot on a slow server).
inline constexpr std::array<double, 10> kLimitesCiclo = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0};

// A reading went through the reading thread's cycle (accepted or rejected)
// in this many seconds; it is also the last reading's time.
void CicloObservado(double segundos);
// A connection the server had dropped was opened again.
void ReconexaoBanco();
// A label's main layout reached the printer; a box's label run ended
// without every label printed.
void EtiquetaImpressa();
void EtiquetaFalhou();
// Messages entering (+) and leaving (-) a conveyor's queue.
void FilaEsteira(qint64 delta);

struct TInstantaneo {
    std::array<std::uint64_t, kLimitesCiclo.size() + 1> ciclos{};   // per bucket (not cumulative), the last is +Inf
    std::uint64_t contagemCiclos = 0;
    double somaCiclos = 0;   // seconds
    std::uint64_t reconexoes = 0;
    std::uint64_t etiquetasImpressas = 0;
    std::uint64_t etiquetasFalhas = 0;
    qint64 fila = 0;
    qint64 ultimaLeituraMs = 0;   // ms since the epoch, 0: none yet
};
TInstantaneo Ler();

}  // namespace vorka::metricas
