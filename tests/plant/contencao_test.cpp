// Four vorka_station processes on one plant database, each with its own name,
// scale parameters, line, conveyor and printer (vorka_sim), boxing the same
// product for the same order item until it runs out: the rows they contend
// for (the product's lot, the day's lot numbers, the lot's pre-label
// positions and samples, the item's conclusion) must come out as one station
// alone would leave them.
#include "planta.h"
#include "support/invariantes.h"
#include "support/postos.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vorka::teste;

namespace {

constexpr int kEstacoes = 4;
constexpr int kCaixasPorEstacao = 75;
constexpr int kItem = 2;            // the demo's lot-separating item: product 1002, destination "UE", order of line 1
constexpr double kPlanejadoKg = 3000;   // runs out about halfway through the boxes
constexpr qint64 kPrimeiraPreEtiqueta = 1900001;

struct Posto {
    QString nome;
    int linha = 0;
    quint16 porta = 0;
    std::unique_ptr<Sim> impressora, esteira;
    std::unique_ptr<Programa> estacao;
};

TEST(PlantaContencao, QuatroEstacoesUmItem) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    const QString entradasAntes = p.UltimaEntrada();
    const int total = kEstacoes * kCaixasPorEstacao;
    // Free pre-labels of product 1002 on the order's line, a block per station.
    CriarPreEtiquetas(p.b, kPrimeiraPreEtiqueta, total, 2);
    ExecutarSqlAdmin(p.b, QStringLiteral("update vorka_pcp.item_tabela_pcp set quantidade_produzir = %1 where id_item_tabela_pcp = %2")
                              .arg(kPlanejadoKg)
                              .arg(kItem));
    std::vector<Posto> postos(kEstacoes);
    for (int k = 0; k < kEstacoes; ++k) {
        Posto& e = postos[size_t(k)];
        e.nome = QStringLiteral("ESTACAO%1").arg(11 + k);
        e.linha = 11 + k;
        e.porta = PortaLivre();
        const QString pasta = p.tmp.filePath(QStringLiteral("labels%1").arg(k));
        // No pictures drawn: a real printer is another machine.
        e.impressora = std::make_unique<Sim>(QStringList{QStringLiteral("printer"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                         QStringLiteral("--dir"), pasta, QStringLiteral("--dpi"), QStringLiteral("0")});
        const auto m = e.impressora->Linha(QStringLiteral("^printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
        ASSERT_TRUE(m.hasMatch());
        CriarPostoTorfresma(p.b, {e.nome, e.linha, e.porta, quint16(m.captured(1).toUInt()), 10 + k});
        const QString arquivo = p.tmp.filePath(QStringLiteral("caixas%1.txt").arg(k));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream out(&f);
        for (int n = 0; n < kCaixasPorEstacao; ++n)
            out << LeituraTorfresma(QStringLiteral("1002"), kPrimeiraPreEtiqueta + k * kCaixasPorEstacao + n, 24800 + (n * 37 + k * 11) % 400) << '\n';
        f.close();
        e.esteira = std::make_unique<Sim>(QStringList{
            QStringLiteral("torfresma"), QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(e.porta), QStringLiteral("--codes"),
            arquivo, QStringLiteral("--count"), QString::number(kCaixasPorEstacao), QStringLiteral("--interval-ms"), QStringLiteral("100"),
            QStringLiteral("--first-ms"), QStringLiteral("300")});
    }
    const QString marca = p.Marca();
    for (Posto& e : postos)
        e.estacao = std::make_unique<Programa>(QStringLiteral("vorka_station"), p,
                                               QStringList{QStringLiteral("--line"), QString::number(e.linha), QStringLiteral("--boxes"),
                                                           QString::number(kCaixasPorEstacao), QStringLiteral("--for"), QStringLiteral("90")},
                                               e.nome);
    int lidas = 0;
    for (Posto& e : postos) {
        ASSERT_TRUE(e.estacao->Terminar(100000)) << e.estacao->Tudo().toStdString();
        const QString tudo = e.estacao->Tudo();
        EXPECT_EQ(e.estacao->Codigo(), 0) << tudo.toStdString();
        // Each station reports what it read, though every reading is of line 1.
        EXPECT_EQ(e.estacao->Resumo(QStringLiteral("readings")), kCaixasPorEstacao) << tudo.toStdString();
        EXPECT_EQ(e.estacao->Leituras().size(), kCaixasPorEstacao) << tudo.toStdString();
        lidas += int(e.estacao->Resumo(QStringLiteral("readings")));
        for (const char* s : {"40P01", "40001", "deadlock", "could not serialize", "ERROR_99"})
            EXPECT_FALSE(tudo.contains(QLatin1String(s), Qt::CaseInsensitive)) << s << "\n" << tudo.toStdString();
    }
    EXPECT_EQ(lidas, total);

    const QString nossas = QStringLiteral("pa.id_pre_etiqueta between %1 and %2 and pa.id_producao_automatica > %3")
                               .arg(kPrimeiraPreEtiqueta)
                               .arg(kPrimeiraPreEtiqueta + total - 1)
                               .arg(marca);
    // Every box recorded once: one log row each, at most one entry each.
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) || '/' || count(distinct pa.id_pre_etiqueta) from vorka_pcp.producao_automatica pa where ") + nossas),
              QStringLiteral("%1/%1").arg(total));
    // The summaries add up to the rows: accepted boxes are entries.
    int aceitas = 0;
    for (const Posto& e : postos) aceitas += int(e.estacao->Resumo(QStringLiteral("accepted")));
    EXPECT_EQ(QString::number(aceitas), p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_entrada where id_lote_entrada > %1").arg(entradasAntes)));
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.producao_automatica pa where ") + nossas +
                      QStringLiteral(" and pa.mensagem_erro = 'Gerado Lote Entrada' and pa.id_lote_entrada is not null")),
              QString::number(aceitas));
    // Each station's weighing log is a chain of its own that holds, ending
    // where its summary says.
    {
        Programa alibi(QStringLiteral("vorka_alibi"), p, {QStringLiteral("verify")});
        ASSERT_TRUE(alibi.Terminar(30000)) << alibi.Tudo().toStdString();
        EXPECT_EQ(alibi.Codigo(), 0) << alibi.Tudo().toStdString();
        for (const Posto& e : postos) {
            const QRegularExpression ancora(QStringLiteral("^weighing log: station %1, record (\\d+), hash ([0-9a-f]{64})$").arg(e.nome),
                                            QRegularExpression::MultilineOption);
            const auto m = ancora.match(e.estacao->Saida());
            ASSERT_TRUE(m.hasMatch()) << e.estacao->Tudo().toStdString();
            EXPECT_TRUE(alibi.Saida().contains(QStringLiteral("station %1: chain holds, records 1..%2, last hash %3")
                                                   .arg(e.nome, m.captured(1), m.captured(2))))
                << e.nome.toStdString() << "\n" << alibi.Tudo().toStdString();
        }
    }
    // Each station's entries bear its name.
    for (const Posto& e : postos)
        EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_entrada where id_lote_entrada > %1 and nome_terminal = '%2'")
                              .arg(entradasAntes)
                              .arg(e.nome))
                      .toInt(),
                  int(e.estacao->Resumo(QStringLiteral("accepted"))))
            << e.nome.toStdString();

    // Lots: numbers unique per day; positions 1..n without gaps; within the
    // limit; the first box a sample; no more samples than due; no sample recorded.
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from (select data_lote, sequencia_lote from vorka_pcp.lote_separacao"
                                     " group by 1, 2 having count(*) > 1) x")),
              "0");
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from (select id_lote_separacao from vorka_pcp.pre_etiqueta where id_lote_separacao is not null"
                                     " group by 1 having count(*) <> count(distinct sequencia_etiqueta) or min(sequencia_etiqueta) <> 1"
                                     " or max(sequencia_etiqueta) <> count(*)) x")),
              "0");
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_separacao where peso_produzido > peso_limite_lote")), "0");
    const int lotes = p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_separacao where sequencial_produto = 2")).toInt();
    EXPECT_GE(lotes, 3) << "the boxes fill several lots";
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_separacao ls where sequencial_produto = 2 and not exists"
                                     " (select 1 from vorka_pcp.pre_etiqueta pe where pe.id_lote_separacao = ls.id_lote_separacao"
                                     "   and pe.sequencia_etiqueta = 1 and pe.amostra = 'S' and pe.amostra_automatica = 1)")),
              "0");
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_separacao ls where (select count(*) from vorka_pcp.pre_etiqueta pe"
                                     " where pe.id_lote_separacao = ls.id_lote_separacao and pe.amostra = 'S') > ls.total_amostras")),
              "0");
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.pre_etiqueta pe join vorka_pcp.producao_automatica pa"
                                     " on pa.id_pre_etiqueta = pe.id_pre_etiqueta and pa.id_lote_entrada is not null where pe.amostra = 'S'")),
              "0");
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.producao_automatica pa where ") + nossas +
                      QStringLiteral(" and pa.mensagem_erro like 'ERROR_0020%'"))
                  .toInt(),
              p.Valor(QStringLiteral("select count(*) from vorka_pcp.pre_etiqueta where amostra = 'S' and id_pre_etiqueta >= %1").arg(kPrimeiraPreEtiqueta))
                  .toInt());

    // The item: concluded, and by its last box (in the order the item's lock
    // let them in), none accepted after the one that reached the plan.
    EXPECT_EQ(p.Valor(QStringLiteral("select situacao from vorka_pcp.item_tabela_pcp where id_item_tabela_pcp = %1").arg(kItem)), "C");
    const QString entradas = QStringLiteral("from vorka_pcp.lote_entrada where id_item_tabela_pcp = %1 and producao = 1").arg(kItem);
    const double produzido = p.Valor(QStringLiteral("select sum(peso) ") + entradas).toDouble();
    const double ultima = p.Valor(QStringLiteral("select peso ") + entradas + QStringLiteral(" order by data_criacao desc, id_lote_entrada desc limit 1")).toDouble();
    EXPECT_GE(produzido, kPlanejadoKg);
    EXPECT_LT(produzido - ultima, kPlanejadoKg) << "boxes accepted after the item was concluded: " << produzido << " kg";
    // The boxes after the plan are refused (the item concluded, or no open
    // item left for the product), not lost.
    EXPECT_GT(p.Valor(QStringLiteral("select count(*) from vorka_pcp.producao_automatica pa where ") + nossas +
                      QStringLiteral(" and (pa.mensagem_erro like 'ERROR_0016%' or pa.mensagem_erro like 'ERROR_0006%')"))
                  .toInt(),
              0);

    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
}

}  // namespace
