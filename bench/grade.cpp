// The production-record grid over a day of 10,000 records on the private
// PostgreSQL (scripts/pg start): its first screen, and reading it to the end.
#include "common/banco.h"
#include "ui/grade_producao.h"
#include "support/biblioteca.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace vorka;
using namespace vorka::teste;

static void BM_GradePrimeiraTela(benchmark::State& st) {
    const int linha = static_cast<int>(st.range(0));
    for (auto _ : st) {
        TModeloProducao m;
        m.Abrir(QDate::currentDate(), linha);
        benchmark::DoNotOptimize(m.rowCount());
    }
}
BENCHMARK(BM_GradePrimeiraTela)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_GradeAteOFim(benchmark::State& st) {
    const int linha = static_cast<int>(st.range(0));
    for (auto _ : st) {
        TModeloProducao m;
        m.Abrir(QDate::currentDate(), linha);
        while (m.canFetchMore({})) m.fetchMore({});
        st.counters["linhas"] = m.rowCount();
    }
}
BENCHMARK(BM_GradeAteOFim)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // the library opens its error window: widgets, off screen
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BancoTeste b;
    if (!CriarBancoTeste(b, QStringLiteral("bench"))) {
        std::fprintf(stderr, "private PostgreSQL not running (scripts/pg start)\n");
        return 1;
    }
    // 10,000 records of line 1 today among 12,000 of the day, and older days.
    ExecutarSqlAdmin(b, QStringLiteral(
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
        "select g, case when g % 6 = 0 then 2 else 1 end, localtimestamp, 'ERROR_0002: sem peso' "
        "from generate_series(1, 12000) g;"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao) "
        "select g, 1, localtimestamp - (g / 12000) * interval '1 day' from generate_series(12001, 100000) g;"
        "analyze vorka_pcp.producao_automatica"));
    {
        auto host = std::make_unique<HostTeste>(b);
        host->Sincronizar({});
        benchmark::RunSpecifiedBenchmarks();
    }
    LiberarBancosTeste();
    benchmark::Shutdown();
    return 0;
}
