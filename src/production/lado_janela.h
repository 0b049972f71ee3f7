#pragma once
// The window side of the reading thread: the one narrow door through which
// TThreadLeitura reaches TF_ProducaoAutomatizada. The thread never touches a
// widget. What it needs from widgets and from the window's parameter queries
// is copied once, on the UI thread, when the thread is created
// (TCopiaJanela); everything else here is safe to call from the reading
// thread. The production window implements it; tests implement it without
// widgets.
#include "common/buffer_recepcao.h"
#include "common/linha_copiada.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace vorka {

// What the thread copies from the window when it is created.
struct TCopiaJanela {
    TLinhaCopiada linhaSelecionada;     // current row of Q_Empresa
    TLinhaCopiada parametros;           // Q_Parametros (company production parameters)
    TLinhaCopiada parametrosProducao;   // Q_ParametrosProducao (station's scale, reader, printers)
    TLinhaCopiada processo;             // current row of Q_Processo (may be empty)
    QString nomeEstacao;                // edtestacao
    int codigoSIF = 0;                  // codigoSIF at creation
};

// The reception buffers of the station's devices (filled on the UI thread by
// the device handlers, read and cleared by the reading thread).
struct TBuffersRecepcao {
    TBufferRecepcao* comPortLeitor = nullptr;          // vRetornoComPortLeitor
    TBufferRecepcao* comPortBalanca = nullptr;         // vRetornoComPortBalanca
    TBufferRecepcao* ssClientBalanca = nullptr;        // vRetornossClientBalanca
    TFilaEsteira* ssClientAutomatizacao = nullptr;     // vRetornossClientAutomatizacao
    TFilaEsteira* ssServerAutomatizacao = nullptr;     // vRetornossServerAutomatizacao
};

class TThreadLeitura;

class TLadoJanela {
public:
    virtual ~TLadoJanela() = default;

    // --- called on the UI thread when the thread is created ---
    virtual TCopiaJanela CopiarValores() = 0;
    virtual void LimparLog() = 0;   // clears the diagnostic log memo

    // --- safe from any thread ---
    virtual TBuffersRecepcao Buffers() = 0;
    virtual QString vControleValor() const = 0;
    virtual void setvControleValor(const QString& v) = 0;
    virtual void setcodigoSIF(int sif) = 0;

    virtual bool vErroThread() const = 0;
    virtual void setvErroThread(bool v) = 0;
    virtual bool vReiniciaThread() const = 0;
    virtual void setvReiniciaThread(bool v) = 0;
    // State of cbReiniciaThread (the window keeps an atomic copy of it).
    virtual bool cbReiniciaThread() const = 0;

    // Diagnostic log line; must accept lines from the reading thread.
    virtual void Monitoragem(const QString& msg) = 0;

    // Error label for a rejected reading; runs on the reading thread and
    // returns when the label has been handled. False on any failure.
    virtual bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) = 0;

    // The window's object on the UI thread: calls queued for the window are
    // dropped when it is gone (without one they go to the application).
    virtual QObject* ObjetoJanela() { return nullptr; }

    // --- queued onto the UI thread by the reading thread, not waited for ---
    virtual void DefinirStatus(const QString& texto) = 0;   // the status box text
    virtual void AtualizarGrade() = 0;                       // btnatualizarClick
    // The window's stop routine (IniciarPararProcesso with false).
    virtual void PararProcesso() = 0;

    // --- on the UI thread, while the thread waits for a label run ---
    // A message of the run holds the line until the operator answers it
    // (its text); an empty text once it is answered.
    virtual void AguardandoOperador(const QString& texto) { Q_UNUSED(texto); }

    // --- on the UI thread, after a box was recorded (its net weight, kg) ---
    virtual void CaixaGravada(double pesoKg) { Q_UNUSED(pesoKg); }

    // --- termination handler: run on the UI thread while the ending thread
    // waits (ExecutarDepoisThread) ---
    virtual void ExecutarDepoisThread(TThreadLeitura* thread) = 0;
};

}  // namespace vorka
