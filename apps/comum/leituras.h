#pragma once
// What the host reports of a production run: the station's log rows
// (vorka_pcp.producao_automatica, the rows the window's grid lists) read on
// the host's own connection, one line each, and the run's summary.
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <QString>
#include <QStringList>

namespace vorka::host {

struct TLeitura {
    qint64 id = 0;
    QDateTime quando;
    qint64 linha = 0;
    QString preEtiqueta;    // empty when the reading named none
    QString produto;        // product code, empty when unknown
    double pesoLiquido = 0;
    bool temPeso = false;
    QString mensagem;       // as recorded
    bool aceita = false;    // an entry was recorded and no error code came with it
    QString codigo;         // "ERROR_nnnn" of a rejection (empty for an uncoded one)
};

// The line printed for a reading: local time, line, pre-label, product, net
// kg, then "OK" or the error code and its text.
QString LinhaLeitura(const TLeitura& l);

// Classifies a recorded message: accepted, or the error code it carries.
void Classificar(TLeitura& l, bool temEntrada);

struct TResumo {
    int leituras = 0;
    int aceitas = 0;
    QMap<QString, int> rejeitadas;   // by error code ("" = no code)
    double kgLiquidos = 0;           // net kg of the accepted readings
    int etiquetas = -1;              // labels printed (-1: the plug-in does not say)
    qint64 duracaoMs = 0;
    void Somar(const TLeitura& l);
    double CaixasPorMinuto() const;
    QStringList Linhas(const QString& titulo) const;
};

// Reads the log rows of one line (0: every line) written after a mark.
class TLeitorRegistros {
public:
    // `conexao` is the host's connection (the one the plug-in is attached
    // to); after an outage the reader opens one of its own.
    TLeitorRegistros(QSqlDatabase conexao, qint64 linha);
    ~TLeitorRegistros();
    // The ids of the rows this station recorded, taken once each: with it
    // only those are read (whatever their line), since stations sharing an
    // order record rows of the pre-label's line.
    void DefinirProprias(std::function<QList<qint64>()> tomar) { m_tomar = std::move(tomar); }
    TLeitorRegistros(const TLeitorRegistros&) = delete;
    TLeitorRegistros& operator=(const TLeitorRegistros&) = delete;
    // The newest row now: only later rows belong to the run. False when the
    // database cannot be read.
    bool Marcar(QString* erro = nullptr);
    // Rows not seen yet, oldest first.
    QList<TLeitura> Novas(QString* erro = nullptr);

private:
    // Runs a statement of the reader; a failure on a connection the server
    // dropped (an outage, a restart) opens it again and tries once more.
    bool Executar(QSqlQuery& q, const std::function<QString()>& preparar, QString* erro);
    QSqlDatabase m_db;
    QString m_propria;   // its own connection, once the shared one failed
    qint64 m_linha = 0;
    qint64 m_marca = 0;
    QSet<qint64> m_vistas;
    std::function<QList<qint64>()> m_tomar;
    QList<qint64> m_pendentes;   // taken, not read yet
    QDateTime m_desde;   // server time a little before the previous read
};

}  // namespace vorka::host
