#pragma once
// The Prometheus text exposition format, version 0.0.4: families of samples
// with their HELP and TYPE lines, label values escaped. Written by hand: the
// format is a few lines of text, and the station then needs no client
// library of its own (see apps/station/metricas.h for the server).
#include "common/metricas.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vorka {

class TExposicao {
public:
    using TRotulos = QList<QPair<QString, QString>>;
    static constexpr const char* kTipoConteudo = "text/plain; version=0.0.4; charset=utf-8";

    // A family's header; every sample of the family follows it.
    void Familia(const char* nome, const char* tipo, const QString& ajuda);
    // One sample; `nome` may add a suffix to the family's (_bucket, _sum, _count).
    void Amostra(const char* nome, double valor, const TRotulos& rotulos = {});
    const QByteArray& Texto() const { return m_texto; }

    // "a\"b" -> a\\\"b as a label value wants it.
    static QByteArray EscaparRotulo(const QString& v);
    // A sample value: integers without an exponent, +Inf, -Inf, NaN.
    static QByteArray Numero(double v);

private:
    QByteArray m_texto;
};

// The production layer's counters (metricas::Ler) as samples: the cycle
// histogram, reconnections, labels, the conveyor's queue and the last reading.
void EscreverMetricasProducao(TExposicao& e, const metricas::TInstantaneo& m, qint64 agoraMs);

}  // namespace vorka
