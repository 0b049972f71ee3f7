/*
 * Runs a station's reading loop on its own thread: wait for a reading, check it, record a box or a
 * rejection, and tell the window. The acquisition object supplies the device side, and the window
 * is reached mostly through calls queued on the UI thread. Within a cycle vERRO decides the path:
 * empty means carry on, text means the reading ends as a rejected row. An exception or a lost
 * connection ends the loop instead, leaving its text in m_mensagemFalha. Both ways out pass
 * through PassosFinais, which closes the ports before the window gets the finished thread.
 */
#include "production/thread_leitura.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/metricas.h"
#include "common/thread_ui.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace vorka {

namespace {
// Guards the two hooks below. Callers take a copy under the lock and call it after release.
std::mutex g_mutexGanchos;
TPedidoEtiqueta g_pedidoEtiqueta;
TFabricaAquisicao g_fabricaAquisicao;

std::mutex g_mutexLeituras;
QList<qint64> g_leituras;
// Stays false until the first TomarLeiturasGravadas, so ids recorded before anyone asks are not
// kept.
bool g_leiturasPedidas = false;
// Nobody taking them for this long: the oldest go (a report that stopped reading).
constexpr qsizetype kMaximoLeiturasGuardadas = 1 << 20;

// Queues fn for the window on the UI thread; dropped if the window is gone.
void NaJanela(TLadoJanela* j, std::function<void()> fn) {
    QObject* contexto = j->ObjetoJanela();
    if (!contexto) {
        EnfileirarNaThreadUI(std::move(fn));
        return;
    }
    // Queued with the window's object as context, so Qt discards the call if that object is
    // destroyed first; j is therefore not used after its window.
    QMetaObject::invokeMethod(
        contexto, [fn = std::move(fn)] { ExecutarProtegido(nullptr, fn); }, Qt::QueuedConnection);
}

// Conveyors whose last string is kept in FStringAnterior, on accepted and rejected readings alike.
// The names are compared exactly, including case.
bool EsteiraComRepeticao(const QString& esteira) {
    return esteira == QStringLiteral("Asuan") || esteira == QStringLiteral("Torfresma");
}
}  // namespace

void InstalarPedidoEtiqueta(TPedidoEtiqueta pedido) {
    std::lock_guard l(g_mutexGanchos);
    g_pedidoEtiqueta = std::move(pedido);
}

TPedidoEtiqueta PedidoEtiquetaInstalado() {
    std::lock_guard l(g_mutexGanchos);
    return g_pedidoEtiqueta;
}

void InstalarFabricaAquisicao(TFabricaAquisicao fabrica) {
    std::lock_guard l(g_mutexGanchos);
    g_fabricaAquisicao = std::move(fabrica);
}

void TAquisicao::Aguardando(TThreadLeitura& t) { t.DefinirStatus(QStringLiteral("ERP Disponível - Aguardando...")); }
void TAquisicao::Sincronizar(TThreadLeitura& t) { t.DefinirStatus(QStringLiteral("Lendo Peso...")); }

