// One cycle after the reading, step by step on real rows: production order,
// recording, item conclusion, lots and samples, atomicity and the race of two
// stations on one pre-label.
#include "apoio.h"

#include "common/erros.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "support/invariantes.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <algorithm>
#include <QThread>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Fixture for running boxes synchronously on the test thread: Caixa drives a station through one
// reading, while V, N and Sql inspect or change the rows around it. Tests that need two stations
// at once take them from Thread() and supply their own threads.
class Ciclo : public PlantaTeste {
protected:
    // The stations are destroyed before host is reset, so none of them outlives it.
    void TearDown() override {
        threads.clear();
        host.reset();
    }
    // Creates a new station on every call. The reference stays valid after later calls because the
    // vector holds pointers, so its growth moves the pointers and not the stations.
    TThreadLeitura& Thread() {
        threads.push_back(NovaThread(janela));
        return *threads.back();
    }
    // Runs the cycle of one box (reading already taken) and answers vERRO.
    QString Caixa(int pre, const QString& gramas = "12500", int pecas = 1, TThreadLeitura* th = nullptr) {
        // Without an explicit station the latest one is reused, and the first call creates it.
        // Repeated Caixa calls in a test therefore run on one station, as successive boxes at a
        // scale would.
        TThreadLeitura& t = th ? *th : (threads.empty() ? Thread() : *threads.back());
        // The previous reading is cleared first, so vERRO after the cycle belongs to this box.
        t.LimparLeitura();
        // The raw reading is the bar code followed by the weight in grams: "12500" plus "g" is a
        // box that the lot tests below find stored as 12.5 kg.
        t.FRetorno = CodigoBarras(pre, pecas) + gramas + "g";
        t.ProcessarLeitura();
        return t.vERRO;
    }
    QVariant V(const QString& sql) { return Valor(host->Conexao(), sql); }
    // A null or non-numeric value turns into 0 here, so a test that must tell null from 0 has to
    // go through V.
    int N(const QString& sql) { return V(sql).toInt(); }
    void Sql(const QString& s) { ExecutarSqlAdmin(b, s); }

    std::vector<std::unique_ptr<TThreadLeitura>> threads;
};

// Walks through the states of the order item that stop a box, reading a fresh pre-label each time
// so that an earlier reading cannot influence the next.
TEST_F(Ciclo, OrdemDeProducao) {
    // No order for the product.
    Sql("update vorka_pcp.item_tabela_pcp set situacao = 'P'");
    EXPECT_EQ(Caixa(4567), ERROR_0006);
    // The rejection is logged without an order, because none was found for the product.
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where id_tabela_pcp is null and id_pre_etiqueta = 4567"), 1);
    // Null maximum pieces counts as 0.
    Sql("update vorka_pcp.item_tabela_pcp set situacao = 'A', qtd_maxima_pecas = null");
    // The box has one piece, and 1 is over a maximum that counts as 0.
    EXPECT_EQ(Caixa(4568), ERROR_0012);
    // Here the order was found before the box was refused, so the log row carries its id, unlike
    // the row of the first reading.
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where id_tabela_pcp = 500 and id_pre_etiqueta = 4568"), 1);
    // Concluded item.
    Sql("update vorka_pcp.item_tabela_pcp set qtd_maxima_pecas = 99, situacao = 'C'");
    // A concluded item gives the same answer as one in situation 'P': the product has no order to
    // produce for.
    EXPECT_EQ(Caixa(4569), ERROR_0006);
}

// Order 600 has priority 1 and could take the box from the start; the test shows that it is chosen
// only after the line and the product's line are switched to type I.
TEST_F(Ciclo, LinhaTipoIUsaPrioridade) {
    Sql("insert into vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, operacao, id_linha_producao, prioridade) "
        "values (600, 1, 'Prioritária', 'A', 'P', 10, 1);"
        "insert into vorka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, sif) values (2, 600, 98);"
        "insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, "
        "  quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas, tipo_unidade_medida) values (601, 600, 100, 'A', 1000, 0, 99, 'U');");
    EXPECT_EQ(Caixa(4567), "");
    EXPECT_EQ(N("select id_tabela_pcp from vorka_pcp.lote_entrada"), 500);   // the plant's default order
    // Both rows are switched together: the process type of the production line and the origin of
    // the product's line.
    Sql("update vorka_pcp.linha_producao set tipo_processo = 'I'; update vorka_ven.linha set origem = 'I'");
    EXPECT_EQ(Caixa(4568), "");
    // Two entries exist by now, so the query picks the newest by its id.
    EXPECT_EQ(N("select id_tabela_pcp from vorka_pcp.lote_entrada where id_lote_entrada = (select max(id_lote_entrada) from vorka_pcp.lote_entrada)"), 600);
}

TEST_F(Ciclo, NumeroDaCaixa) {
    // After setval to 122 the next value drawn from the sequence is 123.
    Sql("select setval('vorka_pcp.sq_numero_caixa', 122)");
    EXPECT_EQ(Caixa(4567), "");
    // The number is padded with zeros to eight digits: 123 becomes 00000123.
    EXPECT_EQ(V("select numero_caixa from vorka_pcp.lote_entrada").toString(), "00000123");
    // The sequence is set back so that 123 is drawn again and the two results differ just by the
    // added suffix.
    Sql("update vorka_pcp.parametro_numero_etiqueta set imprime_empresa = 1; select setval('vorka_pcp.sq_numero_caixa', 122)");
    EXPECT_EQ(Caixa(4568), "");
    // With imprime_empresa at 1, 007 follows the same eight digits.
    EXPECT_EQ(V("select numero_caixa from vorka_pcp.lote_entrada order by id_lote_entrada desc limit 1").toString(), "00000123007");
    // A failed box number is recorded empty; the entry still commits.
    Sql("alter sequence vorka_pcp.sq_numero_caixa rename to sq_numero_caixa_x");
    // The rename makes drawing a number fail. The box must still come through without an error, so
    // this failure may not spoil the transaction that records the entry.
    EXPECT_EQ(Caixa(4569), "");
    // The coalesce accepts null as well as an empty text; TextoVazioGravaNulo below pins it down
    // to null.
    EXPECT_EQ(V("select coalesce(numero_caixa, '') from vorka_pcp.lote_entrada order by id_lote_entrada desc limit 1").toString(), "");
    // One entry for each of the three boxes, the one without a number included.
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 3);
}

