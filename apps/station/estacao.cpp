/*
 * Runs one production line from start to exit on the Qt event loop, holding no thread of its own.
 * Iniciar opens the session, picks the line and starts production; after that, session signals
 * queue log reads and checks on whether production still runs. The ways out meet in Sair, which
 * records the decision once and leaves the stopping to Passo, a timer step that quits the loop.
 * Session calls may run nested event loops, so m_ocupado and m_saindo are tested after them and in
 * queued calls. Concluir belongs after the loop and hands back the exit code gathered in m_rc.
 */
#include "estacao.h"
#include "metricas.h"

#include "conexao.h"

#include "common/erros.h"
#include "labels/gera_etiqueta.h"
#include "production/datamodule.h"
#include "production/estatisticas_linha.h"
#include "production/exportacao_csv.h"
#include "production/sessao_producao.h"

#include <QCoreApplication>
#include <QSqlError>
#include <utility>

namespace vorka::estacao {

// An empty result is returned only after a successful commit. Refused parameters, an exception
// from the data module and a failed commit all fall through to the rollback with their text in
// erro.
QString SincronizarSessao(QSqlDatabase& db, const QString& idioma, const QString& empresa) {
    if (!db.transaction()) return QStringLiteral("cannot open the database: ") + db.lastError().text();
    QString erro;
    if (host::DeixarParametrosSessao(db, idioma, empresa, &erro)) {
        try {
            SincronizarDataModule(&db);
            if (db.commit()) return {};
            erro = QStringLiteral("cannot read the session rows: ") + db.lastError().text();
        } catch (const std::exception& e) {
            erro = MensagemExcecao(e);
        }
    }
    db.rollback();
    return erro;
}

namespace {
// Leaving gives up waiting for a restart in progress after this many steps
// (the production layer's way out still stops it).
constexpr int kTentativasSaida = 600;
constexpr int kIntervaloPassoMs = 100;

// Marks the station busy while a call of the session may run nested event loops.
struct Ocupado {
    bool& b;
    bool antes;
    explicit Ocupado(bool& v) : b(v), antes(std::exchange(v, true)) {}
    // Puts back the earlier value instead of false, so an inner guard ending does not clear the
    // mark of an outer one.
    ~Ocupado() { b = antes; }
};
}  // namespace

TEstacao::TEstacao(const host::TOpcoesExecucao& opcoes, TSessaoProducao& sessao, host::TLeitorRegistros* leitor, QObject* pai)
    : QObject(pai), m_op(opcoes), m_sessao(sessao), m_relatorio(leitor, [] { return EtiquetasImpressas(); }) {
    m_passo.setSingleShot(true);
    connect(&m_passo, &QTimer::timeout, this, [this] { Passo(); });
    m_limite.setSingleShot(true);
    connect(&m_limite, &QTimer::timeout, this, [this] { Sair(QStringLiteral("time is up")); });
}

TEstacao::~TEstacao() = default;

void TEstacao::OuvirSinais(host::TSinaisSaida& sinais) {
    // Sair creates the exit deadline only when this is true, so a station without installed signal
    // handlers leaves unbounded.
    m_programa = sinais.Instalado();
    connect(&sinais, &host::TSinaisSaida::recebido, this, [this] { Sair(QStringLiteral("signal")); });
}

void TEstacao::Comecar() {
    // Metrics and health first: scraped from before the start on.
    m_metricas = std::make_unique<TMetricasEstacao>(m_sessao);
    QString erro;
    if (const int rc = m_metricas->Ouvir(&erro)) {
        // Returning here means Iniciar is never queued: a metrics failure ends the run before the
        // session is opened.
        QTimer::singleShot(0, this, [this, rc, erro] { Falhar(rc, erro); });
        return;
    }
    if (m_metricas->Ouvindo()) {
        host::Saida(QStringLiteral("metrics: listening on %1").arg(m_metricas->Endereco()));
        TMetricasEstacao* m = m_metricas.get();
        m_relatorio.AoLer([m](const QList<host::TLeitura>& novas, const QString& e) { m->Leituras(novas, e); });
    }
    QTimer::singleShot(0, this, [this] {
        try {
            Iniciar();
        } catch (const std::exception& e) {
            // Said as the window's error report would, then as the host says it.
            host::Aviso(MensagemExcecao(e));
            if (m_relatorio.Comecou() && !m_sessao.Produzindo()) host::Aviso(m_relatorio.TextoParouSozinha());
            m_rc = 1;
            Sair(QString(), MensagemExcecao(e));
        }
    });
}

void TEstacao::Falhar(int rc, const QString& texto) {
    host::Aviso(texto);
    m_rc = rc;
    Sair(QString(), texto);
}

void TEstacao::Iniciar() {
    // A signal or another exit may have been handled before this queued call ran.
    if (m_saindo) return;
    const qint64 id = *m_op.linha;
    int indice = -1;
    {
        Ocupado o(m_ocupado);
        m_sessao.Abrir();
        indice = m_sessao.IndiceDaLinha(id);
    }
    if (indice < 0) {
        QList<QPair<qint64, QString>> linhas;
        for (int k = 0; k < m_sessao.LinhasEmpresa(); ++k) {
            const TLinhaCopiada& l = m_sessao.LinhaEmpresa(k);
            linhas.append({qRound64(l.Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()), l.Campo(QStringLiteral("DESCRICAO")).toString()});
        }
        host::AvisarLinhaNaoPermitida(id, linhas);
        m_rc = 2;
        Sair(QString(), QStringLiteral("line %1 may not run at this station").arg(id));
        return;
    }
    {
        Ocupado o(m_ocupado);
        m_sessao.EscolherLinha(indice);
    }
    // EscolherLinha may have let a signal through. Sair has then been called and Passo is polling,
    // so starting production now would work against it.
    if (m_saindo) return;
    const QString titulo = host::TituloLinha(id, m_sessao.LinhaAtual().Campo(QStringLiteral("DESCRICAO")).toString());
    if (!m_relatorio.Marcar()) {
        m_rc = 1;
        Sair(QString(), QStringLiteral("cannot read the production log"));
        return;
    }
    if (!m_sessao.PodeIniciar())
        return Falhar(1, QStringLiteral("production cannot start on %1: \"Iniciar\" is not available").arg(titulo));
    // A reading recorded, or the status changing as each reading ends.
    connect(&m_sessao, &TSessaoProducao::leituraGravada, this, [this] { AgendarLeitura(); });
    connect(&m_sessao, &TSessaoProducao::statusMudou, this, [this] {
        AgendarLeitura();
        // Queued so that the check sees the session's state after the signal's emitter has
        // finished, not halfway through a change.
        QTimer::singleShot(0, this, [this] { VerificarProducao(); });
    });
    connect(&m_sessao, &TSessaoProducao::falhou, this, [this](const QString& m) { m_falha = m; });
    connect(&m_sessao, &TSessaoProducao::producaoMudou, this, [this](bool produzindo) {
        if (produzindo) {
            m_falha.clear();
            emit this->produzindo(m_relatorio.Titulo());
            return;
        }
        if (!m_saindo) emit parada(m_falha.isEmpty() ? m_sessao.Status() : m_falha);
        QTimer::singleShot(0, this, [this] { VerificarProducao(); });
    });
    // Must precede the session's Iniciar: LerNovas and VerificarProducao do nothing until the
    // report has begun.
    m_relatorio.Comecar(titulo);
    {
        Ocupado o(m_ocupado);
        m_sessao.Iniciar();
    }
    if (m_saindo) return;
    if (!m_sessao.Produzindo()) return Falhar(1, QStringLiteral("production could not start on %1").arg(titulo));
    // The limit counts from a successful start, so time spent starting is not included; 90 seconds
    // become 90000 ms. Zero sets no limit.
    if (m_op.segundos > 0) m_limite.start(int(m_op.segundos * 1000));
}

void TEstacao::AgendarLeitura() {
    // One reading can raise both leituraGravada and statusMudou; the flag folds them into a single
    // read of the log. It is cleared before LerNovas, so a signal arriving during the read queues
    // another.
    if (std::exchange(m_leituraAgendada, true)) return;
    QTimer::singleShot(0, this, [this] {
        m_leituraAgendada = false;
        LerNovas();
    });
}

void TEstacao::LerNovas() {
    if (!m_relatorio.Comecou()) return;
    const int leituras = m_relatorio.LerNovas();
    // One read can bring several rows, hence >=: with a limit of 10, a count going from 9 to 11
    // still leaves. Zero means no limit.
    if (m_op.caixas > 0 && leituras >= m_op.caixas) Sair(QStringLiteral("%1 readings").arg(leituras));
}

void TEstacao::VerificarProducao() {
    // While a session call is under way (m_ocupado) nothing is concluded here; Iniciar itself
    // checks the outcome once its call returns.
    if (!m_relatorio.Comecou() || m_saindo || m_ocupado || m_sessao.Produzindo() || m_sessao.Iniciando()) return;
    // Production ended without the station asking (a device failed, the line refused).
    LerNovas();
    // The last rows may have reached the requested count, which is a normal exit and keeps m_rc as
    // it was.
    if (m_saindo) return;
    Falhar(1, m_relatorio.TextoParouSozinha());
}

void TEstacao::Sair(const QString& motivo, const QString& falha) {
    // The first reason wins and later calls are ignored. Callers set m_rc beforehand, so a failure
    // while already leaving still changes the exit code.
    if (m_saindo) return;
    m_saindo = true;
    emit saindo(motivo.isEmpty() ? falha : motivo);
    m_limite.stop();
    if (m_programa && !m_prazoSaida) m_prazoSaida = std::make_unique<host::TPrazoSaida>();
    if (!motivo.isEmpty()) host::Saida(QStringLiteral("production: stopping (%1)").arg(motivo));
    if (!m_passo.isActive()) m_passo.start(0);
}

// Leaving waits for a start in progress (its nested event loops), then stops
// production as the operator's "Parar" does and ends the event loop.
void TEstacao::Passo() {
    // The counter advances only when m_ocupado is false and the session is still starting: at most
    // 599 waits of 100 ms, just under a minute. Waiting on m_ocupado has no limit here, because
    // Parar must not run inside another session call.
    if (m_ocupado || (m_sessao.Iniciando() && ++m_tentativas < kTentativasSaida)) {
        m_passo.start(kIntervaloPassoMs);
        return;
    }
    if (m_sessao.Produzindo()) {
        m_relatorio.Parou();
        Ocupado o(m_ocupado);
        m_sessao.Parar();
    }
    m_relatorio.Parou();
    QCoreApplication::quit();
}

int TEstacao::Concluir() {
    m_relatorio.Concluir();
    // The day's figures of the line after the run's own.
    if (m_relatorio.Comecou()) {
        // Failing statistics only give a warning; the exit code of the run stays untouched.
        try {
            TEstatisticasLinha est;
            for (const QString& l : LinhasResumoEstatisticas(est.Atualizar(QDate::currentDate(), qint64(*m_op.linha))))
                host::Saida(l);
        } catch (const std::exception& e) {
            host::Aviso(QStringLiteral("cannot read the statistics: ") + MensagemExcecao(e), host::Prioridade::Advertencia);
        }
    }
    if (m_relatorio.Comecou() && m_ancora) host::Saida(m_ancora());
    return m_rc;
}

}  // namespace vorka::estacao