TThreadLeitura::TThreadLeitura(TLadoJanela* janela, std::unique_ptr<TAquisicao> aquisicao)
    : m_janela(janela), m_aquisicao(std::move(aquisicao)) {
    setObjectName(QStringLiteral("vorka_leitura"));
    // This object belongs to the thread that created it, so the handler runs there, not in the
    // reading thread. FreeOnTerminate is read only at the end and may still be changed while the
    // thread runs.
    connect(this, &QThread::finished, this, [this] {
        if (FreeOnTerminate) deleteLater();
    });
    FRetorno.clear();
    // The cycles work from this copy of the window's values, taken while constructing, before the
    // thread runs.
    m_copia = m_janela->CopiarValores();
    vEsteira = m_copia.linhaSelecionada[QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")].toString();
    vImprimiEtiquetaErro = m_copia.linhaSelecionada[QStringLiteral("IMPRIME_ETIQUETA_ERRO")].toInt();
    m_janela->LimparLog();
    if (!m_aquisicao) {
        TFabricaAquisicao fabrica;
        {
            // The factory is copied and called outside the lock: it may take long, and one that
            // installed another factory would lock the same non-recursive mutex twice.
            std::lock_guard l(g_mutexGanchos);
            fabrica = g_fabricaAquisicao;
        }
        if (!fabrica) throw EVorka(QStringLiteral("Periféricos da estação não configurados para a leitura."));
        // The set-up may change vEsteira (conveyor sockets of the station).
        m_aquisicao = fabrica(*this);
        if (!m_aquisicao) Abort();
    }
}

// run() uses members of this class, so the wait has to happen here, before they are destroyed; the
// base destructor would come too late.
TThreadLeitura::~TThreadLeitura() {
    if (isRunning()) {
        Parar();
        wait();
    }
}

// Empties what belongs to one reading, so nothing of the previous box reaches the next row.
// FStringAnterior is left alone because it must outlast the cycle.
void TThreadLeitura::LimparLeitura() {
    const TBuffersRecepcao b = m_janela->Buffers();
    if (b.comPortLeitor) b.comPortLeitor->Limpar();
    if (b.comPortBalanca) b.comPortBalanca->Limpar();
    vERRO.clear();
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FPesoUN.clear();
    FSequencialProduto.clear();
    FRetorno.clear();
    numero_op.clear();
    layout_padrao = true;
    data_producao = QVariant();
    data_Validade = QVariant();
    data_abate = QVariant();
    vIdLoteEntrada = 0;
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
    // The server's time comes again with the next cycle's parameters.
    m_copia.parametros.Definir(QStringLiteral("agora_servidor"), QVariant());
}

// Only asks for the stop and does not wait. The flag is set before Interromper, so a wait that it
// ends already finds the request.
void TThreadLeitura::Parar() {
    requestInterruption();
    if (m_aquisicao) m_aquisicao->Interromper();
}

// Polled by waits. On the reading thread it also renews the pulse and checks the connection; other
// callers just get the flag. The flag is read again at the end because VigiarConexao may have set
// it in this very call.
bool TThreadLeitura::Parando() {
    if (QThread::currentThread() == this) Pulsar();
    if (!isInterruptionRequested() && QThread::currentThread() == this) VigiarConexao();
    return isInterruptionRequested();
}

void TThreadLeitura::Pulsar() {
    // Relaxed order is enough: the time stands alone and publishes no other data.
    m_pulso.store(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                  std::memory_order_relaxed);
}

void TThreadLeitura::VigiarConexao() {
    constexpr qint64 kPeriodoMs = 1000;
    // Limits the check to one per second, since waits may poll far more often. The first call
    // finds the timer invalid and checks at once; after a check at 0 ms, calls at 400 and 999 ms
    // return here and one at 1000 ms checks again.
    if (m_vigia.isValid() && m_vigia.elapsed() < kPeriodoMs) return;
    m_vigia.start();
    TDatabase* db = ProcurarConexao(QStringLiteral("Data_Base"));
    QString texto;
    if (!db || !db->ConexaoDaThreadPerdida(&texto)) return;
    {
        // The text is stored before the interruption is requested: run() tells a lost connection
        // from an ordinary stop by this message not being empty.
        QMutexLocker l(&m_mutexFalha);
        m_mensagemFalha = texto;
    }
    requestInterruption();
}

QString TThreadLeitura::MensagemFalha() const {
    QMutexLocker l(&m_mutexFalha);
    return m_mensagemFalha;
}

void TThreadLeitura::DesconectarThread() {
    if (m_aquisicao) m_aquisicao->Desconectar(*this);
}

void TThreadLeitura::DefinirStatus(const QString& texto) {
    // The queued call captures the window pointer and not this, because the thread object may be
    // gone when it runs.
    TLadoJanela* j = m_janela;
    NaJanela(j, [j, texto] { j->DefinirStatus(texto); });
}

void TThreadLeitura::Aguardando() { m_aquisicao->Aguardando(*this); }
void TThreadLeitura::Sincronizar() { m_aquisicao->Sincronizar(*this); }

void TThreadLeitura::ExecutaBotaoAtualizar() {
    TLadoJanela* j = m_janela;
    NaJanela(j, [j] { j->AtualizarGrade(); });
}

// An exception in a cycle leaves the loop for good; there is no retry here. ExcecaoNoCiclo catches
// its own recording errors, so PassosFinais is still reached when the database is away.
void TThreadLeitura::run() {
    Pulsar();
    try {
        Aguardando();
        FStringAnterior.clear();
        while (!isInterruptionRequested()) Ciclo();
        // The wait saw the database go: that ends the loop as a failure.
        const QString perda = MensagemFalha();
        if (!perda.isEmpty()) ExcecaoNoCiclo(perda);
    } catch (const std::exception& e) {
        QString texto = MensagemExcecao(e);
        // A statement outside Consulta (a transaction's begin or commit) says
        // only what the driver says; the operator is told the connection went.
        TDatabase* db = ProcurarConexao(QStringLiteral("Data_Base"));
        // An EConexaoPerdida is left as it is; only other exceptions are reworded, and only when
        // the connection is really lost.
        if (!dynamic_cast<const EConexaoPerdida*>(&e) && db && db->ConexaoDaThreadPerdida()) texto = TextoConexaoPerdida(texto);
        ExcecaoNoCiclo(texto);
    }
    PassosFinais();
}

void TThreadLeitura::Ciclo() {
    // A DBSync during the cycle switches the connection after it.
    TCicloConexao conexaoDoCiclo;
    Pulsar();
    // Cleared before the wait, since GetValue fills the buffers and fields anew.
    LimparLeitura();
    FRetorno = GetValue();
    ProcessarLeitura();
}

// Each step runs only while vERRO is empty, so the first error skips the rest and leads to
// GravarRejeicao. An empty FRetorno with no error, such as a wait's time-out, records nothing.
void TThreadLeitura::ProcessarLeitura() {
    // The cycle's time for the metrics: only a reading's (a wait's time-out has none).
    struct Cronometro {
        std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
        ~Cronometro() { metricas::CicloObservado(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count()); }
    };
    // Destroyed when the method exits, also by an exception, so the measured time includes the
    // recording of a rejection.
    std::optional<Cronometro> cronometro;
    if (!FRetorno.isEmpty() && metricas::Ativas()) cronometro.emplace();
    if (!FRetorno.isEmpty()) {
        Log(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + FRetorno);
        Sincronizar();
        if (EsteiraComRepeticao(vEsteira)) FStringAnterior = FRetorno;
        VerificarLeitura();
        if (vERRO.isEmpty()) {
            CalcularDerivados();
            BuscarDetalhesProduto(FCodigoProduto);
        }
        if (vERRO.isEmpty()) VerificarPesos();
        if (vERRO.isEmpty() && GravarCaixa()) {
            if (vEsteira == QStringLiteral("Torfresma")) m_aquisicao->ResponderEsteira(*this, QStringLiteral("200: Transação OK"));
            Aguardando();
            TLadoJanela* j = m_janela;
            // The weight is copied now; the next cycle may change Peso_Gravar before the window
            // runs the call.
            NaJanela(j, [j, kg = Peso_Gravar] { j->CaixaGravada(kg); });
            ExecutaBotaoAtualizar();
        }
    }
    if (!vERRO.isEmpty()) GravarRejeicao();
}

void RegistrarLeituraGravada(qint64 id) {
    std::lock_guard l(g_mutexLeituras);
    if (!g_leiturasPedidas) return;
    // Drops half at once instead of one id per insertion: at 1,048,576 ids the oldest 524,288 go,
    // and the new one makes 524,289.
    if (g_leituras.size() >= kMaximoLeiturasGuardadas) g_leituras.remove(0, kMaximoLeiturasGuardadas / 2);
    g_leituras.append(id);
}

QList<qint64> TomarLeiturasGravadas(int maximo) {
    std::lock_guard l(g_mutexLeituras);
    g_leiturasPedidas = true;
    // Takes the oldest ids first. With 5 stored, a maximo of 3 returns 3 and leaves 2; a negative
    // one counts as 0 and returns none, yet still turns the storing on.
    const qsizetype n = std::min<qsizetype>(std::max(maximo, 0), g_leituras.size());
    QList<qint64> r = g_leituras.first(n);
    g_leituras.remove(0, n);
    return r;
}

double TThreadLeitura::ProximoIdProducaoAutomatica() {
    Consulta q;
    q.Recurso(QStringLiteral("Q_SequenciaProducaoAutomatica")).Open();
    return q.Campo(QStringLiteral("id_producao_automatica")).toDouble();
}

void TThreadLeitura::InserirProducaoAutomatica(double id, const QVariant& idLinha, const QVariant& idPreEtiqueta,
                                               const QVariant& idLoteEntrada, const QVariant& dataProducao,
                                               const QString& stringPlc, const QString& mensagem,
                                               const QVariant& idTabelaPcp) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_InsereProducao_Automatica"))
        .Bind(QStringLiteral("id_producao_automatica"), id)
        .Bind(QStringLiteral("id_linha_producao"), idLinha)
        .Bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta)
        .Bind(QStringLiteral("id_lote_entrada"), idLoteEntrada)
        .Bind(QStringLiteral("data_producao"), dataProducao)
        .Bind(QStringLiteral("string_plc"), stringPlc)
        .Bind(QStringLiteral("mensagem_erro"), mensagem)
        .Bind(QStringLiteral("id_tabela_pcp"), idTabelaPcp)
        .ExecSQL();
    // Inside an entry transaction the id is only held in m_idLogEntrada, not announced as a
    // recorded reading.
    if (m_transacaoEntrada) m_idLogEntrada = id;
    else RegistrarLeituraGravada(qint64(id));
}

