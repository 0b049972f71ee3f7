#pragma once
// The Automated Production window: the operator picks a line, starts and
// stops production and watches the day's records. It is also the window side
// of the reading thread (flags, reception buffers, parameter rows, log,
// error labels, grid refresh, termination handler).
#include "production/lado_janela.h"
#include "ui/relatorio.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class QToolButton;

namespace vorka {

class TModeloProducao;
class TPerifericosEstacao;
class TLadoJanelaDesligavel;
class TReimpressaoEtiquetas;
class TThreadLeitura;

// What the window shares with its reading threads; it outlives the window
// while a thread still runs.
class TF_ProducaoAutomatizada;

struct TEstadoProducao {
    std::atomic<bool> vErroThread{false};   // the window's own (each thread's door keeps its own)
    std::atomic<bool> vReiniciaThread{false};
    std::atomic<bool> cbReiniciaThread{false};
    std::atomic<bool> monitorar{false};
    std::atomic<int> codigoSIF{0};
    mutable QMutex mutex;
    QString vControleValor;       // under mutex
    QString portaImpressora1;     // PORTA_IMPRESSORA_1 of Q_ParametrosProducao, under mutex
    QString nomeEstacao;          // edtestacao, under mutex
    TLinhaCopiada todasAplipack, todasTorfresma;   // first rows, under mutex
    // The window while it is open (under mutex; cleared when it closes).
    QPointer<TF_ProducaoAutomatizada> janela;
};

// Window colours (stored colour values, 0x00BBGGRR).
namespace cores {
constexpr int clErro9999 = 7697919;   // RGB 255,117,117
constexpr int clErro0005 = 8454143;   // RGB 255,255,128
constexpr int clErro9992 = 4235519;   // RGB 255,160,64: a box whose label did not print
constexpr int clParar = 204;          // RGB 204,0,0
constexpr int clIniciar = 0x008000;   // RGB 0,128,0
constexpr int clIndisponivel = 0xA4A0A0;  // RGB 160,160,164
}  // namespace cores

class TF_ProducaoAutomatizada : public QWidget, public TLadoJanela {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(QWidget* pai = nullptr);
    ~TF_ProducaoAutomatizada() override;

    // Shows the window modally; returns when it closes.
    void ShowModal();

    // ---- controls ----
    QComboBox* DBLookupComboBox1 = nullptr;
    QDateEdit* cxDateEdit1 = nullptr;
    QLineEdit* edtestacao = nullptr;
    QFrame* pnInicio = nullptr;
    QPushButton* btnInicio = nullptr;
    QLineEdit* edtprogresso = nullptr;
    QToolButton* btnatualizar = nullptr;
    QToolButton* btnTabelaErros = nullptr;
    QTableView* cxGrid1 = nullptr;
    TModeloProducao* MainTable = nullptr;
    QFrame* pnLegenda = nullptr;
    QFrame* pnERROR_9999 = nullptr;
    QFrame* pnERROR_0005 = nullptr;
    QFrame* pnERROR_9992 = nullptr;
    QLabel* lblF10 = nullptr;
    QLabel* lblF10Texto = nullptr;
    // Check box "cbReiniciaThread" (the name of the interface's state query).
    QCheckBox* chkReiniciaThread = nullptr;
    QCheckBox* cbMonitorar = nullptr;
    QFrame* pnlLog = nullptr;
    QPlainTextEdit* mmMonitorar = nullptr;
    QTimer* TimerThread = nullptr;
    // Reprinting box labels (grid row, boxes without a label).
    TReimpressaoEtiquetas* Reimpressao() const { return m_reimpressao; }

    // ---- state ----
    int codControleConexao = 0;
    int codigoSIF() const { return m_estado->codigoSIF; }
    std::shared_ptr<TEstadoProducao> Estado() const { return m_estado; }
    // The devices of the current reading thread (each thread has its own).
    TPerifericosEstacao* Perifericos() const;
    // The current reading thread (the one started last), or none.
    QThread* ThreadAtual() const;
    // True while a start is being prepared (its device checks may run
    // nested event loops); starts and stops arriving meanwhile are ignored.
    bool Iniciando() const { return m_iniciando; }
    // True within a second of the last start or stop: the operator's click or
    // F10 then is ignored (programmatic starts and stops are not).
    bool CliqueCedoDemais() const;

    // Rows of the window's queries.
    int LinhasEmpresa() const { return int(m_linhasEmpresa.size()); }
    const TLinhaCopiada& LinhaEmpresa(int i) const { return m_linhasEmpresa.at(i); }
    const TLinhaCopiada& LinhaAtual() const;   // current row of Q_Empresa
    const TLinhaCopiada& Q_Parametros() const { return m_parametros; }
    const TLinhaCopiada& Q_ParametrosProducao() const { return m_parametrosProducao; }
    const TLinhaCopiada& Q_Processo() const { return m_processo; }
    const TLinhaCopiada& Q_ValidaTodasLinhasAplipack() const { return m_todasAplipack; }
    const TLinhaCopiada& Q_ValidaTodasLinhasTorfresma() const { return m_todasTorfresma; }
    // Picks a line as the operator does (index in Q_Empresa's order).
    void EscolherLinha(int indice);

