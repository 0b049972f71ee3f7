#include "conducao.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorka::host {

namespace {

const QString kJanela = QStringLiteral("F_ProducaoAutomatizada");
// Leaving gives up on a window that will not close after this many steps.
constexpr int kTentativasSaida = 600;
constexpr int kIntervaloPassoMs = 100;
// From the decision to leave to the end of the process, at most.
constexpr int kPrazoSaidaMs = 10000;

int g_sinal[2] = {-1, -1};

void AoSinal(int) {
    // Later signals change nothing: leaving is already under way (and bounded).
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_sinal[1], &c, 1);
}

void Saida(const QString& linha) {
    std::fputs(qPrintable(linha + u'\n'), stdout);
    std::fflush(stdout);
}

void Aviso(const QString& linha) {
    std::fprintf(stderr, "vorka_host: %s\n", qPrintable(linha));
    std::fflush(stderr);
}

QString TextoDialogo(QWidget* w) {
    if (auto* m = qobject_cast<QMessageBox*>(w)) return m->text();
    QStringList t;
    for (auto* l : w->findChildren<QLabel*>())
        if (!l->text().trimmed().isEmpty()) t << l->text().trimmed();
    for (auto* e : w->findChildren<QPlainTextEdit*>())
        if (!e->toPlainText().trimmed().isEmpty()) t << e->toPlainText().trimmed();
    return t.join(QStringLiteral(" | ")).replace(u'\n', QStringLiteral(" / "));
}

}  // namespace

// The whole way out is bounded, whatever the window, the database or the
// devices still wait for, as a service manager's stop time-out expects: past
// it the host ends at once (what was recorded stays whole: each box commits
// alone; a label whose outcome is unknown stays 'P').
class TPrazoSaida {
public:
    explicit TPrazoSaida(int ms) : m_thread([this, ms] {
        std::unique_lock l(m_m);
        if (m_cv.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_fim; })) return;
        std::fflush(stdout);
        std::fprintf(stderr, "vorka_host: leaving took more than %d s; ending now\n", ms / 1000);
        std::fflush(stderr);
        ::_exit(1);
    }) {}
    ~TPrazoSaida() {
        {
            std::lock_guard l(m_m);
            m_fim = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_fim = false;
    std::thread m_thread;
};

TConducao::TConducao(const TOpcoesConducao& opcoes, TLeitorRegistros* leitor, std::function<int()> etiquetas, QObject* pai)
    : QObject(pai), m_op(opcoes), m_leitor(leitor), m_etiquetas(std::move(etiquetas)) {
    m_passo.setSingleShot(true);
    connect(&m_passo, &QTimer::timeout, this, [this] { Passo(); });
    m_limite.setSingleShot(true);
    connect(&m_limite, &QTimer::timeout, this, [this] { Sair(QStringLiteral("time is up")); });
    qApp->installEventFilter(this);
}

TConducao::~TConducao() {
    if (qApp) qApp->removeEventFilter(this);
    if (m_sinal) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
}

void TConducao::InstalarSinais() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sinal) != 0) return;
    ::fcntl(g_sinal[1], F_SETFL, O_NONBLOCK);
    m_sinal = std::make_unique<QSocketNotifier>(g_sinal[0], QSocketNotifier::Read);
    connect(m_sinal.get(), &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] const auto r = ::read(g_sinal[0], &c, 1);
        Sair(QStringLiteral("signal"));
    });
    struct sigaction sa {};
    sa.sa_handler = AoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool TConducao::SemTela() {
    const QString p = QGuiApplication::platformName();
    return p == u"offscreen" || p == u"minimal";
}

bool TConducao::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Show && o->isWidgetType()) {
        auto* w = static_cast<QWidget*>(o);
        if (w->isWindow()) {
            if (w->objectName() == kJanela && !m_abriu) {
                m_abriu = true;
                m_janela = w;
                connect(w, &QObject::destroyed, this, [this] { JanelaFechada(); });
                // Once the window's own showing (its queries) is over.
                QTimer::singleShot(0, this, [this, j = QPointer<QWidget>(w)] {
                    if (j) AoAbrir(j);
                });
            } else if (w != m_janela && (qobject_cast<QDialog*>(w) || w->isModal()) && (SemTela() || m_saindo)) {
                // Nobody can answer a dialog without a screen (or once the host leaves).
                QTimer::singleShot(0, this, [this, d = QPointer<QWidget>(w)] { Responder(d); });
            }
        }
    }
    return QObject::eventFilter(o, e);
}