TEST_F(Ciclo, ConclusaoDoItem) {
    // unidade and plano go into the item, entradasAntes and pesoAntes describe the entries already
    // recorded, esteira goes into the selected line, and situacao is the state expected after one
    // more box of 12.5 kg.
    struct Caso { QString unidade; QString plano; int entradasAntes; double pesoAntes; QString esteira; QString situacao; };
    // Unit U compares the number of entries with the plan: 9 + 1 reaches 10, 8 + 1 does not,
    // although the weight in that second case is already 8 + 12.5 = 20.5. Unit P compares weight:
    // 10 + 12.5 = 22.5 stays below 30. A null plan is concluded by the first box, unless the line
    // has the belt value of the last case.
    const Caso casos[] = {
        {"U", "10", 9, 1, "", "C"}, {"U", "10", 8, 1, "", "A"},
        {"P", "30", 2, 10, "", "C"},   // 20 + 12.5 reaches 30
        {"P", "30", 1, 10, "", "A"},
        {"U", "null", 0, 0, "", "C"}, {"U", "null", 0, 0, "Asuan", "A"},
    };
    int pre = 4567;
    for (const auto& c : casos) {
        // Earlier entries would count towards the plan, so each case starts without them and with
        // the item active again.
        Sql("delete from vorka_pcp.lote_entrada; delete from vorka_pcp.producao_automatica;"
            "update vorka_pcp.item_tabela_pcp set situacao = 'A', tipo_unidade_medida = '" + c.unidade +
            "', quantidade_produzir = " + c.plano);
        // The ids start at 900000 to keep these rows apart from the entries that the cycle numbers
        // itself.
        for (int i = 0; i < c.entradasAntes; ++i)
            Sql(QString("insert into vorka_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, producao, id_item_tabela_pcp) "
                        "values (%1, 100, %2, 1, 501)").arg(900000 + i).arg(c.pesoAntes));
        // Set before the station is created, so the new station works with this case's value from
        // its start.
        janela.copia.linhaSelecionada.Definir("FORNECEDOR_ESTEIRA_AUTOMAT", c.esteira);
        TThreadLeitura& t = Thread();
        // Each case takes the next pre-label; the box itself must be accepted whether or not it
        // concludes the item.
        EXPECT_EQ(Caixa(pre++, "12500", 1, &t), "") << c.unidade.toStdString() << c.plano.toStdString();
        EXPECT_EQ(V("select situacao from vorka_pcp.item_tabela_pcp where id_item_tabela_pcp = 501").toString(), c.situacao)
            << c.unidade.toStdString() << " " << c.plano.toStdString() << " " << c.entradasAntes << " " << c.esteira.toStdString();
    }
}

// Reading a recorded box again is refused and leaves the single entry as it is.
TEST_F(Ciclo, CaixaJaUtilizada) {
    EXPECT_EQ(Caixa(4567), "");
    EXPECT_EQ(Caixa(4567), ERROR_0005);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 1);
}

// Injects failures with triggers at two points of the box's transaction and checks that neither
// leaves an entry, a log row or a changed item behind. The same station is used throughout, so the
// last box also shows that it recovers.
TEST_F(Ciclo, FalhaEntreInstrucoesNaoDeixaNada) {
    // The log row of the box fails after the entry and the item conclusion.
    Sql("update vorka_pcp.item_tabela_pcp set quantidade_produzir = null;"
        "create function falha_log() returns trigger language plpgsql as $$ begin "
        "  if new.mensagem_erro = 'Gerado Lote Entrada' then raise exception 'falha injetada no log'; end if; return new; end $$;"
        "create trigger falha_log before insert on vorka_pcp.producao_automatica for each row execute function falha_log();");
    TThreadLeitura& t = Thread();
    // A database failure leaves the cycle as an exception instead of becoming a text in vERRO.
    EXPECT_THROW(Caixa(4567, "12500", 1, &t), EBancoDados);
    // The station must not keep the id of an entry that was rolled back.
    EXPECT_EQ(t.vIdLoteEntrada, 0);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 0);
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica"), 0);
    // The item had been set to 'C' inside the transaction, so 'A' shows that the conclusion was
    // undone with the entry.
    EXPECT_EQ(V("select situacao from vorka_pcp.item_tabela_pcp").toString(), "A");
    // The conclusion of the item fails after the entry.
    Sql("drop trigger falha_log on vorka_pcp.producao_automatica;"
        "create function falha_item() returns trigger language plpgsql as $$ begin raise exception 'falha injetada no item'; end $$;"
        "create trigger falha_item before update on vorka_pcp.item_tabela_pcp for each row execute function falha_item();");
    // The plan is still null, so this box tries to conclude the item again and meets the second
    // trigger.
    EXPECT_THROW(Caixa(4568, "12500", 1, &t), EBancoDados);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 0);
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica"), 0);
    // The connection is usable again afterwards.
    Sql("drop trigger falha_item on vorka_pcp.item_tabela_pcp; update vorka_pcp.item_tabela_pcp set quantidade_produzir = 1000");
    // With a plan of 1000 the item stays open, and the box goes through on the station that failed
    // twice.
    EXPECT_EQ(Caixa(4569, "12500", 1, &t), "");
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 1);
}

// The "already used" check alone cannot stop this race, since both stations see an unused
// pre-label. The refusal has to come from the recording itself.
TEST_F(Ciclo, DuasEstacoesNaMesmaCaixa) {
    // Both pass the "already used" check, then record at the same moment.
    TThreadLeitura& a = Thread();
    TThreadLeitura& c = Thread();
    // verificadas counts the stations that are past the checks; gravar holds them there until the
    // test lets both go.
    QSemaphore verificadas, gravar;
    std::atomic<int> falhas{0};
    // Spells out the steps of the cycle instead of calling ProcessarLeitura, because the test has
    // to stop between the checks and the recording.
    auto estacao = [&](TThreadLeitura& t) {
        return QThread::create([&] {
            try {
                t.LimparLeitura();
                t.FRetorno = CodigoBarras(4567) + "12500g";
                t.VerificarLeitura();
                t.CalcularDerivados();
                t.BuscarDetalhesProduto(t.FCodigoProduto);
                t.VerificarPesos();
                t.SepararLote();
                // Released before waiting on gravar, so the test thread learns that this station
                // is ready while it stands still.
                verificadas.release();
                gravar.acquire();
                // GravarProducao reports a lost race by filling vERRO, so the second condition
                // must be looked at after it and not as an else branch.
                if (t.vERRO.isEmpty()) t.GravarProducao();
                if (!t.vERRO.isEmpty()) t.GravarRejeicao();
            } catch (const std::exception& e) {
                // An exception must not leave the thread's function, so it is turned into a test
                // failure here.
                ADD_FAILURE() << MensagemExcecao(e).toStdString();
                ++falhas;
                // Counts the failed station as arrived; otherwise the test would wait for a second
                // release until the time limit.
                verificadas.release();
            }
        });
    };
    std::unique_ptr<QThread> ta(estacao(a)), tc(estacao(c));
    ta->start();
    tc->start();
    // Both stations are now blocked on gravar, which also makes it sound to read their vERRO from
    // this thread.
    ASSERT_TRUE(Aguardar([&] { return verificadas.available() == 2; }));
    EXPECT_TRUE(a.vERRO.isEmpty());
    EXPECT_TRUE(c.vERRO.isEmpty());
    // Two permits at once let both stations start recording together.
    gravar.release(2);
    ASSERT_TRUE(Aguardar([&] { return ta->isFinished() && tc->isFinished(); }));
    EXPECT_EQ(falhas.load(), 0);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 1);
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada'"), 1);
    // The loser logs its refusal without an entry id, because the entry belongs to the other
    // station.
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = '" + ERROR_0005 +
                "' and id_pre_etiqueta = 4567 and id_lote_entrada is null"), 1);
    // One success and one refusal, with no further row from either station.
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica"), 2);
}

// --- lots and samples ---

