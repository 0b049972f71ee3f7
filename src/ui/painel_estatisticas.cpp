/*
 * Draws the day's statistics in a panel and fetches them without blocking the window. Atualizar
 * notes the day and line and asks m_ritmo for a turn; Pedir then reads the figures on a worker and
 * queues the answer back to the panel, where Mostrar fills the labels, the bar chart and both
 * tables. The Leitor is shared by the panel and its running requests, so it outlives a panel
 * closed in the middle of a read. The last figures stay in m_atuais and are shown again when the
 * language changes.
 */
#include "ui/painel_estatisticas.h"

#include "common/erros.h"
#include "common/formato.h"
#include "labels/gera_etiqueta.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vorka {

// Starts with one zero per slot because paintEvent dereferences max_element, which needs at least
// one value; Definir must keep to the same rule.
TGraficoQuartos::TGraficoQuartos(QWidget* pai) : QWidget(pai), m_quartos(TEstatisticas::kQuartos, 0) {
    setObjectName(QStringLiteral("graficoQuartos"));
    setMinimumHeight(120);
}

// update() only schedules the painting, so several calls before the next paint event cost one
// drawing.
void TGraficoQuartos::Definir(const QVector<qint64>& quartos) {
    m_quartos = quartos;
    update();
}

void TGraficoQuartos::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    // Hours of the day along the bottom, every sixth labelled.
    const QFontMetrics fm(font());
    // Leaves one text line and 2 pixels under the axis for the hour labels: 120 pixels high with a
    // 15 pixel font puts the axis at 103.
    const int baseY = height() - fm.height() - 2;
    const int esquerda = 4, largura = width() - 8;
    // The floor of 1 keeps the bar heights from being divided by zero on a day without boxes.
    const qint64 maximo = std::max<qint64>(1, *std::max_element(m_quartos.cbegin(), m_quartos.cend()));
    const double passo = double(largura) / TEstatisticas::kQuartos;
    p.setPen(palette().color(QPalette::Text));
    for (int h = 0; h <= 24; h += 6) {
        // Four slots make an hour, so 6h stands at the left edge of slot 24. The step stays
        // fractional until here, so rounding does not add up across the day.
        const int x = esquerda + int(h * 4 * passo);
        p.drawLine(x, baseY, x, baseY + 3);
        const QString t = QStringLiteral("%1h").arg(h);
        // Centred under its tick, but clamped to the widget so that the first and last labels are
        // not cut at the edges.
        p.drawText(std::clamp(x - fm.horizontalAdvance(t) / 2, 0, width() - fm.horizontalAdvance(t)), height() - 2, t);
    }
    p.drawLine(esquerda, baseY, esquerda + largura, baseY);
    const QColor barra(0, 110, 190);
    for (int q = 0; q < m_quartos.size(); ++q) {
        if (!m_quartos[q]) continue;
        // The tallest bar stops one text line and 2 pixels below the top, where its count is
        // written. With the axis at 103 and a 15 pixel font, 86 pixels remain, and a slot with 5
        // boxes against a maximum of 10 gets 43.
        const int alto = int(double(baseY - fm.height() - 2) * double(m_quartos[q]) / double(maximo));
        // One pixel of each step is left as a gap, but a bar keeps at least one pixel of width
        // when the panel is narrow.
        p.fillRect(QRectF(esquerda + q * passo + 0.5, baseY - alto, std::max(1.0, passo - 1), alto), barra);
    }
    // The tallest bar's count, top left.
    p.drawText(esquerda, fm.ascent(), QString::number(maximo));
}

// The figures are read on a label worker; the answer reaches the panel only
// while it exists. The reader's state (sums of settled records) is used by one
// request at a time.
struct TPainelEstatisticas::Leitor {
    QMutex mutex;
    TPainelEstatisticas* painel = nullptr;   // under mutex; null once the panel goes
    TEstatisticasLinha estatisticas;         // one request at a time
};

