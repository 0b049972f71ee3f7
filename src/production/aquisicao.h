#pragma once
// How a line obtains its readings. Each conveyor maker has its own strategy
// (reader plus scale, conveyor sockets, PLC tags); the loop only knows this
// interface, so new makers plug in beside the existing ones.
#include <QString>
#include <memory>
#include <optional>

namespace vorka {

class TThreadLeitura;
class TLadoJanela;

class TAquisicao {
public:
    virtual ~TAquisicao() = default;
    // Waits for one raw reading; empty when stopped or nothing new. May set
    // the thread's vERRO.
    virtual QString GetValue(TThreadLeitura& t) = 0;
    // Queued on the UI thread: waiting for the next box / reading in progress.
    virtual void Aguardando(TThreadLeitura& t);
    virtual void Sincronizar(TThreadLeitura& t);
    // Answer to the conveyor after a cycle ("200: ..." / "400: ...").
    virtual void ResponderEsteira(TThreadLeitura& t, const QString& resposta) {}
    // Stop requested: wake every blocking wait of this strategy.
    virtual void Interromper() {}
    // Closes the device link (the window's stop).
    virtual void Desconectar(TThreadLeitura& t) {}
    // Final steps of the thread: close every port and socket (queued onto
    // the UI thread, where the devices live).
    virtual void FecharPortas(TThreadLeitura& t) {}
};

// Devices of a station with a serial barcode reader and a scale (serial or
// network). The station's peripheral set-up implements it.
class TDispositivosLeitorBalanca {
public:
    virtual ~TDispositivosLeitorBalanca() = default;
    // balancaComunicacao = "I": a network scale.
    virtual bool BalancaRede() const = 0;
    // Network scale: stamps the last reading time and turns the received
    // stream into a scale text.
    virtual QString TextoBalancaRede(const QString& recebido) = 0;
    // Scale text → weight text in kilograms (empty when no weight).
    virtual QString LeituraGenerica(const QString& textoBalanca) = 0;
    // Pause between weighing passes, in ms (the scale's configured wait).
    virtual int PausaPesagemMs() const { return 0; }
    // The weighing window opens and closes.
    virtual void Pesando(bool ativa) {}
    // Empties the input and output buffers of the connected ports.
    virtual void LimparPortas() {}
    // Closes the reader, the scale and the scale socket (any thread; the
    // implementation queues the close where the devices live).
    virtual void FecharPortas() {}
    // Final steps of the thread: every port and socket of the station.
    virtual void FecharTodos() { FecharPortas(); }
};

// Reader plus scale: waits for a barcode, looks its pre-label and line up and
// weighs until the line's weighing time has passed.
class TAquisicaoLeitorBalanca : public TAquisicao {
public:
    TAquisicaoLeitorBalanca(TLadoJanela* janela, std::shared_ptr<TDispositivosLeitorBalanca> dispositivos);
    QString GetValue(TThreadLeitura& t) override;
    void Interromper() override;
    void Desconectar(TThreadLeitura& t) override;
    void FecharPortas(TThreadLeitura& t) override;

private:
    // Weight text of the last pass; nullopt when stopped while weighing.
    std::optional<QString> Pesar(TThreadLeitura& t);
    TLadoJanela* m_janela;
    std::shared_ptr<TDispositivosLeitorBalanca> m_disp;
};

}  // namespace vorka
