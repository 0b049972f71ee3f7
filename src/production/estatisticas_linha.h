#pragma once
// The figures of a line's production day: readings, accepted boxes,
// rejections by error code, labels not printed, boxes per hour and per
// quarter-hour, and per product the net weights and, for standard-weight
// products, the giveaway (real net weight less the standard).
//
// They come from Q_EstatisticasLinha on the calling thread's connection. The
// object keeps the sums of the records settled long enough (a record may
// commit a while after a newer one) and each refresh reads only the records
// above them, so a refresh costs the records since the last one, not the day.
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace vorka {

// A statement of a line's production day (MainTable, Q_EstatisticasLinha,
// Q_ExportaProducao) for one line, or for every line: its line marks
// (/*linha*/, /*coluna_linha*/, /*valor_linha*/) filled or left out. For one
// line the caller binds :id_linha_producao.
QString SqlDiaDaLinha(const QString& recurso, bool todasAsLinhas);

struct TEstatisticaProduto {
    double sequencial = 0;
    QString codigo, descricao;
    qint64 caixas = 0;
    double somaKg = 0, somaQuadrados = 0, minimo = 0, maximo = 0;
    bool padrao = false;        // checked against a standard weight with a band
    double excessoSoma = 0;     // sum of (real net − standard)
    qint64 excessoCaixas = 0;   // boxes that carry their real net weight
    qint64 acimaFaixa = 0;      // boxes whose real net weight is above the band

    double Media() const { return caixas ? somaKg / double(caixas) : 0; }
    double Desvio() const;   // sample standard deviation (0 for one box)
    double ExcessoMedio() const { return excessoCaixas ? excessoSoma / double(excessoCaixas) : 0; }
    double ParteAcimaFaixa() const { return caixas ? double(acimaFaixa) / double(caixas) : 0; }
    void Somar(const TEstatisticaProduto& o);
};

struct TEstatisticas {
    static constexpr int kQuartos = 96;
    QDate data;
    double linha = 0;
    qint64 leituras = 0, aceitas = 0, rejeitadas = 0;
    qint64 naoImpressas = 0;       // boxes whose label is pending or failed
    qint64 caixasUltimaHora = 0;   // boxes in the hour up to the reference instant
    std::optional<double> primeiraCaixaSeg;   // first box, seconds after midnight
    double referenciaSeg = 0;                 // the reference instant, seconds after midnight
    QMap<int, qint64> porCodigo;              // rejected readings by error code
    QVector<qint64> porQuarto = QVector<qint64>(kQuartos, 0);
    QMap<double, TEstatisticaProduto> produtos;   // by sequencial_produto

    // Boxes per hour over the day: from the first box to the reference
    // instant, an hour at least.
    double CaixasHoraDia() const;
    double Parte(qint64 n) const { return leituras ? double(n) / double(leituras) : 0; }
};

class TEstatisticasLinha {
public:
    // How much later than a newer record a record may commit and still be
    // counted by the refreshes (the grid's own margin).
    static constexpr int kAtrasoMs = 10000;

    // The figures of the day and line (0: every line) now; `agora` is the
    // reference instant for the last hour when it falls on that day. Raises
    // the database's errors.
    const TEstatisticas& Atualizar(const QDate& data, const QVariant& linha,
                                   const QDateTime& agora = QDateTime::currentDateTime());
    const TEstatisticas& Atuais() const { return m_atual; }
    // Tests shorten the margin.
    void DefinirAtraso(int ms) { m_atrasoMs = ms; }

private:
    TEstatisticas m_base;     // the settled records
    TEstatisticas m_atual;    // settled plus the newest
    QVariant m_depoisDe;      // the highest settled id
    QVariant m_maiorId;       // the highest id read
    struct Topo {
        qint64 ms;
        QVariant id;
    };
    QList<Topo> m_topos;
    QElapsedTimer m_relogio;
    int m_atrasoMs = kAtrasoMs;
};

}  // namespace vorka
