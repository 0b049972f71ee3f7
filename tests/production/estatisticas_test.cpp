// The line's day figures against a day worked out by hand, whole and as a
// refresh that reads only the records since the last one.
#include "common/banco.h"
#include "production/estatisticas_linha.h"
#include "support/biblioteca.h"
#include "support/dia_linha.h"

#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

const QDate kDia(2026, 3, 10);

// Just the time of the refresh and the two figures that depend on it vary by case; the other
// expected values are the same in each.
struct CasoHora {
    const char* nome;
    QDateTime agora;
    qint64 ultimaHora;
    double porHoraDia;
};

class EstatisticasLinha : public ::testing::TestWithParam<CasoHora> {};

// Counts and extremes must match exactly, while sums and deviations get a tolerance because
// floating-point results can depend on the order of addition.
void ConferirIguais(const TEstatisticas& a, const TEstatisticas& b) {
    EXPECT_EQ(a.leituras, b.leituras);
    EXPECT_EQ(a.aceitas, b.aceitas);
    EXPECT_EQ(a.rejeitadas, b.rejeitadas);
    EXPECT_EQ(a.naoImpressas, b.naoImpressas);
    EXPECT_EQ(a.caixasUltimaHora, b.caixasUltimaHora);
    EXPECT_EQ(a.porCodigo, b.porCodigo);
    EXPECT_EQ(a.porQuarto, b.porQuarto);
    EXPECT_EQ(a.primeiraCaixaSeg, b.primeiraCaixaSeg);
    // Stops this helper when the product sets differ, so the loop below looks up keys that both
    // sides have.
    ASSERT_EQ(a.produtos.keys(), b.produtos.keys());
    for (double k : a.produtos.keys()) {
        const auto &x = a.produtos[k], &y = b.produtos[k];
        EXPECT_EQ(x.caixas, y.caixas);
        EXPECT_NEAR(x.somaKg, y.somaKg, 1e-9);
        EXPECT_NEAR(x.Desvio(), y.Desvio(), 1e-9);
        EXPECT_EQ(x.minimo, y.minimo);
        EXPECT_EQ(x.maximo, y.maximo);
        EXPECT_NEAR(x.excessoSoma, y.excessoSoma, 1e-9);
        EXPECT_EQ(x.acimaFaixa, y.acimaFaixa);
    }
}

}  // namespace

