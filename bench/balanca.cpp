// Scale decoding speed: readings per second of the generic decoding, the
// bracketed protocol and the network framing.
#include "peripherals/balanca.h"

#include <benchmark/benchmark.h>

using vorka::TBalanca;

static void BM_processarString_generico(benchmark::State& st) {
    TBalanca b;
    // Counted from 1, start 4 and length 6 cover "012345" in the first reading, and position 1
    // holds its "E".
    b.PosicaoInicioPeso = 4;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    b.PosicaoCaracterEstabilizacao = 1;
    b.CaracterPesoEstavel = QStringLiteral("E");
    const QString leituras[] = {QStringLiteral("E  012345\r\n"), QStringLiteral("I  012346\r\n")};
    int i = 0;
    for (auto _ : st) {
        // The low bit of i alternates the "E" and "I" readings, so the figure averages both cases.
        b.processarString(leituras[i++ & 1]);
        benchmark::DoNotOptimize(b.Peso());
    }
    st.SetItemsProcessed(st.iterations());
    st.counters["readings/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_processarString_generico);

static void BM_processarString_colchetes(benchmark::State& st) {
    TBalanca b;
    b.ProtocoloCapturaPeso = 2;
    b.UtilizaEstabilizacaoBalanca = 1;
    // Built before the loop, so creating the string is not timed.
    const QString leitura = QStringLiteral("[U  1.234]\r\n");
    for (auto _ : st) {
        b.processarString(leitura);
        benchmark::DoNotOptimize(b.Peso());
    }
    st.counters["readings/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_processarString_colchetes);

static void BM_geraStringLeitura(benchmark::State& st) {
    TBalanca b;
    b.CaracterInicioString = 2;
    // Two chunks per reading: a stray byte, the start character and 25 characters.
    const QString a = QStringLiteral("x") + QChar(2) + QStringLiteral("E  0123450000");
    // The previous chunk carries 13 characters after the start character; these 12 complete the
    // 25.
    const QString c = QStringLiteral("000000000000");
    QString leitura;
    for (auto _ : st) {
        // The chunk with the start character must go first; both calls share leitura, which also
        // carries over between iterations.
        b.geraStringLeitura(a, leitura);
        b.geraStringLeitura(c, leitura);
        benchmark::DoNotOptimize(leitura);
    }
    // One iteration is one reading, though it makes two calls; kIsRate divides the count by the
    // elapsed time.
    st.counters["readings/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_geraStringLeitura);

BENCHMARK_MAIN();
