#include "ui/previa_etiqueta.h"

#include "labels/ultima_etiqueta.h"
#include "labels/zpl_render.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace vorka {

TPreviaEtiqueta::TPreviaEtiqueta(QWidget* pai) : QToolButton(pai) {
    setObjectName(QStringLiteral("btnPreviaEtiqueta"));
    setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setEnabled(false);
    connect(this, &QToolButton::clicked, this, &TPreviaEtiqueta::Ampliar);
    // Labels are printed on label threads: the picture is drawn here, on the window's thread.
    connect(&TUltimaEtiqueta::Instancia(), &TUltimaEtiqueta::etiquetaImpressa, this, &TPreviaEtiqueta::Atualizar,
            Qt::QueuedConnection);
    retraduzir();
    Atualizar();
}

void TPreviaEtiqueta::Atualizar() {
    const TUltimaEtiqueta::Etiqueta e = TUltimaEtiqueta::Instancia().Ultima();
    if (e.numero == 0 || e.numero == m_numero) return;
    const ResultadoZpl r = RenderizarZpl(e.zpl.toUtf8(), OpcoesZpl{e.dpi});
    m_numero = e.numero;
    m_imagem = r.etiquetas.value(0);
    m_ignorados = r.desconhecidos;
    if (!m_imagem.isNull()) {
        // The label itself, shrunk to the icon, in place of the standard one.
        const QSize lado = iconSize() * 2;
        setIcon(QPixmap::fromImage(m_imagem.scaled(lado, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    setEnabled(!m_imagem.isNull());
    if (m_figura) m_figura->setPixmap(QPixmap::fromImage(m_imagem));
    if (m_aviso) {
        m_aviso->setText(tr("Comandos não desenhados: %1").arg(m_ignorados.join(QLatin1Char(' '))));
        m_aviso->setVisible(!m_ignorados.isEmpty());
    }
    emit atualizada();
}

void TPreviaEtiqueta::Ampliar() {
    if (m_imagem.isNull()) return;
    if (!m_janela) {
        m_janela = new QDialog(window());
        m_janela->setObjectName(QStringLiteral("dlgPreviaEtiqueta"));
        m_janela->setAttribute(Qt::WA_DeleteOnClose);
        auto* l = new QVBoxLayout(m_janela);
        auto* area = new QScrollArea(m_janela);
        m_figura = new QLabel(area);
        m_figura->setObjectName(QStringLiteral("lblPreviaEtiqueta"));
        area->setWidget(m_figura);
        area->setWidgetResizable(true);
        area->setAlignment(Qt::AlignCenter);
        m_figura->setAlignment(Qt::AlignCenter);
        l->addWidget(area);
        m_aviso = new QLabel(m_janela);
        l->addWidget(m_aviso);
        m_janela->setWindowTitle(tr("Última etiqueta impressa"));
        m_janela->resize(std::min(m_imagem.width() + 40, 1000), std::min(m_imagem.height() + 60, 800));
    }
    m_figura->setPixmap(QPixmap::fromImage(m_imagem));
    m_aviso->setText(tr("Comandos não desenhados: %1").arg(m_ignorados.join(QLatin1Char(' '))));
    m_aviso->setVisible(!m_ignorados.isEmpty());
    m_janela->show();
    m_janela->raise();
}

void TPreviaEtiqueta::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        retraduzir();
        if (m_janela) m_janela->setWindowTitle(tr("Última etiqueta impressa"));
    }
    QToolButton::changeEvent(e);
}

void TPreviaEtiqueta::retraduzir() { setToolTip(tr("Última etiqueta impressa")); }

}  // namespace vorka
