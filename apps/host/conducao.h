#pragma once
// The host working the Automated Production window as its operator would:
// it picks the line, presses "Iniciar", reports each reading from the log
// rows, and leaves (stops production, saves the screenshot, closes the
// window) after N readings, a time, a signal or when production stops by
// itself. It reaches the window through Qt's object tree: the top-level
// widget "F_ProducaoAutomatizada", its line list "DBLookupComboBox1" (item
// data: the line's id), its button "btnInicio" (property "parar" while
// production runs), its status "edtprogresso" and its grid "cxGrid1".
#include "leituras.h"
#include "saida.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vorka::host {

struct TOpcoesConducao : TOpcoesExecucao {
    bool iniciar = false;          // --start
    QString captura;               // --screenshot
    bool naoModal = false;         // --non-modal: leaving also ends the host's event loop
};

class TConducao : public QObject {
    Q_OBJECT
public:
    // `leitor` reads the log rows on the host's own connection; `etiquetas`
    // answers the plug-in's count of printed labels (empty when it has none).
    TConducao(const TOpcoesConducao& opcoes, TLeitorRegistros* leitor, std::function<int()> etiquetas,
              QObject* pai = nullptr);
    ~TConducao() override;

    // SIGTERM and SIGINT leave the same clean way (production stopped).
    void InstalarSinais();

    // After the window has gone and LibExit has run: the rows still
    // recorded, then the summary. Answers the exit code.
    int Concluir();

    // Nothing but what the host printed: for the caller to tell a window
    // that never opened.
    bool JanelaAbriu() const { return m_abriu; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void AoAbrir(QWidget* janela);
    void Iniciar(const QString& titulo);
    void LerNovas();
    void VerificarProducao();
    void JanelaFechada();
    void LimitarSaida();
    void Sair(const QString& motivo);
    void Passo();
    void Agendar(int ms);
    bool Produzindo() const;
    void Responder(QPointer<QWidget> dialogo);
    static bool SemTela();

    TOpcoesConducao m_op;
    TRelatorioExecucao m_relatorio;
    QPointer<QWidget> m_janela;
    int m_rc = 0;
    bool m_abriu = false;
    bool m_saindo = false;
    bool m_capturou = false;
    bool m_ocupado = false;
    bool m_leituraAgendada = false;
    int m_tentativas = 0;
    QTimer m_passo;
    QTimer m_limite;
    std::unique_ptr<TSinaisSaida> m_sinal;
    std::unique_ptr<TPrazoSaida> m_prazoSaida;   // from the decision to leave on
};

}  // namespace vorka::host
