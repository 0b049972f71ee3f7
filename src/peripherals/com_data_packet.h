#pragma once
// Packet framer of a serial port: cuts the byte stream into packets between a
// start string and a stop string. Bytes are taken one character each
// (Latin-1), as the devices send them.
#include "peripherals/enquadrador_pacote.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QSerialPort>

namespace vorka {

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
