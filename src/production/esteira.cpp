#include "production/esteira.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "production/erros_producao.h"
#include "production/regras_esteira.h"
#include "production/thread_leitura.h"

#include <chrono>

namespace vorka {

namespace {
// Longest a wait sleeps before it looks at the stop request again; a message
// or a stop normally wakes it at once.
constexpr std::chrono::milliseconds FATIA_ESPERA{500};

TFilaEsteira* Exigir(TFilaEsteira* f) {
    if (!f) throw EVorka(QStringLiteral("Socket da esteira não configurado nesta estação."));
    return f;
}
}  // namespace

TAquisicaoEsteira::TAquisicaoEsteira(TLadoJanela* janela, std::shared_ptr<TDispositivosEsteira> dispositivos)
    : m_janela(janela), m_disp(std::move(dispositivos)) {}

void TAquisicaoEsteira::Interromper() {
    if (TFilaEsteira* f = Fila()) f->Interromper();
}

void TAquisicaoEsteira::Desconectar(TThreadLeitura&) {
    if (m_disp) m_disp->FecharEsteira();
}

void TAquisicaoEsteira::FecharPortas(TThreadLeitura&) {
    if (m_disp) m_disp->FecharTodos();
}

std::optional<TMensagemEsteira> TAquisicaoEsteira::ProximaMensagem(TThreadLeitura& t, bool relatorioConta) {
    TFilaEsteira* f = Exigir(Fila());
    while (!t.Parando()) {
        if (f->Interrompido()) f->Rearmar();
        std::optional<TMensagemEsteira> m = f->Retirar(FATIA_ESPERA);
        if (!m) continue;
        if (m->texto.isEmpty()) continue;
        const auto it = m_ultimas.find(m->conexao);
        const bool relatorio = relatorioConta && !ErroTorfresma(m->texto).isEmpty();
        if (it != m_ultimas.end() && it->second.texto == m->texto && !relatorio && Repetida(t, *m, it->second)) {
            it->second.ordem = ++m_ordem;
            continue;
        }
        m_ultimas[m->conexao] = TUltimaMensagem{m->texto, {}, ++m_ordem};
        if (m_ultimas.size() > kConexoesLembradas) {
            auto velha = m_ultimas.begin();
            for (auto i = m_ultimas.begin(); i != m_ultimas.end(); ++i)
                if (i->second.ordem < velha->second.ordem) velha = i;
            m_ultimas.erase(velha);
        }
        m_conexao = m->conexao;
        return m;
    }
    return std::nullopt;
}

bool TAquisicaoEsteira::Repetida(TThreadLeitura& t, const TMensagemEsteira& m, const TUltimaMensagem&) {
    // No answer to give again: recorded once, the repeat is only logged.
    t.Log(QStringLiteral("Mensagem repetida ignorada: ") + m.texto);
    return true;
}

QString TAquisicaoEsteira::ErroMensagem(const TMensagemEsteira& m) {
    if (m.cortada) return ERROR_0019 + QStringLiteral(": mensagem de %1 bytes").arg(m.bytes);
    if (m.controle) return ERROR_0019 + QStringLiteral(": caracteres de controle na mensagem");
    return {};
}

// ---------------------------------------------------------------- Aplipack

TFilaEsteira* TAquisicaoAplipack::Fila() const { return m_janela->Buffers().ssClientAutomatizacao; }

void TAquisicaoAplipack::Aguardando(TThreadLeitura& t) {
    t.DefinirStatus(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
}

void TAquisicaoAplipack::Sincronizar(TThreadLeitura& t) { t.DefinirStatus(QStringLiteral("Executando Processo...")); }

QString TAquisicaoAplipack::GetValue(TThreadLeitura& t) {
    // 1. The next new message, or a stop.
    const std::optional<TMensagemEsteira> recebida = ProximaMensagem(t, false);
    const QString mensagem = recebida ? recebida->texto : QString();
    t.Log(QStringLiteral("Retorno PLC: ") + mensagem);
    const TMensagemAplipack m = LerMensagemAplipack(mensagem);
    // 2–3.
    if (!t.Parando() && m.erro == ERROR_0023) {
        t.vERRO = ERROR_0023;
        m_janela->setvControleValor(mensagem);
        return {};
    }
    if (t.Parando() || !recebida) return {};
    m_janela->setvControleValor(mensagem);
    // A message cut or holding control bytes is recorded as it came, refused.
    if (const QString erro = ErroMensagem(*recebida); !erro.isEmpty()) {
        t.vERRO = erro;
        return mensagem;
    }
    // 4–5.
    if (!m.erro.isEmpty()) {
        t.vERRO = m.erro;
        return {};
    }
    // 6. The pre-label of the code and its line.
    QString idPre;
    {
        Consulta q;
        q.Recurso(QStringLiteral("Q_PreEtiquetaAlfa")).Bind(QStringLiteral("vIdAlfanumerico"), m.codigoAlfa).Open();
        if (q.Eof()) {
            t.vERRO = ERROR_0004;
            return {};
        }
        idPre = FloatToStr(q.Campo(QStringLiteral("id_pre_etiqueta")).toDouble());
        t.vLinhaProducao = q.Campo(QStringLiteral("id_linha_producao")).toInt();
    }
    {
        Consulta ql;
        ql.Recurso(QStringLiteral("Q_LinhaProducao")).Bind(QStringLiteral("id_linha_producao"), t.vLinhaProducao).Open();
        if (ql.Eof()) {
            t.vERRO = ERROR_0014;
            t.linhaProducao = TLinhaCopiada();
            return {};
        }
        t.linhaProducao = TLinhaCopiada::DeRegistro(ql.Registro());
        t.vImprimiEtiquetaErro = ql.Campo(QStringLiteral("imprime_etiqueta_erro")).toInt();
    }
    // 7. The raw reading.
    QString erro;
    const QString leitura = MontarLeituraAplipack(mensagem, m.gramas, idPre, erro);
    if (!erro.isEmpty()) t.vERRO = erro;
    return leitura;
}

// --------------------------------------------------------------- Torfresma

TFilaEsteira* TAquisicaoTorfresma::Fila() const { return m_janela->Buffers().ssServerAutomatizacao; }

QString TAquisicaoTorfresma::GetValue(TThreadLeitura& t) {
    // 1. The next new message, or a stop; an error report always counts as new.
    const std::optional<TMensagemEsteira> recebida = ProximaMensagem(t, true);
    if (!recebida) return {};
    const QString mensagem = recebida->texto;
    if (const QString erro = ErroTorfresma(mensagem); !erro.isEmpty()) {
        t.vERRO = erro;
        m_janela->setvControleValor(QString());
    }
    // 2. A repeat of the previous message of its connection never gets
    // here (ProximaMensagem answers it again); the same reading from another
    // connection is handled by the rules (a recorded box: ERROR_0005).
    QString resultado = mensagem;
    m_janela->setvControleValor(mensagem);
    // 3.
    t.Log(QStringLiteral("FStringAnterior   = ") + t.FStringAnterior);
    t.Log(QStringLiteral("String Lida Atual = ") + mensagem);
    // A garbled, cut or control-laden reading is refused with its code
    // instead of ending the loop.
    if (!resultado.isEmpty() && t.vERRO.isEmpty()) t.vERRO = ErroMensagem(*recebida);
    if (!resultado.isEmpty() && t.vERRO.isEmpty()) t.vERRO = ValidarLeituraBruta(resultado);
    return resultado;
}

void TAquisicaoTorfresma::ResponderEsteira(TThreadLeitura& t, const QString& resposta) {
    t.Log(QStringLiteral("Resposta Torfresma: ") + resposta);
    // Its answer goes back where the message came from, and is kept for a repeat.
    if (const auto it = m_ultimas.find(m_conexao); it != m_ultimas.end()) it->second.respostas << resposta;
    if (m_disp) m_disp->Responder(m_conexao, resposta);
}

bool TAquisicaoTorfresma::Repetida(TThreadLeitura& t, const TMensagemEsteira& m, const TUltimaMensagem& anterior) {
    // Never answered (its cycle did not end): handled as a new arrival.
    if (anterior.respostas.isEmpty()) return false;
    t.Log(QStringLiteral("Mensagem repetida, resposta reenviada: ") + m.texto);
    for (const QString& r : anterior.respostas) {
        t.Log(QStringLiteral("Resposta Torfresma: ") + r);
        if (m_disp) m_disp->Responder(m.conexao, r);
    }
    return true;
}

}  // namespace vorka