namespace {
QLabel* Rotulo(QWidget* pai, const char* nome, int pontos, bool negrito) {
    auto* l = new QLabel(pai);
    l->setObjectName(QString::fromLatin1(nome));
    QFont f = l->font();
    f.setPointSize(pontos);
    f.setBold(negrito);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// The table starts without rows; Mostrar sets their number each time. Columns follow their
// contents and the last one takes the remaining width.
QTableWidget* Tabela(QWidget* pai, const char* nome, int colunas) {
    auto* t = new QTableWidget(0, colunas, pai);
    t->setObjectName(QString::fromLatin1(nome));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    QFont f = t->font();
    f.setPointSize(12);
    t->setFont(f);
    return t;
}

// Right alignment lines up the digits of figures that have the same number of decimals.
QTableWidgetItem* Numero(const QString& texto) {
    auto* i = new QTableWidgetItem(texto);
    i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}
}  // namespace

// The labels, chart and tables must exist before RetraduzirTextos and Mostrar run at the end,
// since both write to them unchecked. Nothing is read yet: the panel shows the empty figures until
// Atualizar is called.
TPainelEstatisticas::TPainelEstatisticas(QWidget* pai) : QFrame(pai), m_ritmo(kIntervaloMs, [this] { Pedir(); }) {
    setObjectName(QStringLiteral("pnEstatisticas"));
    setFrameShape(QFrame::StyledPanel);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    m_titulo = Rotulo(this, "lblEstatisticas", 14, true);
    m_resumo = Rotulo(this, "lblResumoEstatisticas", 18, true);
    m_porHora = Rotulo(this, "lblCaixasHora", 18, true);
    m_tituloGrafico = Rotulo(this, "lblGraficoQuartos", 11, false);
    m_grafico = new TGraficoQuartos(this);
    m_codigos = Tabela(this, "tbEstatisticasCodigos", 3);
    m_produtos = Tabela(this, "tbEstatisticasProdutos", 10);
    l->addWidget(m_titulo);
    l->addWidget(m_resumo);
    l->addWidget(m_porHora);
    l->addWidget(m_tituloGrafico);
    l->addWidget(m_grafico, 1);
    l->addWidget(m_codigos, 1);
    l->addWidget(m_produtos, 2);
    RetraduzirTextos();
    Mostrar(m_atuais);
}

// Waits for a worker that is just posting its answer, then clears the pointer so that later ones
// drop theirs. An answer already queued is discarded by Qt together with its receiver. Without a
// first request there is no Leitor to tell.
TPainelEstatisticas::~TPainelEstatisticas() {
    if (!m_leitor) return;
    QMutexLocker g(&m_leitor->mutex);
    m_leitor->painel = nullptr;
}

void TPainelEstatisticas::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        RetraduzirTextos();
        Mostrar(m_atuais);
    }
    QFrame::changeEvent(e);
}

// Sets only the fixed texts. The summary and boxes-per-hour lines are composed in Mostrar, so a
// language change has to call both.
void TPainelEstatisticas::RetraduzirTextos() {
    m_titulo->setText(tr("Estatísticas do dia"));
    m_tituloGrafico->setText(tr("Caixas por quarto de hora"));
    m_codigos->setHorizontalHeaderLabels({tr("Código"), tr("Leituras"), tr("Parte")});
    m_produtos->setHorizontalHeaderLabels({tr("Produto"), tr("Caixas"), tr("Kg líquidos"), tr("Média"), tr("Desvio"), tr("Mínimo"),
                                           tr("Máximo"), tr("Excesso kg"), tr("Excesso médio"), tr("Acima da faixa")});
}

// Overwrites the day and line even while a request waits, so joined requests read the newest
// choice and not the first.
void TPainelEstatisticas::Atualizar(const QDate& data, const QVariant& linha) {
    m_data = data;
    m_linha = linha;
    m_ritmo.Pedir();
}