class Lotes : public Ciclo {
protected:
    // Inserts destination 1 with lot separation on and ties the order items to it through sale
    // order 1. colunas and valores are parallel lists: "qtde_maxima_kg_lote" with "1000" gives
    // lots of up to 1000 kg.
    void Destino(QString colunas, QString valores) {
        // Unless a test sets the standstill itself, it is one day, long enough that a pause
        // between boxes does not open a new lot.
        if (!colunas.contains("tempo_parada_lote")) {
            colunas += ", tempo_parada_lote";
            valores += ", 1";
        }
        // The final update has no condition, so it reaches the items that exist at this moment.
        // Items inserted after this call have to bring id_ordem_venda = 1 themselves or they get
        // no lot separation.
        Sql("insert into vorka_pec.destino_abate (id_destino_abate, descricao, utiliza_separacao_lote, " + colunas +
            ") values (1, 'UE', 1, " + valores + ");"
            "insert into vorka_ven.ordem_venda (id_ordem_venda, id_destino_abate) values (1, 1);"
            "update vorka_pcp.item_tabela_pcp set id_ordem_venda = 1;");
    }
    // The column is put into the SQL as text, so it may be any expression on the pre-label's row.
    // A null column comes back as a null QVariant.
    QVariant Pre(int id, const QString& coluna) {
        return V(QString("select %1 from vorka_pcp.pre_etiqueta where id_pre_etiqueta = %2").arg(coluna).arg(id));
    }
};

// Two stations past the "already used" check with the same pre-label of a lot
// record it one after the other or at once: the one refused at the
// recording leaves the lot and the pre-label as the other left them.
TEST_F(Lotes, DuasEstacoesNaMesmaCaixaDeUmLote) {
    Destino("qtde_maxima_kg_lote", "1000");
    // antes is SQL run before the case, juntas tells whether the recordings run at once or in
    // turn, lotes is the number of lots afterwards, and situacoes joins their states in the order
    // of their ids.
    struct Caso { int pre; QString antes; bool juntas; int lotes; QString situacoes; };
    const Caso casos[] = {
        // First box of the day: the loser would join the lot the winner opened.
        {4567, "", false, 1, "A"},
        // The box fills the lot: both close it and open a new one.
        {4568, "update vorka_pcp.lote_separacao set peso_limite_lote = 20", true, 2, "FA"},
    };
    // Runs each step on a thread of its own and waits for them; false means that the time limit
    // passed first.
    auto rodar = [](std::vector<std::function<void()>> passos) {
        std::vector<std::unique_ptr<QThread>> ts;
        for (auto& p : passos)
            ts.emplace_back(QThread::create([p] {
                try {
                    p();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << MensagemExcecao(e).toStdString();
                }
            }));
        // Started in a second loop, after the threads have been built, so that the steps begin as
        // close together as possible.
        for (auto& t : ts) t->start();
        return Aguardar([&] { return std::all_of(ts.begin(), ts.end(), [](auto& t) { return t->isFinished(); }); });
    };
    for (const Caso& c : casos) {
        // For the second case the lot holds the 12.5 kg of the first and its limit drops to 20.
        // Another 12.5 makes 25, so the lot is closed and a second one opened: states "FA".
        if (!c.antes.isEmpty()) Sql(c.antes);
        TThreadLeitura& a = Thread();
        TThreadLeitura& o = Thread();
        // Stops before GravarCaixa, so both stations hold a reading that passed the checks when
        // the recording starts.
        auto verificar = [&](TThreadLeitura& t) {
            return [&t, &c] {
                t.LimparLeitura();
                t.FRetorno = CodigoBarras(c.pre) + "12500g";
                t.VerificarLeitura();
                t.CalcularDerivados();
                t.BuscarDetalhesProduto(t.FCodigoProduto);
                t.VerificarPesos();
            };
        };
        auto gravar = [](TThreadLeitura& t) {
            return [&t] {
                // GravarCaixa answers false for a refused box, and the rejection is then logged
                // separately.
                if (!t.GravarCaixa()) t.GravarRejeicao();
            };
        };
        // Both checks have finished when this returns, so neither station can see the other's
        // entry during its check.
        ASSERT_TRUE(rodar({verificar(a), verificar(o)}));
        ASSERT_EQ(a.vERRO, "");
        ASSERT_EQ(o.vERRO, "");
        if (c.juntas) {
            ASSERT_TRUE(rodar({gravar(a), gravar(o)}));
        } else {
            ASSERT_TRUE(rodar({gravar(a)}));
            ASSERT_TRUE(rodar({gravar(o)}));
        }
        const QString caso = QString::number(c.pre);
        // Joining both texts avoids naming the winner: the result equals ERROR_0005 just when one
        // station was refused and the other was not.
        EXPECT_EQ(a.vERRO + o.vERRO, ERROR_0005) << caso.toStdString();
        EXPECT_EQ(N("select count(*) from vorka_pcp.lote_separacao"), c.lotes) << caso.toStdString();
        EXPECT_EQ(V("select string_agg(situacao, '' order by id_lote_separacao) from vorka_pcp.lote_separacao").toString(),
                  c.situacoes);
        const int lote = Pre(c.pre, "id_lote_separacao").toInt();
        // The pre-label must sit in the newest lot, which in the second case is the one opened by
        // the winner and not one left over from the loser.
        EXPECT_EQ(lote, N("select max(id_lote_separacao) from vorka_pcp.lote_separacao"));
        // 12.5 and not 25: the weight of the refused attempt is not added.
        EXPECT_DOUBLE_EQ(V(QString("select peso_produzido from vorka_pcp.lote_separacao where id_lote_separacao = %1").arg(lote)).toDouble(),
                         12.5) << caso.toStdString();
        EXPECT_EQ(N(QString("select count(*) from vorka_pcp.pre_etiqueta where id_lote_separacao = %1").arg(lote)), 1);
        // The winner's number in the lot stays 1; the loser must not renumber the box to 2.
        EXPECT_EQ(Pre(c.pre, "sequencia_etiqueta").toInt(), 1) << caso.toStdString();
        EXPECT_DOUBLE_EQ(Pre(c.pre, "peso_liquido").toDouble(), 12.5);
        // Filtered by pre-label, because the log rows of the first case are still there during the
        // second.
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada' "
                    "and id_pre_etiqueta = " + caso), 1);
        EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = '" + ERROR_0005 +
                    "' and id_lote_entrada is null and id_pre_etiqueta = " + caso), 1);
    }
    // One entry per case, although four recordings were attempted.
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 2);
}

TEST_F(Lotes, DuasEstacoesEmCaixasDiferentesDoMesmoLote) {
    // Two boxes of one product recorded at the same moment both count in the lot.
    Destino("qtde_maxima_kg_lote", "1000");
    TThreadLeitura& a = Thread();
    TThreadLeitura& o = Thread();
    std::vector<std::unique_ptr<QThread>> ts;
    // The checks run here on the test thread, one box after the other; the two threads are left
    // with just the recording.
    for (auto [t, pre] : {std::pair{&a, 4567}, std::pair{&o, 4568}}) {
        t->LimparLeitura();
        t->FRetorno = CodigoBarras(pre) + "12500g";
        t->VerificarLeitura();
        t->CalcularDerivados();
        t->BuscarDetalhesProduto(t->FCodigoProduto);
        t->VerificarPesos();
        ASSERT_EQ(t->vERRO, "");
        ts.emplace_back(QThread::create([t] {
            try {
                if (!t->GravarCaixa()) t->GravarRejeicao();
            } catch (const std::exception& e) {
                ADD_FAILURE() << MensagemExcecao(e).toStdString();
            }
        }));
    }
    for (auto& t : ts) t->start();
    ASSERT_TRUE(Aguardar([&] { return std::all_of(ts.begin(), ts.end(), [](auto& t) { return t->isFinished(); }); }));
    EXPECT_EQ(a.vERRO + o.vERRO, "");
    // The station that comes second must join the lot the first one opened instead of opening its
    // own.
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_separacao"), 1);
    // 12.5 + 12.5. If both stations read the old total and wrote it back, one box would be lost
    // and 12.5 would remain.
    EXPECT_DOUBLE_EQ(V("select peso_produzido from vorka_pcp.lote_separacao").toDouble(), 25.0);
    // The two boxes get different numbers, in whichever order they were recorded.
    EXPECT_EQ(V("select string_agg(sequencia_etiqueta::text, ',' order by sequencia_etiqueta) from vorka_pcp.pre_etiqueta "
                "where id_pre_etiqueta in (4567, 4568)").toString(), "1,2");
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 2);
}

