#include "production/sessao_producao.h"

#include "common/banco.h"
#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"
#include "labels/gera_etiqueta.h"
#include "labels/impressora.h"
#include "production/pedido_etiqueta.h"
#include "peripherals/perifericos_estacao.h"
#include "production/dispositivos_estacao.h"
#include "production/opc_asuan.h"
#include "production/thread_leitura.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <utility>

// The operator reads the session's texts in the window: they keep the
// window's translation context.
namespace vorka {

namespace {
std::mutex g_mutexCriador;
TSessaoProducao::TCriadorThread g_criadorThread;

const QString kAsuan = QStringLiteral("Asuan");
constexpr int kIntervaloReinicio = 1500000;
// The operator's clicks closer than this to the last start or stop are dropped.
constexpr qint64 kIntervaloCliqueMs = 1000;

// Reading threads of the open sessions (main thread only), for the bounded
// waits of a session's close and of the way out.
struct TThreadDaSessao {
    const TSessaoProducao* sessao;
    QPointer<QThread> thread;
};
QList<TThreadDaSessao> g_threadsLeitura;
QList<QPointer<TSessaoProducao>> g_sessoes;
// The automatic restart's probes of the server (main thread only): they
// touch no session, but run library code, so the way out waits for them too.
QList<QPointer<QThread>> g_sondas;

TLadoJanela* LadoDaThread(QThread* t) {
    auto* r = qobject_cast<TThreadLeitura*>(t);
    return r ? r->Janela() : nullptr;
}

// A log line for the faces of the session, while monitoring; they hear of it
// on the main thread only. Safe from any thread.
void EnviarLinhaLog(const TEstadoProducao& estado, QPointer<TSessaoProducao> s, const QString& msg) {
    if (!estado.monitorar) return;
    const QString linha = TSessaoProducao::LinhaLog(QDateTime::currentDateTime(), msg);
    if (NaThreadUI()) {
        if (s) emit s->linhaLog(linha);
        return;
    }
    EnfileirarNaThreadUI([s, linha] {
        if (s) emit s->linhaLog(linha);
    });
}

TLinhaCopiada PrimeiraLinha(const QString& recurso, const QList<QPair<QString, QVariant>>& binds = {}) {
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(recurso);
    for (const auto& [n, v] : binds) q.Bind(n, v);
    q.Open();
    if (q.Eof()) return {};
    return TLinhaCopiada::DeRegistro(q.Registro());
}
}  // namespace

// The reading thread's door to its session. The session may close while its
// thread still runs; then the door is shut and the thread sees only the
// shared state (flags, buffers, copied parameters), never the session.
class TLadoJanelaDesligavel : public TLadoJanela {
public:
    explicit TLadoJanelaDesligavel(std::shared_ptr<TEstadoProducao> estado) : m_estado(std::move(estado)) {}

    QPointer<TSessaoProducao> Sessao() const {
        QMutexLocker l(&m_estado->mutex);
        return m_estado->sessao;
    }
    // The devices this door's thread set up in its construction (none for
    // "Asuan" lines); set on the main thread before the thread starts.
    TPerifericosEstacao* Perifericos() const { return m_perifericos.get(); }
    void DefinirPerifericos(std::shared_ptr<TPerifericosEstacao> p) { m_perifericos = std::move(p); }
    std::shared_ptr<TEstadoProducao> Estado() const { return m_estado; }
    void DefinirThread(QThread* t) { m_thread = t; }

