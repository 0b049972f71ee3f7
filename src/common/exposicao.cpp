/*
 * Builds a Prometheus text page by appending to one byte array. Familia writes a metric's header
 * and Amostra the sample lines below it, so callers must keep that order; EscreverMetricasProducao
 * does so for a snapshot of the production counters.
 */
#include "common/exposicao.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorka {

void TExposicao::Familia(const char* nome, const char* tipo, const QString& ajuda) {
    QByteArray h = ajuda.toUtf8();
    // Backslashes are doubled before line feeds are replaced; the other way round, the backslash
    // of a new \n would be doubled too. Help text leaves quotes alone, unlike label values.
    h.replace("\\", "\\\\").replace("\n", "\\n");
    m_texto += "# HELP ";
    m_texto += nome;
    m_texto += ' ';
    m_texto += h;
    m_texto += "\n# TYPE ";
    m_texto += nome;
    m_texto += ' ';
    m_texto += tipo;
    m_texto += '\n';
}

void TExposicao::Amostra(const char* nome, double valor, const TRotulos& rotulos) {
    m_texto += nome;
    if (!rotulos.isEmpty()) {
        m_texto += '{';
        for (qsizetype i = 0; i < rotulos.size(); ++i) {
            if (i) m_texto += ',';
            // Label names go out unescaped, so they must already be valid metric label names; only
            // the values are escaped.
            m_texto += rotulos[i].first.toLatin1();
            m_texto += "=\"";
            m_texto += EscaparRotulo(rotulos[i].second);
            m_texto += '"';
        }
        m_texto += '}';
    }
    m_texto += ' ';
    m_texto += Numero(valor);
    m_texto += '\n';
}

QByteArray TExposicao::EscaparRotulo(const QString& v) {
    QByteArray r = v.toUtf8();
    r.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    return r;
}

QByteArray TExposicao::Numero(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    // Below 1e15 a whole double converts exactly to qint64, so 3.0 is written as 3.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return QByteArray::number(qint64(v));
    char b[32];
    // Seventeen significant digits let a reader recover the same double: 0.1 becomes
    // 0.10000000000000001. The longest result still fits in 32 bytes.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

void EscreverMetricasProducao(TExposicao& e, const metricas::TInstantaneo& m, qint64 agoraMs) {
    e.Familia("vorka_cycle_seconds", "histogram", QStringLiteral("Time of a reading's cycle, from the reading to its recording or rejection."));
    std::uint64_t acumulado = 0;
    for (std::size_t i = 0; i < m.ciclos.size(); ++i) {
        // Histogram buckets are cumulative in this format: counts of 2, 3 and 1 are written as 2,
        // 5 and 6. The index past the last limit becomes the +Inf bucket.
        acumulado += m.ciclos[i];
        const QString le = i < metricas::kLimitesCiclo.size() ? QString::fromLatin1(TExposicao::Numero(metricas::kLimitesCiclo[i]))
                                                              : QStringLiteral("+Inf");
        e.Amostra("vorka_cycle_seconds_bucket", double(acumulado), {{QStringLiteral("le"), le}});
    }
    e.Amostra("vorka_cycle_seconds_sum", m.somaCiclos);
    e.Amostra("vorka_cycle_seconds_count", double(m.contagemCiclos));
    e.Familia("vorka_database_reconnects_total", "counter", QStringLiteral("Database connections opened again after the server dropped them."));
    e.Amostra("vorka_database_reconnects_total", double(m.reconexoes));
    e.Familia("vorka_labels_printed_total", "counter", QStringLiteral("Labels whose main layout reached the printer."));
    e.Amostra("vorka_labels_printed_total", double(m.etiquetasImpressas));
    e.Familia("vorka_labels_failed_total", "counter", QStringLiteral("Boxes whose label run ended without every label printed."));
    e.Amostra("vorka_labels_failed_total", double(m.etiquetasFalhas));
    e.Familia("vorka_conveyor_queue_depth", "gauge", QStringLiteral("Conveyor messages received and not yet taken by the reading thread."));
    e.Amostra("vorka_conveyor_queue_depth", double(m.fila));
    e.Familia("vorka_last_reading_timestamp_seconds", "gauge", QStringLiteral("Unix time of the last reading's cycle end (0: none yet)."));
    e.Amostra("vorka_last_reading_timestamp_seconds", double(m.ultimaLeituraMs) / 1000.0);
    // Before the first reading the age has no meaning, so the family is left out altogether. The
    // max keeps the age at 0 if the clock has moved back.
    if (m.ultimaLeituraMs > 0) {
        e.Familia("vorka_seconds_since_last_reading", "gauge", QStringLiteral("Seconds since the last reading's cycle ended."));
        e.Amostra("vorka_seconds_since_last_reading", double(std::max<qint64>(0, agoraMs - m.ultimaLeituraMs)) / 1000.0);
    }
}

}  // namespace vorka