TEST_F(Lotes, PrimeiraCaixaDoDiaAbreLoteEEhAmostra) {
    // Lot 4 of today belongs to another product, and lot 9 of this product is from yesterday. The
    // new lot must get 5: numbers run over the products of one day and start again on the next.
    Sql("insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao) values (200, '13', 'Alcatra');"
        "insert into vorka_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, sequencia_lote) "
        "values (90, localtimestamp::date, 200, 4), (91, localtimestamp::date - 1, 100, 9);");
    Destino("qtde_maxima_kg_lote, utiliza_coleta_lote, coleta_primeira_caixa_lote", "1000, 1, 1");
    // The box is held back as a sample, so it is refused for now, yet its lot and pre-label are
    // written.
    EXPECT_EQ(Caixa(4567), ERROR_0020);
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 0);
    const int lote = Pre(4567, "id_lote_separacao").toInt();
    EXPECT_EQ(N(QString("select sequencia_lote from vorka_pcp.lote_separacao where id_lote_separacao = %1").arg(lote)), 5);
    // State, number of samples and weight are joined: 'A', 1 and 12.500. The weight already counts
    // although no entry was made.
    EXPECT_EQ(V(QString("select situacao || total_amostras || peso_produzido from vorka_pcp.lote_separacao where id_lote_separacao = %1").arg(lote)).toString(),
              "A112.500");
    EXPECT_EQ(Pre(4567, "sequencia_etiqueta").toInt(), 1);
    EXPECT_EQ(Pre(4567, "amostra").toString(), "S");
    EXPECT_EQ(Pre(4567, "amostra_automatica").toInt(), 1);
    EXPECT_FALSE(Pre(4567, "user_separacao_amostra").isNull());
    EXPECT_EQ(Pre(4567, "peso_liquido").toDouble(), 12.5);
    // The next box without random sampling and not the last: missed sample,
    // but the pre-label is still updated.
    EXPECT_EQ(Caixa(4568), ERROR_0018);
    // A refused box takes a place in the lot too, so the numbering goes on to 2.
    EXPECT_EQ(Pre(4568, "sequencia_etiqueta").toInt(), 2);
    EXPECT_EQ(Pre(4568, "id_lote_separacao").toInt(), lote);
    EXPECT_EQ(Pre(4568, "amostra").toString(), "N");
}

TEST_F(Lotes, LimiteOuParadaAbremNovoLote) {
    // 0.0001 day ≈ 8.6 s: a short standstill keeps the test clear of midnight,
    // where a production day would end under it.
    Destino("qtde_maxima_kg_lote, tempo_parada_lote", "25, 0.0001");
    EXPECT_EQ(Caixa(4567), "");
    EXPECT_EQ(Caixa(4568), "");   // 12.5 + 12.5 reaches the limit: new lot
    const int l1 = Pre(4567, "id_lote_separacao").toInt(), l2 = Pre(4568, "id_lote_separacao").toInt();
    EXPECT_NE(l1, l2);
    // The full lot is closed without the second box, which becomes the first of lot number 2.
    EXPECT_EQ(V(QString("select situacao from vorka_pcp.lote_separacao where id_lote_separacao = %1").arg(l1)).toString(), "F");
    EXPECT_EQ(N(QString("select sequencia_lote from vorka_pcp.lote_separacao where id_lote_separacao = %1").arg(l2)), 2);
    // A box that fits but comes after the lot stood still too long.
    Sql("update vorka_pcp.lote_separacao set peso_limite_lote = 1000; update vorka_pec.destino_abate set qtde_maxima_kg_lote = 1000;"
        "update vorka_pcp.pre_etiqueta set data_criacao = greatest(localtimestamp - interval '20 seconds', localtimestamp::date) "
        "where id_pre_etiqueta = 4568");
    // Lot l2 holds 12.5 of now 1000 kg, so weight cannot be the reason for a new lot. Its last box
    // was dated 20 seconds back, more than the 8.6 allowed; greatest keeps that date from slipping
    // into yesterday.
    EXPECT_EQ(Caixa(4569), "");
    EXPECT_NE(Pre(4569, "id_lote_separacao").toInt(), l2);
    EXPECT_EQ(Pre(4569, "sequencia_etiqueta").toInt(), 1);
    // And one that fits and comes in time joins it.
    EXPECT_EQ(Caixa(4570), "");
    EXPECT_EQ(Pre(4570, "id_lote_separacao").toInt(), Pre(4569, "id_lote_separacao").toInt());
    EXPECT_EQ(Pre(4570, "sequencia_etiqueta").toInt(), 2);
}

TEST_F(Lotes, AmostraAleatoria) {
    // 1000 kg with 4 samples gives one sample every 1000 / 4 = 250 kg.
    Destino("qtde_maxima_kg_lote, utiliza_coleta_lote, coleta_aleatoria_caixa_lote, qtde_caixa_coleta_lote", "1000, 1, 1, 4");
    // A lot of today that has produced 250 kg already, with one box in it.
    Sql("insert into vorka_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, sequencia_lote, peso_limite_lote, "
        "  peso_produzido, total_amostras) values (70, localtimestamp::date, 100, 1, 1000, 250, 4);"
        "update vorka_pcp.pre_etiqueta set id_lote_separacao = 70, id_tabela_pcp = 500, peso_liquido = 10, sequencia_etiqueta = 1, "
        "  data_criacao = localtimestamp where id_pre_etiqueta = 4590");
    // No automatic sample has been taken in this lot, so the first step of 250 applies and the 250
    // kg already produced meet it.
    EXPECT_EQ(Caixa(4567), ERROR_0020);   // step 250 reached
    EXPECT_EQ(Pre(4567, "amostra_automatica").toInt(), 1);
    Sql("update vorka_pcp.lote_separacao set peso_produzido = 499 where id_lote_separacao = 70");
    // The weight before this box decides: 499 is below 500, even though the box brings the lot to
    // 511.5.
    EXPECT_EQ(Caixa(4568), "");            // one sample taken: step 500
    Sql("update vorka_pcp.lote_separacao set peso_produzido = 500 where id_lote_separacao = 70");
    // At exactly 500 the second step is met and the box becomes the second sample.
    EXPECT_EQ(Caixa(4569), ERROR_0020);
    // 500 + 12.5: the sampled box counts in the lot's weight although it was refused.
    EXPECT_DOUBLE_EQ(V("select peso_produzido from vorka_pcp.lote_separacao where id_lote_separacao = 70").toDouble(), 512.5);
}

