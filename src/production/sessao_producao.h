#pragma once
// A production session: the lines the station may run, the chosen line and
// date, start and stop, the reading thread(s) with their devices, the
// automatic restart, and the bounded waits at close. It is the side of the
// reading thread that the thread's door leads to. It holds no widget: a
// window or the headless station is a face of it, following its signals.
//
// Everything here runs on the thread that owns the session (the
// application's main thread), except what TLadoJanela marks as safe from
// any thread.
#include "production/lado_janela.h"

#include <QDate>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace vorka {

class TAquisicao;
class TPerifericosEstacao;
class TSessaoProducao;
class TThreadLeitura;

// What the session shares with its reading threads; it outlives the session
// while a thread still runs.
struct TEstadoProducao {
    std::atomic<bool> vErroThread{false};   // the session's own (each thread's door keeps its own)
    std::atomic<bool> vReiniciaThread{false};
    std::atomic<bool> cbReiniciaThread{false};
    std::atomic<bool> monitorar{false};
    std::atomic<int> codigoSIF{0};
    mutable QMutex mutex;
    QString vControleValor;       // under mutex
    QString portaImpressora1;     // PORTA_IMPRESSORA_1 of Q_ParametrosProducao, under mutex
    QString nomeEstacao;          // under mutex
    TLinhaCopiada todasAplipack, todasTorfresma;   // first rows, under mutex
    // The session while it is open (under mutex; cleared when it closes).
    QPointer<TSessaoProducao> sessao;
};

class TSessaoProducao : public QObject, public TLadoJanela {
    Q_OBJECT
public:
    explicit TSessaoProducao(QObject* pai = nullptr);
    ~TSessaoProducao() override;

    // ---- opening ----
    // Reads the lines this user may run at this station (Q_Empresa), the
    // station's name, the server's date and the parameter rows; the status
    // says "Aguardando iniciar o processo...".
    void Abrir();
    int LinhasEmpresa() const { return int(m_linhasEmpresa.size()); }
    const TLinhaCopiada& LinhaEmpresa(int i) const { return m_linhasEmpresa.at(i); }
    // Index in Q_Empresa's order of the line with this id; -1 when not listed.
    int IndiceDaLinha(qint64 idLinha) const;
    int IndiceLinha() const { return m_linhaAtual; }
    const TLinhaCopiada& LinhaAtual() const;   // current row of Q_Empresa (empty: none)
    // Makes the line at `indice` the current one (its Q_Processo row is read).
    void EscolherLinha(int indice);
    // The production date (null: none chosen).
    QDate DataProducao() const { return m_data; }
    void DefinirDataProducao(const QDate& data) { m_data = data; }
    QString NomeEstacao() const;
    // Station, line and date are known: production may start.
    bool PodeIniciar() const;
    // "Asuan" lines (the window's title says so).
    bool LinhaAsuan() const;

    const TLinhaCopiada& Q_Parametros() const { return m_parametros; }
    const TLinhaCopiada& Q_ParametrosProducao() const { return m_parametrosProducao; }
    const TLinhaCopiada& Q_Processo() const { return m_processo; }
    const TLinhaCopiada& Q_ValidaTodasLinhasAplipack() const { return m_todasAplipack; }
    const TLinhaCopiada& Q_ValidaTodasLinhasTorfresma() const { return m_todasTorfresma; }

    // ---- options ----
    // "Reiniciar Processo Automaticamente".
    void DefinirReinicioAutomatico(bool v);
    bool ReinicioAutomatico() const { return m_estado->cbReiniciaThread; }
    // "Monitorar": log lines are sent (linhaLog) only while it is on.
    void DefinirMonitorar(bool v) { m_estado->monitorar = v; }
    bool Monitorando() const { return m_estado->monitorar; }

    // ---- start and stop ----
    // Starts when stopped, stops when producing (the operator's "Iniciar" /
    // "Parar"). A start runs nested event loops (device checks); starts and
    // stops arriving meanwhile are ignored. Exceptions of the start reach the
    // caller.
    void AlternarInicio();
    void Iniciar() { if (!Produzindo()) AlternarInicio(); }
    void Parar() { if (Produzindo()) AlternarInicio(); }
    void IniciarPararProcesso(bool Iniciar);
    // The periodic restart of "Asuan" lines (a stop and a start), and its timer.
    void TimerThreadTimer();
    QTimer* TimerAsuan() const { return m_timerAsuan; }
    bool Produzindo() const { return m_produzindo; }
    bool Iniciando() const { return m_iniciando; }
    // Within a second of the last start or stop: an operator's click or key
    // then is dropped (calls from code are not).
    bool CliqueCedoDemais() const;
    // The automatic restart after a failure is waiting for its next try.
    bool ReinicioAgendado() const;
    QString Status() const { return m_status; }
    // The current reading thread (the one started last), or none, and its devices.
    QThread* ThreadAtual() const { return m_thread.data(); }
    TPerifericosEstacao* Perifericos() const;

    // Stops production and waits (bounded) for this session's threads; the
    // session's door is shut for them. Idempotent; the destructor runs it;
    // Abrir() opens the session again.
    void Fechar();
    bool Fechada() const { return m_fechada; }

