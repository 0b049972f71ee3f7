#include "peripherals/enquadrador_esteira.h"

namespace vorka {

namespace {
bool Controle(uchar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool Terminador(char c) { return c == '\r' || c == '\n'; }
// Blanks and control characters at the ends are framing (STX/ETX of a
// gateway, NUL padding, SOH): off the text, and not counted as positions.
bool Aparavel(uchar c) { return Controle(c) || c == ' ' || c == 0xA0; }
bool Digito(char c) { return c >= '0' && c <= '9'; }

// The text before a "g" at position 26 or later has the shape of a raw
// reading: product and pre-label fields (1–19) in digits, and a weight
// (26 on) of digits and at most one decimal point.
bool FormaDeLeitura(const QByteArray& t) {
    if (t.size() < 25) return false;
    for (qsizetype i = 0; i < 19; ++i)
        if (!Digito(t[i])) return false;
    int pontos = 0;
    for (qsizetype i = 25; i < t.size(); ++i) {
        if (t[i] == '.' || t[i] == ',') {
            if (++pontos > 1) return false;
        } else if (!Digito(t[i])) {
            return false;
        }
    }
    return true;
}
}  // namespace

TMensagemEsteira TextoMensagemEsteira(const QByteArray& bruto, qint64 totalBytes) {
    TMensagemEsteira m;
    m.bytes = totalBytes;
    qsizetype i = 0, f = bruto.size();
    while (i < f && Aparavel(uchar(bruto[i]))) ++i;
    while (f > i && Aparavel(uchar(bruto[f - 1]))) --f;
    const QString texto = QString::fromLatin1(bruto.constData() + i, f - i);
    QString escapado;
    escapado.reserve(texto.size());
    for (QChar ch : texto) {
        const ushort u = ch.unicode();
        if (Controle(uchar(u))) {
            m.controle = true;
            escapado += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        } else {
            escapado += ch;
        }
    }
    if (totalBytes > bruto.size() || escapado.size() > kColunaStringPlc) {
        m.cortada = true;
        const QString marca = QStringLiteral(" [cortada: %1 bytes]").arg(totalBytes);
        escapado = escapado.left(kColunaStringPlc - marca.size()) + marca;
    }
    m.texto = escapado;
    return m;
}

void TEnquadradorEsteira::fechar(QList<TMensagemEsteira>& saida) {
    TMensagemEsteira m = TextoMensagemEsteira(m_atual, m_total);
    m_atual.clear();
    m_total = 0;
    // Blank lines, keep-alives and frames of framing bytes only are no message.
    if (!m.texto.isEmpty()) saida.append(std::move(m));
}

void TEnquadradorEsteira::Acrescentar(const QByteArray& dados, QList<TMensagemEsteira>& saida) {
    for (const char c : dados) {
        if (Terminador(c)) {
            if (m_total > 0) fechar(saida);
            continue;
        }
        if (m_total == 0 && Aparavel(uchar(c))) continue;
        // The weight of a raw reading starts at position 26 and ends with "g";
        // a status text holding such a "g" stays whole.
        if (m_fimNoPeso && c == 'g' && m_total == m_atual.size() && m_atual.size() >= 25 && FormaDeLeitura(m_atual)) {
            ++m_total;
            m_atual.append(c);
            fechar(saida);
            continue;
        }
        ++m_total;
        if (m_atual.size() < kColunaStringPlc) m_atual.append(c);
    }
}

bool TEnquadradorEsteira::Concluir(QList<TMensagemEsteira>& saida) {
    if (m_total == 0) return false;
    const qsizetype antes = saida.size();
    fechar(saida);
    return saida.size() > antes;
}

}  // namespace vorka