TEST_F(Lotes, OutraOrdemAtivaPrecisaTerminar) {
    // controle_lote_por_op is what makes another order's unfinished work in the lot stop the box.
    Destino("qtde_maxima_kg_lote, controle_lote_por_op", "1000, 1");
    // Both orders are planned for today. Order 600 already has 234.5 kg of its 1000 in lot 70,
    // whose limit of 10000 is far away, so the limit plays no part in the refusal.
    Sql("update vorka_pcp.tabela_pcp set data_programacao = localtimestamp::date;"
        "insert into vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, operacao, id_linha_producao, prioridade, data_programacao) "
        "values (600, 1, 'Outra', 'A', 'P', 10, 3, localtimestamp::date);"
        "insert into vorka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, sif) values (3, 600, 98);"
        "insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, id_ordem_venda, "
        "  quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas, tipo_unidade_medida) values (601, 600, 100, 'A', 1, 1000, 0, 99, 'U');"
        "insert into vorka_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido) "
        "values (70, localtimestamp::date, 100, 1, 10000, 234.5);"
        "update vorka_pcp.pre_etiqueta set id_lote_separacao = 70, id_tabela_pcp = 600, peso_liquido = 234.5, sequencia_etiqueta = 1 "
        "where id_pre_etiqueta = 4590");
    // 1000 - 234.5 = 765.5, shown with a decimal comma and two places.
    EXPECT_EQ(Caixa(4567), "ERROR_0022: Operação não permitida! A O.P ( 600 ), falta pesar 765,50 Kg, é necessário concluir a mesma!");
    // Unlike a box refused as a sample, this one leaves its pre-label without a lot, and no new
    // lot is opened.
    EXPECT_TRUE(Pre(4567, "id_lote_separacao").isNull());
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_separacao"), 1);
}

}  // namespace

namespace {

TEST_F(Ciclo, PecasRestantesDaMateriaPrima) {
    // Piece control of the domestic destination: two heads deboned for the order.
    Sql("insert into vorka_pec.destino_abate (id_destino_abate, descricao, mercado_interno, tipo_destino, utiliza_controle_peca) "
        "values (5, 'Interno', 1, 'D', 1);"
        "insert into vorka_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, id_linha_producao) values (1, 1, 10), (2, 1, 10);");
    // Three pieces are more than the two available. The refusal uses none of them up, as the next
    // box shows.
    EXPECT_EQ(Caixa(4567, "12500", 3), ERROR_0017);
    // Takes exactly the two pieces left, which is still allowed.
    EXPECT_EQ(Caixa(4568, "12500", 2), "");
    EXPECT_EQ(Caixa(4569, "12500", 1), ERROR_0017);
    // Switched off on the line: no control.
    Sql("update vorka_pcp.linha_producao set desativar_controle_pc_produz = 1");
    // The pre-label refused a moment ago is accepted now: a rejection does not mark it as used.
    EXPECT_EQ(Caixa(4569, "12500", 1), "");
}

}  // namespace

namespace {

// The label is requested after the entry has been committed, so a failing request cannot take the
// box back; it can just be reported.
TEST_F(Ciclo, EtiquetaQueFalhaFicaRegistrada) {
    InstalarPedidoEtiqueta([](TThreadLeitura&, int, const QString&) { throw EVorka("impressora fora de linha"); });
    const QString erro = Caixa(4567);
    // The handler is removed before the first expectation, so that it does not stay installed for
    // what runs next.
    InstalarPedidoEtiqueta(nullptr);
    EXPECT_EQ(erro, ERROR_9992);
    // The entry stays; the failed request and the rejected reading are logged
    // with it.
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 1);
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada'"), 1);
    // Two rows with the same message, both joined to the entry: the failed request and the
    // rejected reading.
    EXPECT_EQ(N("select count(*) from vorka_pcp.producao_automatica pa join vorka_pcp.lote_entrada le using (id_lote_entrada) "
                "where pa.mensagem_erro = '" + ERROR_9992 + "' and pa.id_pre_etiqueta = 4567"), 2);
    // Since the entry stays, reading the box again counts as a second use.
    EXPECT_EQ(Caixa(4567), ERROR_0005);
}

}  // namespace

// --- what reaches the database, and two stations at once ---

namespace {

// Holds every insert into a table in its trigger until released, so two
// stations are both inside their box's transaction at the same point.
class Barreira {
public:
    // Installs the trigger and then takes the lock, so it must be built before the stations start
    // recording. The connection name is fixed, which allows one Barreira at a time.
    Barreira(const BancoTeste& b, const QString& tabela) : m_b(b) {
        // The trigger asks for the shared form of the lock and gives it back at once. It blocks
        // while the exclusive lock is held, but after the release the stations do not block each
        // other. As an after-insert trigger it stops a station whose row is written but not yet
        // committed.
        ExecutarSqlAdmin(b, QStringLiteral(
            "create or replace function espera_barreira() returns trigger language plpgsql as $$ begin "
            "  perform pg_advisory_lock_shared(4242); perform pg_advisory_unlock_shared(4242); return new; end $$;"
            "create trigger espera_barreira after insert on %1 for each row execute function espera_barreira();").arg(tabela));
        // Advisory locks belong to a session, so the lock needs a connection of its own: a station
        // would not be stopped by a lock that its own session holds.
        m_db = AbrirConexao(b, QStringLiteral("barreira"));
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(QStringLiteral("select pg_advisory_lock(4242)")));
    }
    // Releases first, so a test that ends early does not leave sessions blocked. The member is
    // emptied before removeDatabase because Qt expects no QSqlDatabase object to be using a
    // connection that is removed.
    ~Barreira() {
        Soltar();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("barreira"));
    }
    // Sessions of this database waiting for a lock.
    int Esperando() {
        // Counts ungranted locks of every kind. A station queued behind another station's row or
        // table lock counts just like one held in the trigger.
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
                              "where not l.granted and a.datname = current_database()"));
        // -1 on a failed query cannot be mistaken for a number of waiting sessions.
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Lets the held sessions go; the server's time of that moment, as SQL
    // text to the microsecond (a box may write within the same millisecond).
    QString Soltar() {
        // The destructor calls this again after a test has released the barrier; the closed
        // connection turns that second call into an empty result.
        if (!m_db.isOpen()) return {};
        QSqlQuery q(m_db);
        // Read before the unlock, so whatever the held sessions write after their wait is later
        // than this time.
        q.exec(QStringLiteral("select quote_literal(statement_timestamp()::timestamp::text)"));
        const QString agora = q.next() ? q.value(0).toString() : QString();
        q.exec(QStringLiteral("select pg_advisory_unlock_all()"));
        m_db.close();
        return agora;
    }

private:
    const BancoTeste& m_b;
    QSqlDatabase m_db;
};

// Adds stations that record in the background, for tests that stop two of them inside their
// transactions with a Barreira.
class Concorrencia : public Lotes {
protected:
    // Checks the box on the test thread, then records it on a thread of its own.
    std::unique_ptr<QThread> Gravar(TThreadLeitura& t, int pre, int produto = 12) {
        // The thread comes back already started. The caller must wait for it with Terminaram
        // before looking at the station again.
        t.LimparLeitura();
        t.FRetorno = CodigoBarras(pre, 1, produto) + "12500g";
        t.VerificarLeitura();
        t.CalcularDerivados();
        t.BuscarDetalhesProduto(t.FCodigoProduto);
        t.VerificarPesos();
        // Checked before the thread exists, so a box that fails its checks is reported here and
        // not as a strange result of the race.
        EXPECT_EQ(t.vERRO, "");
        std::unique_ptr<QThread> th(QThread::create([&t] {
            try {
                if (!t.GravarCaixa()) t.GravarRejeicao();
            } catch (const std::exception& e) {
                ADD_FAILURE() << MensagemExcecao(e).toStdString();
            }
        }));
        th->start();
        return th;
    }
    // False when the time limit passes with a station still running.
    bool Terminaram(const std::vector<std::unique_ptr<QThread>>& ts) {
        return Aguardar([&] { return std::all_of(ts.begin(), ts.end(), [](auto& t) { return t->isFinished(); }); });
    }
};

}  // namespace

