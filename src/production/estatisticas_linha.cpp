/*
 * Computes a production day's figures incrementally. Each refresh reads the records above the last
 * settled id in two parts: part 0 is added for good to m_base, and part 1 is added only to the
 * copy that becomes m_atual. Somar does the merging at both levels, for the day and for each
 * product. Last hour, reference instant and labels not printed are not sums, so each refresh
 * replaces them.
 */
#include "production/estatisticas_linha.h"

#include "common/banco.h"

#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace vorka {

// For all lines the marks are simply removed, and :id_linha_producao then does not exist in the
// text, so it must not be bound.
QString SqlDiaDaLinha(const QString& recurso, bool todasAsLinhas) {
    QString texto = SqlRecurso(recurso);
    if (todasAsLinhas) {
        for (const char* marca : {"/*linha*/", "/*coluna_linha*/", "/*valor_linha*/"}) texto.remove(QLatin1String(marca));
        return texto;
    }
    texto.replace(QStringLiteral("/*linha*/"), QStringLiteral("and coalesce(pa.id_linha_producao, 0) = cast(:id_linha_producao as numeric)"));
    texto.replace(QStringLiteral("/*coluna_linha*/"), QStringLiteral("coalesce(pa.id_linha_producao, 0),"));
    texto.replace(QStringLiteral("/*valor_linha*/"), QStringLiteral("cast(:id_linha_producao as numeric),"));
    return texto;
}

// Works from the running sums, so no single weight is kept. Boxes of 10 and 12 kg give n = 2, sum
// 22 and squares 244: (244 - 484 / 2) / 1 = 2, and the root is about 1.41. Rounding can push the
// variance of equal weights slightly below zero, hence the test before the root.
double TEstatisticaProduto::Desvio() const {
    if (caixas < 2) return 0;
    const double n = double(caixas);
    const double v = (somaQuadrados - somaKg * somaKg / n) / (n - 1);
    return v > 0 ? std::sqrt(v) : 0;
}

void TEstatisticaProduto::Somar(const TEstatisticaProduto& o) {
    // A fresh entry has minimum 0, which would win against any real weight, so the first boxes
    // bring their own limits. An empty o leaves the limits alone.
    if (caixas == 0) {
        minimo = o.minimo;
        maximo = o.maximo;
    } else if (o.caixas > 0) {
        minimo = std::min(minimo, o.minimo);
        maximo = std::max(maximo, o.maximo);
    }
    sequencial = o.sequencial;
    codigo = o.codigo;
    descricao = o.descricao;
    padrao = o.padrao;
    caixas += o.caixas;
    somaKg += o.somaKg;
    somaQuadrados += o.somaQuadrados;
    excessoSoma += o.excessoSoma;
    excessoCaixas += o.excessoCaixas;
    acimaFaixa += o.acimaFaixa;
}

// The one-hour floor keeps the rate from jumping early in the day: 40 boxes between 28800 s and
// 30600 s are half an hour, yet give 40 per hour, not 80.
double TEstatisticas::CaixasHoraDia() const {
    if (!primeiraCaixaSeg) return 0;
    const double horas = std::max(1.0, (referenciaSeg - *primeiraCaixaSeg) / 3600.0);
    return double(aceitas) / horas;
}

namespace {

// Adds the records' sums of b to a (not the whole-day figures).
void Somar(TEstatisticas& a, const TEstatisticas& b) {
    a.leituras += b.leituras;
    a.aceitas += b.aceitas;
    a.rejeitadas += b.rejeitadas;
    if (b.primeiraCaixaSeg && (!a.primeiraCaixaSeg || *b.primeiraCaixaSeg < *a.primeiraCaixaSeg))
        a.primeiraCaixaSeg = b.primeiraCaixaSeg;
    for (auto it = b.porCodigo.cbegin(); it != b.porCodigo.cend(); ++it) a.porCodigo[it.key()] += it.value();
    for (int q = 0; q < TEstatisticas::kQuartos; ++q) a.porQuarto[q] += b.porQuarto[q];
    for (auto it = b.produtos.cbegin(); it != b.produtos.cend(); ++it) a.produtos[it.key()].Somar(it.value());
}

qint64 Inteiro(const QVariant& v) { return v.isNull() ? 0 : qint64(std::llround(v.toDouble())); }

}  // namespace

