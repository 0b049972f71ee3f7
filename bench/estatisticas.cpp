// The line's statistics over a day of 100,000 records (90,000 boxes of eight
// products, half of them standard-weight; 10,000 rejections) on the private
// PostgreSQL (scripts/pg start): the first read of the day, and the refresh
// that follows the grid (the records since the last one: 0, 10 or 100 new).
#include "common/banco.h"
#include "production/estatisticas_linha.h"
#include "support/biblioteca.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace vorka;
using namespace vorka::teste;

namespace {
BancoTeste g_banco;
int g_proximo = 100001;

// `n` new records of line 1 now, nine in ten of them boxes.
void Inserir(int n) {
    const int de = g_proximo, ate = g_proximo + n - 1;
    g_proximo += n;
    ExecutarSqlAdmin(g_banco, QStringLiteral(
        "insert into vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, peso_padrao_real) "
        "select g, 901 + g % 8, 10, case when g % 2 = 1 then 10 + (g % 7) * 0.05 end from generate_series(%1, %2) g where g % 10 <> 0;"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
        "select g, 1, case when g % 10 <> 0 then g end, localtimestamp, "
        "case when g % 10 <> 0 then 'Gerado Lote Entrada' else 'ERROR_0003: fora' end from generate_series(%1, %2) g")
                                       .arg(de).arg(ate));
}
}  // namespace

static void BM_EstatisticasDiaInteiro(benchmark::State& st) {
    for (auto _ : st) {
        TEstatisticasLinha e;
        benchmark::DoNotOptimize(e.Atualizar(QDate::currentDate(), 1).aceitas);
    }
}
BENCHMARK(BM_EstatisticasDiaInteiro)->Unit(benchmark::kMillisecond);

static void BM_EstatisticasAtualizacao(benchmark::State& st) {
    const int novas = static_cast<int>(st.range(0));
    TEstatisticasLinha e;
    e.DefinirAtraso(0);
    // Read twice: the day settled, as after the first seconds of the panel.
    e.Atualizar(QDate::currentDate(), 1);
    e.Atualizar(QDate::currentDate(), 1);
    for (auto _ : st) {
        if (novas) {
            st.PauseTiming();
            Inserir(novas);
            st.ResumeTiming();
        }
        st.counters["leituras"] = double(e.Atualizar(QDate::currentDate(), 1).leituras);
    }
}
BENCHMARK(BM_EstatisticasAtualizacao)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!CriarBancoTeste(g_banco, QStringLiteral("bench"))) {
        std::fprintf(stderr, "private PostgreSQL not running (scripts/pg start)\n");
        return 1;
    }
    // Today, 100,000 records of line 1 spread over the hours so far (a box
    // every 0.8 s), their labels printed but one in a hundred; and 100,000
    // of other days.
    ExecutarSqlAdmin(g_banco, QStringLiteral(
        "insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao, peso_liquido, permite_peso_padrao, "
        "tipo_peso_padrao, variacao_peso_padrao_minimo, variacao_peso_padrao_maximo) "
        "select 900 + g, 'B' || g, 'Bench ' || g, 10, g % 2, case when g % 2 = 1 then 'V' end, 0.2, 0.3 from generate_series(1, 8) g;"
        "insert into vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, peso_padrao_real) "
        "select g, 901 + g % 8, 10, case when g % 2 = 1 then 10 + (g % 7) * 0.05 end from generate_series(1, 100000) g where g % 10 <> 0;"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
        "select g, 1, case when g % 10 <> 0 then g end, current_date + (g - 1) * (localtimestamp - current_date) / 100000, "
        "case when g % 10 <> 0 then 'Gerado Lote Entrada' else 'ERROR_0003: fora' end from generate_series(1, 100000) g;"
        "insert into vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, data_criacao) "
        "select id_lote_entrada, case when id_lote_entrada % 100 = 1 then 'F' else 'I' end, localtimestamp from vorka_pcp.lote_entrada;"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
        "select g, 1, localtimestamp - (1 + g % 30) * interval '1 day', 'Gerado Lote Entrada' from generate_series(1000001, 1100000) g;"
        "analyze"));
    {
        auto host = std::make_unique<HostTeste>(g_banco);
        host->Sincronizar({});
        benchmark::RunSpecifiedBenchmarks();
    }
    LiberarBancosTeste();
    benchmark::Shutdown();
    return 0;
}