// Two stations opening the first lots of two products at once take two
// numbers of the day.
TEST_F(Concorrencia, SequenciaDoLoteUnicaNoDia) {
    // Product 200 is set up completely, with an item in order 500 and a pre-label, because here
    // both products go through the cycle.
    Sql("insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, codigo_embalagem,"
        "  permite_peso_padrao, peso_liquido, peso_bruto, dias_validade) values (200, '13', 'Alcatra', 1, 1, 1, 0, 10, 10, 30);"
        "insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao,"
        "  quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas, tipo_unidade_medida) values (502, 500, 200, 'A', 1, 1000, 0, 99, 'U');"
        "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, amostra) values (4600, 10, 200, 'N');");
    // Called after item 502 was inserted, so that its update ties this item to the destination as
    // well.
    Destino("qtde_maxima_kg_lote", "1000");
    TThreadLeitura& a = Thread();
    TThreadLeitura& o = Thread();
    // Holds a station right after it inserted its lot, while the number it took is not yet visible
    // to the other session.
    Barreira barreira(b, "vorka_pcp.lote_separacao");
    std::vector<std::unique_ptr<QThread>> ts;
    ts.push_back(Gravar(a, 4567, 12));
    ts.push_back(Gravar(o, 4600, 13));
    // The outcome is kept and asserted after the release, so a failure here does not leave the
    // stations held.
    const bool juntas = Aguardar([&] { return barreira.Esperando() == 2; });
    // The queries below compare the earliest time of both boxes with this moment; if the minimum
    // is later, the other one is too.
    const QString solto = barreira.Soltar();
    ASSERT_TRUE(Terminaram(ts));
    ASSERT_TRUE(juntas);
    EXPECT_EQ(a.vERRO + o.vERRO, "");
    // Each product gets a lot of its own, but the numbers belong to the day. Two stations that
    // read the same maximum would give "1,1".
    EXPECT_EQ(V("select string_agg(sequencia_lote::text, ',' order by sequencia_lote) from vorka_pcp.lote_separacao").toString(),
              "1,2");
    // What both boxes wrote after the wait carries the time it was written,
    // not the time their transactions began.
    for (const char* sql : {"select min(data_criacao) from vorka_pcp.pre_etiqueta where id_pre_etiqueta in (4567, 4600)",
                            "select min(data_criacao) from vorka_pcp.lote_entrada",
                            "select min(data_etiqueta) from vorka_pcp.lote_entrada",
                            "select min(data_criacao) from vorka_pcp.producao_automatica"})
        EXPECT_TRUE(V(QStringLiteral("select (%1) > timestamp %2").arg(QLatin1String(sql), solto)).toBool())
            << sql << " vs " << solto.toStdString();
}

// Two stations recording the last boxes of one item at once: the item ends.
TEST_F(Concorrencia, ConclusaoDoItemComDuasEstacoes) {
    // The plan of 2 needs both boxes. A transaction does not see the other's uncommitted entry, so
    // a station that counted on its own would find 1 of 2 and leave the item open.
    Sql("update vorka_pcp.item_tabela_pcp set quantidade_produzir = 2, tipo_unidade_medida = 'U'");
    TThreadLeitura& a = Thread();
    TThreadLeitura& o = Thread();
    // Both entries are to be written and still uncommitted, or one station is to be queued behind
    // the other, before anything goes on.
    Barreira barreira(b, "vorka_pcp.lote_entrada");
    std::vector<std::unique_ptr<QThread>> ts;
    ts.push_back(Gravar(a, 4567));
    ts.push_back(Gravar(o, 4568));
    const bool juntas = Aguardar([&] { return barreira.Esperando() == 2; });
    barreira.Soltar();
    ASSERT_TRUE(Terminaram(ts));
    ASSERT_TRUE(juntas);
    EXPECT_EQ(a.vERRO + o.vERRO, "");
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 2);
    // Whichever station finishes last must see both entries and conclude the item.
    EXPECT_EQ(V("select situacao from vorka_pcp.item_tabela_pcp where id_item_tabela_pcp = 501").toString(), "C");
}

// Lot totals count every pre-label of the lot, whatever order it came from.
TEST_F(Lotes, TotaisDoLoteEntreOrdens) {
    Destino("qtde_maxima_kg_lote, utiliza_coleta_lote, coleta_aleatoria_caixa_lote, qtde_caixa_coleta_lote", "1000, 0, 1, 4");
    // Item 601 brings id_ordem_venda itself because it is inserted after Destino has run its
    // update.
    Sql("insert into vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, operacao, id_linha_producao, prioridade) "
        "values (600, 1, 'Outra', 'A', 'P', 10, 3);"
        "insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, id_ordem_venda, "
        "  quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas, tipo_unidade_medida) values (601, 600, 100, 'A', 1, 1000, 0, 99, 'U');");
    // Each case would end differently if just order 500's own box counted. With a limit of 30, 10
    // + 12.5 = 22.5 would fit, but 20 + 12.5 = 32.5 does not. The number in the lot would be 2 and
    // not 3. At 260 kg the step of 250 would ask for a sample, but the other order's sample moves
    // the step to 500.
    struct Caso {
        const char* nome;
        double limite, produzido;
        int coleta;
        QString erro;
        bool mesmoLote;
        int sequencia;
    };
    // Lot 70 holds a box of each order (10 kg each, the other order's box an
    // automatic sample); a 12.5 kg box of order 500 comes.
    const Caso casos[] = {
        {"passa do limite", 30, 20, 0, "", false, 1},
        {"cabe no lote", 1000, 20, 0, "", true, 3},
        {"amostra ja tirada", 1000, 260, 1, "", true, 3},
    };
    int pre = 4567;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears what the previous case recorded. Entries, log rows and the pre-labels' links go
        // first, so nothing points to a lot when the lots are deleted.
        Sql("delete from vorka_pcp.lote_entrada");
        Sql("delete from vorka_pcp.producao_automatica");
        Sql("update vorka_pcp.pre_etiqueta set id_lote_separacao = null, sequencia_etiqueta = null, amostra = 'N', "
            "  amostra_automatica = 0");
        Sql("delete from vorka_pcp.lote_separacao");
        // Sampling is switched per case, so the first two test limit and numbering without it.
        Sql(QString("update vorka_pec.destino_abate set utiliza_coleta_lote = %1").arg(c.coleta));
        Sql(QString("insert into vorka_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, sequencia_lote, "
                    "  peso_limite_lote, peso_produzido, total_amostras, situacao) "
                    "  values (70, localtimestamp::date, 100, 1, %1, %2, 4, 'A')")
                .arg(c.limite)
                .arg(c.produzido));
        Sql("update vorka_pcp.pre_etiqueta set id_lote_separacao = 70, id_tabela_pcp = 500, peso_liquido = 10, "
            "  sequencia_etiqueta = 1, data_criacao = localtimestamp where id_pre_etiqueta = 4589");
        // This box belongs to order 600 and counts as an automatic sample already collected, which
        // is what the third case depends on.
        Sql("update vorka_pcp.pre_etiqueta set id_lote_separacao = 70, id_tabela_pcp = 600, peso_liquido = 10, "
            "  sequencia_etiqueta = 2, amostra_automatica = 1, amostra = 'S', data_coleta_amostra = localtimestamp, "
            "  data_criacao = localtimestamp where id_pre_etiqueta = 4590");
        EXPECT_EQ(Caixa(pre), c.erro);
        // In the first case the box goes to a new lot and becomes its number 1.
        EXPECT_EQ(Pre(pre, "id_lote_separacao").toInt() == 70, c.mesmoLote);
        EXPECT_EQ(Pre(pre, "sequencia_etiqueta").toInt(), c.sequencia);
        ++pre;
    }
}