const TEstatisticas& TEstatisticasLinha::Atualizar(const QDate& data, const QVariant& linha, const QDateTime& agora) {
    const double idLinha = linha.toDouble();
    if (!m_relogio.isValid()) m_relogio.start();
    if (data != m_base.data || idLinha != m_base.linha || m_base.data.isNull()) {
        m_base = TEstatisticas();
        m_base.data = data;
        m_base.linha = idLinha;
        m_depoisDe = QVariant();
        m_maiorId = QVariant();
        m_topos.clear();
    }
    // The highest id read at least the margin ago is settled by this read.
    const qint64 ms = m_relogio.elapsed();
    // With a margin of 10000 ms, refreshes at 0 ms (highest id 100) and 4000 ms (id 120) followed
    // by one at 11000 ms settle only id 100, since 4000 is above 1000. Id 120 waits for a later
    // refresh.
    QVariant ate;
    while (!m_topos.isEmpty() && m_topos.constFirst().ms <= ms - m_atrasoMs) ate = m_topos.takeFirst().id;
    // The settled limit never moves back, as records already in m_base would then be counted
    // again.
    if (!ate.isNull() && !m_depoisDe.isNull() && ate.toDouble() < m_depoisDe.toDouble()) ate = m_depoisDe;

    const bool todas = idLinha == 0;
    const QString texto = SqlDiaDaLinha(QStringLiteral("Q_EstatisticasLinha"), todas);
    // A null that still carries the type double, for limits that do not exist yet.
    const QVariant nulo{QMetaType(QMetaType::Double)};
    Consulta c(QStringLiteral("Data_Base"));
    c.SQL(texto)
        .Bind(QStringLiteral("data"), data, TipoBind::Data)
        .Bind(QStringLiteral("agora"), agora, TipoBind::DataHora)
        .Bind(QStringLiteral("depois_de"), m_depoisDe.isNull() ? nulo : m_depoisDe)
        .Bind(QStringLiteral("ate"), ate.isNull() ? nulo : ate);
    if (!todas) c.Bind(QStringLiteral("id_linha_producao"), idLinha);
    c.Open();

    TEstatisticas parte[2];
    qint64 ultimaHora = 0, naoImpressas = 0;
    double referencia = 0;
    for (; !c.Eof(); c.Next()) {
        const QString tipo = c.Campo(QStringLiteral("tipo")).toString();
        const int p = c.Campo(QStringLiteral("parte")).toInt() == 0 ? 0 : 1;
        TEstatisticas& e = parte[p];
        const qint64 n = Inteiro(c.Campo(QStringLiteral("n")));
        const QVariant chave = c.Campo(QStringLiteral("chave"));
        auto v = [&c](int i) { return c.Campo(QStringLiteral("v%1").arg(i)); };
        if (tipo == QLatin1String("T")) {
            e.leituras += n;
            e.aceitas += Inteiro(v(1));
            e.rejeitadas += Inteiro(v(2));
            if (!v(3).isNull()) e.primeiraCaixaSeg = v(3).toDouble();
            // The highest id covers both parts and earlier refreshes; it is queued below and
            // becomes a settling limit once it is old enough.
            if (!v(4).isNull() && (m_maiorId.isNull() || v(4).toDouble() > m_maiorId.toDouble())) m_maiorId = v(4).toDouble();
        } else if (tipo == QLatin1String("E")) {
            e.porCodigo[int(Inteiro(chave))] += n;
        } else if (tipo == QLatin1String("Q")) {
            const qint64 q = Inteiro(chave);
            // Quarter-hours outside 0 to 95 are skipped, since they would index past the vector.
            if (q >= 0 && q < TEstatisticas::kQuartos) e.porQuarto[int(q)] += n;
        } else if (tipo == QLatin1String("P")) {
            TEstatisticaProduto pr;
            pr.sequencial = chave.toDouble();
            pr.codigo = c.Campo(QStringLiteral("codigo")).toString();
            pr.descricao = c.Campo(QStringLiteral("descricao")).toString();
            pr.caixas = n;
            pr.somaKg = v(1).toDouble();
            pr.somaQuadrados = v(2).toDouble();
            pr.minimo = v(3).toDouble();
            pr.maximo = v(4).toDouble();
            pr.excessoSoma = v(5).toDouble();
            pr.excessoCaixas = Inteiro(v(6));
            pr.acimaFaixa = Inteiro(v(7));
            pr.padrao = c.Campo(QStringLiteral("padrao")).toInt() == 1;
            e.produtos[pr.sequencial].Somar(pr);
        } else if (tipo == QLatin1String("H")) {
            ultimaHora = n;
            referencia = v(1).toDouble();
        } else if (tipo == QLatin1String("L")) {
            naoImpressas = n;
        }
    }
    // m_base and m_depoisDe move together and only after the whole result was read, so a query
    // that fails halfway adds nothing and the next refresh reads those records again.
    Somar(m_base, parte[0]);
    if (!ate.isNull()) m_depoisDe = ate;
    m_atual = m_base;
    Somar(m_atual, parte[1]);
    m_atual.caixasUltimaHora = ultimaHora;
    m_atual.referenciaSeg = referencia;
    m_atual.naoImpressas = naoImpressas;
    m_topos.append({ms, m_maiorId});
    return m_atual;
}

}  // namespace vorka
