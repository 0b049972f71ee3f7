#pragma once
// The reading thread: one cycle per box, from a reading to a recorded
// production entry (or a recorded rejection). Its steps are spread over
// files named after their role: leitura.cpp (acquisition and first checks),
// ordem_producao.cpp (order, product, dates, tare, weights),
// lote_separacao.cpp (lots and samples), lote_entrada.cpp (recording).
#include "production/aquisicao.h"
#include "production/lado_janela.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vorka {

class TThreadLeitura;

// Label request of an accepted box (filled by the label side). Raising makes
// the request fail (ERROR_9992).
using TPedidoEtiqueta = std::function<void(TThreadLeitura& t, int qtd, const QString& numeroCaixa)>;
void InstalarPedidoEtiqueta(TPedidoEtiqueta pedido);
TPedidoEtiqueta PedidoEtiquetaInstalado();

// Durable label of an accepted box (filled by the label side).
struct TEtiquetaCaixa {
    // The label request of the box being recorded, as it is kept with the
    // box (text; empty when there is none).
    std::function<QString(TThreadLeitura& t, const QString& numeroCaixa)> registrar;
    // A box read again whose label is not known printed gets it: nullopt
    // when it has none pending, else whether it printed.
    std::function<std::optional<bool>(TThreadLeitura& t)> imprimirPendente;
};
void InstalarEtiquetaCaixa(TEtiquetaCaixa etiqueta);

// The production-log rows this process's reading threads recorded (once
// committed), for the report of what this station read: several stations may
// record rows of one line. Kept only after the first take, each id once.
void RegistrarLeituraGravada(qint64 id);
QList<qint64> TomarLeiturasGravadas(int maximo = 1 << 20);

// Strategy of a line, chosen by the station's set-up when no strategy is
// given to the thread. Raising aborts the creation.
using TFabricaAquisicao = std::function<std::unique_ptr<TAquisicao>(TThreadLeitura& t)>;
void InstalarFabricaAquisicao(TFabricaAquisicao fabrica);

class TThreadLeitura : public QThread {
    Q_OBJECT
public:
    // Created suspended; start() runs the loop. Runs on the UI thread.
    explicit TThreadLeitura(TLadoJanela* janela, std::unique_ptr<TAquisicao> aquisicao = nullptr);
    ~TThreadLeitura() override;

    // Per-cycle reset (also called by the window before starting).
    void LimparLeitura();
    // Stop asked by the window: wakes every wait; the loop ends at the end of
    // its running cycle.
    void Parar();
    void DesconectarThread();
    bool FreeOnTerminate = true;

    TLadoJanela* Janela() const { return m_janela; }
    TAquisicao* Aquisicao() const { return m_aquisicao.get(); }
    const TCopiaJanela& Copia() const { return m_copia; }
    void Log(const QString& texto) { if (m_janela) m_janela->Monitoragem(texto); }
    // The waits of an acquisition ask this at least twice a second. On the
    // thread itself it also looks at the thread's database connection, at
    // most once a second and without a round trip: a lost one stops the loop
    // as a failure (MensagemFalha).
    bool Parando();
    // Text of the failure that ended the loop (empty when it was stopped).
    QString MensagemFalha() const;
    // The loop's heartbeat (any thread): steady-clock time in ns of its last
    // sign of life, each cycle and each look at Parando() from the thread's
    // own waits; 0 before the loop runs. A loop stuck in one call stops it.
    qint64 UltimoPulsoNs() const { return m_pulso.load(std::memory_order_relaxed); }
    void DefinirStatus(const QString& texto);   // queued onto the UI thread