    TCopiaJanela CopiarValores() override {
        auto s = Sessao();
        return s ? s->CopiarValores() : TCopiaJanela{};
    }
    void LimparLog() override {
        if (auto s = Sessao()) s->LimparLog();
    }
    TBuffersRecepcao Buffers() override {
        TBuffersRecepcao b;
        if (auto* p = m_perifericos.get()) {
            b.comPortLeitor = &p->vRetornoComPortLeitor;
            b.comPortBalanca = &p->vRetornoComPortBalanca;
            b.ssClientBalanca = &p->vRetornossClientBalanca;
            b.ssClientAutomatizacao = &p->vRetornossClientAutomatizacao;
            b.ssServerAutomatizacao = &p->vRetornossServerAutomatizacao;
        }
        return b;
    }
    QString vControleValor() const override {
        QMutexLocker l(&m_estado->mutex);
        return m_estado->vControleValor;
    }
    void setvControleValor(const QString& v) override {
        QMutexLocker l(&m_estado->mutex);
        m_estado->vControleValor = v;
    }
    void setcodigoSIF(int sif) override { m_estado->codigoSIF = sif; }
    // An error ends this door's thread only; a later production has its own.
    bool vErroThread() const override { return m_erroThread; }
    void setvErroThread(bool v) override { m_erroThread = v; }
    bool vReiniciaThread() const override { return m_estado->vReiniciaThread; }
    void setvReiniciaThread(bool v) override { m_estado->vReiniciaThread = v; }
    bool cbReiniciaThread() const override { return m_estado->cbReiniciaThread; }

    void Monitoragem(const QString& msg) override { EnviarLinhaLog(*m_estado, Sessao(), msg); }

    bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) override;

    // The main-thread calls find the session only while it is open.
    void DefinirStatus(const QString& texto) override {
        if (auto s = Sessao()) s->DefinirStatus(texto);
    }
    void AtualizarGrade() override {
        if (auto s = Sessao()) s->AtualizarGrade();
    }
    void PararProcesso() override {
        if (auto s = Sessao()) s->PararProcesso();
    }
    void AguardandoOperador(const QString& texto) override {
        if (auto s = Sessao()) s->AguardandoOperador(texto);
    }
    void CaixaGravada(double pesoKg) override {
        if (auto s = Sessao()) emit s->caixaGravada(pesoKg);
    }
    void ExecutarDepoisThread(TThreadLeitura* t) override {
        if (auto s = Sessao()) s->FimDaThread(m_thread, m_erroThread, t ? t->MensagemFalha() : QString());
    }

private:
    std::shared_ptr<TEstadoProducao> m_estado;
    std::shared_ptr<TPerifericosEstacao> m_perifericos;
    std::atomic<bool> m_erroThread{false};
    QThread* m_thread = nullptr;
};

