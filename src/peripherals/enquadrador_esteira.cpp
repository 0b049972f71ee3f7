#include "peripherals/enquadrador_esteira.h"

namespace vorka {

namespace {
bool Controle(uchar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool Terminador(char c) { return c == '\r' || c == '\n'; }
// Blanks before a message do not count towards its positions.
bool BrancoInicial(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
}  // namespace

TMensagemEsteira TextoMensagemEsteira(const QByteArray& bruto, qint64 totalBytes) {
    TMensagemEsteira m;
    m.bytes = totalBytes;
    const QString texto = QString::fromLatin1(bruto).trimmed();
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
    // Blank lines (a CR LF pair, keep-alives) are no message.
    if (!m.texto.isEmpty()) saida.append(std::move(m));
}

void TEnquadradorEsteira::Acrescentar(const QByteArray& dados, QList<TMensagemEsteira>& saida) {
    for (const char c : dados) {
        if (Terminador(c)) {
            if (m_total > 0) fechar(saida);
            continue;
        }
        if (m_total == 0 && BrancoInicial(c)) continue;
        ++m_total;
        if (m_atual.size() < kColunaStringPlc) m_atual.append(c);
        // The weight of a raw reading starts at position 26 and ends with "g".
        if (m_fimNoPeso && c == 'g' && m_total == m_atual.size() && m_atual.size() >= 26) fechar(saida);
    }
}

bool TEnquadradorEsteira::Concluir(QList<TMensagemEsteira>& saida) {
    if (m_total == 0) return false;
    const qsizetype antes = saida.size();
    fechar(saida);
    return saida.size() > antes;
}

}  // namespace vorka
