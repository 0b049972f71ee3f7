#pragma once
// The station's set-up devices seen by the reader-and-scale acquisition.
#include "production/aquisicao.h"

#include <QPointer>

namespace vorka {

class TPerifericosEstacao;
class TLadoJanela;

class TDispositivosEstacao : public TDispositivosLeitorBalanca {
public:
    explicit TDispositivosEstacao(TPerifericosEstacao* perifericos);
    bool BalancaRede() const override;
    QString TextoBalancaRede(const QString& recebido) override;
    QString LeituraGenerica(const QString& textoBalanca) override;
    void Pesando(bool ativa) override;
    void LimparPortas() override;
    void FecharPortas() override;
    void FecharTodos() override;

private:
    QPointer<TPerifericosEstacao> m_p;
};

// Acquisition for a station whose devices VerificarPerifericos has set up:
// reader plus scale for every maker other than the conveyors.
std::unique_ptr<TAquisicao> CriarAquisicaoEstacao(TLadoJanela* janela, TPerifericosEstacao* perifericos,
                                                  const QString& vEsteira);

}  // namespace vorka
