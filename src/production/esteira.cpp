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
// Longest a wait sleeps before it looks at the stop request again; a write
// or a stop normally wakes it at once.
constexpr std::chrono::milliseconds FATIA_ESPERA{500};

TBufferRecepcao* Exigir(TBufferRecepcao* b) {
    if (!b) throw EVorka(QStringLiteral("Socket da esteira não configurado nesta estação."));
    return b;
}
}  // namespace

TAquisicaoEsteira::TAquisicaoEsteira(TLadoJanela* janela, std::shared_ptr<TDispositivosEsteira> dispositivos)
    : m_janela(janela), m_disp(std::move(dispositivos)) {}

void TAquisicaoEsteira::Interromper() {
    if (TBufferRecepcao* b = Buffer()) b->Interromper();
}

void TAquisicaoEsteira::Desconectar(TThreadLeitura&) {
    if (m_disp) m_disp->FecharEsteira();
}

void TAquisicaoEsteira::FecharPortas(TThreadLeitura&) {
    if (m_disp) m_disp->FecharTodos();
}

// ---------------------------------------------------------------- Aplipack

TBufferRecepcao* TAquisicaoAplipack::Buffer() const { return m_janela->Buffers().ssClientAutomatizacao; }

void TAquisicaoAplipack::Aguardando(TThreadLeitura& t) {
    t.DefinirStatus(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
}

void TAquisicaoAplipack::Sincronizar(TThreadLeitura& t) { t.DefinirStatus(QStringLiteral("Executando Processo...")); }

QString TAquisicaoAplipack::GetValue(TThreadLeitura& t) {
    TBufferRecepcao* b = Exigir(Buffer());
    // 1. A message that is new (not the one handled last), or a stop.
    QString mensagem;
    while (!t.Parando()) {
        if (b->Interrompido()) b->Rearmar();
        mensagem = b->Ler().trimmed();
        if (!mensagem.isEmpty() && mensagem != m_janela->vControleValor()) break;
        b->EsperarEscrita(FATIA_ESPERA);
    }
    t.Log(QStringLiteral("Retorno PLC: ") + mensagem);
    const TMensagemAplipack m = LerMensagemAplipack(mensagem);
    // 2–3.
    if (!t.Parando() && m.erro == ERROR_0023) {
        t.vERRO = ERROR_0023;
        m_janela->setvControleValor(mensagem);
        return {};
    }
    if (t.Parando()) return {};
    m_janela->setvControleValor(mensagem);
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

TBufferRecepcao* TAquisicaoTorfresma::Buffer() const { return m_janela->Buffers().ssServerAutomatizacao; }

QString TAquisicaoTorfresma::GetValue(TThreadLeitura& t) {
    TBufferRecepcao* b = Exigir(Buffer());
    // 1. A new message, or a stop; an error report always counts as new.
    QString mensagem;
    while ((mensagem.isEmpty() || mensagem == m_janela->vControleValor()) && !t.Parando()) {
        if (b->Interrompido()) b->Rearmar();
        mensagem = b->Ler().trimmed();
        const QString erro = ErroTorfresma(mensagem);
        if (!erro.isEmpty()) {
            t.vERRO = erro;
            m_janela->setvControleValor(QString());
            b->Limpar();
            continue;
        }
        if (mensagem.isEmpty() || mensagem == m_janela->vControleValor()) b->EsperarEscrita(FATIA_ESPERA);
    }
    // Stopped while nothing new had come: no reading.
    if (t.vERRO.isEmpty() && (mensagem.isEmpty() || mensagem == m_janela->vControleValor())) return {};
    // 2. The same raw reading as the previous one is not handled again.
    QString resultado = mensagem == t.FStringAnterior ? QString() : mensagem;
    m_janela->setvControleValor(mensagem);
    // 3.
    t.Log(QStringLiteral("FStringAnterior   = ") + t.FStringAnterior);
    t.Log(QStringLiteral("String Lida Atual = ") + mensagem);
    // A garbled reading is refused with its code instead of ending the loop.
    if (!resultado.isEmpty() && t.vERRO.isEmpty()) t.vERRO = ValidarLeituraBruta(resultado);
    return resultado;
}

void TAquisicaoTorfresma::ResponderEsteira(TThreadLeitura& t, const QString& resposta) {
    t.Log(QStringLiteral("Resposta Torfresma: ") + resposta);
    if (m_disp) m_disp->Responder(resposta);
}

}  // namespace vorka
