/*
 * Links a serial port's readyRead signal to the packet framer and emits one Packet signal for each
 * complete packet the framer returns.
 */
#include "peripherals/com_data_packet.h"

#include "common/erros.h"

#include <QSerialPort>

namespace vorka {

TComDataPacket::TComDataPacket(QObject* pai) : QObject(pai) {}

void TComDataPacket::setComPort(QSerialPort* porta) {
    // Without this, the previous port's readyRead would still trigger reads, now of the new port.
    if (m_conexao) QObject::disconnect(m_conexao);
    m_porta = porta;
    m_enq.Limpar();
    if (porta) m_conexao = connect(porta, &QSerialPort::readyRead, this, [this] { lerPorta(); });
}

void TComDataPacket::lerPorta() {
    ExecutarProtegido(this, [this] {
        if (!m_porta) return;
        Alimentar(m_porta->readAll());
    });
}

void TComDataPacket::Alimentar(const QByteArray& dados) {
    const QStringList pacotes = m_enq.Alimentar(QString::fromLatin1(dados));
    for (const QString& p : pacotes) emit Packet(p);
}

}  // namespace vorka
