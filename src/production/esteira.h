#pragma once
// Acquisition from the socket of an automated conveyor: "Aplipack" (the
// station is the client of the conveyor) and "Torfresma" (the conveyor is a
// client of the station's server socket, and is answered after each box).
#include "common/buffer_recepcao.h"
#include "production/aquisicao.h"

#include <QStringList>
#include <map>
#include <memory>

namespace vorka {

// The conveyor socket of the station, as the acquisition sees it. The
// sockets live on the UI thread; every call here may come from the reading
// thread and is queued there.
class TDispositivosEsteira {
public:
    virtual ~TDispositivosEsteira() = default;
    // Text to the connection `conexao` of the server socket (the one that
    // sent the message being answered).
    virtual void Responder(quint64 conexao, const QString& texto) = 0;
    // Production stopped: no new conveyor connection is taken; those open
    // stay until the thread's final steps, so the box in hand is answered.
    virtual void FecharEsteira() = 0;
    // Final steps of the thread: every port and socket of the station; the
    // answers already sent are delivered first (bounded).
    virtual void FecharTodos() = 0;
};

class TAquisicaoEsteira : public TAquisicao {
public:
    TAquisicaoEsteira(TLadoJanela* janela, std::shared_ptr<TDispositivosEsteira> dispositivos);
    void Interromper() override;
    void Desconectar(TThreadLeitura& t) override;
    void FecharPortas(TThreadLeitura& t) override;

protected:
    // The last message of one connection in this production and what it was
    // answered.
    struct TUltimaMensagem {
        QString texto;
        QStringList respostas;
        quint64 ordem = 0;
    };
    // Connections remembered at most (the longest unheard is forgotten).
    static constexpr std::size_t kConexoesLembradas = 64;

    // The message queue of this conveyor.
    virtual TFilaEsteira* Fila() const = 0;
    // The next message to handle, or nullopt when stopped. A message equal to
    // the previous one of its connection is not handled twice: it is given
    // to Repetida, and handled only when that answers false. An error report
    // of "Torfresma" always counts as new.
    std::optional<TMensagemEsteira> ProximaMensagem(TThreadLeitura& t, bool relatorioConta);
    // A repeat of the previous message of its connection; true when dealt
    // with (not handled again).
    virtual bool Repetida(TThreadLeitura& t, const TMensagemEsteira& m, const TUltimaMensagem& anterior);
    // ERROR_0019 with what made the message unusable, or empty.
    static QString ErroMensagem(const TMensagemEsteira& m);
    TLadoJanela* m_janela;
    std::shared_ptr<TDispositivosEsteira> m_disp;
    // Per connection, this production only (a new thread starts empty).
    std::map<quint64, TUltimaMensagem> m_ultimas;
    quint64 m_conexao = 0;   // connection of the message of this cycle

private:
    quint64 m_ordem = 0;
};

// "Aplipack": each new message names a pre-label by its alphanumeric code;
// the reading is rebuilt in the raw layout with the pre-label's number.
class TAquisicaoAplipack : public TAquisicaoEsteira {
public:
    using TAquisicaoEsteira::TAquisicaoEsteira;
    QString GetValue(TThreadLeitura& t) override;
    void Aguardando(TThreadLeitura& t) override;
    void Sincronizar(TThreadLeitura& t) override;

protected:
    TFilaEsteira* Fila() const override;
};

// "Torfresma": each new message is a raw reading or an error report; the
// conveyor is answered "200: ..." or "400: " + the error.
class TAquisicaoTorfresma : public TAquisicaoEsteira {
public:
    using TAquisicaoEsteira::TAquisicaoEsteira;
    QString GetValue(TThreadLeitura& t) override;
    void ResponderEsteira(TThreadLeitura& t, const QString& resposta) override;

protected:
    TFilaEsteira* Fila() const override;
    // The conveyor sent its previous message again (it missed the answer or
    // gave up waiting for it): the answers it got are sent again.
    bool Repetida(TThreadLeitura& t, const TMensagemEsteira& m, const TUltimaMensagem& anterior) override;
};

}  // namespace vorka