    // --- reading ---
    QString FRetorno, FStringAnterior, FCodigoProduto, FSequencialProduto, FNumeroCaixa, FTemperatura, FTipoLinha,
        FPecas, FPeso, FPesoUN;
    // --- state ---
    QString vEsteira, vERRO;
    int vLinhaProducao = 0, vImprimiEtiquetaErro = 0, vLimite = 0;
    std::atomic<bool> pesagemAtiva{false};
    bool layout_padrao = true;
    QVariant codigoEmpresaLinha;   // company of the pre-label's line
    TLinhaCopiada linhaProducao;   // last row of Q_LinhaProducao
    // --- order and product ---
    QString numero_op, Operacao, v_origem, Origem, numero_lote, operacao_lote, sexo, v_especieMovimento;
    double vIdTabelaPcP = -1, generica = 0, idioma_padrao = 0, idioma = 0, layout_impressao = 0, parametro_lote = 0,
           codigo_almoxarifado = 0, tipo_movimento = 0, vIdProcesso = 0, vIdLoteEntrada = 0;
    bool data_etiqueta_informada_op = false, v_permite_data_abate_impres_etq = false,
         v_imprime_data_abate_reprocesso = false, utilizaControlePC = false, DataProducaoDataAbate = false,
         producao = false, reprocessa = false, reimpressao = false;
    QVariant utiliza_rendimento;
    TLinhaCopiada ordemProducao;   // first row of Q_OrdemProducao
    TLinhaCopiada detalhe;         // row of Q_DetalhesProduto (empty: no row)
    bool detalheAberto = false;
    // --- weights ---
    double Peso_Gravar = 0, p_tara = 0, peso_minimo = 0, peso_maximo = 0, peca_minima = 0, peca_maxima = 0,
           vPesoPadraoReal = 0, pesopadraoMinimo = 0, pesopadraoMaximo = 0, tara_embalagem = 0,
           peso_embalagem_externa = 0, peso_embalagem_agregado = 0, taraAgregada = 0, vUtilizaEmbalagemPlastica = 0,
           p_pesoCarretilha = 0, p_pesoGancheira = 0, vTaraTotalRecipiente = 0;
    // --- dates ---
    QVariant data_producao, data_impressa, data_Validade, data_abate;
    QDateTime p_data;

    // Steps of a cycle (public so the label side and tests can drive them).
    QString GetValue();
    // Everything of a cycle after the reading: checks, lots, recording.
    void ProcessarLeitura();
    void VerificarLeitura();            // cutting and first checks
    void CalcularDerivados();           // Operacao, Origem, warehouse
    void BuscarDetalhesProduto(const QString& codigo);
    void BuscarOrdemProducao(const QString& codigo);
    void CalcularDatas();
    void CalcularTara();
    void VerificarPesos();
    void SepararLote();
    // Lots and pre-label of the box, then its recording, in one transaction:
    // a box refused at the recording leaves lot and pre-label as they were.
    bool GravarCaixa();
    bool GravarProducao();              // accepted box: entry, conclusion, log row, label
    QString GerarNumeroCaixa();
    bool TravarItemConcluido();         // locks the order item; true when already concluded
    void VerificaQuantidadeProduzida();
    void GerarEtiqueta(int qtd, const QString& numeroCaixa);
    // A box already recorded, read again: its label when it never printed.
    void ImprimirEtiquetaPendente();
    void GravarRejeicao();
    // A new production-log id from its sequence.
    double ProximoIdProducaoAutomatica();
    // One production-log row.
    void InserirProducaoAutomatica(double id, const QVariant& idLinha, const QVariant& idPreEtiqueta,
                                   const QVariant& idLoteEntrada, const QVariant& dataProducao,
                                   const QString& stringPlc, const QString& mensagem, const QVariant& idTabelaPcp);
    // Bindings shared by the log rows of a cycle.
    QVariant PreEtiquetaNumerica() const;
    QVariant LoteEntradaOuNulo() const;

protected:
    void run() override;

private:
    void Ciclo();
    void PassosFinais();
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    bool GravarEntradaAtomica();
    // Runs fn so that a failure it swallows does not spoil an open transaction.
    void ProtegerNaTransacao(const std::function<void()>& fn);
    void ExcecaoNoCiclo(const QString& mensagem);

    TLadoJanela* m_janela = nullptr;
    TCopiaJanela m_copia;
    std::unique_ptr<TAquisicao> m_aquisicao;
    void VigiarConexao();
    void Pulsar();
    std::atomic<qint64> m_pulso{0};
    QString m_numeroCaixa;
    QElapsedTimer m_vigia;          // last look at the connection
    mutable QMutex m_mutexFalha;
    QString m_mensagemFalha;        // under m_mutexFalha
    bool m_emTransacao = false;   // GravarCaixa's transaction is open
    bool m_transacaoEntrada = false;   // the accepted row waits for the entry's commit
    double m_idLogEntrada = 0;
    QVariant m_qtdPcTara;   // pieces bound to the tare question (kept when a reading has none)
};

}  // namespace vorka
