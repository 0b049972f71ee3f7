// Four vorka_station processes on one plant database, each with its own name,
// scale parameters, line, conveyor and printer (vorka_sim), boxing the same
// product for the same order item until it runs out: the rows they contend
// for (the product's lot, the day's lot numbers, the lot's pre-label
// positions and samples, the item's conclusion) must come out as one station
// alone would leave them.
#include "planta.h"
#include "support/invariantes.h"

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

// The conveyor's reading of a pre-label of product 1002 (10 pieces), gross grams.
QString Leitura(qint64 preEtiqueta, int gramas) {
    return QStringLiteral("000001002%1010100%2g").arg(preEtiqueta, 10, 10, QChar(u'0')).arg(gramas);
}

struct Posto {
    QString nome;
    int linha = 0;
    quint16 porta = 0;
    std::unique_ptr<Sim> impressora, esteira;
    std::unique_ptr<Programa> estacao;
};

// One more station like ESTACAO01 with its own "Torfresma" line on `porta`
// and its printer on `impressora`.
void CriarPosto(Planta& p, const Posto& e, int k, quint16 impressora) {
    ExecutarSqlAdmin(p.b, QStringLiteral(
        "create temp table l as select * from vorka_pcp.linha_producao where id_linha_producao = 2;"
        "update l set id_linha_producao = %1, descricao = 'Linha %1 - %2', port_automatizacao = %3;"
        "insert into vorka_pcp.linha_producao select * from l;"
        "insert into vorka_pcp.usuario_linha_producao (usuario, id_linha_producao) values ('vorka', %1);"
        "insert into vorka_pcp.linha_producao_processo (id_linha_producao_processo, id_linha_producao, id_processo, sequencia,"
        "  pesagem_entrada, pesagem_saida, agrupar, imprimir_etiqueta, codigo_almoxarifado) values (%1, %1, 1, 1, 'A', 'M', 1, 1, 0);"
        "create temp table pb as select * from vorka_pcp.parametro_balanca where id_parametro_balanca = 1;"
        "update pb set id_parametro_balanca = %4, estacao = '%2', porta_impressora_1 = 'socket://127.0.0.1:%5';"
        "insert into vorka_pcp.parametro_balanca select * from pb;"
        "create temp table pbi as select * from vorka_pcp.parametro_balanca_item where id_parametro_balanca = 1;"
        "update pbi set id_parametro_balanca_item = id_parametro_balanca_item + %4 * 10, id_parametro_balanca = %4;"
        "insert into vorka_pcp.parametro_balanca_item select * from pbi;")
                            .arg(e.linha)
                            .arg(e.nome)
                            .arg(e.porta)
                            .arg(10 + k)
                            .arg(impressora));
}

TEST(PlantaContencao, QuatroEstacoesUmItem) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    const QString entradasAntes = p.UltimaEntrada();
    const int total = kEstacoes * kCaixasPorEstacao;
    // Free pre-labels of product 1002 on the order's line, a block per station.
    ExecutarSqlAdmin(p.b, QStringLiteral(
        "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, data_criacao)"
        " select %1 + n, 1, 2, current_date from generate_series(0, %2 - 1) n;"
        "update vorka_pcp.item_tabela_pcp set quantidade_produzir = %3 where id_item_tabela_pcp = %4;")
                            .arg(kPrimeiraPreEtiqueta)
                            .arg(total)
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
        CriarPosto(p, e, k, quint16(m.captured(1).toUInt()));
        const QString arquivo = p.tmp.filePath(QStringLiteral("caixas%1.txt").arg(k));
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream out(&f);
        for (int n = 0; n < kCaixasPorEstacao; ++n)
            out << Leitura(kPrimeiraPreEtiqueta + k * kCaixasPorEstacao + n, 24800 + (n * 37 + k * 11) % 400) << '\n';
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
