#pragma once
// The reader-and-scale devices of a station as the reading loop sees them.
#include "peripherals/perifericos_estacao.h"
#include "production/aquisicao.h"

#include <QPointer>
#include <mutex>

namespace vorka {

class TDispositivosEstacao : public TDispositivosLeitorBalanca {
public:
    explicit TDispositivosEstacao(TPerifericosEstacao* estacao) : m_est(estacao) {}

    bool BalancaRede() const override;
    // Keeps the reading between passes, as one weighing's text: a short
    // chunk leaves the previous text in place.
    QString TextoBalancaRede(const QString& recebido) override;
    // The caller's weighing window is open; the pause before each decoding
    // is the loop's wait (PausaPesagemMs), which new scale data cuts short.
    QString LeituraGenerica(const QString& textoBalanca) override;
    int PausaPesagemMs() const override;
    void LimparPortas() override;
    void FecharPortas() override;

private:
    QPointer<TPerifericosEstacao> m_est;
    std::mutex m_mutex;
    QString m_textoRede;
};

}  // namespace vorka
