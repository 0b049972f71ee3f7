#pragma once
// Packet framing of a character stream between a start string and a stop
// string, without any port.
#include <QString>
#include <QStringList>

namespace vorka {

// The framing itself, without any port: fed with what arrived, answers the
// complete packets.
class TEnquadradorPacote {
public:
    QString StartString;
    QString StopString;
    bool IncludeStrings = false;
    // Fixed packet length when there is no stop string (0 = whatever arrived).
    int Size = 0;
    // A packet still incomplete beyond this many characters is discarded, so
    // endless data without a stop string never grows without bound.
    int MaxBufferSize = 1024;

    QStringList Alimentar(const QString& dados);
    void Limpar();
    qsizetype Pendente() const { return m_buffer.size(); }

private:
    QString m_buffer;
    bool m_dentro = false;      // start string seen, collecting
    bool m_descartando = false; // dropping an overflowed packet up to its stop string
};

}  // namespace vorka