// Empty texts are stored as NULL; a lot parameter of 0 stays 0.
TEST_F(Ciclo, TextoVazioGravaNulo) {
    // Renaming the sequence makes the box number fail, which gives the entry an empty text for
    // that column too.
    Sql("update vorka_pcp.parametros set producao = '';"
        "alter sequence vorka_pcp.sq_numero_caixa rename to sq_numero_caixa_x");
    EXPECT_EQ(Caixa(4567), "");
    // concat_ws leaves out null arguments, so a null id_parametro_lote would shorten the result to
    // "t|t|t|t". The final 0 therefore shows that a real 0 was stored.
    EXPECT_EQ(V("select concat_ws('|', numero_caixa is null, tipo_movimento is null, especie_movimento is null, sexo is null, "
                "id_parametro_lote) from vorka_pcp.lote_entrada").toString(),
              "t|t|t|t|0");
}

// A line of a company the user may not run is refused; a pending sample on an
// inactive line still reads as the pending sample.
TEST_F(Ciclo, EmpresasPermitidasDoUsuario) {
    Sql("insert into vorka_fis.empresa (codigo_empresa, razao_social) values (2, 'Outra');"
        "insert into vorka.empresas_permitidas (usuario, codigo_empresa) values ('outro', 2);"
        "insert into vorka_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, utiliza_esteira_automatizada, "
        "  tipo_processo, codigo_fabrica, timeout_pesagem, imprime_etiqueta_erro, desativar_controle_pc_produz) "
        "  values (30, 2, 'Linha da outra', 1, 1, 'D', '9', 0, 1, 0);"
        "insert into vorka_pcp.usuario_linha_producao (id_linha_producao, usuario) select 30, usuario "
        "  from vorka_pcp.usuario_linha_producao where id_linha_producao = 10;"
        "update vorka_pcp.pre_etiqueta set id_linha_producao = 30 where id_pre_etiqueta = 4567;"
        "update vorka_pcp.pre_etiqueta set id_linha_producao = 20, amostra = 'S' where id_pre_etiqueta = 4568;");
    struct Caso {
        int pre;
        QString erro;
    };
    for (const Caso& c : {Caso{4567, ERROR_0014}, Caso{4568, ERROR_0018}}) {
        EXPECT_EQ(Caixa(c.pre), c.erro);
        // The log must hold the same text the station answered, one row per pre-label.
        EXPECT_EQ(V(QString("select mensagem_erro from vorka_pcp.producao_automatica where id_pre_etiqueta = %1").arg(c.pre)).toString(),
                  c.erro);
    }
    EXPECT_EQ(N("select count(*) from vorka_pcp.lote_entrada"), 0);
}

