#include "ui/previa_etiqueta.h"

#include "labels/ultima_etiqueta.h"
#include "labels/zpl_render.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace vorka {

namespace {

// A label is black on white with grey edges: a byte a dot keeps it exactly, in
// a quarter of the memory (and out of the allocator's heap, as the renderer's).
QImage EmCinza(const QImage& etiqueta) {
    if (etiqueta.isNull()) return {};
    const QImage rgb = etiqueta.format() == QImage::Format_RGB32 ? etiqueta : etiqueta.convertToFormat(QImage::Format_RGB32);
    QImage cinza = ImagemMapeada(rgb.width(), rgb.height(), QImage::Format_Grayscale8);
    if (cinza.isNull()) return rgb;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* origem = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* destino = cinza.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) destino[x] = uchar(qGray(origem[x]));
    }
    cinza.setDotsPerMeterX(rgb.dotsPerMeterX());
    cinza.setDotsPerMeterY(rgb.dotsPerMeterY());
    return cinza;
}

}  // namespace

TPreviaEtiqueta::TPreviaEtiqueta(QWidget* pai) : QToolButton(pai) {
    setObjectName(QStringLiteral("btnPreviaEtiqueta"));
    setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setEnabled(false);
    connect(this, &QToolButton::clicked, this, &TPreviaEtiqueta::Ampliar);
    // Labels are printed on label threads: the picture is drawn here, on the window's thread.
    connect(&TUltimaEtiqueta::Instancia(), &TUltimaEtiqueta::etiquetaImpressa, this, &TPreviaEtiqueta::EtiquetaImpressa,
            Qt::QueuedConnection);
    m_adiada.setSingleShot(true);
    connect(&m_adiada, &QTimer::timeout, this, &TPreviaEtiqueta::Atualizar);
    retraduzir();
    Atualizar();
}

void TPreviaEtiqueta::EtiquetaImpressa() {
    // Drawing every label would take the window's thread at full conveyor
    // speed; the labels in between are never seen anyway.
    if (m_adiada.isActive()) return;
    const qint64 desde = m_desenhada.isValid() ? m_desenhada.elapsed() : kIntervaloMs;
    if (desde >= kIntervaloMs) Atualizar();
    else m_adiada.start(int(kIntervaloMs - desde));
}

void TPreviaEtiqueta::Atualizar() {
    m_adiada.stop();
    const TUltimaEtiqueta::Etiqueta e = TUltimaEtiqueta::Instancia().Ultima();
    if (e.numero == 0 || e.numero == m_numero) return;
    m_desenhada.start();
    const ResultadoZpl r = RenderizarZpl(e.zpl.toUtf8(), OpcoesZpl{e.dpi});
    m_numero = e.numero;
    const QImage desenhada = r.etiquetas.value(0);
    m_imagem = EmCinza(desenhada);
    m_ignorados = r.desconhecidos;
    if (!m_imagem.isNull()) {
        // The label itself, shrunk to the icon, in place of the standard one.
        // Painted here, not set as the icon: each new icon would leave its
        // pixmaps in the style's cache. Shrunk from the renderer's picture:
        // a grey one would first be copied in colour, megabytes a label.
        const qreal escala = devicePixelRatio();
        m_miniatura = QPixmap::fromImage(
            desenhada.scaled(iconSize() * escala, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_miniatura.setDevicePixelRatio(escala);
        if (!icon().isNull()) setIcon(QIcon());
    }
    setEnabled(!m_imagem.isNull());
    update();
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

void TPreviaEtiqueta::paintEvent(QPaintEvent* e) {
    QToolButton::paintEvent(e);
    if (m_miniatura.isNull()) return;
    QPainter p(this);
    QRect alvo(QPoint(), m_miniatura.deviceIndependentSize().toSize());
    alvo.moveCenter(rect().center());
    p.drawPixmap(alvo, m_miniatura);
}

void TPreviaEtiqueta::retraduzir() { setToolTip(tr("Última etiqueta impressa")); }

}  // namespace vorka