    // ---- the reading thread's side ----
    TCopiaJanela CopiarValores() override;
    void LimparLog() override { emit logLimpo(); }
    TBuffersRecepcao Buffers() override;
    QString vControleValor() const override;
    void setvControleValor(const QString& v) override;
    void setcodigoSIF(int sif) override { m_estado->codigoSIF = sif; }
    bool vErroThread() const override { return m_estado->vErroThread; }
    void setvErroThread(bool v) override { m_estado->vErroThread = v; }
    bool vReiniciaThread() const override { return m_estado->vReiniciaThread; }
    void setvReiniciaThread(bool v) override { m_estado->vReiniciaThread = v; }
    bool cbReiniciaThread() const override { return m_estado->cbReiniciaThread; }
    void Monitoragem(const QString& msg) override;
    bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) override;
    void DefinirStatus(const QString& texto) override;
    void AtualizarGrade() override { emit leituraGravada(); }
    void PararProcesso() override { IniciarPararProcesso(false); }
    void AguardandoOperador(const QString& texto) override;
    void ExecutarDepoisThread(TThreadLeitura* thread) override;
    // Termination handler of a reading thread of this session: the status
    // says "Parado"; only the current thread's end stops or restarts the
    // production. A failure's text goes to the operator.
    void FimDaThread(QThread* thread, bool erroThread, const QString& mensagem = QString());

    std::shared_ptr<TEstadoProducao> Estado() const { return m_estado; }
    int codigoSIF() const { return m_estado->codigoSIF; }

    // A log line as the log shows it.
    static QString LinhaLog(const QDateTime& quando, const QString& msg);

    // Creates the reading thread of a start (tests may replace it).
    using TCriadorThread = std::function<QThread*(TLadoJanela* lado)>;
    static void DefinirCriadorThread(TCriadorThread criador);
    // Stops every reading thread of this session (all sessions' when null)
    // and waits for them, bounded by EsperaMaximaThreadsMs(). True when all
    // ended. With null, the restart's server probes are waited for too.
    static bool AguardarThreads(const TSessaoProducao* sessao);
    // The longest device or printer time-out plus a margin.
    static int EsperaMaximaThreadsMs();
    // Closes every open session (LibExit, the station's way out).
    static void FecharTodas();

signals:
    // The status text ("Parado", "Aguardando a pesagem...", ...).
    void statusMudou(const QString& texto);
    // A log line, only while monitoring.
    void linhaLog(const QString& linha);
    void logLimpo();
    // A reading was recorded: a face refreshes its records.
    void leituraGravada();
    // Production started or stopped (by the operator, by itself, or for a restart).
    void producaoMudou(bool produzindo);
    // A printer message holds the line until the operator's "Ok" (true), or
    // no longer does.
    void esperaOperadorMudou(bool esperando);
    // The weight the line's scale shows now (kg, the scale's decimals) and
    // whether it is stable, at most 10 times a second, while a reader-and-
    // scale line produces; nothing for conveyor and PLC lines.
    void pesoBalanca(double kg, bool estavel, int casas);
    // A box was recorded with this net weight (kg).
    void caixaGravada(double kg);
    // The current reading thread ended with a failure (its text, may be empty).
    void falhou(const QString& mensagem);
    // The line's lists were read again (Abrir) or the current line changed.
    void linhasLidas();
    void linhaEscolhida(int indice);
    // A start's preparation is over (successful or not).
    void inicioTerminou();
    // The session closed (Fechar).
    void fechada();

private:
    QThread* CriarThread();
    static QString EsteiraDaThread(QThread* t);
    static void PararThread(QThread* t, bool desconectar);
    void AgendarReinicio();
    bool ReinicioDesistido() const;
    void TentarReinicio();
    void ContinuarReinicio(bool servidorResponde, const QString& motivo);
    void FimDaEsperaOperador(bool restaurarStatus);
    void MudarStatus(const QString& texto);

    std::shared_ptr<TEstadoProducao> m_estado;
    QList<TLinhaCopiada> m_linhasEmpresa;
    int m_linhaAtual = -1;
    QDate m_data;
    TLinhaCopiada m_parametros, m_parametrosProducao, m_processo, m_todasAplipack, m_todasTorfresma;
    QPointer<QThread> m_thread;
    bool m_threadIniciada = false;
    bool m_iniciando = false;
    bool m_produzindo = false;
    bool m_fechada = false;
    QTimer* m_timerAsuan = nullptr;      // periodic restart of "Asuan" lines
    QTimer* m_timerReinicio = nullptr;   // the automatic restart's next try
    QPointer<QThread> m_sonda;           // the restart's probe of the server, while it runs
    int m_tentativasReinicio = 0;
    QElapsedTimer m_inicioProducao;      // the running production's start
    QElapsedTimer m_ultimaMudanca;       // the last start or stop
    QString m_status;
    int m_esperasOperador = 0;           // printer messages holding the line
    QString m_statusDepoisDaEspera;      // the status to show once they are answered
};

// How a conveyor of one maker ("Asuan", "Aplipack", "Torfresma") delivers
// its readings, once the station's devices are set up for the line. Lines
// without a conveyor use the station's reader and scale.
using TFabricaAquisicaoEsteira =
    std::function<std::unique_ptr<TAquisicao>(TThreadLeitura& t, const std::shared_ptr<TPerifericosEstacao>& perifericos)>;
void RegistrarAquisicaoEsteira(const QString& esteira, TFabricaAquisicaoEsteira fabrica);

// The way out of the production layer (LibExit, the headless station):
// every session closes, every reading thread and probe ends (bounded), then
// the label workers. True when everything ended in time.
bool EncerrarProducao();

}  // namespace vorka
