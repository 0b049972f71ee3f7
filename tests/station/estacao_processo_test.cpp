// vorka_station as a real program on a fresh demo plant, vorka_sim playing
// the "Torfresma" conveyor and the label printer: what it prints, its exit
// codes and its way out on SIGTERM, as vorka_host's with --line --start.
#include "planta.h"
#include "support/invariantes.h"

#include <gtest/gtest.h>
#include <csignal>

using namespace vorka::teste;

namespace {

// vorka_station as a child process.
class Estacao : public Programa {
public:
    Estacao(const Planta& p, const QStringList& args) : Programa(QStringLiteral("vorka_station"), p, args) {}
};

enum class Fim { Sozinha, Sigterm };

struct CasoEstacao {
    const char* nome;
    QStringList args;
    Fim fim;
    int leituras;             // reading lines at least (when it ends by itself: exactly)
    int codigo;               // exit code
    const char* saida;        // part of standard output (may be empty)
    const char* erros;        // part of standard error (may be empty)
};

class EstacaoProcesso : public ::testing::TestWithParam<CasoEstacao> {};

TEST_P(EstacaoProcesso, RelataComoOHost) {
    const CasoEstacao& c = GetParam();
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    Sim esteira(p.Torfresma(2));
    Estacao e(p, c.args);
    if (c.fim == Fim::Sigterm) {
        ASSERT_TRUE(e.AguardarLeituras(c.leituras, 60000)) << e.Tudo().toStdString();
        e.Sinal(SIGTERM);
    }
    ASSERT_TRUE(e.Terminar(90000)) << e.Tudo().toStdString();
    EXPECT_EQ(e.Codigo(), c.codigo) << e.Tudo().toStdString();
    if (*c.saida) {
        EXPECT_TRUE(e.Saida().contains(QString::fromUtf8(c.saida))) << e.Tudo().toStdString();
    }
    if (*c.erros) {
        EXPECT_TRUE(e.Erros().contains(QString::fromUtf8(c.erros))) << e.Tudo().toStdString();
    }
    if (c.fim == Fim::Sozinha) {
        EXPECT_EQ(e.Leituras().size(), c.leituras) << e.Tudo().toStdString();
    } else {
        EXPECT_GE(e.Leituras().size(), c.leituras) << e.Tudo().toStdString();
    }
    if (c.codigo != 0) {
        EXPECT_EQ(e.Resumo(QStringLiteral("readings")), -1) << "no summary without a run";
        EXPECT_EQ(p.Marca(), marca) << "nothing recorded";
        return;
    }
    for (const QString& l : e.Leituras()) EXPECT_TRUE(l.contains(QStringLiteral("  line 2  "))) << l.toStdString();
    EXPECT_TRUE(e.Saida().contains(QStringLiteral("summary: line 2 \""))) << e.Tudo().toStdString();
    // The summary's anchor is the newest record of the station's weighing log.
    {
        static const QRegularExpression re(QStringLiteral("^weighing log: station (\\S+), record (\\d+), hash ([0-9a-f]{64})$"),
                                           QRegularExpression::MultilineOption);
        const auto m = re.match(e.Saida());
        ASSERT_TRUE(m.hasMatch()) << e.Tudo().toStdString();
        EXPECT_EQ(m.captured(2) + u' ' + m.captured(3),
                  p.Valor(QStringLiteral("select numero || ' ' || encode(hash, 'hex') from vorka_pcp.registro_pesagem"
                                         " where estacao = '%1' order by numero desc limit 1").arg(m.captured(1))));
        // A record per accepted box, one per label printed.
        EXPECT_EQ(m.captured(2).toInt(), int(e.Resumo(QStringLiteral("accepted")) + e.Resumo(QStringLiteral("labels printed"))))
            << e.Tudo().toStdString();
    }
    ConferirResumo(p, e, 2, marca);
    // The day's statistics of the line follow, the run's readings among them.
    EXPECT_TRUE(e.Saida().contains(QStringLiteral("statistics: %1 line 2").arg(QDate::currentDate().toString(Qt::ISODate))))
        << e.Tudo().toStdString();
    EXPECT_GE(e.Resumo(QStringLiteral("day readings")), e.Resumo(QStringLiteral("readings"))) << e.Tudo().toStdString();
    EXPECT_GE(e.Resumo(QStringLiteral("labels not printed")), 0) << e.Tudo().toStdString();
    // Every accepted box's label reached the printer.
    const int etiquetas = int(e.Resumo(QStringLiteral("labels printed")));
    EXPECT_EQ(etiquetas, int(e.Resumo(QStringLiteral("accepted")))) << e.Tudo().toStdString();
    EXPECT_TRUE(impressora->Linha(QStringLiteral("^printer: job %1,").arg(etiquetas), 10000).hasMatch()) << impressora->Saida().toStdString();
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
}

INSTANTIATE_TEST_SUITE_P(
    Execucoes, EstacaoProcesso,
    ::testing::Values(
        CasoEstacao{"tres_caixas", {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("3")},
                    Fim::Sozinha, 3, 0, "production: stopping (3 readings)", ""},
        CasoEstacao{"sigterm", {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--for"), QStringLiteral("120")},
                    Fim::Sigterm, 2, 0, "production: stopping (signal)", ""},
        CasoEstacao{"linha_desconhecida", {QStringLiteral("--line"), QStringLiteral("99")}, Fim::Sozinha, 0, 2, "",
                    "line 99 is not one this user may run at this station"},
        CasoEstacao{"linha_inativa", {QStringLiteral("--line"), QStringLiteral("5")}, Fim::Sozinha, 0, 2, "",
                    "line 5 is not one this user may run at this station"},
        CasoEstacao{"sem_linha", {QStringLiteral("--boxes"), QStringLiteral("3")}, Fim::Sozinha, 0, 2, "",
                    "--line wants the id of the line to run"},
        CasoEstacao{"caixas_invalidas", {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("0")},
                    Fim::Sozinha, 0, 2, "", "--boxes wants a positive number"}),
    [](const ::testing::TestParamInfo<CasoEstacao>& i) { return std::string(i.param.nome); });

}  // namespace
