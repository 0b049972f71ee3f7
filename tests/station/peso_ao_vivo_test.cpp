// The scale's live weight (vorka_station --live-weight): a scale played on a
// pseudo-terminal sends a weight that moves, then settles; the station shows
// it as it goes, never more than ten times a second, and ends on the settled
// weight marked stable. A conveyor line shows none.
#include "planta.h"
#include "support/pty.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vorka::teste;

namespace {

// The demo scale item's frame: STX, stability mark, six digits (three
// decimals), CR.
QByteArray Quadro(int gramas, bool estavel) {
    return QByteArray("\x02") + (estavel ? 'S' : 'M') + QByteArray::number(gramas).rightJustified(6, '0') + '\r';
}

struct PesoVisto {
    QString hora, kg, estado;
};

QList<PesoVisto> PesosVistos(const QString& saida) {
    static const QRegularExpression re(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d)  scale  ([0-9.]+) kg  (stable|unstable)$"),
                                       QRegularExpression::MultilineOption);
    QList<PesoVisto> r;
    for (auto it = re.globalMatch(saida); it.hasNext();) {
        const auto m = it.next();
        r.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return r;
}

TEST(PesoAoVivo, BalancaQueOscilaEAssentaAparecePausada) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    ParPty leitor(QStringLiteral("COM2"), QStringLiteral("sim/COM2"), p.pastaSerial);
    ParPty balanca(QStringLiteral("COM3"), QStringLiteral("sim/COM3"), p.pastaSerial);
    ASSERT_TRUE(leitor.Iniciar());
    ASSERT_TRUE(balanca.Iniciar());
    PontaPty escala(balanca.B());
    ASSERT_TRUE(escala.Aberta());

    Programa estacao(QStringLiteral("vorka_station"), p, {QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--live-weight"),
                                                          QStringLiteral("--for"), QStringLiteral("8")});
    ASSERT_TRUE(estacao.AguardarSaida(QStringLiteral("production: starting"), 60000)) << estacao.Tudo().toStdString();
    QTest::qWait(1000);
    // 1.5 s of a load being put down (a new weight every 20 ms), then 1.5 s settled.
    QElapsedTimer t;
    t.start();
    for (int i = 0; t.elapsed() < 1500; ++i) {
        ASSERT_TRUE(escala.Escrever(Quadro(1000 + 97 * i, false)));
        QTest::qWait(20);
    }
    t.restart();
    while (t.elapsed() < 1500) {
        ASSERT_TRUE(escala.Escrever(Quadro(12345, true)));
        QTest::qWait(20);
    }
    ASSERT_TRUE(estacao.Terminar(30000)) << estacao.Tudo().toStdString();

    const QList<PesoVisto> vistos = PesosVistos(estacao.Saida());
    ASSERT_GE(vistos.size(), 3) << estacao.Tudo().toStdString();
    EXPECT_EQ(vistos.last().kg, QStringLiteral("12.345"));
    EXPECT_EQ(vistos.last().estado, QStringLiteral("stable"));
    EXPECT_TRUE(std::any_of(vistos.begin(), vistos.end(), [](const PesoVisto& v) { return v.estado == u"unstable"; }))
        << estacao.Saida().toStdString();
    // Fifty weights a second went in; at most ten a second come out.
    QMap<QString, int> porSegundo;
    for (const PesoVisto& v : vistos) ++porSegundo[v.hora];
    for (auto it = porSegundo.begin(); it != porSegundo.end(); ++it) EXPECT_LE(it.value(), 10) << it.key().toStdString();
    // Only while production runs: no weight is printed before the start line.
    EXPECT_LT(estacao.Saida().indexOf(QStringLiteral("production: starting")), estacao.Saida().indexOf(QStringLiteral("  scale  ")));
}

TEST(PesoAoVivo, LinhaDeEsteiraNaoMostraPeso) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    Programa estacao(QStringLiteral("vorka_station"), p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--live-weight"),
                                                          QStringLiteral("--for"), QStringLiteral("2")});
    ASSERT_TRUE(estacao.Terminar(60000)) << estacao.Tudo().toStdString();
    EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("production: starting"))) << estacao.Tudo().toStdString();
    EXPECT_TRUE(PesosVistos(estacao.Saida()).isEmpty()) << estacao.Saida().toStdString();
}

}  // namespace