void TPainelEstatisticas::Pedir() {
    if (!m_leitor) {
        m_leitor = std::make_shared<Leitor>();
        m_leitor->painel = this;
    }
    // The day and line are copied into the task because Atualizar may change the fields while the
    // worker reads. The copied shared_ptr keeps the Leitor alive until the task ends.
    ExecutarEmTrabalhador([l = m_leitor, data = m_data, linha = m_linha] {
        TEstatisticas e;
        std::exception_ptr erro;
        try {
            e = l->estatisticas.Atualizar(data, linha);
        } catch (...) {
            // Carried to the panel's thread as a value, so the failure takes the same way back as
            // an answer.
            erro = std::current_exception();
        }
        // Held across the check and the post: the destructor needs the same mutex, so the panel
        // cannot go between the two.
        QMutexLocker g(&l->mutex);
        if (!l->painel) return;
        TPainelEstatisticas* p = l->painel;
        // Queued to the panel's thread, since widgets may be touched only there.
        QMetaObject::invokeMethod(p, [p, e = std::move(e), erro] {
            // A failed read shows the last figures and says why; the grid
            // reports a lost connection.
            if (!erro) {
                p->Mostrar(e);
            } else {
                try {
                    std::rethrow_exception(erro);
                } catch (const std::exception& x) {
                    qWarning("statistics: %s", qUtf8Printable(MensagemExcecao(x)));
                }
            }
            emit p->atualizado();
            // Reached after a logged failure as well, so m_ritmo learns that this request is over
            // in both cases.
            p->m_ritmo.Respondido();
        }, Qt::QueuedConnection);
    });
}

// Replaces everything shown. The argument may be m_atuais itself, as in the constructor and on a
// language change.
void TPainelEstatisticas::Mostrar(const TEstatisticas& e) {
    m_atuais = e;
    // The session's separators, as the grid shows its weights.
    auto pct = [](double parte) { return FormatFloat(QStringLiteral("0.0"), 100.0 * parte) + QStringLiteral(" %"); };
    auto kg = [](double v) { return FormatFloat(QStringLiteral(",0.000;-,0.000"), v); };
    // Each arg fills the lowest marker still left, so the values must follow the order of the
    // numbers; a translation may move the markers but must keep all five.
    m_resumo->setText(tr("Leituras %1 · Aceitas %2 (%3) · Rejeitadas %4 · Etiquetas não impressas %5")
                          .arg(e.leituras).arg(e.aceitas).arg(pct(e.Parte(e.aceitas))).arg(e.rejeitadas).arg(e.naoImpressas));
    m_porHora->setText(tr("Caixas/hora: última hora %1 · dia %2").arg(e.caixasUltimaHora).arg(FormatFloat(QStringLiteral("0.0"), e.CaixasHoraDia())));
    m_grafico->Definir(e.porQuarto);
    // Rows beyond the new count are dropped with their items; in the others setItem deletes the
    // item it replaces.
    m_codigos->setRowCount(int(e.porCodigo.size()));
    int r = 0;
    for (auto it = e.porCodigo.cbegin(); it != e.porCodigo.cend(); ++it, ++r) {
        // Padded with zeros to four digits: code 7 reads ERROR_0007.
        m_codigos->setItem(r, 0, new QTableWidgetItem(QStringLiteral("ERROR_%1").arg(it.key(), 4, 10, QChar(u'0'))));
        m_codigos->setItem(r, 1, Numero(QString::number(it.value())));
        m_codigos->setItem(r, 2, Numero(pct(e.Parte(it.value()))));
    }
    m_produtos->setRowCount(int(e.produtos.size()));
    r = 0;
    for (const TEstatisticaProduto& p : e.produtos) {
        auto* nome = new QTableWidgetItem(p.codigo);
        nome->setToolTip(p.descricao);
        m_produtos->setItem(r, 0, nome);
        m_produtos->setItem(r, 1, Numero(QString::number(p.caixas)));
        m_produtos->setItem(r, 2, Numero(kg(p.somaKg)));
        m_produtos->setItem(r, 3, Numero(kg(p.Media())));
        m_produtos->setItem(r, 4, Numero(kg(p.Desvio())));
        m_produtos->setItem(r, 5, Numero(kg(p.minimo)));
        m_produtos->setItem(r, 6, Numero(kg(p.maximo)));
        // Giveaway only means something against a standard weight.
        m_produtos->setItem(r, 7, Numero(p.padrao ? kg(p.excessoSoma) : QString()));
        m_produtos->setItem(r, 8, Numero(p.padrao ? kg(p.ExcessoMedio()) : QString()));
        m_produtos->setItem(r, 9, Numero(p.padrao ? pct(p.ParteAcimaFaixa()) : QString()));
        ++r;
    }
}

}  // namespace vorka