    // ---- handlers ----
    void FormShow();
    void AtualizarBotaoInicio();
    void btnInicioClick();
    void IniciarPararProcesso(bool Iniciar);
    void TimerThreadTimer();
    void btnatualizarClick();
    void btnTabelaErrosClick();
    void cbMonitorarClick();
    void edtprogressoChange();
    void Q_EmpresaAfterScroll();
    void ppRListErrorBeforePrint();
    // Shows or hides the check boxes of the standard layout's hidden area.
    void AlternarControlesOcultos();

    // The error-table report (rows of Q_ListError) and its logo flag.
    TRelatorio ppRListError;
    int ppImage2Tag = 0;
    bool ppImage2Visible = true;
    QString HtmlTabelaErros() const;

    // ---- window side of the reading thread ----
    TCopiaJanela CopiarValores() override;
    void LimparLog() override;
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
    // After a reading: only the newer records, off this thread, at most once a second.
    void AtualizarGrade() override;
    void PararProcesso() override { IniciarPararProcesso(false); }
    // A printer message holds the line until the operator's "Ok": the status
    // and the button say so ("Aguardando impressora: " and the message).
    void AguardandoOperador(const QString& texto) override;
    void ExecutarDepoisThread(TThreadLeitura* thread) override;
    // Termination handler of a reading thread of this window (UI thread):
    // the status says "Parado"; only the current thread's end stops or
    // restarts the production. A failure's text is shown to the operator.
    void FimDaThread(QThread* thread, bool erroThread, const QString& mensagem = QString());
    // The automatic restart after a failure: a new production once the
    // database answers, retried with growing pauses (none while idle).
    bool ReinicioAgendado() const;

    // A log line as the memo shows it.
    static QString LinhaLog(const QDateTime& quando, const QString& msg);
    void AcrescentarLinhaLog(const QString& linha);

    // Creates the reading thread of a start (tests may replace it).
    using TCriadorThread = std::function<QThread*(TLadoJanela* lado)>;
    static void DefinirCriadorThread(TCriadorThread criador);

    // Stops every reading thread of this window (all windows' when null) and
    // waits for them, bounded by EsperaMaximaThreadsMs(). True when all ended.
    static bool AguardarThreads(const TF_ProducaoAutomatizada* janela);
    // The longest device or printer time-out plus a margin.
    static int EsperaMaximaThreadsMs();
    // Closes every open production window, waiting for its threads
    // (LibExit); windows that free themselves on close are freed now.
    static void FecharTodas();

signals:
    void fechada();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void CriarControles();
    void RetraduzirTextos();
    void AplicarIconesBorda(bool fechar);
    void PintarInicio(int corDelphi);
    QString TextoData() const;
    void FormClose();
    void AbrirQ_Empresa();
    QThread* CriarThread();
    static QString EsteiraDaThread(QThread* t);
    static void PararThread(QThread* t, bool desconectar);
    void AgendarReinicio();
    bool ReinicioDesistido() const;
    void TentarReinicio();
    void ContinuarReinicio(bool servidorResponde, const QString& motivo);

    std::shared_ptr<TEstadoProducao> m_estado;
    QList<TLinhaCopiada> m_linhasEmpresa;
    int m_linhaAtual = -1;
    TLinhaCopiada m_parametros, m_parametrosProducao, m_processo, m_todasAplipack, m_todasTorfresma;
    QList<QVector<QVariant>> m_listaErros;
    QPointer<QThread> m_thread;
    bool m_threadIniciada = false;
    bool m_iniciando = false;
    bool m_fecharDepoisInicio = false;
    bool m_mostrouUmaVez = false;
    TReimpressaoEtiquetas* m_reimpressao = nullptr;
    QTimer* m_timerReinicio = nullptr;
    QPointer<QThread> m_sonda;   // the restart's probe of the server, while it runs
    int m_tentativasReinicio = 0;
    QElapsedTimer m_inicioProducao;   // the running production's start
    QElapsedTimer m_ultimaMudanca;    // the last start or stop
    bool m_fechada = false;           // fechada() sent
    int m_esperasOperador = 0;        // printer messages holding the line
    QString m_statusDepoisDaEspera;   // the status to show once they are answered
    void FimDaEsperaOperador(bool restaurarStatus);
};

extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

class TAquisicao;
class TThreadLeitura;
// How a conveyor of one maker ("Asuan", "Aplipack", "Torfresma") delivers
// its readings, once the station's devices are set up for the line. Lines
// without a conveyor use the station's reader and scale.
using TFabricaAquisicaoEsteira =
    std::function<std::unique_ptr<TAquisicao>(TThreadLeitura& t, const std::shared_ptr<TPerifericosEstacao>& perifericos)>;
void RegistrarAquisicaoEsteira(const QString& esteira, TFabricaAquisicaoEsteira fabrica);

}  // namespace vorka