TEST_P(EstatisticasLinha, ConferemComODiaCalculadoAMao) {
    const CasoHora& c = GetParam();
    VORKA_EXIGIR_BANCO(b);
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    ExecutarSqlAdmin(b, SqlDiaLinha());
    HostTeste host(b);
    host.Sincronizar({});

    TEstatisticasLinha l;
    const TEstatisticas& e = l.Atualizar(kDia, 1, c.agora);
    EXPECT_EQ(e.leituras, 12);
    EXPECT_EQ(e.aceitas, 7);
    EXPECT_EQ(e.rejeitadas, 4);
    EXPECT_EQ(e.porCodigo, (QMap<int, qint64>{{3, 2}, {8, 1}, {9992, 1}}));
    // The share is taken over all 12 readings, not over the 4 rejected ones.
    EXPECT_NEAR(e.Parte(e.porCodigo.value(3)), 2.0 / 12.0, 1e-12);
    EXPECT_EQ(e.naoImpressas, 2);
    // Quarter hours count from midnight: 32 * 15 min = 08:00 and 38 is 09:30. The entries add up
    // to the 7 accepted boxes, and quarter 34 (08:30) stays empty.
    QVector<qint64> quartos(TEstatisticas::kQuartos, 0);
    quartos[32] = 2;
    quartos[33] = quartos[35] = quartos[36] = quartos[37] = quartos[38] = 1;
    EXPECT_EQ(e.porQuarto, quartos);
    EXPECT_EQ(e.caixasUltimaHora, c.ultimaHora);
    EXPECT_NEAR(e.CaixasHoraDia(), c.porHoraDia, 1e-9);

    ASSERT_EQ(e.produtos.keys(), (QList<double>{9901, 9902}));
    const TEstatisticaProduto& v = e.produtos[9901];
    EXPECT_EQ(v.codigo, QStringLiteral("V-9901"));
    EXPECT_FALSE(v.padrao);
    EXPECT_EQ(v.caixas, 3);
    EXPECT_NEAR(v.somaKg, 36.0, 1e-9);
    EXPECT_NEAR(v.Media(), 12.0, 1e-9);
    // Sample deviation, divided by n - 1: weights 10, 12 and 14 give (4 + 0 + 4) / 2 = 4, whose
    // root is 2. Dividing by 3 would give about 1.63.
    EXPECT_NEAR(v.Desvio(), 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(v.minimo, 10.0);
    EXPECT_DOUBLE_EQ(v.maximo, 14.0);
    const TEstatisticaProduto& p = e.produtos[9902];
    EXPECT_TRUE(p.padrao);
    EXPECT_EQ(p.caixas, 4);
    EXPECT_NEAR(p.somaKg, 20.0, 1e-9);
    EXPECT_NEAR(p.Desvio(), 0.0, 1e-9);
    EXPECT_NEAR(p.excessoSoma, 0.40, 1e-9);
    // The 0.40 kg excess is spread over all 4 boxes, not just the one above the range.
    EXPECT_NEAR(p.ExcessoMedio(), 0.10, 1e-9);
    EXPECT_EQ(p.acimaFaixa, 1);
    EXPECT_NEAR(p.ParteAcimaFaixa(), 0.25, 1e-12);
}

// The first box is at 08:00, so the past day gives 7 boxes in 100 minutes, 4.2 an hour, however
// late the refresh runs.
INSTANTIATE_TEST_SUITE_P(
    Referencias, EstatisticasLinha,
    ::testing::Values(
        // Boxes of (08:45, 09:45]; 7 boxes over 1.75 h from the first.
        CasoHora{"no_dia", QDateTime(kDia, QTime(9, 45)), 4, 4.0},
        // (09:30, 10:30]; 7 over 2.5 h.
        CasoHora{"mais_tarde", QDateTime(kDia, QTime(10, 30)), 1, 2.8},
        // A past day: up to its last box, 09:40.
        CasoHora{"dia_passado", QDateTime(kDia.addDays(1), QTime(12, 0)), 4, 7.0 / (100.0 / 60.0)}),
    [](const auto& i) { return std::string(i.param.nome); });

TEST(EstatisticasLinhaTodas, LinhaZeroContaTodasAsLinhas) {
    VORKA_EXIGIR_BANCO(b);
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    ExecutarSqlAdmin(b, SqlDiaLinha());
    HostTeste host(b);
    host.Sincronizar({});
    TEstatisticasLinha l;
    const TEstatisticas& e = l.Atualizar(kDia, 0, QDateTime(kDia, QTime(9, 45)));
    EXPECT_EQ(e.leituras, 14);
    EXPECT_EQ(e.aceitas, 8);
    EXPECT_EQ(e.porCodigo.value(3), 3);
    EXPECT_EQ(e.naoImpressas, 3);
    EXPECT_EQ(e.caixasUltimaHora, 5);
    EXPECT_EQ(e.produtos[9901].caixas, 4);
    EXPECT_DOUBLE_EQ(e.produtos[9901].maximo, 30.0);
}

// Refreshes that settle what they read and then read only newer records give
// what a whole read gives, records arriving between them and labels printed
// since included.
TEST(EstatisticasLinhaTodas, AtualizacaoIgualALeituraInteira) {
    VORKA_EXIGIR_BANCO(b);
    ASSERT_TRUE(CarregarDemo(b, QStringLiteral("10_plant.sql")));
    ExecutarSqlAdmin(b, SqlDiaLinha());
    HostTeste host(b);
    host.Sincronizar({});
    // One fixed time for both readers, so the last-hour count and the hourly rate cannot differ
    // through the clock.
    const QDateTime agora(kDia, QTime(9, 50));
    TEstatisticasLinha inc;
    // With no delay, records count as settled as soon as they are read, which makes the later
    // refreshes incremental.
    inc.DefinirAtraso(0);
    const char* novas[] = {
        "insert into vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso) values (201, 9901, 16.5);"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
        "values (201, 1, 201, '2026-03-10 09:45', 'Gerado Lote Entrada'), (202, 1, null, '2026-03-10 09:46', 'ERROR_0011: x')",
        "update vorka_pcp.etiqueta_lote_entrada set situacao = 'I' where id_lote_entrada = 103;"
        "insert into vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, peso_padrao_real) values (203, 9902, 5, 5.3);"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) "
        "values (203, 1, 203, '2026-03-10 07:00', 'Gerado Lote Entrada')",
        "",
    };
    qint64 leituras = 12;
    for (const char* sql : novas) {
        // Reads before the change; without this call the first round would compare two whole
        // reads.
        inc.Atualizar(kDia, 1, agora);
        if (*sql) ExecutarSqlAdmin(b, QString::fromUtf8(sql));
        TEstatisticasLinha inteira;
        const TEstatisticas& esperado = inteira.Atualizar(kDia, 1, agora);
        const TEstatisticas& e = inc.Atualizar(kDia, 1, agora);
        ConferirIguais(e, esperado);
        EXPECT_GE(e.leituras, leituras);
        leituras = e.leituras;
    }
    // 12 readings, plus two from the first change and one from the second.
    EXPECT_EQ(inc.Atuais().leituras, 15);
    // Printing the label of box 103 takes the count from 2 to 1, although that box had been read
    // before.
    EXPECT_EQ(inc.Atuais().naoImpressas, 1);
    EXPECT_EQ(inc.Atuais().produtos[9902].acimaFaixa, 2);
    // Record 203 arrives last but is dated 07:00, so the first box of the day must move back from
    // 08:00.
    EXPECT_EQ(*inc.Atuais().primeiraCaixaSeg, 7 * 3600.0);
}
