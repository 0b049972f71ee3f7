#pragma once
// Pure rules of separation lots, samples, box numbers and item conclusion.
#include "common/formato.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace vorka {

// Slaughter destination settings of the order (Q_DestinoOP).
struct TDestinoLote {
    int controle_lote_por_op = 0;
    double quantidade_produzir = 0;
    double qtde_maxima_kg_lote = 0;
    double tempo_parada_lote = 0;   // days
    int coleta_primeira_caixa_lote = 0, coleta_ultima_caixa_lote = 0, coleta_aleatoria_caixa_lote = 0;
    int qtde_caixa_coleta_lote = 0, utiliza_coleta_lote = 0;
};

// One row of Q_BuscaOPAtiva.
struct TOPAtiva {
    QString id_tabela_pcp;
    double peso_liquido = 0, restante = 0;
};

// Lot per order: ERROR_0021 when the order is full, the built ERROR_0022 text
// when an earlier order still misses more than one average box; else empty.
QString VerificarLotePorOP(bool loteExiste, double totalPesoLiquido, double peso, double quantidadeProduzir,
                           const QString& ordem, const QList<TOPAtiva>& ativas, double media);

// The box joins the current lot when the total stays below the limit and the
// last pre-label is recent enough; a missing last pre-label opens a new lot.
bool AbreNovoLote(double total, double pesoLimiteLote, const QVariant& dataCriacaoUltima, const QDateTime& agora,
                  double tempoParadaLote);

// A lot that the next average box would not fit is closed now.
QString SituacaoLoteAtual(double total, double media, double pesoLimiteLote);

// Limit of a new lot and the samples it owes.
double LimiteNovoLote(const TDestinoLote& d);
double TotalAmostrasNovoLote(const TDestinoLote& d);

struct TEntradaAmostra {
    int sequencia = 0;                 // S, position of the box in its lot
    double amostrasAutomaticas = 0;    // A
    double pesoProduzidoLote = 0;      // L.PESO_PRODUZIDO as read
    double pesoLimiteLote = 0;         // L.PESO_LIMITE_LOTE
    double totalAmostrasLote = 0;      // L.TOTAL_AMOSTRAS
    double amostrasTiradas = 0;        // Q
    double media = 0;                  // M
    double total = 0;                  // T
};
struct TDecisaoAmostra {
    bool amostra = false;
    QString erro;                      // ERROR_0018, ERROR_0020 or empty
    int ultimaEtiquetaLote = 0;
};
TDecisaoAmostra DecidirAmostra(const TDestinoLote& d, const TEntradaAmostra& e);

// Rounding of the platform: half to even.
double ArredondarPar(double v);

// The box number (FormatarNumeroCaixa) is formatted in common/formato.h.

// The item is concluded once the produced amount reaches the plan (a null
// plan counts as 0).
bool ItemConcluido(const QVariant& quantidadeProduzir, double quantidadeProduzida);

}  // namespace vorka
