#pragma once
// The headless station's metrics and health over HTTP (setting
// Metrics/Listen, off when absent: "PORT" on loopback, or "HOST:PORT"):
//
//   GET /metrics   the Prometheus text format (0.0.4)
//   GET /healthz   200 "ok" while production runs and the database answers,
//                  else 503 and the reason
//
// Nothing here queries the database: the readings come from the production
// log rows the station reads for its report anyway (same classification as
// its summary, so the counters agree with the rows), the database's state
// from the outcome of those reads and of the session's failures, and the
// loop's own figures from the production layer's counters (common/metricas.h).
#include "leituras.h"
#include "servidor_http.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

namespace vorka {
class TSessaoProducao;
class TExposicao;
}

namespace vorka::estacao {

class TMetricasEstacao : public QObject {
    Q_OBJECT
public:
    // The code label of an accepted reading, and of a rejection whose
    // message carries no ERROR_nnnn code.
    static inline const QString kCodigoAceita = QStringLiteral("OK");
    static inline const QString kCodigoSemCodigo = QStringLiteral("UNCODED");

    explicit TMetricasEstacao(TSessaoProducao& sessao, QObject* pai = nullptr);
    ~TMetricasEstacao() override;

    // Listens where the settings say (nothing when they say nothing). 0 when
    // done; else the station's exit code with the reason: 2 for a wrong
    // setting, 1 when the address cannot be had.
    int Ouvir(QString* erro);
    QString Endereco() const;
    bool Ouvindo() const { return m_servidor != nullptr; }
    quint16 Porta() const;

    // The rows of one read of the production log and its error.
    void Leituras(const QList<host::TLeitura>& novas, const QString& erro);

    QByteArray Exposicao() const;
    TRespostaHttp Saude() const;

private:
    struct TChave {
        qint64 linha;
        QString valor;
        bool operator<(const TChave& o) const { return linha != o.linha ? linha < o.linha : valor < o.valor; }
    };
    TSessaoProducao& m_sessao;
    std::unique_ptr<TServidorHttp> m_servidor;
    QMap<TChave, quint64> m_leituras;   // by line and code
    QMap<TChave, quint64> m_caixas;     // accepted, by line and product
    QMap<TChave, double> m_kg;          // net kg accepted, by line and product
    QHostAddress m_endereco;
    QString m_erroBanco;                // the last outcome: empty when the database answered
};

}  // namespace vorka::estacao
