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
    lblPeso = new QLabel(this);
    lblPeso->setObjectName(QStringLiteral("lblPeso"));
    QFont f = lblPeso->font();
    f.setPointSize(28);
    f.setBold(true);
    lblPeso->setFont(f);
    lblEstabilidade = new QLabel(this);
    lblEstabilidade->setObjectName(QStringLiteral("lblEstabilidade"));
    QFont fe = lblEstabilidade->font();
    fe.setPointSize(16);
    fe.setBold(true);
    lblEstabilidade->setFont(fe);
    lblUltimaCaixa = new QLabel(this);
    lblUltimaCaixa->setObjectName(QStringLiteral("lblUltimaCaixa"));
    QFont fu = lblUltimaCaixa->font();
    fu.setPointSize(14);
    lblUltimaCaixa->setFont(fu);
    l->addWidget(lblPeso);
    l->addSpacing(16);
    l->addWidget(lblEstabilidade);
    l->addStretch(1);
    l->addWidget(lblUltimaCaixa);
    hide();
}

void TPainelPeso::MostrarPeso(double kg, bool estavel, int casas) {
    m_casas = qBound(0, casas, 6);
    m_estavel = estavel;
    m_temPeso = true;
    lblPeso->setText(QLocale().toString(kg, 'f', m_casas) + QStringLiteral(" kg"));
    retraduzir();
    show();
}

void TPainelPeso::CaixaGravada(double kg) {
    m_ultimaCaixa = kg;
    retraduzir();
}

void TPainelPeso::Limpar() {
    m_temPeso = false;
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
    if (m_temPeso) {
        lblEstabilidade->setText(m_estavel ? tr("● Estável") : tr("○ Instável"));
        // Green when it may be taken, amber while it moves; readable from afar.
        lblEstabilidade->setStyleSheet(m_estavel ? QStringLiteral("color: #007a00;") : QStringLiteral("color: #c06000;"));
    }
    if (m_ultimaCaixa >= 0) lblUltimaCaixa->setText(tr("Última caixa: %1 kg").arg(QLocale().toString(m_ultimaCaixa, 'f', m_casas)));
}

}  // namespace vorka
