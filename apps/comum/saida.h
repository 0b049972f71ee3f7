#pragma once
// What the host programs (vorka_host, vorka_station) share around a
// production run: their output lines, SIGTERM and SIGINT as a Qt signal, the
// bounded way out, and the report of the run (one line per reading, then the
// summary).
#include "leituras.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QCommandLineParser;
class QSocketNotifier;

namespace vorka::host {

// --line, --boxes and --for of a run, read from the parsed command line.
struct TOpcoesExecucao {
    std::optional<qint64> linha;   // --line
    int caixas = 0;                // --boxes (0: no limit)
    double segundos = 0;           // --for (0: no limit)
};
// False (said on standard error; exit code 2) when one is not a valid value.
bool LerOpcoesExecucao(const QCommandLineParser& p, TOpcoesExecucao& op);

// Syslog priorities of the output lines under journald.
enum class Prioridade { Erro = 3, Advertencia = 4, Informacao = 6 };
// Under journald (JOURNAL_STREAM names the stream standard output or error
// is connected to) each line written there starts with its priority ("<6>"),
// as journald reads it; elsewhere the lines stay bare. Answers whether
// either stream is journald's.
bool UsarPrioridadesJournal();

// One line on standard output, at once.
void Saida(const QString& linha, Prioridade p = Prioridade::Informacao);
// One line on standard error, after the program's name.
void Aviso(const QString& linha, Prioridade p = Prioridade::Erro);

// From the decision to leave to the end of the process, at most.
constexpr int kPrazoSaidaMs = 10000;

// The whole way out is bounded, whatever the window, the database or the
// devices still wait for, as a service manager's stop time-out expects: past
// it the program ends at once (what was recorded stays whole: each box
// commits alone; a label whose outcome is unknown stays 'P').
class TPrazoSaida {
public:
    explicit TPrazoSaida(int ms = kPrazoSaidaMs);
    ~TPrazoSaida();

private:
    struct Estado;
    std::unique_ptr<Estado> m_e;
};

// SIGTERM and SIGINT arrive as `recebido` on the event loop (a self-pipe);
// the default handling is back once this goes.
class TSinaisSaida : public QObject {
    Q_OBJECT
public:
    explicit TSinaisSaida(QObject* pai = nullptr);
    ~TSinaisSaida() override;
    bool Instalado() const { return m_notificador != nullptr; }

signals:
    void recebido();

private:
    std::unique_ptr<QSocketNotifier> m_notificador;
};

// "line ID "DESCRICAO"" as the reports name a line.
QString TituloLinha(qint64 id, const QString& descricao);
// The warning for a line the user may not run at this station; `linhas` are
// the ones listed (id, description).
void AvisarLinhaNaoPermitida(qint64 id, const QList<QPair<qint64, QString>>& linhas);

// The report of one run: marks the production log before the start, prints
// each row recorded since and, at the end, the summary.
class TRelatorioExecucao {
public:
    // `etiquetas` answers the count of printed labels (empty: unknown).
    TRelatorioExecucao(TLeitorRegistros* leitor, std::function<int()> etiquetas);
    // The newest row before the start; false (said on standard error) when
    // the log cannot be read.
    bool Marcar();
    // Production is starting: "production: starting TITLE", the clock runs.
    void Comecar(const QString& titulo);
    bool Comecou() const { return m_comecou; }
    QString Titulo() const { return m_titulo; }
    // Prints the rows recorded since the last call; answers the readings so far.
    int LerNovas();
    // Called after each read of the log with its new rows (maybe none) and
    // its error (empty: the database answered).
    void AoLer(std::function<void(const QList<TLeitura>& novas, const QString& erro)> fn) { m_aoLer = std::move(fn); }
    // Production was asked to stop: the run's duration ends here (first call).
    void Parou();
    // Why production ended when nobody asked.
    QString TextoParouSozinha() const;
    // The rows still recorded, then the summary (when the run started).
    void Concluir();

private:
    TLeitorRegistros* m_leitor;
    std::function<int()> m_etiquetas;
    std::function<void(const QList<TLeitura>&, const QString&)> m_aoLer;
    TResumo m_resumo;
    QString m_titulo;
    QElapsedTimer m_relogio;
    qint64 m_duracaoMs = -1;
    int m_etiquetasInicio = -1;
    bool m_comecou = false;
};

}  // namespace vorka::host