bool TLadoJanelaDesligavel::ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) {
    QString porta, terminal;
    {
        QMutexLocker l(&m_estado->mutex);
        porta = m_estado->portaImpressora1;
        terminal = m_estado->nomeEstacao;
    }
    // The error layout of the line of the last pre-label the thread looked up.
    QVariant layout;
    if (auto* t = qobject_cast<TThreadLeitura*>(m_thread)) layout = t->linhaProducao.Campo(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"));
    // A stopping production does not wait for the operator's answer.
    QThread* t = m_thread;
    return vorka::ImpressaoErro(qtd, numeroCaixa, idioma, porta, layout, terminal,
                                [t] { return t && t->isInterruptionRequested(); },
                                [this](const QString& texto) { AguardandoOperador(texto); });
}

namespace {

std::mutex g_mutexEsteiras;
QHash<QString, TFabricaAquisicaoEsteira> g_esteiras;

TConexaoEsteira ConexaoDaLinha(const TLinhaCopiada& l) {
    TConexaoEsteira c;
    c.existe = !l.Vazia();
    c.host = l.Campo(QStringLiteral("HOST_AUTOMATIZACAO")).toString();
    c.porta = l.Campo(QStringLiteral("PORT_AUTOMATIZACAO")).toInt();
    return c;
}

TFabricaAquisicaoEsteira FabricaRegistrada(const QString& esteira) {
    std::lock_guard l(g_mutexEsteiras);
    return g_esteiras.value(esteira);
}

// "Asuan" conveyors: the PLC's tags; the station's reader, scale and
// conveyor sockets are never set up for them.
std::unique_ptr<TAquisicao> AquisicaoAsuan(TThreadLeitura& t) {
    if (TFabricaAquisicaoEsteira fabrica = FabricaRegistrada(kAsuan)) return fabrica(t, nullptr);
    return std::make_unique<TAquisicaoAsuan>(t);
}

// Runs in the construction of each reading thread of a session, on the main
// thread: the thread gets devices of its own, which only its final steps
// close, so a production started while the previous thread still finishes
// its cycle keeps its reader, scale and sockets.
std::unique_ptr<TAquisicao> AquisicaoDaSessao(TThreadLeitura& t) {
    auto* lado = dynamic_cast<TLadoJanelaDesligavel*>(t.Janela());
    if (!lado) throw EVorka(QStringLiteral("Periféricos da estação não configurados para a leitura."));
    if (t.vEsteira == kAsuan) return AquisicaoAsuan(t);

    auto estado = lado->Estado();
    const TLinhaCopiada& sel = t.Copia().linhaSelecionada;
    TLinhaPerifericos l;
    l.todas = sel.Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble() == 0;
    l.codigoEmpresa = sel.Campo(QStringLiteral("CODIGO_EMPRESA")).toInt();
    l.linha = ConexaoDaLinha(sel);
    {
        QMutexLocker m(&estado->mutex);
        l.todasAplipack = ConexaoDaLinha(estado->todasAplipack);
        l.todasTorfresma = ConexaoDaLinha(estado->todasTorfresma);
    }
    std::shared_ptr<TPerifericosEstacao> p = NovosPerifericosEstacao();
    // The devices' notes go to the session's log, even after this door is gone.
    auto porta = std::make_shared<TLadoJanelaDesligavel>(estado);
    p->DefinirLog([porta](const QString& texto) { porta->Monitoragem(texto); });
    try {
        p->VerificarPerifericos(l, t.vEsteira);
        lado->DefinirPerifericos(p);
        // What the scale shows, as its handlers decode it, for the faces.
        QPointer<TSessaoProducao> sessao;
        {
            QMutexLocker m(&estado->mutex);
            sessao = estado->sessao;
        }
        if (sessao)
            QObject::connect(p.get(), &TPerifericosEstacao::pesoAoVivo, sessao,
                             [s = sessao.data(), casas = p->parametroPeriferico.NumeroDecimais](double kg, bool estavel) {
                                 emit s->pesoBalanca(kg, estavel, casas);
                             });
        // The station's own strategies: conveyor sockets by maker, else reader and scale.
        if (TFabricaAquisicaoEsteira esteira = FabricaRegistrada(t.vEsteira)) return esteira(t, p);
        return CriarAquisicaoEstacao(t.Janela(), p, t.vEsteira);
    } catch (...) {
        lado->DefinirPerifericos(nullptr);
        p->FecharDispositivos(TPerifericosEstacao::Todos);
        throw;
    }
}

}  // namespace

void RegistrarAquisicaoEsteira(const QString& esteira, TFabricaAquisicaoEsteira fabrica) {
    std::lock_guard l(g_mutexEsteiras);
    g_esteiras.insert(esteira, std::move(fabrica));
}

// ---------------------------------------------------------------------------

TSessaoProducao::TSessaoProducao(QObject* pai) : QObject(pai), m_estado(std::make_shared<TEstadoProducao>()) {
    setObjectName(QStringLiteral("SessaoProducao"));
    m_estado->sessao = this;
    g_sessoes << this;
    static std::once_flag fabrica;
    std::call_once(fabrica, [] {
        InstalarFabricaAquisicao(&AquisicaoDaSessao);
        InstalarGeracaoEtiqueta();
    });
    m_timerAsuan = new QTimer(this);
    m_timerAsuan->setObjectName(QStringLiteral("TimerThread"));
    m_timerAsuan->setInterval(kIntervaloReinicio);
    m_timerReinicio = new QTimer(this);
    m_timerReinicio->setSingleShot(true);
    // Handlers; none lets an exception into the event loop.
    connect(m_timerAsuan, &QTimer::timeout, this, [this] { ExecutarProtegido(this, [this] { TimerThreadTimer(); }); });
    connect(m_timerReinicio, &QTimer::timeout, this, [this] { ExecutarProtegido(this, [this] { TentarReinicio(); }); });
    m_status = QStringLiteral("Parado");
}

TSessaoProducao::~TSessaoProducao() {
    Fechar();
    g_sessoes.removeAll(this);
    g_sessoes.removeAll(nullptr);
}

// ---- opening ----

void TSessaoProducao::Abrir() {
    if (std::exchange(m_fechada, false)) {
        QMutexLocker l(&m_estado->mutex);
        m_estado->sessao = this;
    }
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(QStringLiteral("Q_Empresa")).Open();
    m_linhasEmpresa.clear();
    while (!q.Eof()) {
        m_linhasEmpresa << TLinhaCopiada::DeRegistro(q.Registro());
        q.Next();
    }
    m_linhaAtual = m_linhasEmpresa.isEmpty() ? -1 : 0;
    if (m_linhaAtual >= 0)
        m_processo = PrimeiraLinha(QStringLiteral("Q_Processo"),
                                   {{QStringLiteral("ID_LINHA_PRODUCAO"), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()}});
    emit linhasLidas();
    m_todasAplipack = PrimeiraLinha(QStringLiteral("Q_ValidaTodasLinhasAplipack"));
    m_todasTorfresma = PrimeiraLinha(QStringLiteral("Q_ValidaTodasLinhasTorfresma"));
    {
        QMutexLocker l(&m_estado->mutex);
        m_estado->todasAplipack = m_todasAplipack;
        m_estado->todasTorfresma = m_todasTorfresma;
    }
    m_data = DataHoraServidor().date();
    const QString estacao = vorka::NomeEstacao();
    const double empresa = LinhaAtual().Campo(QStringLiteral("CODIGO_EMPRESA")).toDouble();
    m_parametros = PrimeiraLinha(QStringLiteral("Q_Parametros"), {{QStringLiteral("codigo_empresa"), empresa}});
    m_estado->codigoSIF = m_parametros.Campo(QStringLiteral("SIF")).toInt();
    m_parametrosProducao = PrimeiraLinha(QStringLiteral("Q_ParametrosProducao"),
                                         {{QStringLiteral("CODIGO_EMPRESA"), empresa}, {QStringLiteral("NOME_ESTACAO"), estacao}});
    {
        QMutexLocker l(&m_estado->mutex);
        m_estado->portaImpressora1 = m_parametrosProducao.Campo(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
        m_estado->nomeEstacao = estacao;
    }
    DefinirStatus(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Aguardando iniciar o processo..."));
    m_timerAsuan->stop();
    m_timerAsuan->setInterval(kIntervaloReinicio);
}

int TSessaoProducao::IndiceDaLinha(qint64 idLinha) const {
    // The id comes as whatever number type the query gave.
    for (int k = 0; k < m_linhasEmpresa.size(); ++k)
        if (qRound64(m_linhasEmpresa[k].Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()) == idLinha) return k;
    return -1;
}

const TLinhaCopiada& TSessaoProducao::LinhaAtual() const {
    static const TLinhaCopiada vazia;
    if (m_linhaAtual < 0 || m_linhaAtual >= m_linhasEmpresa.size()) return vazia;
    return m_linhasEmpresa[m_linhaAtual];
}

void TSessaoProducao::EscolherLinha(int indice) {
    if (indice < 0 || indice >= m_linhasEmpresa.size() || indice == m_linhaAtual) return;
    m_linhaAtual = indice;
    m_processo = PrimeiraLinha(QStringLiteral("Q_Processo"),
                               {{QStringLiteral("ID_LINHA_PRODUCAO"), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()}});
    emit linhaEscolhida(indice);
}

QString TSessaoProducao::NomeEstacao() const {
    QMutexLocker l(&m_estado->mutex);
    return m_estado->nomeEstacao;
}

bool TSessaoProducao::PodeIniciar() const {
    return !NomeEstacao().isEmpty() && !LinhaAtual().Campo(QStringLiteral("DESCRICAO")).toString().isEmpty() &&
           m_data.isValid();
}

bool TSessaoProducao::LinhaAsuan() const {
    return LinhaAtual().Campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString() == kAsuan;
}

void TSessaoProducao::DefinirReinicioAutomatico(bool v) { m_estado->cbReiniciaThread = v; }

// ---- status ----

void TSessaoProducao::MudarStatus(const QString& texto) {
    m_status = texto;
    emit statusMudou(texto);
}

void TSessaoProducao::DefinirStatus(const QString& texto) {
    // While the line waits for the operator's "Ok" the status says so; the
    // thread's later text shows once the message is answered.
    if (m_esperasOperador > 0) {
        m_statusDepoisDaEspera = texto;
        return;
    }
    MudarStatus(texto);
}

void TSessaoProducao::AguardandoOperador(const QString& texto) {
    if (!texto.isEmpty()) {
        if (!m_produzindo) return;
        if (m_esperasOperador++ == 0) {
            m_statusDepoisDaEspera = m_status;
            Monitoragem(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Linha aguardando o Ok da mensagem da impressora"));
            emit esperaOperadorMudou(true);
        }
        MudarStatus(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Aguardando impressora: %1").arg(texto.simplified()));
        return;
    }
    if (m_esperasOperador == 1) FimDaEsperaOperador(true);
    else if (m_esperasOperador > 1) --m_esperasOperador;
}

void TSessaoProducao::FimDaEsperaOperador(bool restaurarStatus) {
    const bool esperava = std::exchange(m_esperasOperador, 0) > 0;
    const QString depois = std::exchange(m_statusDepoisDaEspera, QString());
    if (!esperava || !m_produzindo) return;
    emit esperaOperadorMudou(false);
    if (restaurarStatus) MudarStatus(depois);
}

// ---- start and stop ----

void TSessaoProducao::DefinirCriadorThread(TCriadorThread criador) {
    std::lock_guard l(g_mutexCriador);
    g_criadorThread = std::move(criador);
}

QString TSessaoProducao::EsteiraDaThread(QThread* t) {
    if (!t) return {};
    if (auto* r = qobject_cast<TThreadLeitura*>(t)) return r->vEsteira;
    return t->property("vEsteira").toString();
}

void TSessaoProducao::PararThread(QThread* t, bool desconectar) {
    if (auto* r = qobject_cast<TThreadLeitura*>(t)) {
        if (desconectar) r->DesconectarThread();
        r->Parar();
        return;
    }
    t->requestInterruption();
}

TPerifericosEstacao* TSessaoProducao::Perifericos() const {
    QThread* t = m_thread.data();
    auto* lado = t ? dynamic_cast<TLadoJanelaDesligavel*>(LadoDaThread(t)) : nullptr;
    return lado ? lado->Perifericos() : nullptr;
}

bool TSessaoProducao::CliqueCedoDemais() const {
    return m_ultimaMudanca.isValid() && m_ultimaMudanca.elapsed() < kIntervaloCliqueMs;
}

QThread* TSessaoProducao::CriarThread() {
    auto* lado = new TLadoJanelaDesligavel(m_estado);
    QThread* t = nullptr;
    try {
        TCriadorThread criador;
        {
            std::lock_guard l(g_mutexCriador);
            criador = g_criadorThread;
        }
        t = criador ? criador(lado) : new TThreadLeitura(lado);
    } catch (...) {
        delete lado;
        throw;
    }
    if (!t) {
        delete lado;
        Abort();
    }
    lado->DefinirThread(t);
    // The door goes after the thread; calls it queued before then still find it.
    // The queued call owns it, so a loop that ends first still frees it.
    QObject::connect(t, &QObject::destroyed, QCoreApplication::instance(), [lado]() {
        std::shared_ptr<TLadoJanelaDesligavel> dono(lado);
        EnfileirarNaThreadUI([dono] {});
    });
    return t;
}

void TSessaoProducao::AlternarInicio() {
    // A start runs nested event loops (socket checks, port probes); a click,
    // F10 or the timer arriving meanwhile must not start or stop inside it.
    if (m_iniciando || m_fechada) return;
    // The operator's start or stop replaces a pending automatic restart.
    m_timerReinicio->stop();
    if (!m_produzindo) {
        struct Inicio {
            TSessaoProducao* s;
            explicit Inicio(TSessaoProducao* x) : s(x) { s->m_iniciando = true; }
            ~Inicio() {
                s->m_iniciando = false;
                emit s->inicioTerminou();
            }
        } inicio(this);
        // The previous thread (stopped) is no longer the current one.
        m_thread = nullptr;
        QThread* t = CriarThread();
        m_thread = t;
        g_threadsLeitura.append({this, t});
        m_threadIniciada = false;
        IniciarPararProcesso(true);
    } else {
        m_estado->vReiniciaThread = false;
        IniciarPararProcesso(false);
    }
}

void TSessaoProducao::IniciarPararProcesso(bool Iniciar) {
    QThread* t = m_thread.data();
    const QString esteira = EsteiraDaThread(t);
    if (Iniciar) {
        FimDaEsperaOperador(false);
        m_estado->vErroThread = false;
        m_estado->vReiniciaThread = m_estado->cbReiniciaThread.load();
        DefinirStatus(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Aguardando a pesagem..."));
        m_produzindo = true;
        if (esteira == kAsuan) m_timerAsuan->start(kIntervaloReinicio);
        m_inicioProducao.start();
        if (t) {
            if (auto* r = qobject_cast<TThreadLeitura*>(t)) {
                r->LimparLeitura();
                const QVariant rendimento = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
                r->utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
                r->idioma = 0;
            }
            if (!m_threadIniciada && !t->isRunning() && !t->isFinished()) {
                m_threadIniciada = true;
                t->start();
            }
        }
        m_ultimaMudanca.start();
        emit producaoMudou(true);
        return;
    }

    // A printer message on screen does not hold the stop: it closes.
    FecharMensagensPadrao();
    FimDaEsperaOperador(false);
    DefinirStatus(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Parado"));
    m_produzindo = false;
    if (t) {
        if (esteira == kAsuan) m_timerAsuan->stop();
        // The thread's own devices close here (conveyor sockets, reader and
        // scale); those of a production started later are not its own.
        if (!t->isInterruptionRequested()) PararThread(t, true);
        Monitoragem(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Finalizando Processo"));
    }
    m_ultimaMudanca.start();
    emit producaoMudou(false);
}

void TSessaoProducao::TimerThreadTimer() {
    AlternarInicio();
    AlternarInicio();
}

void TSessaoProducao::ExecutarDepoisThread(TThreadLeitura* thread) {
    QThread* t = thread ? static_cast<QThread*>(thread) : m_thread.data();
    FimDaThread(t, m_estado->vErroThread);
}

void TSessaoProducao::FimDaThread(QThread* thread, bool erroThread, const QString& mensagem) {
    QThread* atual = m_thread.data();
    // The current thread ended: nothing of it waits for the operator any more.
    if (atual && thread == atual) FimDaEsperaOperador(false);
    DefinirStatus(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Parado"));
    if (!atual || thread != atual) return;
    // Without its reading thread the session never stays in the running state.
    if (erroThread || m_produzindo) IniciarPararProcesso(false);
    // A stopped station keeps no label worker's connection.
    RepousarTrabalhadoresEtiqueta();
    if (erroThread) {
        if (!mensagem.isEmpty()) {
            Monitoragem(mensagem);
            // After the ending thread has been let go: the notice waits for the operator.
            QTimer::singleShot(0, this, [mensagem] { ExecutarProtegido(nullptr, [&] { MensagemAviso(mensagem); }); });
        }
        emit falhou(mensagem);
    }
    // A restart makes a new production (thread and devices) once the
    // database answers again; a production that failed soon after its own
    // restart waits longer before the next.
    if (m_estado->vReiniciaThread && atual->isInterruptionRequested()) {
        if (m_inicioProducao.isValid() && m_inicioProducao.elapsed() > 30000) m_tentativasReinicio = 0;
        AgendarReinicio();
    }
}

bool TSessaoProducao::ReinicioAgendado() const { return m_timerReinicio->isActive(); }

void TSessaoProducao::AgendarReinicio() {
    // 1, 2, 4, 8, then every 15 s: one connection attempt each, nothing between.
    const int pausa = std::min(1000 << std::min(m_tentativasReinicio, 4), 15000);
    ++m_tentativasReinicio;
    Monitoragem(QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", "Reinício automático em %1 ms").arg(pausa));
    m_timerReinicio->start(pausa);
}

bool TSessaoProducao::ReinicioDesistido() const {
    // The operator started, stopped or closed meanwhile, or unchecked the box.
    return m_iniciando || m_fechada || m_produzindo || !m_estado->vReiniciaThread || !m_estado->cbReiniciaThread;
}

void TSessaoProducao::TentarReinicio() {
    if (ReinicioDesistido() || m_sonda) return;
    // The server is asked on a thread of its own first: one gone from the
    // network takes the whole connect time-out, which would freeze the face.
    const TDatabase* banco = ProcurarConexao(QStringLiteral("Data_Base"));
    if (!banco) {
        ContinuarReinicio(true, QString());   // its query says what is missing
        return;
    }
    g_sondas.removeAll(nullptr);
    auto resposta = std::make_shared<std::pair<bool, QString>>();
    QThread* sonda = QThread::create([servidor = banco->Servidor(), resposta] {
        resposta->first = ServidorResponde(servidor, &resposta->second);
    });
    m_sonda = sonda;
    g_sondas << sonda;
    connect(sonda, &QThread::finished, this, [this, resposta] {
        m_sonda = nullptr;
        ExecutarProtegido(this, [&] { ContinuarReinicio(resposta->first, resposta->second); });
    });
    connect(sonda, &QThread::finished, sonda, &QObject::deleteLater);
    sonda->start();
}

void TSessaoProducao::ContinuarReinicio(bool servidorResponde, const QString& motivo) {
    if (ReinicioDesistido()) return;
    if (!servidorResponde) {
        Monitoragem(TextoConexaoPerdida(motivo));
        AgendarReinicio();
        return;
    }
    try {
        // The database answers first (the session's connection is made again here).
        Consulta q(QStringLiteral("Data_Base"));
        q.SQL(QStringLiteral("select 1")).Open();
    } catch (const std::exception& e) {
        Monitoragem(MensagemExcecao(e));
        AgendarReinicio();
        return;
    }
    try {
        AlternarInicio();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Monitoragem(MensagemExcecao(e));
    }
    if (!m_produzindo) AgendarReinicio();
}

int TSessaoProducao::EsperaMaximaThreadsMs() {
    // A stopped thread finishes its cycle: at worst a label write or a new
    // database connection (10 s) runs out.
    return qMax(TempoLimiteImpressoraMs(), 10000) + 5000;
}

bool TSessaoProducao::AguardarThreads(const TSessaoProducao* sessao) {
    QList<QPointer<QThread>> esperar;
    for (const auto& r : std::as_const(g_threadsLeitura))
        if (r.thread && (!sessao || r.sessao == sessao)) esperar << r.thread;
    for (const auto& t : std::as_const(esperar))
        if (t && !t->isInterruptionRequested()) PararThread(t, false);
    // The threads' waiting hand-offs to this thread return at once meanwhile.
    TRecusaThreadUI recusa;
    QDeadlineTimer prazo(EsperaMaximaThreadsMs());
    bool todas = true;
    for (const auto& t : std::as_const(esperar))
        if (t && !t->wait(prazo)) todas = false;
    if (!sessao) {
        // The way out: the restart probes end within the connect time-out.
        for (const auto& t : std::as_const(g_sondas))
            if (t && !t->wait(prazo)) todas = false;
        for (const auto& t : std::as_const(g_sondas))
            if (t && t->isFinished()) delete t.data();
        g_sondas.removeAll(nullptr);
    }
    g_threadsLeitura.erase(std::remove_if(g_threadsLeitura.begin(), g_threadsLeitura.end(),
                                          [](const TThreadDaSessao& r) { return !r.thread || r.thread->isFinished(); }),
                           g_threadsLeitura.end());
    return todas;
}

void TSessaoProducao::FecharTodas() {
    const auto sessoes = g_sessoes;
    for (const auto& s : sessoes)
        if (s) s->Fechar();
}

void TSessaoProducao::Fechar() {
    if (std::exchange(m_fechada, true)) return;
    // Closed while producing (a window closed, a signal): the production
    // stops as the operator's "Parar" stops it.
    if (m_produzindo && !m_iniciando) {
        m_estado->vReiniciaThread = false;
        ExecutarProtegido(this, [this] { IniciarPararProcesso(false); });
    }
    {
        QMutexLocker l(&m_estado->mutex);
        m_estado->sessao = nullptr;
    }
    if (QThread* t = m_thread.data()) {
        if (!t->isInterruptionRequested()) PararThread(t, false);
    }
    m_thread = nullptr;
    m_timerAsuan->stop();
    FecharMensagensPadrao();
    m_timerReinicio->stop();
    // Nothing of a thread outlives the session: each finishes its cycle
    // (its label included) before the session goes.
    AguardarThreads(this);
    emit fechada();
}

bool EncerrarProducao() {
    TSessaoProducao::FecharTodas();
    const bool todas = TSessaoProducao::AguardarThreads(nullptr);
    {
        // The ended threads' last queued calls and deferred deletes, which no
        // event loop may run any more; their waiting hand-offs return at once.
        TRecusaThreadUI recusa;
        for (int i = 0; i < 3; ++i) {   // a delete may queue the next (thread → its door)
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Label workers hold connections of the data module: they end first.
    const bool etiquetas = PararTrabalhadoresEtiqueta(5000);
    return todas && etiquetas;
}

// ---- log ----

QString TSessaoProducao::LinhaLog(const QDateTime& quando, const QString& msg) {
    return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss:zzz"), quando) + QStringLiteral(": ") + msg;
}

void TSessaoProducao::Monitoragem(const QString& msg) { EnviarLinhaLog(*m_estado, this, msg); }

// ---- the reading thread's side ----

TCopiaJanela TSessaoProducao::CopiarValores() {
    TCopiaJanela c;
    c.linhaSelecionada = LinhaAtual();
    c.parametros = m_parametros;
    c.parametrosProducao = m_parametrosProducao;
    c.processo = m_processo;
    c.nomeEstacao = NomeEstacao();
    c.codigoSIF = m_estado->codigoSIF;
    return c;
}

TBuffersRecepcao TSessaoProducao::Buffers() {
    TLadoJanela* lado = LadoDaThread(m_thread.data());
    return lado ? lado->Buffers() : TBuffersRecepcao{};
}

QString TSessaoProducao::vControleValor() const {
    QMutexLocker l(&m_estado->mutex);
    return m_estado->vControleValor;
}

void TSessaoProducao::setvControleValor(const QString& v) {
    QMutexLocker l(&m_estado->mutex);
    m_estado->vControleValor = v;
}

bool TSessaoProducao::ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) {
    TLadoJanelaDesligavel lado(m_estado);
    lado.DefinirThread(m_thread.data());
    return lado.ImpressaoErro(qtd, numeroCaixa, idioma);
}

}  // namespace vorka
