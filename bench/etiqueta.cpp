// Label text work per box: filling a ZPL template from one result row,
// building the column expressions of a field-by-field layout, and the
// single-byte code page of label files.
#include "labels/layout_etiqueta.h"
#include "labels/pagina_codigo.h"
#include "labels/parametros_etiqueta.h"

#include <QSqlField>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

using namespace vorka;

// Record and template are built once before the loop, so only the fill is timed. The record's
// names are in lower case and the markers in upper case: for i = 3 the field is coluna_3 and the
// line reads ^FO10,120^A0N,30,30^FD<<COLUNA_3>>^FS.
static void BM_PreencherModeloZpl(benchmark::State& st) {
    QSqlRecord r;
    QString modelo = QStringLiteral("^XA^CI28\n");
    for (int i = 0; i < 20; ++i) {
        QSqlField f(QStringLiteral("coluna_%1").arg(i), QMetaType(QMetaType::QString));
        f.setValue(QStringLiteral("valor %1 ação").arg(i));
        r.append(f);
        modelo += QStringLiteral("^FO10,%1^A0N,30,30^FD<<COLUNA_%2>>^FS\n").arg(i * 40).arg(i);
    }
    modelo += QStringLiteral("^XZ");
    for (auto _ : st) benchmark::DoNotOptimize(PreencherModeloZpl(modelo, r));
}
BENCHMARK(BM_PreencherModeloZpl);

static void BM_ExpressaoColunaLayout(benchmark::State& st) {
    CampoLayout c;
    c.ordemRegistro = 3;
    c.tipo = QStringLiteral("V");
    c.formato = QStringLiteral("9G990D000");
    c.tamanho = 10;
    c.conteudo = QStringLiteral("PESO_LIQUIDO");
    c.fixo = true;
    // The layout field stays the same in each round, so the time is that of building the
    // expression alone.
    for (auto _ : st) benchmark::DoNotOptimize(ExpressaoColunaLayout(c, QStringLiteral("peso_liquido"), TipoColunaLayout::Numero));
}
BENCHMARK(BM_ExpressaoColunaLayout);

static void BM_PaginaCodigo(benchmark::State& st) {
    const QString linha = QStringLiteral("^FDPicanha bovina resfriada – exportação € 12,500 kg^FS").repeated(20);
    // One round converts the text both ways, yet the byte rate below counts it once, by its UTF-16
    // length.
    for (auto _ : st) benchmark::DoNotOptimize(DePaginaCodigo(ParaPaginaCodigo(linha)));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * linha.size());
}
BENCHMARK(BM_PaginaCodigo);

BENCHMARK_MAIN();
