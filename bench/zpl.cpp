// Drawing the demo's box label from its ZPL (as the window's preview and the
// printer simulator do after every label): 203 and 300 dpi. Target < 20 ms.
// Reading its barcode back before it is sent (draw, crop, decode): the cost a
// box's label run pays. Target <= 5 ms at 203 dpi.
#include "labels/verifica_etiqueta.h"
#include "labels/zpl_render.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <optional>

using namespace vorka;

namespace {

// The demo's box label templates (203, 300, 600 dpi) with a box's values.
QList<QByteArray> Modelos() {
    QFile f(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/10_plant.sql"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> r;
    static const QRegularExpression bloco(QStringLiteral("\\$zpl\\$(.*?)\\$zpl\\$"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression marca(QStringLiteral("<<[A-Z_]+>>"));
    for (auto it = bloco.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
        QString m = it.next().captured(1);
        m.replace(QStringLiteral("<<CODIGO_BARRAS>>"), QStringLiteral("000001001000000000123"));
        m.replace(marca, QStringLiteral("Picanha 12,345"));
        r.append(m.toUtf8());
    }
    return r;
}

// The template of the benchmark's argument (0 203, 1 300, 2 600 dpi) and its
// resolution; none (the benchmark skipped) when the demo has no templates.
struct ModeloDpi {
    QByteArray zpl;
    int dpi;
};
std::optional<ModeloDpi> ModeloDoArgumento(benchmark::State& st) {
    const QList<QByteArray> m = Modelos();
    if (m.size() < 3) {
        st.SkipWithError("demo layouts not found");
        return std::nullopt;
    }
    const int i = int(st.range(0));
    const int dpi = i == 0 ? 203 : i == 1 ? 300 : 600;
    st.SetLabel(std::to_string(dpi) + " dpi");
    return ModeloDpi{m[i], dpi};
}

void BM_RenderizarEtiquetaDemo(benchmark::State& st) {
    const auto m = ModeloDoArgumento(st);
    if (!m) return;
    for (auto _ : st) {
        const ResultadoZpl r = RenderizarZpl(m->zpl, OpcoesZpl{m->dpi});
        benchmark::DoNotOptimize(r.etiquetas.value(0).constBits());
    }
}
BENCHMARK(BM_RenderizarEtiquetaDemo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_VerificarEtiquetaDemo(benchmark::State& st) {
    const auto m = ModeloDoArgumento(st);
    if (!m) return;
    for (auto _ : st) {
        const VerificacaoEtiqueta v = VerificarEtiquetaZpl(m->zpl, OpcoesVerificacao{m->dpi, std::nullopt});
        if (!v.Aprovada()) {
            static std::string erro;
            erro = v.Mensagem().toStdString();
            st.SkipWithError(erro.c_str());
            break;
        }
        benchmark::DoNotOptimize(v.codigos.size());
    }
}
BENCHMARK(BM_VerificarEtiquetaDemo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The demo label at 203 dpi with a GS1-128 code (GTIN, net weight, lot) in
// place of its own, and a QR code beside the text.
void BM_VerificarEtiquetaGs1(benchmark::State& st) {
    QByteArray m = Modelos().value(0);
    m.replace("^BCN,120,Y,N,N^FD000001001000000000123", "^BCN,120,Y,N,N,D^FD(01)07891234567895(3103)012345(10)L7");
    m.replace("^XZ", "^FO640,380^BQN,2,3^FDQA,000001001000000000123^FS^XZ");
    for (auto _ : st) {
        const VerificacaoEtiqueta v = VerificarEtiquetaZpl(m, OpcoesVerificacao{203, 12.345});
        if (!v.Aprovada() || v.codigos.size() != 2) {
            static std::string erro;
            erro = v.Mensagem().toStdString() + " (" + std::to_string(v.codigos.size()) + " codes)";
            st.SkipWithError(erro.c_str());
            break;
        }
        benchmark::DoNotOptimize(v.codigos.size());
    }
}
BENCHMARK(BM_VerificarEtiquetaGs1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
