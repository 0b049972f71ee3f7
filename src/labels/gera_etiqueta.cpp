#include "labels/gera_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/metricas.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"
#include "common/avisos.h"
#include "labels/impressora.h"
#include "labels/situacao_etiqueta.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>

namespace vorka {

// ---- completion -----------------------------------------------------------

bool TConclusaoEtiqueta::Terminado() const {
    std::lock_guard l(m_m);
    return m_terminado;
}

void TConclusaoEtiqueta::Sinalizar(bool impressa, const QString& mensagem) {
    std::function<void()> depois;
    {
        std::lock_guard l(m_m);
        m_terminado = true;
        m_impressa = impressa;
        m_mensagem = mensagem;
        depois = std::move(m_aoTerminar);
    }
    m_cv.notify_all();
    if (depois) depois();
    // wakes a UI thread that waits in its event loop
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

bool TConclusaoEtiqueta::Impressa() const {
    std::lock_guard l(m_m);
    return m_impressa;
}

QString TConclusaoEtiqueta::Mensagem() const {
    std::lock_guard l(m_m);
    return m_mensagem;
}

void TConclusaoEtiqueta::AoTerminar(std::function<void()> fn) {
    {
        std::lock_guard l(m_m);
        if (!m_terminado) {
            m_aoTerminar = std::move(fn);
            return;
        }
    }
    fn();
}

void TConclusaoEtiqueta::Aguardar() {
    if (NaThreadUI()) {
        while (!Terminado()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    std::unique_lock l(m_m);
    m_cv.wait(l, [&] { return m_terminado; });
}

namespace {
std::atomic<int> g_etiquetasImpressas{0};
}  // namespace

int EtiquetasImpressas() { return g_etiquetasImpressas.load(); }

QMutex& SecaoCriticaImpressao() {
    static QMutex secao;
    return secao;
}

// ---- life cycle -------------------------------------------------------------

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna)
    : etiqueta(etq), m_conclusao(std::make_shared<TConclusaoEtiqueta>()) {
    if (!etqInterna) {
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty()) dataBaseNameThread = QStringLiteral("data_base");
}

namespace {

// Label workers of the station. One does the work while runs come one at a
// time (the reading loop waits for each); a run waiting for the printer-port
// lock must not hold up a spool run, so a busy pool takes another worker, up
// to a few. Each worker keeps its thread's database connection, so the
// connection and its role check are paid once, not per label. The station's
// connection budget: one worker stays while production runs, a second one
// goes as soon as it has nothing to do, and all go when production stops.
// Other short database work (the grid's refresh) runs on the same worker.
class TrabalhadoresEtiqueta {
public:
    // Never destroyed: a worker may outlive a bounded stop.
    static TrabalhadoresEtiqueta& Instancia() {
        static auto* p = new TrabalhadoresEtiqueta;
        return *p;
    }

    void Enfileirar(std::function<void()> tarefa, bool etiqueta) {
        std::lock_guard l(m_m);
        m_fila.push_back(std::move(tarefa));
        if (etiqueta) m_repouso = false;
        // Other work waits for a worker there is; only labels add one.
        const bool falta = m_ociosos < int(m_fila.size());
        if (falta && (etiqueta ? m_threads.size() < kMaxTrabalhadores : m_threads.isEmpty())) iniciar();
        m_cv.notify_one();
    }

    void Repousar() {
        std::lock_guard l(m_m);
        m_repouso = true;
        m_cv.notify_all();
    }

    bool Parando() const { return m_parando.load(); }

    bool Parar(int limiteMs) {
        // a run waiting for the operator does not hold the stop
        if (NaThreadUI()) FecharMensagensPadrao();
        QList<QThread*> threads;
        {
            std::lock_guard l(m_m);
            m_parando = true;
            m_sair = true;
            threads = m_threads + m_retiradas;
            m_threads.clear();
            m_retiradas.clear();
        }
        m_cv.notify_all();
        QElapsedTimer t;
        t.start();
        bool todas = true;
        for (QThread* th : threads) {
            // A run may be waiting for the UI thread (its screen steps):
            // serve those calls, nothing else, while waiting here.
            while (!th->wait(5)) {
                if (NaThreadUI()) QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
                if (t.elapsed() > limiteMs) break;
            }
            if (th->isFinished()) delete th;
            else todas = false;   // left running; it ends on its own
        }
        std::lock_guard l(m_m);
        m_sair = false;
        m_parando = false;
        return todas;
    }

private:
    static constexpr qsizetype kMaxTrabalhadores = 4;

    void iniciar() {
        // Workers that went are gone once their thread has finished.
        for (qsizetype i = 0; i < m_retiradas.size();) {
            if (m_retiradas[i]->isFinished()) delete m_retiradas.takeAt(i);
            else ++i;
        }
        QThread* th = QThread::create([this] { laco(); });
        th->setObjectName(QStringLiteral("vorka_etiquetas"));
        m_threads.append(th);
        th->start();
    }

    void laco() {
        std::unique_lock l(m_m);
        for (;;) {
            ++m_ociosos;
            // A second idle worker, or any when production has stopped, goes
            // (its thread's connection with it).
            m_cv.wait(l, [this] { return m_sair || !m_fila.empty() || m_repouso || m_ociosos > 1; });
            --m_ociosos;
            // When stopping, queued runs still end (at once) so that their
            // callers are told.
            if (m_fila.empty()) {
                QThread* eu = QThread::currentThread();
                if (m_threads.removeOne(eu)) m_retiradas.append(eu);
                return;
            }
            std::function<void()> tarefa = std::move(m_fila.front());
            m_fila.pop_front();
            l.unlock();
            tarefa();
            tarefa = nullptr;
            l.lock();
        }
    }

    std::mutex m_m;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_fila;
    QList<QThread*> m_threads;
    QList<QThread*> m_retiradas;   // ended or ending; deleted once finished
    int m_ociosos = 0;
    bool m_sair = false;
    bool m_repouso = true;         // no production: idle workers go
    std::atomic<bool> m_parando{false};
};

}  // namespace

bool PararTrabalhadoresEtiqueta(int limiteMs) { return TrabalhadoresEtiqueta::Instancia().Parar(limiteMs); }

void RepousarTrabalhadoresEtiqueta() { TrabalhadoresEtiqueta::Instancia().Repousar(); }

void ExecutarEmTrabalhador(std::function<void()> tarefa) {
    TrabalhadoresEtiqueta::Instancia().Enfileirar(std::move(tarefa), false);
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

bool TGeraEtiquetaTesteira::isInterruptionRequested() const { return TrabalhadoresEtiqueta::Instancia().Parando(); }

TConclusaoEtiquetaPtr TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna, std::function<bool()> semOperador,
                                                      std::function<void(const QString&)> aguardandoOperador) {
    std::unique_ptr<TGeraEtiquetaTesteira> t(new TGeraEtiquetaTesteira(etq, etqInterna));
    t->m_semOperador = std::move(semOperador);
    t->m_aguardandoOperador = std::move(aguardandoOperador);
    TConclusaoEtiquetaPtr conclusao = t->m_conclusao;
    // std::function wants a copyable callable: the run goes by shared pointer.
    std::shared_ptr<TGeraEtiquetaTesteira> corrida(std::move(t));
    TrabalhadoresEtiqueta::Instancia().Enfileirar([corrida]() mutable {
        corrida->run();
        corrida.reset();
    }, true);
    return conclusao;
}

void TGeraEtiquetaTesteira::run() {
    try {
        Execute();
    } catch (...) {
        // a silent abort (or anything else) ends the run; the final part has run
    }
}

void TGeraEtiquetaTesteira::Execute() {
    const bool travar = !etiqueta.usaSpoolImpressora;
    if (travar) SecaoCriticaImpressao().lock();
    struct ParteFinal {
        TGeraEtiquetaTesteira* t;
        bool travar;
        ~ParteFinal() {
            // every label of the run printed (a run stopped early did not)
            const bool impressa = t->m_impressas >= std::max(t->etiqueta.qtdEtiquetas, 1) || !t->etiqueta.imprimeTesteira;
            // a failed label always says why
            if (!impressa && t->m_ultimaMensagem.trimmed().isEmpty())
                t->m_ultimaMensagem = t->isInterruptionRequested() ? QStringLiteral("Impressão da etiqueta interrompida.")
                                                                   : QStringLiteral("Etiqueta não impressa.");
            if (!impressa) metricas::EtiquetaFalhou();
            t->RegistrarSituacao(impressa);
            t->m_conclusao->Sinalizar(impressa, t->m_ultimaMensagem);
            if (travar) SecaoCriticaImpressao().unlock();
        }
    } parteFinal{this, travar};

    try {
        Corridas();
    } catch (const EAbort&) {
        // reported already by the step that aborted
        throw;
    } catch (const std::exception& e) {
        // Nothing told the operator why (a database gone, a bad record): the
        // box's label status and its log rows carry the reason.
        if (m_ultimaMensagem.trimmed().isEmpty()) m_ultimaMensagem = MensagemExcecao(e);
        throw;
    } catch (...) {
        if (m_ultimaMensagem.trimmed().isEmpty()) m_ultimaMensagem = QStringLiteral("Falha sem mensagem na impressão da etiqueta.");
        throw;
    }
}

void TGeraEtiquetaTesteira::Corridas() {
    PrepararExecucao();
    for (qint32 i = 0; i < etiqueta.qtdEtiquetas; ++i) {
        if (isInterruptionRequested()) break;
        etiqueta.iteracaoEtiquetas += 1;
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
            etiqueta.numeroCaixa = ObterNumeroCaixa();

        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        if (validouEtq && etiqueta.imprimeTesteira) {
            if (ImprimirEtiqueta(false)) {
                g_etiquetasImpressas.fetch_add(1);
                metricas::EtiquetaImpressa();
                if (ImprimirEtiqueta(true)) ++m_impressas;
            }
        }
        etiqueta.retornoValidacaoTesteira = validouEtq;

        if (!(validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)))
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
    }
}

void TGeraEtiquetaTesteira::PrepararExecucao() {
    etiqueta.iteracaoEtiquetas = 0;
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
}

QString TGeraEtiquetaTesteira::ObterNumeroCaixa() {
    try {
        Consulta q(dataBaseNameThread);
        q.SQL(QStringLiteral("select codigo_fabrica from vorka_pcp.linha_producao where id_linha_producao = :id_linha_producao"))
            .Bind(QStringLiteral("id_linha_producao"), static_cast<double>(etiqueta.idLinhaProducao))
            .Open();
        etiqueta.codigoFabricaCodBar = q.Campo(QStringLiteral("codigo_fabrica")).toString();
    } catch (...) {
    }
    try {
        const QVariant empresa = BuscarValor(QStringLiteral("VORKA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                             QStringLiteral("ID_LINHA_PRODUCAO"), QString(),
                                             static_cast<double>(etiqueta.idLinhaProducao));
        Consulta p(dataBaseNameThread);
        p.Recurso(QStringLiteral("Q_ParametroNumeroEtiqueta")).Bind(QStringLiteral("codigo_empresa"), empresa).Open();
        QString formato;
        bool imprimeEmpresa = false;
        if (!p.Eof()) {
            formato = p.Campo(QStringLiteral("formato_numero_caixa")).toString();
            imprimeEmpresa = p.Campo(QStringLiteral("imprime_empresa")).toInt() == 1;
        }
        const double sequencia = ProximoSequencial(QStringLiteral("VORKA_PCP.SQ_NUMERO_CAIXA"));
        // Here a factory code that is not a number leaves the box without a number.
        if (imprimeEmpresa && !StrToFloatOpt(etiqueta.codigoFabricaCodBar)) return QString();
        return FormatarNumeroCaixa(sequencia, formato, imprimeEmpresa, etiqueta.codigoFabricaCodBar);
    } catch (...) {
        return QString();
    }
}

// ---- reporting and screen steps ---------------------------------------------

void TGeraEtiquetaTesteira::Relatar(const QString& texto, int tamanhoFonte) {
    m_ultimaMensagem = texto;
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = true;
    ExibirMensagem();
}

void TGeraEtiquetaTesteira::RegistrarSituacao(bool impressa) {
    if (etiqueta.idLoteEntrada.isNull() || !etiqueta.idLoteEntrada.isValid()) return;
    try {
        RegistrarSituacaoEtiqueta(dataBaseNameThread, etiqueta.idLoteEntrada.toDouble(), impressa,
                                  impressa ? QString() : m_ultimaMensagem);
    } catch (...) {
        // the box keeps 'P': its outcome stays unknown, never wrong
    }
}

void TGeraEtiquetaTesteira::ExibirMensagem() {
    MensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro, m_semOperador, m_aguardandoOperador);
}

bool TGeraEtiquetaTesteira::ImprimirArquivoPorta(const QString& arquivo, const QString& porta) {
    disparaSomErro = vorka::ImprimirArquivoPorta(arquivo, porta, [this](const QString& t, int f) { Relatar(t, f); });
    return disparaSomErro;
}

int TGeraEtiquetaTesteira::ImprimirArquivoSpool(const QString& arquivo, const QString& impressora) {
    return vorka::ImprimirArquivoSpool(arquivo, impressora, [this](const QString& t, int f) { Relatar(t, f); });
}

}  // namespace vorka
