#pragma once
// The devices a reading thread set up for itself, seen by its acquisition.
// The acquisition shares their ownership: they live until the thread that
// made them is gone, and its final steps close only them.
#include "production/aquisicao.h"
#include "production/esteira.h"

#include <memory>
#include <mutex>

namespace vorka {

class TPerifericosEstacao;
class TLadoJanela;

class TDispositivosEstacao : public TDispositivosLeitorBalanca {
public:
    explicit TDispositivosEstacao(std::shared_ptr<TPerifericosEstacao> perifericos);
    bool BalancaRede() const override;
    // Keeps the reading between passes, as one weighing's text: a short
    // chunk leaves the previous text in place.
    QString TextoBalancaRede(const QString& recebido) override;
    // The pause before each decoding is the loop's wait (PausaPesagemMs),
    // which new scale data cuts short.
    QString LeituraGenerica(const QString& textoBalanca) override;
    int PausaPesagemMs() const override;
    void Pesando(bool ativa) override;
    void LimparPortas() override;
    void FecharPortas() override;
    void FecharTodos() override;

private:
    std::shared_ptr<TPerifericosEstacao> m_p;
    std::mutex m_mutex;
    QString m_textoRede;
};

// The station's conveyor socket seen by the conveyor acquisitions.
class TEsteiraEstacao : public TDispositivosEsteira {
public:
    explicit TEsteiraEstacao(std::shared_ptr<TPerifericosEstacao> perifericos);
    void Responder(quint64 conexao, const QString& texto) override;
    void FecharEsteira() override;
    void FecharTodos() override;

private:
    std::shared_ptr<TPerifericosEstacao> m_p;
};

// Acquisition for a station whose devices VerificarPerifericos has set up
// (vEsteira as the set-up left it): the conveyor's socket for "Aplipack" and
// "Torfresma", reader plus scale for every other maker but "Asuan".
std::unique_ptr<TAquisicao> CriarAquisicaoEstacao(TLadoJanela* janela, std::shared_ptr<TPerifericosEstacao> perifericos,
                                                  const QString& vEsteira);

// A device set for one reading thread, deleted on the UI thread where its
// devices live, whichever owner lets go last.
std::shared_ptr<TPerifericosEstacao> NovosPerifericosEstacao();

}  // namespace vorka