void TConducao::Responder(QPointer<QWidget> dialogo) {
    if (!dialogo || !dialogo->isVisible()) return;
    Aviso(QStringLiteral("dialog \"%1\": %2 (answered)").arg(dialogo->windowTitle(), TextoDialogo(dialogo)));
    if (auto* d = qobject_cast<QDialog*>(dialogo.data())) d->reject();
    else dialogo->close();
}

void TConducao::AoAbrir(QWidget* janela) {
    if (m_saindo) {
        Passo();
        return;
    }
    if (!m_op.linha) return;
    auto* lista = janela->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
    int indice = -1;
    // The item data is the line's id, as whatever number type the query gave.
    for (int k = 0; lista && k < lista->count() && indice < 0; ++k)
        if (qRound64(lista->itemData(k).toDouble()) == *m_op.linha) indice = k;
    if (indice < 0) {
        QStringList linhas;
        if (lista)
            for (int k = 0; k < lista->count(); ++k)
                linhas << QStringLiteral("%1 (%2)").arg(qRound64(lista->itemData(k).toDouble())).arg(lista->itemText(k));
        Aviso(QStringLiteral("line %1 is not one this user may run at this station (unknown, inactive or not permitted);"
                             " lines: %2")
                  .arg(*m_op.linha)
                  .arg(linhas.isEmpty() ? QStringLiteral("none") : linhas.join(QStringLiteral(", "))));
        m_rc = 2;
        Sair(QString());
        return;
    }
    m_titulo = QStringLiteral("line %1 \"%2\"").arg(*m_op.linha).arg(lista->itemText(indice));
    {
        // As the operator picking the line from the list.
        const bool ocupado = std::exchange(m_ocupado, true);
        lista->setCurrentIndex(indice);
        emit lista->activated(indice);
        m_ocupado = ocupado;
    }
    if (m_op.iniciar) Iniciar();
}

void TConducao::Iniciar() {
    auto* botao = m_janela ? m_janela->findChild<QPushButton*>(QStringLiteral("btnInicio")) : nullptr;
    QString erro;
    if (!m_leitor->Marcar(&erro)) {
        Aviso(QStringLiteral("cannot read the production log: ") + erro);
        m_rc = 1;
        Sair(QString());
        return;
    }
    if (!botao || !botao->isEnabled()) {
        Aviso(QStringLiteral("production cannot start on %1: \"Iniciar\" is not available").arg(m_titulo));
        m_rc = 1;
        Sair(QString());
        return;
    }
    const auto agendar = [this] {
        if (std::exchange(m_leituraAgendada, true)) return;
        QTimer::singleShot(0, this, [this] {
            m_leituraAgendada = false;
            LerNovas();
        });
    };
    // The grid opens again or takes new rows (at most once a second); the
    // status changes as each reading ends.
    if (auto* grade = m_janela->findChild<QTableView*>(QStringLiteral("cxGrid1")); grade && grade->model()) {
        connect(grade->model(), &QAbstractItemModel::modelReset, this, agendar);
        connect(grade->model(), &QAbstractItemModel::rowsInserted, this, agendar);
    }
    if (auto* status = m_janela->findChild<QLineEdit*>(QStringLiteral("edtprogresso")))
        connect(status, &QLineEdit::textChanged, this, [this, agendar] {
            agendar();
            QTimer::singleShot(0, this, [this] { VerificarProducao(); });
        });
    if (m_etiquetas) m_etiquetasInicio = m_etiquetas();
    m_relogio.start();
    m_iniciou = true;
    Saida(QStringLiteral("production: starting %1").arg(m_titulo));
    {
        const bool ocupado = std::exchange(m_ocupado, true);
        botao->click();
        m_ocupado = ocupado;
    }
    if (m_saindo) return;
    if (!Produzindo()) {
        Aviso(QStringLiteral("production could not start on %1").arg(m_titulo));
        m_rc = 1;
        Sair(QString());
        return;
    }
    if (m_op.segundos > 0) m_limite.start(int(m_op.segundos * 1000));
}

bool TConducao::Produzindo() const {
    auto* botao = m_janela ? m_janela->findChild<QPushButton*>(QStringLiteral("btnInicio")) : nullptr;
    return botao && botao->property("parar").toBool();
}

void TConducao::LerNovas() {
    if (!m_iniciou) return;
    QString erro;
    const QList<TLeitura> novas = m_leitor->Novas(&erro);
    if (!erro.isEmpty()) Aviso(QStringLiteral("cannot read the production log: ") + erro);
    for (const TLeitura& l : novas) {
        m_resumo.Somar(l);
        Saida(LinhaLeitura(l));
    }
    if (m_op.caixas > 0 && m_resumo.leituras >= m_op.caixas)
        Sair(QStringLiteral("%1 readings").arg(m_resumo.leituras));
}

