#pragma once
// The Automated Production window: the operator picks a line, starts and
// stops production and watches the day's records. It is a face of a
// production session (production/sessao_producao.h): the session runs the
// production, the window shows its state and passes the operator's actions on.
#include "production/sessao_producao.h"
#include "ui/relatorio.h"

#include <QPointer>
#include <QWidget>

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
class TPainelEstatisticas;
class TPainelPeso;
class TPerifericosEstacao;
class TReimpressaoEtiquetas;

// Window colours (stored colour values, 0x00BBGGRR).
namespace cores {
constexpr int clErro9999 = 7697919;   // RGB 255,117,117
constexpr int clErro0005 = 8454143;   // RGB 255,255,128
constexpr int clErro9992 = 4235519;   // RGB 255,160,64: a box whose label did not print
constexpr int clParar = 204;          // RGB 204,0,0
constexpr int clIniciar = 0x008000;   // RGB 0,128,0
constexpr int clIndisponivel = 0xA4A0A0;  // RGB 160,160,164
}  // namespace cores

class TF_ProducaoAutomatizada : public QWidget {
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
    TPainelPeso* pnPeso = nullptr;   // the scale's weight while production runs
    QToolButton* btnatualizar = nullptr;
    QToolButton* btnTabelaErros = nullptr;
    QToolButton* btnEstatisticas = nullptr;   // shows or hides the statistics panel
    QToolButton* btnExportarCsv = nullptr;
    TPainelEstatisticas* pnEstatisticas = nullptr;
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
    QTimer* TimerThread = nullptr;   // the session's periodic restart of "Asuan" lines
    // Reprinting box labels (grid row, boxes without a label).
    TReimpressaoEtiquetas* Reimpressao() const { return m_reimpressao; }

    // ---- the session ----
    TSessaoProducao* Sessao() const { return m_sessao; }
    int codControleConexao = 0;
    int codigoSIF() const { return m_sessao->codigoSIF(); }
    TPerifericosEstacao* Perifericos() const { return m_sessao->Perifericos(); }
    QThread* ThreadAtual() const { return m_sessao->ThreadAtual(); }
    bool Iniciando() const { return m_sessao->Iniciando(); }
    bool CliqueCedoDemais() const { return m_sessao->CliqueCedoDemais(); }
    bool ReinicioAgendado() const { return m_sessao->ReinicioAgendado(); }
    int LinhasEmpresa() const { return m_sessao->LinhasEmpresa(); }
    const TLinhaCopiada& LinhaEmpresa(int i) const { return m_sessao->LinhaEmpresa(i); }
    const TLinhaCopiada& LinhaAtual() const { return m_sessao->LinhaAtual(); }
    const TLinhaCopiada& Q_Parametros() const { return m_sessao->Q_Parametros(); }
    const TLinhaCopiada& Q_ParametrosProducao() const { return m_sessao->Q_ParametrosProducao(); }
    const TLinhaCopiada& Q_Processo() const { return m_sessao->Q_Processo(); }
    const TLinhaCopiada& Q_ValidaTodasLinhasAplipack() const { return m_sessao->Q_ValidaTodasLinhasAplipack(); }
    const TLinhaCopiada& Q_ValidaTodasLinhasTorfresma() const { return m_sessao->Q_ValidaTodasLinhasTorfresma(); }
    TCopiaJanela CopiarValores() { return m_sessao->CopiarValores(); }
    QString vControleValor() const { return m_sessao->vControleValor(); }
    void Monitoragem(const QString& msg) { m_sessao->Monitoragem(msg); }
    // Picks a line as the operator does (index in Q_Empresa's order).
    void EscolherLinha(int indice);

    // ---- handlers ----
    void FormShow();
    void AtualizarBotaoInicio();
    void btnInicioClick();
    void IniciarPararProcesso(bool Iniciar) { m_sessao->IniciarPararProcesso(Iniciar); }
    void TimerThreadTimer() { m_sessao->TimerThreadTimer(); }
    void btnatualizarClick();
    void btnTabelaErrosClick();
    // Asks for a file and writes the day's records and statistics of the
    // grid's day and line there as CSV (ExportarCsv).
    void btnExportarCsvClick();
    // Writes them on a label worker; `pronto` gets the error text (empty when
    // written) on this thread.
    void ExportarCsv(const QString& arquivo, std::function<void(const QString& erro)> pronto = {});
    // The panel follows the grid while shown.
    void AtualizarEstatisticas();
    void cbMonitorarClick();
    void edtprogressoChange();
    void ppRListErrorBeforePrint();
    // Shows or hides the check boxes of the standard layout's hidden area.
    void AlternarControlesOcultos();

    // The error-table report (rows of Q_ListError) and its logo flag.
    TRelatorio ppRListError;
    int ppImage2Tag = 0;
    bool ppImage2Visible = true;
    QString HtmlTabelaErros() const;

    // The session's status as the status box shows it.
    virtual void DefinirStatus(const QString& texto);
    // After a reading: only the newer records, off this thread, at most once a second.
    void AtualizarGrade();
    void AcrescentarLinhaLog(const QString& linha);
    static QString LinhaLog(const QDateTime& quando, const QString& msg) { return TSessaoProducao::LinhaLog(quando, msg); }

    // Creates the reading thread of a start (tests may replace it).
    static void DefinirCriadorThread(TSessaoProducao::TCriadorThread criador) {
        TSessaoProducao::DefinirCriadorThread(std::move(criador));
    }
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
    static void PintarFundo(QWidget* w, const QColor& c);
    // The width the grid needs to show every column's caption and a typical value.
    static int LarguraGrade(QTableView* grade);
    void LigarSessao();
    void PrepararTabelaErros();
    void RetraduzirTextos();
    void AplicarIconesBorda(bool fechar);
    void PintarInicio(int corDelphi);
    void MostrarProducao(bool produzindo);
    QString TextoData() const;
    void FormClose();

    TSessaoProducao* m_sessao = nullptr;
    QList<QVector<QVariant>> m_listaErros;
    bool m_fecharDepoisInicio = false;
    bool m_mostrouUmaVez = false;
    bool m_fechada = false;           // fechada() sent
    TReimpressaoEtiquetas* m_reimpressao = nullptr;
};

extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

}  // namespace vorka
