/*
 * Decides, from values the caller supplies, whether a box fits its order, starts a new lot or must
 * be sampled, and when a lot or an item is finished. TDestinoLote carries the settings for new-lot
 * limits and sampling. Several checks look ahead by one average box, media.
 */
#include "production/regras_lote.h"

#include "common/formato.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"

#include <cfenv>
#include <cmath>

namespace vorka {

QString VerificarLotePorOP(bool loteExiste, double totalPesoLiquido, double peso, double quantidadeProduzir,
                           const QString& ordem, const QList<TOPAtiva>& ativas, double media) {
    if (loteExiste && totalPesoLiquido + peso > quantidadeProduzir) return ERROR_0021;
    for (const auto& a : ativas)
        if (a.id_tabela_pcp == ordem && a.restante - peso < 0) return ERROR_0021;
    // Another order blocks only if it already has weight and needs more than one average box: with
    // media 25, 40 left blocks and 20 left does not. The first match in list order is reported.
    for (const auto& a : ativas)
        if (a.restante - media > 0 && a.peso_liquido > 0 && a.id_tabela_pcp != ordem)
            return TextoErro0022(a.id_tabela_pcp, a.restante);
    return {};
}

bool AbreNovoLote(double total, double pesoLimiteLote, const QVariant& dataCriacaoUltima, const QDateTime& agora,
                  double tempoParadaLote) {
    if (dataCriacaoUltima.isNull() || !dataCriacaoUltima.toDateTime().isValid()) return true;
    const double dias = dataCriacaoUltima.toDateTime().msecsTo(agora) / 86400000.0;
    // Reaching the weight limit exactly opens a new lot, but an age of exactly tempoParadaLote
    // days still joins; 12 hours count as 0.5.
    const bool junta = total < pesoLimiteLote && !(dias > tempoParadaLote);
    return !junta;
}

QString SituacaoLoteAtual(double total, double media, double pesoLimiteLote) {
    return total + media > pesoLimiteLote ? QStringLiteral("F") : QStringLiteral("A");
}

double LimiteNovoLote(const TDestinoLote& d) {
    return d.controle_lote_por_op == 1 ? d.quantidade_produzir : d.qtde_maxima_kg_lote;
}

double TotalAmostrasNovoLote(const TDestinoLote& d) {
    return d.coleta_primeira_caixa_lote + d.coleta_ultima_caixa_lote + d.qtde_caixa_coleta_lote;
}

double ArredondarPar(double v) {
    // nearbyint follows the current rounding mode, so nearest is set for the call and the caller's
    // mode restored; 2.5 gives 2 and 3.5 gives 4.
    const int antes = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(antes);
    return r;
}

TDecisaoAmostra DecidirAmostra(const TDestinoLote& d, const TEntradaAmostra& e) {
    TDecisaoAmostra r;
    const double x = e.pesoProduzidoLote + e.media;
    if (d.utiliza_coleta_lote == 1) {
        if ((d.coleta_primeira_caixa_lote == 1 && e.sequencia == 1) ||
            (d.coleta_ultima_caixa_lote == 1 && (x == e.pesoLimiteLote || x >= d.quantidade_produzir))) {
            r.amostra = true;
        } else if (d.coleta_aleatoria_caixa_lote != 1) {
            r.erro = ERROR_0018;
        } else if (d.qtde_caixa_coleta_lote > 0) {
            // Without a number of boxes to collect there is no step to sample at.
            const double produzido = ArredondarPar(e.pesoProduzidoLote);
            // Samples fall due at multiples of this step: a limit of 1000 with 4 boxes gives 250.
            // With 2 automatic samples and the first-box setting at 1, k is 2 and the threshold
            // becomes 500.
            double passo = ArredondarPar(e.pesoLimiteLote / d.qtde_caixa_coleta_lote);
            const double k = e.amostrasAutomaticas - d.coleta_primeira_caixa_lote + 1;
            if (k > 1) passo = k * passo;
            r.amostra = produzido >= passo;
        }
        if (r.amostra) r.erro = ERROR_0020;
    }
    r.ultimaEtiquetaLote =
        (!(e.totalAmostrasLote > e.amostrasTiradas) || x >= d.quantidade_produzir || e.total > e.pesoLimiteLote) ? 1 : 0;
    return r;
}

bool ItemConcluido(const QVariant& quantidadeProduzir, double quantidadeProduzida) {
    const double plano = quantidadeProduzir.isNull() ? 0 : quantidadeProduzir.toDouble();
    // Producing exactly the plan concludes the item, and a null plan concludes it even with
    // nothing produced.
    return !(plano > quantidadeProduzida);
}

}  // namespace vorka
