// Acquisition of one reading (reader plus scale) and the first checks.
#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "production/thread_leitura.h"

#include <chrono>

namespace vorka {

namespace {
using namespace std::chrono;
// Longest a wait sleeps before it looks at the stop request again; a stop
// normally wakes it at once.
constexpr milliseconds FATIA_ESPERA{500};

void Rearmar(TBufferRecepcao* b) {
    if (b && b->Interrompido()) b->Rearmar();
}
}  // namespace

QString TThreadLeitura::GetValue() {
    Log(QStringLiteral("Inicio GetValue"));
    vERRO.clear();
    return m_aquisicao->GetValue(*this);
}

TAquisicaoLeitorBalanca::TAquisicaoLeitorBalanca(TLadoJanela* janela,
                                                 std::shared_ptr<TDispositivosLeitorBalanca> dispositivos)
    : m_janela(janela), m_disp(std::move(dispositivos)) {}

void TAquisicaoLeitorBalanca::Interromper() {
    // The buffers belong to the station; the thread that owns this strategy
    // is the one stopping, so waking every waiter is what is wanted.
    const TBuffersRecepcao b = m_janela->Buffers();
    for (TBufferRecepcao* x : {b.comPortLeitor, b.comPortBalanca, b.ssClientBalanca})
        if (x) x->Interromper();
}

void TAquisicaoLeitorBalanca::Desconectar(TThreadLeitura& t) {
    t.pesagemAtiva = false;
    if (m_disp) m_disp->FecharPortas();
}

void TAquisicaoLeitorBalanca::FecharPortas(TThreadLeitura& t) {
    if (m_disp) m_disp->FecharTodos();
}

QString TAquisicaoLeitorBalanca::GetValue(TThreadLeitura& t) {
    const TBuffersRecepcao b = m_janela->Buffers();
    QString resultado;
    // 1. Wait, blocked, for a barcode or a stop.
    QString codigo;
    while (!t.Parando()) {
        Rearmar(b.comPortLeitor);
        if (b.comPortLeitor->EsperarValor(FATIA_ESPERA)) {
            codigo = b.comPortLeitor->Retirar().trimmed();
            if (!codigo.isEmpty()) break;
        }
    }
    if (!codigo.isEmpty() && !t.Parando()) {
        // 2–3. Barcode length and pre-label.
        const TLeituraLeitor l = MontarLeituraLeitor(codigo);
        resultado = l.resultado;
        t.vERRO = l.erro;
        // 4. Pre-label and its line.
        if (t.vERRO.isEmpty()) {
            Consulta q;
            q.Recurso(QStringLiteral("Q_PreEtiquetaLeitor"))
                .Bind(QStringLiteral("id_pre_etiqueta"), NumeroPreEtiqueta(resultado.mid(9, 10)))
                .Open();
            if (q.Eof()) {
                t.vERRO = ERROR_0004;
            } else {
                t.vLinhaProducao = q.Campo(QStringLiteral("id_linha_producao")).toInt();
                Consulta ql;
                ql.Recurso(QStringLiteral("Q_LinhaProducao")).Bind(QStringLiteral("id_linha_producao"), t.vLinhaProducao).Open();
                // Kept for the error label of a rejection raised from here on.
                if (ql.Eof()) {
                    t.vERRO = ERROR_0014;
                    t.linhaProducao = TLinhaCopiada();
                } else {
                    t.linhaProducao = TLinhaCopiada::DeRegistro(ql.Registro());
                    t.vLimite = ql.Campo(QStringLiteral("timeout_pesagem")).toInt();
                    t.vImprimiEtiquetaErro = ql.Campo(QStringLiteral("imprime_etiqueta_erro")).toInt();
                }
            }
        }
        // 5. Weigh.
        if (t.vERRO.isEmpty()) {
            const auto peso = Pesar(t);
            if (!peso) {
                resultado.clear();   // stopped in the middle of a weighing: the box is not taken
            } else {
                const auto kg = peso->isEmpty() ? std::nullopt : StrToFloatOpt(*peso);
                if (!kg) t.vERRO = ERROR_0002;
                else resultado += TextoGramas(*kg);
            }
        }
    }
    // 7. Empty the ports' buffers.
    if (m_disp) m_disp->LimparPortas();
    return resultado;
}

std::optional<QString> TAquisicaoLeitorBalanca::Pesar(TThreadLeitura& t) {
    const TBuffersRecepcao b = m_janela->Buffers();
    TBufferRecepcao* fonte = m_disp->BalancaRede() ? b.ssClientBalanca : b.comPortBalanca;
    Rearmar(fonte);
    t.pesagemAtiva = true;
    m_disp->Pesando(true);
    Sincronizar(t);
    // A monotonic deadline: a weighing across midnight still ends on time.
    const auto fim = steady_clock::now() + milliseconds(qMax(0, t.vLimite));
    const milliseconds pausa(qMax(1, m_disp->PausaPesagemMs()));
    QString peso;
    for (;;) {
        QString texto = m_disp->BalancaRede() ? m_disp->TextoBalancaRede(fonte->Ler()) : fonte->Ler().trimmed();
        peso = texto.isEmpty() ? QString() : m_disp->LeituraGenerica(texto);
        if (t.Parando()) {
            t.pesagemAtiva = false;
            m_disp->Pesando(false);
            return std::nullopt;
        }
        const auto agora = steady_clock::now();
        if (agora >= fim) break;
        // Wait for new scale data, at most the pause between passes.
        fonte->EsperarEscrita(std::min(duration_cast<milliseconds>(fim - agora) + milliseconds(1), pausa));
    }
    t.pesagemAtiva = false;
    m_disp->Pesando(false);
    return peso;
}

void TThreadLeitura::VerificarLeitura() {
    TCamposLeitura c;
    CortarCodigos(FRetorno, c, vERRO);
    FCodigoProduto = c.codigoProduto;
    FNumeroCaixa = c.numeroCaixa;
    // 3. Box already used.
    if (vERRO.isEmpty()) {
        Consulta q;
        q.Recurso(QStringLiteral("Q_CaixaUtilizada"))
            .Bind(QStringLiteral("id_pre_etiqueta"), StrToFloatDef(FNumeroCaixa, 0))
            .Open();
        if (!q.Eof()) {
            vERRO = ERROR_0005;
            ImprimirEtiquetaPendente();
        }
    }
    // 4–5. Pre-label, its line and a pending sample.
    if (vERRO.isEmpty()) {
        Consulta q;
        q.Recurso(QStringLiteral("Q_PreEtiquetaLinha"))
            .Bind(QStringLiteral("id_pre_etiqueta"), NumeroPreEtiqueta(FNumeroCaixa))
            .Open();
        if (q.Eof()) {
            vERRO = ERROR_0004;
        } else {
            vLinhaProducao = q.Campo(QStringLiteral("id_linha_producao")).toInt();
            codigoEmpresaLinha = q.Campo(QStringLiteral("codigo_empresa"));
            Consulta ql;
            ql.Recurso(QStringLiteral("Q_LinhaProducao")).Bind(QStringLiteral("id_linha_producao"), vLinhaProducao).Open();
            if (ql.Eof()) {
                vERRO = ERROR_0014;
                linhaProducao = TLinhaCopiada();
            } else {
                linhaProducao = TLinhaCopiada::DeRegistro(ql.Registro());
                vImprimiEtiquetaErro = ql.Campo(QStringLiteral("imprime_etiqueta_erro")).toInt();
            }
            if (AmostraPendente(q.Campo(QStringLiteral("amostra")), q.Campo(QStringLiteral("data_coleta_amostra"))))
                vERRO = ERROR_0018;
        }
    }
    // 6–7. Weight and pieces.
    CortarPesoPecas(FRetorno, vEsteira, c, vERRO);
    FTemperatura = c.temperatura;
    FTipoLinha = c.tipoLinha;
    FPeso = c.peso;
    FPecas = c.pecas;
    Peso_Gravar = c.pesoGravar;
}

}  // namespace vorka
