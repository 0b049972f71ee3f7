#pragma once
// The label thread: one run per label request. It numbers the boxes that
// have no number, prints each label with its primary and secondary layout,
// refreshes the caller's screen objects and reports problems to the
// operator in the standard message window. Runs go to long-lived label
// workers that keep their thread and their database connection.
#include "labels/etiqueta.h"

#include <QMutex>
#include <QVariantMap>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vorka {

// Completion of a run, shared by the thread and its caller: it stays valid
// after the thread object is gone.
class TConclusaoEtiqueta {
public:
    bool Terminado() const;
    // Blocks until the run has finished. On the UI thread it keeps processing
    // events meanwhile (the run needs the UI thread for its screen steps).
    void Aguardar();
    // impressa: every label of the run went to the printer; mensagem: the
    // last problem reported to the operator.
    void Sinalizar(bool impressa = false, const QString& mensagem = QString());
    // After the end: whether every label printed, and the last problem.
    bool Impressa() const;
    QString Mensagem() const;
    // Runs fn once the run has finished (at once when it has), on the thread
    // that finishes it.
    void AoTerminar(std::function<void()> fn);

private:
    mutable std::mutex m_m;
    std::condition_variable m_cv;
    bool m_terminado = false;
    bool m_impressa = false;
    QString m_mensagem;
    std::function<void()> m_aoTerminar;
};
using TConclusaoEtiquetaPtr = std::shared_ptr<TConclusaoEtiqueta>;

// Labels whose main layout went to the printer since the library was
// loaded (what a host reports as labels printed).
int EtiquetasImpressas();

// The process-wide lock of the runs that write directly to printer ports.
QMutex& SecaoCriticaImpressao();

// Stops the label workers: runs under way end after their current label,
// queued ones end at once (their callers are told). Waits at most limiteMs
// in all; false when a worker was still busy then. Workers start again with
// the next run.
bool PararTrabalhadoresEtiqueta(int limiteMs);

// Production has stopped: idle label workers end, and their database
// connections with them; the next run starts one again.
void RepousarTrabalhadoresEtiqueta();

// Runs short database work on a label worker's thread and connection (one
// that exists, else one that ends when idle), so that it costs the station
// no connection of its own. Never waits for it.
void ExecutarEmTrabalhador(std::function<void()> tarefa);

class TGeraEtiquetaTesteira {
public:
    // Copies the record and hands the run to a label worker. The answer
    // tells the caller when the run has finished.
    // semOperador: answers true when the caller no longer waits for the
    // operator (its production is stopping): the run's messages are shown
    // without holding it.
    // aguardandoOperador: told on the UI thread when a message of the run
    // holds the caller until the operator answers (its text), and when it is
    // answered (an empty text).
    static TConclusaoEtiquetaPtr CriarEtq(const TEtiqueta& etq, bool etqInterna, std::function<bool()> semOperador = {},
                                          std::function<void(const QString&)> aguardandoOperador = {});
    ~TGeraEtiquetaTesteira();

    void run();  // Execute, on a label worker

private:
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna);
    bool isInterruptionRequested() const;

    void Execute();
    void Corridas();   // the labels of the run (Execute's body)
    void PrepararExecucao();
    QString ObterNumeroCaixa();
    bool ImprimirEtiqueta(bool secundaria);
    bool ImprimirEtiquetaLayoutAntigo(double idLayout, const QVariantMap& layout, bool* semLinhas);
    bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta);
    int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora);

    // Reporting protocol: message, font size, error sound, then the window.
    void Relatar(const QString& texto, int tamanhoFonte);
    // The outcome of the box's label, when the run belongs to a recorded box.
    void RegistrarSituacao(bool impressa);
    void ExibirMensagem();

public:
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    qint32 tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    bool FprocessoTerminado() const { return m_conclusao->Terminado(); }

private:
    TConclusaoEtiquetaPtr m_conclusao;
    std::function<bool()> m_semOperador;
    std::function<void(const QString&)> m_aguardandoOperador;
    int m_impressas = 0;        // labels of this run that reached the printer
    QString m_ultimaMensagem;   // the last problem reported
};

}  // namespace vorka
