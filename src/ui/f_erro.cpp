/*
 * Turns an exception into a window the operator can read. Translate sorts it: EAbort is dropped, a
 * message containing CTB_ONLINE goes to the inconsistency window, and the rest goes to Traduzir,
 * which may ask the database for the text and then runs this dialog modally. The raw message stays
 * in sMensagemTecnica, so the context menu can copy it together with the text shown. Background
 * and icon are painted in code.
 */
#include "ui/f_erro.h"

#include "common/banco.h"
#include "common/erros.h"
#include "ui/f_processar_contabilizacao_inconsistencia.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <memory>

namespace vorka {

TF_Erro* F_Erro = nullptr;

namespace {

constexpr int kLargura = 479;
constexpr int kAltura = 208;
const QColor kNavy(0, 0, 128);

// Paints the gradient over the top 56 pixels only; below that the white fill remains. The border
// rectangle is one pixel smaller each way because drawRect with a 1-pixel pen covers width + 1
// pixels: 478 wide reaches column 478, the last of 479.
QPixmap Fundo() {
    QPixmap px(kLargura, kAltura);
    QPainter p(&px);
    p.fillRect(px.rect(), Qt::white);
    QLinearGradient g(0, 0, 0, 56);
    g.setColorAt(0, QColor(214, 226, 244));
    g.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, kLargura, 56), g);
    p.setPen(QPen(QColor(120, 140, 180), 1));
    p.drawRect(px.rect().adjusted(0, 0, -1, -1));
    p.setPen(QPen(QColor(200, 210, 230), 1));
    p.drawLine(12, 170, kLargura - 12, 170);
    return px;
}

QPixmap Icone() {
    QPixmap px(48, 48);
    // A new pixmap has undefined content, so it is cleared before the triangle is drawn.
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(24, 3);
    tri.lineTo(45, 43);
    tri.lineTo(3, 43);
    tri.closeSubpath();
    p.fillPath(tri, QColor(240, 180, 30));
    p.setPen(QPen(QColor(150, 100, 0), 2));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    // Bar and dot form an exclamation mark centred on the triangle's tip: 21.5 + 5 / 2 = 24.
    p.drawRoundedRect(QRectF(21.5, 15, 5, 16), 2, 2);
    p.drawEllipse(QRectF(21.5, 34, 5, 5));
    return px;
}

}  // namespace

TF_Erro::TF_Erro(QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("F_Erro"));
    // Without a frame there is no title-bar close button; the dialog is left by SpeedButton1, by
    // Fechar1 or by QDialog's own Escape handling.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kLargura, kAltura);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kLargura, kAltura);
    Image1->setPixmap(Fundo());
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(16, 8, 48, 48);
    Image2->setPixmap(Icone());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // The memo is 479 - 76 - 14 = 389 pixels wide and ends at y = 162, just above the line Fundo
    // draws at y = 170.
    Memo1->setGeometry(76, 12, kLargura - 76 - 14, 150);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #000080; }"));
    QFont fm = Memo1->font();
    fm.setPointSize(10);
    Memo1->setFont(fm);
    // Replaces the editor's built-in menu with PopupMenu1, through the customContextMenuRequested
    // connection below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setGeometry(kLargura - 100, 176, 84, 24);
    QFont fb = SpeedButton1->font();
    fb.setBold(true);
    SpeedButton1->setFont(fb);
    SpeedButton1->setStyleSheet(QStringLiteral("QToolButton { color: #000080; border: none; }"));

    PopupMenu1 = new QMenu(this);
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QString());
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QString());
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    // The action must also belong to the dialog, or Return and Enter would not reach it while the
    // popup menu is closed.
    addAction(Fechar1);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });
    // Runs last because it writes to the button and to both actions, which were created with empty
    // texts.
    RetraduzirTextos();
}

// The window lives from the library's load on; it follows the session's
// language when DBSync switches it.
void TF_Erro::RetraduzirTextos() {
    setWindowTitle(tr("Mensagem"));
    SpeedButton1->setText(tr("&OK"));
    Copiarinformaestcnicas1->setText(tr("Copiar informações técnicas"));
    Fechar1->setText(tr("Fechar"));
}

