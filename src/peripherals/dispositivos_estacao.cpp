/*
 * Adapts one station's peripherals to the reading loop. The station is held by a guarded pointer,
 * so once it is destroyed the queries answer empty, false or zero. The network scale's text lives
 * in one member, which receiving, decoding and clearing each touch under the mutex.
 */
#include "peripherals/dispositivos_estacao.h"

namespace vorka {

bool TDispositivosEstacao::BalancaRede() const {
    return m_est && m_est->parametroPeriferico.balancaComunicacao == u"I";
}

QString TDispositivosEstacao::TextoBalancaRede(const QString& recebido) {
    if (!m_est) return {};
    std::lock_guard l(m_mutex);
    m_est->objBalanca.UltimaLeituraBalanca = QDateTime::currentDateTime();
    m_est->objBalanca.geraStringLeitura(recebido, m_textoRede);
    return m_textoRede;
}

QString TDispositivosEstacao::LeituraGenerica(const QString& textoBalanca) {
    if (!m_est) return {};
    QString peso;
    m_est->pesagemAtiva = true;
    m_est->LeituraGenerica(textoBalanca, peso, false);
    m_est->pesagemAtiva = false;
    if (BalancaRede()) {
        // The weighing's one text now holds the weight, as the next pass sees it.
        std::lock_guard l(m_mutex);
        m_textoRede = peso;
    }
    return peso;
}

int TDispositivosEstacao::PausaPesagemMs() const {
    // A negative configured wait counts as none: -5 gives 0.
    return m_est ? qMax(0, m_est->parametroPeriferico.TempoEspera) : 0;
}

void TDispositivosEstacao::LimparPortas() {
    {
        // The inner block frees the mutex before the station clears its ports, so that call runs
        // unlocked.
        std::lock_guard l(m_mutex);
        m_textoRede.clear();
    }
    if (m_est) m_est->LimparPortas();
}

void TDispositivosEstacao::FecharPortas() {
    if (m_est)
        m_est->FecharDispositivos(TPerifericosEstacao::Leitor | TPerifericosEstacao::Balanca |
                                  TPerifericosEstacao::SocketBalanca);
}

}  // namespace vorka