QVariant TThreadLeitura::PreEtiquetaNumerica() const {
    if (FNumeroCaixa.isEmpty()) return QVariant();
    // Text that is not a number gives a null value, so the row can still be inserted.
    const auto v = StrToFloatOpt(FNumeroCaixa.trimmed());
    return v ? QVariant(*v) : QVariant();
}

QVariant TThreadLeitura::LoteEntradaOuNulo() const {
    // LimparLeitura resets the lot to 0, which is therefore stored as null.
    return vIdLoteEntrada > 0 ? QVariant(vIdLoteEntrada) : QVariant();
}

void TThreadLeitura::GravarRejeicao() {
    if (EsteiraComRepeticao(vEsteira)) FStringAnterior = FRetorno;
    const double id = ProximoIdProducaoAutomatica();
    const QString idTexto = FloatToStr(id);
    // A reading rejected before its line was known has 0 here and takes the id of the line
    // selected at the start.
    const QVariant linha = vLinhaProducao != 0
                               ? QVariant(vLinhaProducao)
                               : m_copia.linhaSelecionada[QStringLiteral("id_linha_producao")];
    const QVariant pre = (!FNumeroCaixa.isEmpty() && vERRO != ERROR_0004) ? PreEtiquetaNumerica() : QVariant();
    InserirProducaoAutomatica(id, linha, pre, LoteEntradaOuNulo(), data_producao, FRetorno, vERRO,
                              numero_op.isEmpty() ? QVariant() : QVariant(numero_op));
    // The row is inserted first because the error label carries its id; if the insert throws,
    // neither the label nor the conveyor's 400 answer goes out.
    if (vImprimiEtiquetaErro == 1) m_janela->ImpressaoErro(1, idTexto, idioma_padrao);
    if (vEsteira == QStringLiteral("Torfresma")) m_aquisicao->ResponderEsteira(*this, QStringLiteral("400: ") + vERRO);
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::ExcecaoNoCiclo(const QString& mensagem) {
    Log(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
    {
        QMutexLocker l(&m_mutexFalha);
        // A blank message gets a text of its own, because an empty m_mensagemFalha means that
        // nothing failed.
        m_mensagemFalha = mensagem.trimmed().isEmpty() ? QStringLiteral("Falha sem mensagem na leitura.") : mensagem;
    }
    // Both flags are set before the database is touched, so they hold even if recording the
    // failure fails too. A restart is asked for only if the automatic option is on at this moment.
    m_janela->setvErroThread(true);
    m_janela->setvReiniciaThread(m_janela->cbReiniciaThread());
    try {
        const double id = ProximoIdProducaoAutomatica();
        InserirProducaoAutomatica(id, vLinhaProducao, PreEtiquetaNumerica(), LoteEntradaOuNulo(), data_producao,
                                  FRetorno, vERRO, QVariant());
    } catch (const std::exception& e) {
        // Nothing new for the grid (the database is away): no refresh to fail
        // in a second dialog beside the warning of the failure.
        Log(QStringLiteral("ERRO: falha ao registrar a exceção: ") + MensagemExcecao(e));
        return;
    }
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::PassosFinais() {
    pesagemAtiva = false;
    try {
        // Errors while closing are logged and go no further; otherwise the window would never be
        // handed the finished thread.
        if (m_aquisicao) m_aquisicao->FecharPortas(*this);
    } catch (const std::exception& e) {
        Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
    }
    Log(QStringLiteral("Finally do execute \"LiberaQuerys\""));
    Log(QStringLiteral("Finally do execute \"Terminate\""));
    // After an exception no stop may have been requested yet; from here on Parando() answers true.
    requestInterruption();
    TLadoJanela* j = m_janela;
    try {
        ExecutarNaThreadUI([j, this] { j->ExecutarDepoisThread(this); });
    } catch (const std::exception& e) {
        Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
    }
}

}  // namespace vorka
