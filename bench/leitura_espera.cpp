// CPU used by a reading thread that waits for a barcode: an idle station must
// not burn a core. Reports the process CPU time over the waiting period
// (VORKA_BENCH_ESPERA_S seconds, 10 by default) as a share of one core.
#include "production/aquisicao.h"
#include "production/lado_janela.h"
#include "production/thread_leitura.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QMutex>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vorka;

namespace {

// A window with no screen behind it. Nothing here writes to its buffers or queues, so the reading
// thread finds no barcode and stays in its wait, and the restart flags stay false so that nothing
// breaks that wait.
class JanelaBanco : public TLadoJanela {
public:
    TBufferRecepcao leitor, balanca, rede;
    TFilaEsteira cliente, servidor;
    TCopiaJanela CopiarValores() override { return {}; }
    void LimparLog() override {}
    // These point into this object, so the window has to outlive the thread that reads through
    // them; the benchmark declares it before the thread for that reason.
    TBuffersRecepcao Buffers() override { return {&leitor, &balanca, &rede, &cliente, &servidor}; }
    QString vControleValor() const override { return {}; }
    void setvControleValor(const QString&) override {}
    void setcodigoSIF(int) override {}
    bool vErroThread() const override { return erro; }
    void setvErroThread(bool v) override { erro = v; }
    bool vReiniciaThread() const override { return false; }
    void setvReiniciaThread(bool) override {}
    bool cbReiniciaThread() const override { return false; }
    void Monitoragem(const QString&) override {}
    bool ImpressaoErro(int, const QString&, double) override { return true; }
    void DefinirStatus(const QString&) override {}
    void AtualizarGrade() override {}
    void PararProcesso() override {}
    void ExecutarDepoisThread(TThreadLeitura*) override {}
    std::atomic<bool> erro{false};
};

class SemDispositivos : public TDispositivosLeitorBalanca {
public:
    bool BalancaRede() const override { return false; }
    QString TextoBalancaRede(const QString& r) override { return r; }
    QString LeituraGenerica(const QString& t) override { return t; }
};

// RUSAGE_SELF adds up all the threads of the process. The benchmark's own thread sleeps through
// the period, so the growth is nearly all the reading thread's.
double CpuProcessoSegundos() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ThreadAguardandoCodigo(benchmark::State& state) {
    const char* env = std::getenv("VORKA_BENCH_ESPERA_S");
    const double segundos = env ? std::atof(env) : 10.0;
    for (auto _ : state) {
        JanelaBanco janela;
        TThreadLeitura t(&janela, std::make_unique<TAquisicaoLeitorBalanca>(&janela, std::make_shared<SemDispositivos>()));
        // The thread object is on the stack and is still used after its end, by wait().
        t.FreeOnTerminate = false;
        t.LimparLeitura();
        t.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // let it reach its wait
        const double antes = CpuProcessoSegundos();
        const auto inicio = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
        const double cpu = CpuProcessoSegundos() - antes;
        const double parede = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        t.Parar();
        t.wait();
        state.counters["espera_s"] = parede;
        state.counters["cpu_ms"] = cpu * 1000.0;
        // CPU seconds over the measured wall time, not the requested one: 0.05 s of CPU in 10 s
        // gives 0.5.
        state.counters["cpu_pct_nucleo"] = 100.0 * cpu / parede;
    }
}
// One iteration, because each lasts the whole waiting period and the library would otherwise
// choose the count itself.
BENCHMARK(BM_ThreadAguardandoCodigo)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
