#include "ui/f_mensagem_padrao.h"

#include "common/configuracao.h"
#include "common/thread_ui.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#ifdef VORKA_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace vorka {

namespace {
QPushButton* Botao(QWidget* pai, const QString& texto, int x, int y) {
    auto* b = new QPushButton(texto, pai);
    b->setGeometry(x, y, 137, 28);
    QFont f = b->font();
    f.setBold(true);
    f.setPointSize(12);
    b->setFont(f);
    return b;
}
}  // namespace

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                       Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(710, 295);
    setModal(true);

    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setGeometry(0, 0, 710, 295);
    pnlMsg->setFrameShape(QFrame::Panel);
    pnlMsg->setFrameShadow(QFrame::Sunken);
    pnlMsg->setLineWidth(3);

    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(12, 12, 682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setAttribute(Qt::WA_TranslucentBackground);
    QFont f(QStringLiteral("Verdana"), 14);
    f.setBold(true);
    lblMsg->setFont(f);
    QPalette p = lblMsg->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(p);

    btnOk = Botao(pnlMsg, QStringLiteral("Ok"), 287, 256);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    btnSim = Botao(pnlMsg, QStringLiteral("&Sim"), 144, 256);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnSim->setAutoDefault(false);
    connect(btnSim, &QPushButton::clicked, this, [this] { done(QDialogButtonBox::Yes); });

    btnNao = Botao(pnlMsg, QStringLiteral("&Não"), 430, 256);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    btnNao->setAutoDefault(false);
    connect(btnNao, &QPushButton::clicked, this, [this] { done(QDialogButtonBox::No); });

    if (auto* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

QString TF_MensagemPadrao::ArquivoSomErro() {
    return Configuracao(QStringLiteral("Sound/ErrorWav")).toString();
}

void TF_MensagemPadrao::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TF_MensagemPadrao::FormShow() {
    // the sound follows once the window has painted (no nested event
    // processing inside the show event: a close there would hang exec)
    if (DisparaSomErro) QTimer::singleShot(0, this, [this] { TocarSomErro(); });
}

void TF_MensagemPadrao::TocarSomErro() {
    try {
        const QString arquivo = ArquivoSomErro();
#ifdef VORKA_HAVE_MULTIMEDIA
        if (!arquivo.isEmpty() && QFile::exists(arquivo)) {
            auto* som = new QSoundEffect(this);
            som->setSource(QUrl::fromLocalFile(arquivo));
            som->play();
            return;
        }
#else
        Q_UNUSED(arquivo);
#endif
        QApplication::beep();
    } catch (...) {
    }
}

namespace {
// Messages on screen now (UI thread only), for FecharMensagensPadrao.
QList<QPointer<TF_MensagemPadrao>> g_abertas;

void Preparar(TF_MensagemPadrao& f, const QString& texto, int tamanhoFonte, bool disparaSomErro) {
    QFont fonte = f.lblMsg->font();
    fonte.setPointSize(tamanhoFonte > 0 ? tamanhoFonte : 14);
    f.lblMsg->setFont(fonte);
    // "\r" breaks the line in the messages of the label thread
    QString t = texto.trimmed();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    f.lblMsg->setText(t);
    f.DisparaSomErro = disparaSomErro;
    f.btnSim->hide();
    f.btnNao->hide();
    f.btnOk->show();
}

struct EsperaOperador {
    std::mutex m;
    std::condition_variable cv;
    bool fechada = false;
    void Fechar() {
        {
            std::lock_guard l(m);
            fechada = true;
        }
        cv.notify_all();
    }
};
}  // namespace

void MostrarMensagemPadraoJanela(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                                 const std::function<bool()>& semEspera,
                                 const std::function<void(const QString&)>& aguardando) {
    if (NaThreadUI()) {
        TF_MensagemPadrao f;
        Preparar(f, texto, tamanhoFonte, disparaSomErro);
        g_abertas << &f;
        f.exec();
        g_abertas.removeAll(&f);
        return;
    }
    // From a worker (the label thread): the worker waits for the operator,
    // the UI does not. The message stays on top of the window that is in
    // front without blocking it, so "Parar" can still be pressed (and closes
    // it, FecharMensagensPadrao).
    auto espera = std::make_shared<EsperaOperador>();
    bool aguardar = true;
    const bool mostrada = ExecutarNaThreadUI([&] {
        // decided here, in the UI thread's order of events: a stop either
        // came before (no wait) or comes after (and closes the message)
        aguardar = !(semEspera && semEspera());
        auto* f = new TF_MensagemPadrao(QApplication::activeModalWidget());
        f->setModal(false);
        f->setWindowModality(Qt::NonModal);
        Preparar(*f, texto, tamanhoFonte, disparaSomErro);
        QObject::connect(f, &QDialog::finished, f, [f] { f->deleteLater(); });
        // The caller hears of the answer before it goes on.
        const bool avisar = aguardar && aguardando;
        QObject::connect(f, &QObject::destroyed, [espera, avisar, aguardando] {
            if (avisar) aguardando(QString());
            espera->Fechar();
        });
        g_abertas.removeAll(QPointer<TF_MensagemPadrao>());
        g_abertas << f;
        f->show();
        if (aguardar && aguardando) aguardando(f->lblMsg->text());
    });
    if (!mostrada || !aguardar) return;   // nobody to answer, or nobody to wait for
    std::unique_lock l(espera->m);
    espera->cv.wait(l, [&] { return espera->fechada; });
}

void FecharMensagensPadraoJanela() {
    const auto abertas = std::exchange(g_abertas, {});
    for (const auto& f : abertas)
        if (f && f->isVisible()) f->reject();
}

}  // namespace vorka
