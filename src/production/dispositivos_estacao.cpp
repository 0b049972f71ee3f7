/*
 * Adapts one shared set of station peripherals to the interfaces the acquisitions use, and picks
 * the acquisition for the conveyor maker. In a network weighing pass, TextoBalancaRede builds the
 * text and LeituraGenerica turns it into a weight, with m_textoRede carrying the state between
 * passes under m_mutex. Both adapters accept a null peripheral set and then do nothing or return
 * empty, false or zero.
 */
#include "production/dispositivos_estacao.h"

#include "common/erros.h"
#include "common/thread_ui.h"
#include "peripherals/perifericos_estacao.h"

#include <QDateTime>

namespace vorka {

TDispositivosEstacao::TDispositivosEstacao(std::shared_ptr<TPerifericosEstacao> perifericos) : m_p(std::move(perifericos)) {}

bool TDispositivosEstacao::BalancaRede() const {
    return m_p && m_p->parametroPeriferico.balancaComunicacao == QStringLiteral("I");
}

QString TDispositivosEstacao::TextoBalancaRede(const QString& recebido) {
    if (!m_p) return {};
    // The lock covers the decoding too, because geraStringLeitura works directly on the kept text.
    std::lock_guard l(m_mutex);
    m_p->objBalanca.UltimaLeituraBalanca = QDateTime::currentDateTime();
    m_p->objBalanca.geraStringLeitura(recebido, m_textoRede);
    return m_textoRede;
}

QString TDispositivosEstacao::LeituraGenerica(const QString& textoBalanca) {
    if (!m_p) return {};
    QString peso;
    m_p->LeituraGenerica(textoBalanca, peso, false);
    // A serial scale's weight is only returned; the kept text belongs to network scales.
    if (BalancaRede()) {
        // The weighing's one text now holds the weight, as the next pass sees it.
        std::lock_guard l(m_mutex);
        m_textoRede = peso;
    }
    return peso;
}

int TDispositivosEstacao::PausaPesagemMs() const {
    // A negative configured wait counts as no pause: -5 gives 0.
    return m_p ? qMax(0, m_p->parametroPeriferico.TempoEspera) : 0;
}

void TDispositivosEstacao::Pesando(bool ativa) {
    if (m_p) m_p->pesagemAtiva = ativa;
}

void TDispositivosEstacao::LimparPortas() {
    {
        // Dropping the kept text stops the next weighing from starting with the previous box's
        // reading. The lock ends with this block, before the peripherals are called.
        std::lock_guard l(m_mutex);
        m_textoRede.clear();
    }
    // Queued onto the UI thread, where the ports live.
    if (m_p) m_p->LimparPortas();
}

void TDispositivosEstacao::FecharPortas() {
    if (m_p)
        m_p->FecharDispositivos(TPerifericosEstacao::Leitor | TPerifericosEstacao::Balanca | TPerifericosEstacao::SocketBalanca);
}

void TDispositivosEstacao::FecharTodos() {
    if (m_p) m_p->FecharDispositivos(TPerifericosEstacao::Todos);
}

TEsteiraEstacao::TEsteiraEstacao(std::shared_ptr<TPerifericosEstacao> perifericos) : m_p(std::move(perifericos)) {}

void TEsteiraEstacao::Responder(quint64 conexao, const QString& texto) {
    if (m_p) m_p->EnviarServidorEsteira(conexao, texto);
}

void TEsteiraEstacao::FecharEsteira() {
    if (!m_p) return;
    // "Aplipack" is never answered; a "Torfresma" connection stays open until
    // the thread's final steps have answered the box in hand.
    m_p->FecharDispositivos(TPerifericosEstacao::ClienteEsteira);
    // Stops listening without closing all devices; that is left to FecharTodos.
    m_p->PararEscutaEsteira();
}

void TEsteiraEstacao::FecharTodos() {
    if (!m_p) return;
    // The conveyor is ended before the general close takes its sockets away.
    m_p->EncerrarEsteira();
    m_p->FecharDispositivos(TPerifericosEstacao::Todos);
}

std::shared_ptr<TPerifericosEstacao> NovosPerifericosEstacao() {
    // The custom deleter runs on whichever thread drops the last reference. Off the UI thread it
    // uses deleteLater, which hands the deletion to the event loop of the object's own thread.
    return std::shared_ptr<TPerifericosEstacao>(new TPerifericosEstacao(), [](TPerifericosEstacao* p) {
        if (NaThreadUI()) delete p;
        else p->deleteLater();
    });
}

// The maker's name is compared exactly, case included, and a name that matches none of the three
// gets reader plus scale.
std::unique_ptr<TAquisicao> CriarAquisicaoEstacao(TLadoJanela* janela, std::shared_ptr<TPerifericosEstacao> perifericos,
                                                  const QString& vEsteira) {
    if (vEsteira == QStringLiteral("Aplipack"))
        return std::make_unique<TAquisicaoAplipack>(janela, std::make_shared<TEsteiraEstacao>(perifericos));
    if (vEsteira == QStringLiteral("Torfresma"))
        return std::make_unique<TAquisicaoTorfresma>(janela, std::make_shared<TEsteiraEstacao>(perifericos));
    if (vEsteira == QStringLiteral("Asuan"))
        throw EVorka(QStringLiteral("Leitura pela esteira \"%1\" não disponível nesta estação.").arg(vEsteira));
    return std::make_unique<TAquisicaoLeitorBalanca>(janela, std::make_shared<TDispositivosEstacao>(perifericos));
}

}  // namespace vorka