void TConducao::JanelaFechada() {
    // Closed by the window manager or destroyed from outside: the window
    // stopped production itself, as the operator's close does.
    if (!m_iniciou || m_saindo) return;
    m_saindo = true;
    m_limite.stop();
    LimitarSaida();
    Saida(QStringLiteral("production: stopping (window closed)"));
}

void TConducao::LimitarSaida() {
    // The program's own way out (with its signals installed); a driver inside
    // another program leaves the bound to that program.
    if (m_sinal && !m_prazoSaida) m_prazoSaida = std::make_unique<TPrazoSaida>(kPrazoSaidaMs);
}

void TConducao::VerificarProducao() {
    if (!m_iniciou || m_saindo || Produzindo()) return;
    if (!m_janela || !m_janela->isVisible()) {
        JanelaFechada();
        return;
    }
    // Production ended without the host asking (a device failed, the line refused).
    LerNovas();
    if (m_saindo) return;
    Aviso(m_resumo.leituras == 0 ? QStringLiteral("production could not start on %1").arg(m_titulo)
                                 : QStringLiteral("production stopped by itself on %1").arg(m_titulo));
    m_rc = 1;
    Sair(QString());
}

void TConducao::Sair(const QString& motivo) {
    if (m_saindo) return;
    m_saindo = true;
    m_limite.stop();
    LimitarSaida();
    if (!motivo.isEmpty()) Saida(QStringLiteral("production: stopping (%1)").arg(motivo));
    // Dialogs already open get answered now.
    if (QWidget* m = QApplication::activeModalWidget(); m && m != m_janela)
        QTimer::singleShot(0, this, [this, d = QPointer<QWidget>(m)] { Responder(d); });
    Agendar(0);
}

void TConducao::Agendar(int ms) {
    if (!m_passo.isActive()) m_passo.start(ms);
}

// One step of leaving; repeated while the window is busy (a start's nested
// event loop, a dialog) until it has closed.
void TConducao::Passo() {
    if (!m_saindo) return;
    if (m_ocupado || !m_janela) {
        if (m_janela && ++m_tentativas < kTentativasSaida) Agendar(kIntervaloPassoMs);
        return;
    }
    const bool ocupado = std::exchange(m_ocupado, true);
    struct Libera {
        bool& b;
        bool v;
        ~Libera() { b = v; }
    } libera{m_ocupado, ocupado};

    if (QWidget* m = QApplication::activeModalWidget(); m && m != m_janela) {
        Responder(m);
        Agendar(kIntervaloPassoMs);
        return;
    }
    if (Produzindo()) {
        if (auto* botao = m_janela->findChild<QPushButton*>(QStringLiteral("btnInicio"))) botao->click();
        if (m_duracaoMs < 0 && m_relogio.isValid()) m_duracaoMs = m_relogio.elapsed();
        if (Produzindo() && ++m_tentativas < kTentativasSaida) {
            Agendar(kIntervaloPassoMs);
            return;
        }
    }
    if (m_duracaoMs < 0 && m_relogio.isValid()) m_duracaoMs = m_relogio.elapsed();
    if (!m_capturou && !m_op.captura.isEmpty()) {
        m_capturou = true;
        // Grabbed from the widget: no screen needed.
        if (!m_janela->grab().save(m_op.captura, "PNG")) Aviso(QStringLiteral("cannot save the screenshot ") + m_op.captura);
    }
    QPointer<QWidget> j = m_janela;
    j->close();
    if (j && j->isVisible()) {
        if (++m_tentativas < kTentativasSaida) Agendar(kIntervaloPassoMs);
        return;
    }
    if (m_op.naoModal) QCoreApplication::quit();
}

int TConducao::Concluir() {
    if (m_iniciou) {
        // What the reading threads recorded until they ended.
        LerNovas();
        m_resumo.duracaoMs = m_duracaoMs >= 0 ? m_duracaoMs : (m_relogio.isValid() ? m_relogio.elapsed() : 0);
        if (m_etiquetas && m_etiquetasInicio >= 0) m_resumo.etiquetas = m_etiquetas() - m_etiquetasInicio;
        for (const QString& l : m_resumo.Linhas(m_titulo)) Saida(l);
    }
    if ((m_op.linha || m_op.iniciar) && !m_abriu) {
        Aviso(QStringLiteral("the production window did not open"));
        if (m_rc == 0) m_rc = 1;
    }
    return m_rc;
}

}  // namespace vorka::host