// The plant's default order qualifies only when production control is 0.
TEST_F(Ciclo, OrdemPadraoComControleZero) {
    struct Caso {
        const char* controle;
        int linhas;
    };
    // Null is not treated as 0: with an unset parameter the default order does not qualify.
    for (const Caso& c : {Caso{"0", 1}, Caso{"null", 0}, Caso{"1", 0}}) {
        Sql(QString("update vorka_pcp.parametros set utiliza_controle_producao = %1").arg(c.controle));
        // Runs the query resource directly, without a reading, so the number of rows depends on
        // the parameter alone.
        Consulta q;
        q.Recurso("Q_OrdemProducaoDefault")
            .Bind("codigo_empresa", 1.0)
            .Bind("codigo_produto", "12")
            .Bind("data", QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
            .Bind("id_linha_producao", 10)
            .Bind("id_processo", 0.0)
            .Open();
        int n = 0;
        // Counts by stepping through the result to its end.
        for (; !q.Eof(); q.Next()) ++n;
        EXPECT_EQ(n, c.linhas) << c.controle;
    }
}

// --- two stations, two orders of one product and day ---

namespace {

// A station whose boxes run on a thread of its own, on that thread's own
// connection, one at a time as the test hands them over.
class Estacao {
public:
    // The line is written into the window before the station is built from it; the next Estacao
    // overwrites it for its own station.
    Estacao(JanelaTeste& j, int linha) {
        j.copia.linhaSelecionada.Definir(QStringLiteral("id_linha_producao"), linha);
        m_t = NovaThread(j);
        // Calls queued on m_contexto run in the event loop of m_thread. That keeps every box of
        // this station on one thread.
        m_contexto.moveToThread(&m_thread);
        m_thread.start();
    }
    // quit ends the event loop once the running box is done. The process is aborted if that takes
    // over two minutes, since a QThread must not be destroyed while it runs.
    ~Estacao() {
        m_thread.quit();
        if (!m_thread.wait(QDeadlineTimer(120000))) qFatal("estação de teste presa");
    }
    // The cycle of one box; answers vERRO, or the text of what it raised.
    QString Caixa(int pre) {
        // Shared by the waiting test thread and the station's thread; both hold a pointer to it,
        // so neither depends on the other's stack.
        struct Estado {
            std::atomic<bool> feito{false};
            QString erro;
        };
        auto e = std::make_shared<Estado>();
        TThreadLeitura* t = m_t.get();
        // The context lives on another thread, so this queues the box and returns at once.
        QMetaObject::invokeMethod(&m_contexto, [e, t, pre] {
            try {
                t->LimparLeitura();
                t->FRetorno = CodigoBarras(pre) + "12500g";
                t->ProcessarLeitura();
                e->erro = t->vERRO;
            } catch (const std::exception& x) {
                // The text of an exception matches none of the expected answers, so it shows up as
                // a failed comparison in the test.
                e->erro = QStringLiteral("exceção: ") + MensagemExcecao(x);
            }
            // Set last, after erro, so the waiting side reads a finished text once it sees the
            // flag.
            e->feito = true;
        });
        if (!Aguardar([&] { return e->feito.load(); }, 60000)) qFatal("caixa sem fim na estação de teste");
        return e->erro;
    }

private:
    std::unique_ptr<TThreadLeitura> m_t;
    QThread m_thread;
    QObject m_contexto;
};

// Pre-labels of order 500 on line 10 and of order 600 on line 11.
int A(int i) { return 4567 + i; }
int B(int i) { return 4700 + i; }

struct Passo {
    int pre;
    QString erro;
    // The default lets a step leave out its SQL.
    QString antes = {};   // SQL run just before the box
};
struct CasoDuasOrdens {
    const char* nome;
    QString colunas, valores;   // of the slaughter destination
    QString preparo;
    std::vector<Passo> passos;
    // Pre-labels per lot, joined by commas: "3,1" is three in the first lot and one in the second.
    QString caixasPorLote;      // pre-labels in each lot of the product, by lot number
    QString numerosDosLotes;
};
// GoogleTest finds this by its name and prints the case's title instead of the bytes of the
// struct.
void PrintTo(const CasoDuasOrdens& c, std::ostream* os) { *os << c.nome; }

class DuasOrdens : public Lotes, public ::testing::WithParamInterface<CasoDuasOrdens> {
protected:
    // Item 601 is part of the plant before the test body calls Destino, so the sale order is set
    // on it as well as on the item of order 500.
    void PrepararPlanta() override {
        // Line 11 with its own order 600 of the same product.
        Sql("insert into vorka_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, utiliza_esteira_automatizada,"
            "  tipo_processo, codigo_fabrica, timeout_pesagem, imprime_etiqueta_erro, desativar_controle_pc_produz)"
            "  values (11, 1, 'Linha 11', 1, 1, 'D', '7', 0, 1, 0);"
            "insert into vorka_pcp.usuario_linha_producao (id_linha_producao, usuario) select 11, usuario "
            "  from vorka_pcp.usuario_linha_producao where id_linha_producao = 10;"
            "insert into vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, operacao, id_linha_producao, prioridade) "
            "  values (600, 1, 'Ordem da linha 11', 'A', 'P', 11, 2);"
            "insert into vorka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, sif) values (2, 600, 99);"
            "insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao,"
            "  quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas, tipo_unidade_medida) values (601, 600, 100, 'A', 1, 1000, 0, 99, 'U');"
            "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, amostra)"
            "  select n, 11, 100, 'N' from generate_series(4700, 4723) n;");
    }
};

// Boxes of 12.5 kg in lots of 50 kg: a lot holds three (the fourth would reach
// the limit).
std::vector<Passo> Alternadas(int n) {
    std::vector<Passo> p;
    // Even positions take order 500 and odd ones order 600: 4567, 4700, 4568, 4701 and so on.
    // Twelve boxes are six of each, and each is expected to pass without an error.
    for (int i = 0; i < n; ++i) p.push_back({i % 2 ? B(i / 2) : A(i / 2), ""});
    return p;
}

const CasoDuasOrdens kCasosDuasOrdens[] = {
    // Each order's boxes join the lot the other order's boxes are in.
    {"lotes divididos entre as ordens", "qtde_maxima_kg_lote", "50", "", Alternadas(12), "3,3,3,3", "1,2,3,4"},
    // The items are planned for today at 06:30; another product already has
    // the day's lot 4 (written with the time of day), and lot 9 is yesterday's.
    {"data de produção com hora", "qtde_maxima_kg_lote", "50",
     "update vorka_pcp.item_tabela_pcp set data_producao = localtimestamp::date + interval '6 hours 30 minutes';"
     "insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao) values (200, '13', 'Alcatra');"
     "insert into vorka_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, sequencia_lote) values "
     "  (90, localtimestamp::date + interval '6 hours 30 minutes', 200, 4), (91, localtimestamp::date - 1, 200, 9);",
     Alternadas(12), "3,3,3,3", "5,6,7,8"},
    // Planned for yesterday evening: the lot's pre-labels are created today.
    {"dia de produção anterior ao de hoje", "qtde_maxima_kg_lote", "50",
     "update vorka_pcp.item_tabela_pcp set data_producao = localtimestamp::date - interval '2 hours';",
     Alternadas(12), "3,3,3,3", "1,2,3,4"},
    // First box of a lot is a sample; the others are refused as missed
    // samples. B0 is read again in its lot, then again after a new lot opened.
    {"caixa recusada lida de novo", "qtde_maxima_kg_lote, utiliza_coleta_lote, coleta_primeira_caixa_lote", "50, 1, 1", "",
     {{A(0), ERROR_0020}, {B(0), ERROR_0018}, {B(0), ERROR_0018}, {A(1), ERROR_0018}, {B(1), ERROR_0020}, {B(0), ERROR_0018}},
     "2,2", "1,2"},
    // The first box's sample is collected and the box read again: recorded.
    {"amostra coletada lida de novo",
     "qtde_maxima_kg_lote, utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_aleatoria_caixa_lote", "50, 1, 1, 1", "",
     {{A(0), ERROR_0020},
      {B(0), ""},
      {A(0), "", QString("update vorka_pcp.pre_etiqueta set data_coleta_amostra = localtimestamp where id_pre_etiqueta = %1").arg(A(0))},
      {A(1), ""},
      {B(1), ERROR_0020}},
     "3,1", "1,2"},
};

TEST_P(DuasOrdens, LotesDeDuasEstacoes) {
    const CasoDuasOrdens& c = GetParam();
    Destino(c.colunas, c.valores);
    if (!c.preparo.isEmpty()) Sql(c.preparo);
    // Both stations live through the whole case, so each keeps its own connection and state from
    // box to box.
    Estacao linha10(janela, 10), linha11(janela, 11);
    // The boxes run strictly one after the other. What is tested is how two stations alternate on
    // shared lots, with a fixed order and so a fixed result.
    for (size_t i = 0; i < c.passos.size(); ++i) {
        const Passo& p = c.passos[i];
        if (!p.antes.isEmpty()) Sql(p.antes);
        // In the collected-sample case A0 is read twice and still counts once: A0, B0 and A1 fill
        // lot 1 with 37.5 kg, and B1 would reach 50, so it opens lot 2 as its first sample.
        EXPECT_EQ((p.pre >= B(0) ? linha11 : linha10).Caixa(p.pre), p.erro) << "caixa " << i << " (" << p.pre << ")";
    }
    EXPECT_INVARIANTES(host->Conexao());
    // One row per lot of product 100 with the number of its pre-labels; the lots that a case
    // prepares for product 200 stay out.
    const QString lotes = "(select ls.*, (select count(*) from vorka_pcp.pre_etiqueta pe where pe.id_lote_separacao = "
                          "ls.id_lote_separacao) caixas from vorka_pcp.lote_separacao ls where ls.sequencial_produto = 100) l";
    EXPECT_EQ(V("select string_agg(caixas::text, ',' order by sequencia_lote) from " + lotes).toString(), c.caixasPorLote);
    EXPECT_EQ(V("select string_agg(sequencia_lote::text, ',' order by sequencia_lote) from " + lotes).toString(), c.numerosDosLotes);
    // A lot is a day, within its limit, its boxes numbered in the order they came.
    EXPECT_EQ(N("select count(*) from " + lotes + " where data_lote <> date_trunc('day', data_lote) "
                "or peso_produzido > peso_limite_lote"), 0);
    // Lists pairs in one lot where the box created earlier, or at the same time, has no lower
    // number. No such pair gives a null, which reads as an empty text. Two boxes with equal times
    // would be listed too, so the times have to differ.
    EXPECT_EQ(V("select string_agg(x.id_pre_etiqueta || '/' || y.id_pre_etiqueta, ' ') from vorka_pcp.pre_etiqueta x "
                "join vorka_pcp.pre_etiqueta y on y.id_lote_separacao = x.id_lote_separacao and y.id_pre_etiqueta <> x.id_pre_etiqueta "
                "where x.data_criacao <= y.data_criacao and x.sequencia_etiqueta >= y.sequencia_etiqueta").toString(), "");
}

INSTANTIATE_TEST_SUITE_P(Lotes, DuasOrdens, ::testing::ValuesIn(kCasosDuasOrdens));

}  // namespace
