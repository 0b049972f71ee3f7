/*
 * Shows the scale's current weight, its stability and the last recorded box in one row.
 * MostrarPeso makes the panel visible and Limpar empties and hides it. The translated texts are
 * built in retraduzir from stored values, so new data and a language change share one path.
 */
#include "ui/painel_peso.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

namespace vorka {

TPainelPeso::TPainelPeso(QWidget* pai) : QFrame(pai) {
    setObjectName(QStringLiteral("pnPeso"));
    setFrameShape(QFrame::StyledPanel);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(8, 2, 8, 2);
    // Large type, readable from the line.
    const auto rotulo = [this](const char* nome, int pontos, bool negrito) {
        auto* r = new QLabel(this);
        r->setObjectName(QString::fromLatin1(nome));
        QFont f = r->font();
        f.setPointSize(pontos);
        f.setBold(negrito);
        r->setFont(f);
        return r;
    };
    lblPeso = rotulo("lblPeso", 28, true);
    lblEstabilidade = rotulo("lblEstabilidade", 16, true);
    lblUltimaCaixa = rotulo("lblUltimaCaixa", 14, false);
    l->addWidget(lblPeso);
    l->addSpacing(16);
    l->addWidget(lblEstabilidade);
    l->addStretch(1);
    l->addWidget(lblUltimaCaixa);
    hide();
}

void TPainelPeso::MostrarPeso(double kg, bool estavel, int casas) {
    // Limits the decimals to 0 to 6, so 8 becomes 6. The value is kept because the last box's
    // weight is written with it too.
    m_casas = qBound(0, casas, 6);
    m_estavel = estavel;
    m_temPeso = true;
    lblPeso->setText(QLocale().toString(kg, 'f', m_casas) + QStringLiteral(" kg"));
    retraduzir();
    show();
}

// Does not show the panel: while it is hidden, the text waits for the next weight.
void TPainelPeso::CaixaGravada(double kg) {
    m_ultimaCaixa = kg;
    retraduzir();
}

void TPainelPeso::Limpar() {
    m_temPeso = false;
    // A negative value means no box yet; zero would count as a recorded weight and be shown.
    m_ultimaCaixa = -1;
    lblPeso->clear();
    lblUltimaCaixa->clear();
    hide();
}

void TPainelPeso::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) retraduzir();
    QFrame::changeEvent(e);
}

void TPainelPeso::retraduzir() {
    // Without a weight the stability label is left alone, so a language change cannot present a
    // state that was never measured.
    if (m_temPeso) {
        lblEstabilidade->setText(m_estavel ? tr("● Estável") : tr("○ Instável"));
        // Green when it may be taken, amber while it moves; readable from afar.
        lblEstabilidade->setStyleSheet(m_estavel ? QStringLiteral("color: #007a00;") : QStringLiteral("color: #c06000;"));
    }
    if (m_ultimaCaixa >= 0) lblUltimaCaixa->setText(tr("Última caixa: %1 kg").arg(QLocale().toString(m_ultimaCaixa, 'f', m_casas)));
}

}  // namespace vorka
