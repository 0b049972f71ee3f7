#pragma once
// Framing of a conveyor's socket stream into messages. A message ends at CR
// or LF; a "Torfresma" raw reading also ends at the "g" after its weight
// (position 26 on), so readings sent back to back without a terminator stay
// apart. What is left without a terminator is taken as one message when the
// sender goes quiet (Concluir), as a lone message always was.
//
// Nothing here grows without bound: a message keeps at most the log column's
// worth of bytes and counts the rest; such a message is marked cut.
#include "common/buffer_recepcao.h"

#include <QByteArray>
#include <QList>

namespace vorka {

// Width of vorka_pcp.producao_automatica.string_plc.
constexpr qsizetype kColunaStringPlc = 4000;

// Raw bytes of one message → its text: Latin-1, blanks off both ends,
// control characters (NUL included) written as \xHH, and cut to the log
// column with "[cortada: N bytes]" at the end when it does not fit.
TMensagemEsteira TextoMensagemEsteira(const QByteArray& bruto, qint64 totalBytes);

class TEnquadradorEsteira {
public:
    // fimNoPeso: a "Torfresma" conveyor (a reading ends at its weight's "g").
    explicit TEnquadradorEsteira(bool fimNoPeso = false) : m_fimNoPeso(fimNoPeso) {}

    // Feeds what arrived; complete messages are appended to saida.
    void Acrescentar(const QByteArray& dados, QList<TMensagemEsteira>& saida);
    // The bytes waiting for a terminator as one message; false when none.
    bool Concluir(QList<TMensagemEsteira>& saida);
    bool Pendente() const { return m_total > 0; }

private:
    void fechar(QList<TMensagemEsteira>& saida);

    bool m_fimNoPeso;
    QByteArray m_atual;   // at most kColunaStringPlc bytes of the message
    qint64 m_total = 0;   // its whole length so far
};

}  // namespace vorka
