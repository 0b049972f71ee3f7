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
        m->texto = m->texto.trimmed();
        if (m->texto.isEmpty()) continue;
        // The message handled last, sent again, is not handled twice.
        if (m->texto == m_janela->vControleValor() && !(relatorioConta && !ErroTorfresma(m->texto).isEmpty())) {
            t.Log(QStringLiteral("Mensagem repetida ignorada: ") + m->texto);
            continue;
        }
        return m;
    }
    return std::nullopt;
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
    // Its answer goes back where it came from.
    m_conexao = recebida->conexao;
    if (const QString erro = ErroTorfresma(mensagem); !erro.isEmpty()) {
        t.vERRO = erro;
        m_janela->setvControleValor(QString());
    }
    // 2. The same raw reading as the previous one is not handled again.
    QString resultado = mensagem == t.FStringAnterior ? QString() : mensagem;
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
    if (m_disp) m_disp->Responder(m_conexao, resposta);
}

}  // namespace vorka
