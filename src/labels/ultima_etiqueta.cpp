/*
 * Holds the latest ZPL text with its resolution and a running number, all guarded by one mutex,
 * and signals each new one.
 */
#include "labels/ultima_etiqueta.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace vorka {

TUltimaEtiqueta& TUltimaEtiqueta::Instancia() {
    static TUltimaEtiqueta* const instancia = [] {
        auto* i = new TUltimaEtiqueta;
        // The first caller may be a label thread, so the object is moved to the application's
        // thread.
        if (QCoreApplication* app = QCoreApplication::instance()) i->moveToThread(app->thread());
        return i;
    }();
    return *instancia;
}

void TUltimaEtiqueta::Registrar(const QString& zpl, int dpi) {
    if (!zpl.contains(QLatin1String("^XA"), Qt::CaseInsensitive)) return;
    {
        QMutexLocker l(&m_mutex);
        m_ultima.zpl = zpl;
        m_ultima.dpi = dpi;
        ++m_ultima.numero;
    }
    // Emitted after the lock is released, so a directly connected slot can call Ultima without
    // deadlock.
    emit etiquetaImpressa();
}

TUltimaEtiqueta::Etiqueta TUltimaEtiqueta::Ultima() const {
    QMutexLocker l(&m_mutex);
    return m_ultima;
}

}  // namespace vorka
