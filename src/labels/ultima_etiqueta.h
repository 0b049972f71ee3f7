#pragma once
// The last ZPL label this station sent to a printer, kept for the window's
// preview. Label threads record it; whoever shows it listens to
// `etiquetaImpressa` (connect queued: it is emitted on the printing thread).
#include <QMutex>
#include <QObject>
#include <QString>

namespace vorka {

class TUltimaEtiqueta : public QObject {
    Q_OBJECT
public:
    struct Etiqueta {
        QString zpl;
        int dpi = 203;
        quint64 numero = 0; // 0: nothing printed yet
    };

    // Lives as long as the process (label threads may still record at exit).
    static TUltimaEtiqueta& Instancia();

    // Keeps a text that holds a ZPL format (^XA); anything else is ignored.
    void Registrar(const QString& zpl, int dpi);
    Etiqueta Ultima() const;

signals:
    void etiquetaImpressa();

private:
    TUltimaEtiqueta() = default;
    mutable QMutex m_mutex;
    Etiqueta m_ultima;
};

}  // namespace vorka
