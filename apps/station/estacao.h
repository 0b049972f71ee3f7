#pragma once
// The headless station running one line through a production session, as
// the operator would at the window: it picks the line, starts production,
// reports each reading from the log rows and leaves (stops production) after
// N readings, a time, a signal or when production stops by itself. Nothing
// of it needs a widget.
#include "leituras.h"
#include "saida.h"

#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <functional>
#include <memory>

namespace vorka {
class TSessaoProducao;
}

namespace vorka::estacao {

// The session rows written and the library's data module set up from them,
// in one transaction: behind a pooler in transaction mode both see the same
// server session. Empty when it went; else why (the transaction rolled back).
QString SincronizarSessao(QSqlDatabase& db, const QString& idioma, const QString& empresa);

class TMetricasEstacao;

class TEstacao : public QObject {
    Q_OBJECT
public:
    // `leitor` reads the log rows on the station's own connection.
    TEstacao(const host::TOpcoesExecucao& opcoes, TSessaoProducao& sessao, host::TLeitorRegistros* leitor,
             QObject* pai = nullptr);
    ~TEstacao() override;

    // SIGTERM and SIGINT leave the same clean way (production stopped), and
    // from the decision to leave on the process ends within TPrazoSaida's bound.
    void OuvirSinais(host::TSinaisSaida& sinais);
    // Opens the session and starts the line once the event loop runs; the
    // loop ends when the station has decided to leave and production stopped.
    void Comecar();
    // After the loop and the production layer's way out: the rows still
    // recorded, then the summary. Answers the exit code.
    int Concluir();
    // The summary's last line: the station's weighing-log anchor (its last
    // record's number and hash), to be kept outside the database.
    void DefinirAncora(std::function<QString()> ancora) { m_ancora = std::move(ancora); }

signals:
    // Production runs on the line (after the start and after each automatic restart).
    void produzindo(const QString& titulo);
    // Production stopped while the station stays (a restart may follow).
    void parada(const QString& motivo);
    // The station leaves: why (a failure's text when it failed).
    void saindo(const QString& motivo);

private:
    void Iniciar();
    void AgendarLeitura();
    void LerNovas();
    void VerificarProducao();
    // `motivo` is said on standard output; `falha` only tells why to the face.
    void Sair(const QString& motivo, const QString& falha = QString());
    void Passo();
    void Falhar(int rc, const QString& texto);

    host::TOpcoesExecucao m_op;
    TSessaoProducao& m_sessao;
    host::TRelatorioExecucao m_relatorio;
    int m_rc = 0;
    int m_tentativas = 0;
    QString m_falha;   // the last failure of a reading thread
    bool m_saindo = false;
    bool m_ocupado = false;
    bool m_leituraAgendada = false;
    QTimer m_passo;
    QTimer m_limite;
    bool m_programa = false;   // the program's own way out (its signals heard): bounded
    std::unique_ptr<host::TPrazoSaida> m_prazoSaida;   // from the decision to leave on
    std::unique_ptr<TMetricasEstacao> m_metricas;      // metrics and health, when the settings ask
    std::function<QString()> m_ancora;                 // the summary's weighing-log line
};

}  // namespace vorka::estacao
