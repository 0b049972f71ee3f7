#pragma once
// Packet framer of a serial port: cuts the byte stream into packets between a
// start string and a stop string. Bytes are taken one character each
// (Latin-1), as the devices send them.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QSerialPort>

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

class TComDataPacket : public QObject {
    Q_OBJECT
public:
    explicit TComDataPacket(QObject* pai = nullptr);

    QSerialPort* ComPort() const { return m_porta; }
    // Binds the framer to a port (nullptr unbinds); pending data is dropped.
    void setComPort(QSerialPort* porta);

    QString StartString() const { return m_enq.StartString; }
    void setStartString(const QString& s) { m_enq.StartString = s; m_enq.Limpar(); }
    QString StopString() const { return m_enq.StopString; }
    void setStopString(const QString& s) { m_enq.StopString = s; m_enq.Limpar(); }
    bool IncludeStrings() const { return m_enq.IncludeStrings; }
    void setIncludeStrings(bool b) { m_enq.IncludeStrings = b; }
    int Size() const { return m_enq.Size; }
    void setSize(int n) { m_enq.Size = n; }
    int MaxBufferSize() const { return m_enq.MaxBufferSize; }
    void setMaxBufferSize(int n) { m_enq.MaxBufferSize = n; }

    // Feeds data as if it had arrived on the port.
    void Alimentar(const QByteArray& dados);

signals:
    void Packet(const QString& pacote);

private:
    void lerPorta();

    QPointer<QSerialPort> m_porta;
    QMetaObject::Connection m_conexao;
    TEnquadradorPacote m_enq;
};

}  // namespace vorka
