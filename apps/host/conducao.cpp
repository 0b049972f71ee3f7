/*
 * Drives the production window from its first Show event to its closing. An application-wide event
 * filter finds the window, AoAbrir picks the line and Iniciar presses the button; model and status
 * changes then lead to reads of the log. Reasons to leave meet in Sair, which sets m_saindo once
 * and lets Passo work through the stop, the screenshot and the close in timed steps. m_ocupado
 * marks calls into the window that may run a nested event loop, and Passo waits while it is set.
 * Concluir comes last and gives the exit code.
 */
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

namespace vorka::host {

namespace {

const QString kJanela = QStringLiteral("F_ProducaoAutomatizada");
// Leaving gives up on a window that will not close after this many steps.
constexpr int kTentativasSaida = 600;
// 600 steps of 100 ms are about a minute. With the signals installed, TPrazoSaida ends the process
// sooner, after 10 s.
constexpr int kIntervaloPassoMs = 100;

// For dialogs other than message boxes, labels and text fields are joined into one line: "Falha"
// and "Linha 3\nparada" become "Falha | Linha 3 / parada".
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

TConducao::TConducao(const TOpcoesConducao& opcoes, TLeitorRegistros* leitor, std::function<int()> etiquetas, QObject* pai)
    : QObject(pai), m_op(opcoes), m_relatorio(leitor, std::move(etiquetas)) {
    m_passo.setSingleShot(true);
    connect(&m_passo, &QTimer::timeout, this, [this] { Passo(); });
    m_limite.setSingleShot(true);
    connect(&m_limite, &QTimer::timeout, this, [this] { Sair(QStringLiteral("time is up")); });
    // The window is created later by other code, so its Show event can only be caught on the
    // application itself.
    qApp->installEventFilter(this);
}

TConducao::~TConducao() {
    if (qApp) qApp->removeEventFilter(this);
}

void TConducao::InstalarSinais() {
    m_sinal = std::make_unique<TSinaisSaida>();
    if (!m_sinal->Instalado()) {
        // m_sinal also tells LimitarSaida whether to bound the way out, so it stays null when
        // nothing was installed.
        m_sinal.reset();
        return;
    }
    connect(m_sinal.get(), &TSinaisSaida::recebido, this, [this] { Sair(QStringLiteral("signal")); });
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
                // m_abriu stays true after the window is gone: a second window of that name is not
                // driven, and Concluir knows that one did open.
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
    // This runs from a timer or a step, so the dialog may have been closed or deleted since it was
    // seen.
    if (!dialogo || !dialogo->isVisible()) return;
    Aviso(QStringLiteral("dialog \"%1\": %2 (answered)").arg(dialogo->windowTitle(), TextoDialogo(dialogo)));
    if (auto* d = qobject_cast<QDialog*>(dialogo.data())) d->reject();
    else dialogo->close();
}

void TConducao::AoAbrir(QWidget* janela) {
    // A signal can come before the window exists. Passo then returned without scheduling another
    // step, so leaving resumes here.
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
        QList<QPair<qint64, QString>> linhas;
        for (int k = 0; lista && k < lista->count(); ++k) linhas.append({qRound64(lista->itemData(k).toDouble()), lista->itemText(k)});
        AvisarLinhaNaoPermitida(*m_op.linha, linhas);
        m_rc = 2;
        Sair(QString());
        return;
    }
    const QString titulo = TituloLinha(*m_op.linha, lista->itemText(indice));
    {
        // As the operator picking the line from the list.
        const bool ocupado = std::exchange(m_ocupado, true);
        // Setting the index from code does not emit `activated`, which Qt keeps for the user's
        // choice, so it is emitted by hand. m_ocupado holds Passo back while the handlers run.
        lista->setCurrentIndex(indice);
        emit lista->activated(indice);
        m_ocupado = ocupado;
    }
    if (m_op.iniciar) Iniciar(titulo);
}

void TConducao::Iniciar(const QString& titulo) {
    auto* botao = m_janela ? m_janela->findChild<QPushButton*>(QStringLiteral("btnInicio")) : nullptr;
    // The mark must precede the press, or rows from earlier runs could not be told from this
    // one's.
    if (!m_relatorio.Marcar()) {
        m_rc = 1;
        Sair(QString());
        return;
    }
    // A null button also covers a window that has gone, so m_janela can be used below.
    if (!botao || !botao->isEnabled()) {
        Aviso(QStringLiteral("production cannot start on %1: \"Iniciar\" is not available").arg(titulo));
        m_rc = 1;
        Sair(QString());
        return;
    }
    // Several changes in one turn of the event loop cause a single read, made outside the model's
    // own signal. The flag is cleared before reading, so a change during the read schedules
    // another.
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
    // Comes before the click because LerNovas ignores calls until the report has started, and rows
    // may arrive during the click.
    m_relatorio.Comecar(titulo);
    {
        const bool ocupado = std::exchange(m_ocupado, true);
        botao->click();
        m_ocupado = ocupado;
    }
    // A signal or a failure handled while the click ran may already have begun the leaving; its
    // exit code stands.
    if (m_saindo) return;
    if (!Produzindo()) {
        Aviso(QStringLiteral("production could not start on %1").arg(titulo));
        m_rc = 1;
        Sair(QString());
        return;
    }
    // The time counts from the end of the click: 2.5 s starts a 2500 ms timer.
    if (m_op.segundos > 0) m_limite.start(int(m_op.segundos * 1000));
}

bool TConducao::Produzindo() const {
    auto* botao = m_janela ? m_janela->findChild<QPushButton*>(QStringLiteral("btnInicio")) : nullptr;
    return botao && botao->property("parar").toBool();
}

void TConducao::LerNovas() {
    if (!m_relatorio.Comecou()) return;
    const int leituras = m_relatorio.LerNovas();
    // Rows come in batches, so the limit can be passed: with 10 boxes, totals of 8 and then 12
    // stop the run with "12 readings".
    if (m_op.caixas > 0 && leituras >= m_op.caixas) Sair(QStringLiteral("%1 readings").arg(leituras));
}

void TConducao::JanelaFechada() {
    // Closed by the window manager or destroyed from outside: the window
    // stopped production itself, as the operator's close does.
    if (!m_relatorio.Comecou() || m_saindo) return;
    m_saindo = true;
    m_limite.stop();
    LimitarSaida();
    Saida(QStringLiteral("production: stopping (window closed)"));
}

// The bound lasts until this object is destroyed, so it also covers the last read and the summary
// in Concluir.
void TConducao::LimitarSaida() {
    // The program's own way out (with its signals installed); a driver inside
    // another program leaves the bound to that program.
    if (m_sinal && !m_prazoSaida) m_prazoSaida = std::make_unique<TPrazoSaida>();
}

void TConducao::VerificarProducao() {
    if (!m_relatorio.Comecou() || m_saindo || Produzindo()) return;
    if (!m_janela || !m_janela->isVisible()) {
        JanelaFechada();
        return;
    }
    // Production ended without the host asking (a device failed, the line refused).
    LerNovas();
    // The read may have reached the box limit and called Sair; that is a normal end, not a
    // failure.
    if (m_saindo) return;
    Aviso(m_relatorio.TextoParouSozinha());
    m_rc = 1;
    Sair(QString());
}

// Only the first reason counts. Callers that fail set m_rc and print their own warning first, then
// pass an empty reason.
void TConducao::Sair(const QString& motivo) {
    if (m_saindo) return;
    m_saindo = true;
    m_limite.stop();
    LimitarSaida();
    if (!motivo.isEmpty()) Saida(QStringLiteral("production: stopping (%1)").arg(motivo));
    // Dialogs already open get answered now.
    if (QWidget* m = QApplication::activeModalWidget(); m && m != m_janela)
        QTimer::singleShot(0, this, [this, d = QPointer<QWidget>(m)] { Responder(d); });
    // The step goes through the timer so that the caller, perhaps inside a click handler, can
    // return first.
    Agendar(0);
}

void TConducao::Agendar(int ms) {
    // A step already waiting keeps its time; a second request adds none.
    if (!m_passo.isActive()) m_passo.start(ms);
}

// One step of leaving; repeated while the window is busy (a start's nested
// event loop, a dialog) until it has closed.
void TConducao::Passo() {
    if (!m_saindo) return;
    if (m_ocupado || !m_janela) {
        // Without a window nothing is scheduled: either it has closed, or AoAbrir will continue.
        if (m_janela && ++m_tentativas < kTentativasSaida) Agendar(kIntervaloPassoMs);
        return;
    }
    const bool ocupado = std::exchange(m_ocupado, true);
    // Restores m_ocupado on each return below. The click and the close can run an event loop in
    // which the timer fires Passo again.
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
        m_relatorio.Parou();
        // The stop may not be complete when click() returns, so a later step looks again. Once the
        // attempts run out, it goes on to the close even if production still runs.
        if (Produzindo() && ++m_tentativas < kTentativasSaida) {
            Agendar(kIntervaloPassoMs);
            return;
        }
    }
    m_relatorio.Parou();
    // Taken after the stop and before the close, and only once, even if the close has to be
    // repeated.
    if (!m_capturou && !m_op.captura.isEmpty()) {
        m_capturou = true;
        // Grabbed from the widget: no screen needed.
        if (!m_janela->grab().save(m_op.captura, "PNG")) Aviso(QStringLiteral("cannot save the screenshot ") + m_op.captura);
    }
    // close() may delete the window, so it is checked through a guarded pointer. If it is still
    // visible the close was refused, and another step tries again.
    QPointer<QWidget> j = m_janela;
    j->close();
    if (j && j->isVisible()) {
        if (++m_tentativas < kTentativasSaida) Agendar(kIntervaloPassoMs);
        return;
    }
    // A modal window's own call returns when it closes; a non-modal one leaves the host in its
    // event loop, which must be ended here.
    if (m_op.naoModal) QCoreApplication::quit();
}

int TConducao::Concluir() {
    m_relatorio.Concluir();
    if ((m_op.linha || m_op.iniciar) && !m_abriu) {
        Aviso(QStringLiteral("the production window did not open"));
        // An exit code set earlier is kept, so a 2 does not turn into 1.
        if (m_rc == 0) m_rc = 1;
    }
    return m_rc;
}

}  // namespace vorka::host