void TF_Erro::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) RetraduzirTextos();
    QDialog::changeEvent(e);
}

TF_Erro::~TF_Erro() {
    // Clears the global only when it points to this object, so destroying another instance leaves
    // it intact.
    if (F_Erro == this) F_Erro = nullptr;
}

QString TF_Erro::MensagemExibida() const { return Memo1->toPlainText(); }

void TF_Erro::SpeedButton1Click() { done(QDialog::Accepted); }

QString TF_Erro::TextoInformacoesTecnicas() const {
    QString memo = Memo1->toPlainText();
    // Ends the memo text with a newline, so that one more gives a blank line before the second
    // heading, whether or not the message already ended in one.
    if (!memo.endsWith(u'\n')) memo += u'\n';
    return QStringLiteral("****** Mensagem Exibida ******\n") + memo + QStringLiteral("\n") +
           QStringLiteral("****** Mensagem Técnica ******\n") + sMensagemTecnica + QStringLiteral("\n");
}

void TF_Erro::Copiarinformaestcnicas1Click() { QGuiApplication::clipboard()->setText(TextoInformacoesTecnicas()); }

// Keeps the raw message before anything else, so the copied technical text does not depend on the
// lookup. Returns only after the operator closes the dialog.
void TF_Erro::Traduzir(const QString& mensagem, bool consultarBanco) {
    sMensagemTecnica = mensagem;
    QString texto = mensagem;
    // A server that is gone is not asked for the text: connecting again here
    // would hold the window for the whole connect time-out.
    if (consultarBanco) {
        try {
            Consulta q(QStringLiteral("Data_Base"));
            q.Recurso(QStringLiteral("Q_MensagemErro"))
                .Bind(QStringLiteral("mensagem"), mensagem)
                .Open();
            texto = q.Campo(QStringLiteral("mensagem")).toString();
        } catch (const std::exception&) {
            // Without the database the operator still sees what went wrong.
            texto = mensagem;
        }
    }
    Memo1->setPlainText(texto);
    if (auto* tela = QGuiApplication::primaryScreen()) {
        const QRect r = tela->availableGeometry();
        // Centres on the area left free by task bars. With 1920 x 1040 available from (0, 0), the
        // centre is (959, 519); less (239, 104) the window lands at (720, 415).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

// Records the inconsistencies, shows them if there are rows, and then resets them. A failure in
// the first statement leaves before the reset is reached; from the window's creation on, the reset
// is attempted on success and on failure alike.
void TF_Erro::TratarInconsistencia() {
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(QStringLiteral("Q_GravaInconsistencia")).ExecSQL();
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> janela;
    auto zerar = [&] {
        // The window is destroyed before the two statements run, so it is no longer there when its
        // data is reset.
        janela.reset();
        Consulta z(QStringLiteral("Data_Base"));
        z.Recurso(QStringLiteral("Q_ZeraInconsistencia")).ExecSQL();
        z.Recurso(QStringLiteral("Q_LimpaInconsistencia")).ExecSQL();
    };
    try {
        janela = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
        janela->AbrirInconsistencias();
        if (!janela->SemLinhas()) janela->exec();
    } catch (...) {
        // A second failure during the reset is swallowed, so that the rethrow below still reports
        // the original one.
        try {
            zerar();
        } catch (...) {
        }
        throw;
    }
    // Outside the try block, so a failing reset reaches the caller and is not run twice.
    zerar();
}

void TF_Erro::Translate(QObject* Sender, const std::exception& E) {
    Q_UNUSED(Sender);
    if (dynamic_cast<const EAbort*>(&E)) return;
    const QString mensagem = MensagemExcecao(E);
    // With the connection gone, Traduzir is told to skip its query and shows the raw message.
    const bool semServidor = dynamic_cast<const EConexaoPerdida*>(&E) || dynamic_cast<const ESemConexao*>(&E);
    if (!mensagem.contains(QStringLiteral("CTB_ONLINE"))) Traduzir(mensagem, !semServidor);
    else TratarInconsistencia();
}

}  // namespace vorka
