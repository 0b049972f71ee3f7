/*
 * Keeps the station's counters in independent atomics, which the recording functions bump and Ler
 * copies into a plain struct. Nothing locks the set as a whole, so a snapshot taken during a cycle
 * can hold its bucket count but not yet its time.
 */
#include "common/metricas.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace vorka::metricas {

namespace {
constexpr auto kRelaxada = std::memory_order_relaxed;

std::atomic<bool> g_ativas{false};
std::array<std::atomic<std::uint64_t>, kLimitesCiclo.size() + 1> g_ciclos{};
std::atomic<std::uint64_t> g_somaCiclosUs{0};   // microseconds: an integer sum needs no lock
std::atomic<std::uint64_t> g_reconexoes{0};
std::atomic<std::uint64_t> g_impressas{0};
std::atomic<std::uint64_t> g_falhas{0};
std::atomic<qint64> g_fila{0};
std::atomic<qint64> g_ultimaLeituraMs{0};
}  // namespace

void Ativar(bool ligadas) { g_ativas.store(ligadas); }
bool Ativas() { return g_ativas.load(kRelaxada); }

void CicloObservado(double segundos) {
    if (!Ativas()) return;
    // Written as a negation so that NaN, as well as a negative time, becomes 0 before the rounding
    // and the unsigned cast.
    if (!(segundos >= 0)) segundos = 0;
    // Finds the first bound not below the time, so bounds are inclusive: 0.05 and 0.03 both land
    // in index 3, while 7 s passes every bound and lands in index 10, +Inf.
    const auto b = std::lower_bound(kLimitesCiclo.begin(), kLimitesCiclo.end(), segundos);
    g_ciclos[std::size_t(b - kLimitesCiclo.begin())].fetch_add(1, kRelaxada);
    g_somaCiclosUs.fetch_add(std::uint64_t(std::llround(segundos * 1e6)), kRelaxada);
    g_ultimaLeituraMs.store(QDateTime::currentMSecsSinceEpoch(), kRelaxada);
}

void ReconexaoBanco() {
    if (Ativas()) g_reconexoes.fetch_add(1, kRelaxada);
}

void EtiquetaImpressa() {
    if (Ativas()) g_impressas.fetch_add(1, kRelaxada);
}

void EtiquetaFalhou() {
    if (Ativas()) g_falhas.fetch_add(1, kRelaxada);
}

// Not gated by Ativas, so messages queued before activation still balance their departures.
void FilaEsteira(qint64 delta) { g_fila.fetch_add(delta, kRelaxada); }

TInstantaneo Ler() {
    TInstantaneo r;
    // The count is the buckets' sum, so _count and the +Inf bucket always agree.
    for (std::size_t i = 0; i < r.ciclos.size(); ++i) {
        r.ciclos[i] = g_ciclos[i].load(kRelaxada);
        r.contagemCiclos += r.ciclos[i];
    }
    r.somaCiclos = double(g_somaCiclosUs.load(kRelaxada)) / 1e6;
    r.reconexoes = g_reconexoes.load(kRelaxada);
    r.etiquetasImpressas = g_impressas.load(kRelaxada);
    r.etiquetasFalhas = g_falhas.load(kRelaxada);
    r.fila = std::max<qint64>(0, g_fila.load(kRelaxada));
    r.ultimaLeituraMs = g_ultimaLeituraMs.load(kRelaxada);
    return r;
}

}  // namespace vorka::metricas
