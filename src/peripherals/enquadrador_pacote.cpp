#include "peripherals/enquadrador_pacote.h"

namespace vorka {

void TEnquadradorPacote::Limpar() {
    m_buffer.clear();
    m_dentro = false;
    m_descartando = false;
}

QStringList TEnquadradorPacote::Alimentar(const QString& dados) {
    QStringList pacotes;
    m_buffer += dados;
    for (;;) {
        if (m_descartando) {
            // The rest of an overflowed packet goes up to its stop string.
            const qsizetype f = StopString.isEmpty() ? -1 : m_buffer.indexOf(StopString);
            if (f < 0) {
                if (!StopString.isEmpty() && m_buffer.size() >= StopString.size())
                    m_buffer = m_buffer.right(StopString.size() - 1);
                else if (StopString.isEmpty())
                    m_buffer.clear();
                break;
            }
            m_buffer.remove(0, f + StopString.size());
            m_descartando = false;
            continue;
        }
        if (!m_dentro) {
            if (StartString.isEmpty()) {
                m_dentro = true;
            } else {
                const qsizetype i = m_buffer.indexOf(StartString);
                if (i < 0) {
                    // Keep only what could still be the beginning of a start string.
                    if (m_buffer.size() >= StartString.size()) m_buffer = m_buffer.right(StartString.size() - 1);
                    break;
                }
                m_buffer.remove(0, i + StartString.size());
                m_dentro = true;
            }
        }
        // Collecting the packet's body (the start string is already cut off).
        if (!StopString.isEmpty()) {
            const qsizetype f = m_buffer.indexOf(StopString);
            if (f < 0) {
                if (MaxBufferSize > 0 && m_buffer.size() > MaxBufferSize) {
                    m_buffer.clear();
                    m_dentro = false;
                    m_descartando = StartString.isEmpty();
                }
                break;
            }
            QString corpo = m_buffer.left(f);
            m_buffer.remove(0, f + StopString.size());
            pacotes << (IncludeStrings ? StartString + corpo + StopString : corpo);
            m_dentro = false;
            continue;
        }
        if (Size > 0) {
            if (m_buffer.size() < Size) break;
            const QString corpo = m_buffer.left(Size);
            m_buffer.remove(0, Size);
            pacotes << (IncludeStrings ? StartString + corpo : corpo);
            m_dentro = false;
            continue;
        }
        // No stop string and no size: whatever arrived is the packet.
        if (!m_buffer.isEmpty()) pacotes << (IncludeStrings ? StartString + m_buffer : m_buffer);
        else if (!StartString.isEmpty() && m_dentro) break;  // wait for the body after a start string
        m_buffer.clear();
        m_dentro = false;
        break;
    }
    return pacotes;
}

}  // namespace vorka
