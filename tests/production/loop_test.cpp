// The reading loop through the window side: rejected readings, a failing
// cycle, a stop, and a whole accepted box from barcode to committed rows.
#include "apoio.h"

#include "common/formato.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"

using namespace vorka;
using namespace vorka::teste;

// Fixture that runs a real reading thread against the test window janela and the test devices
// disp. A test calls Iniciar, then feeds boxes with Box, then calls Parar, and reads the rows only
// once the thread has finished. The window's log paces everything: each "Inicio GetValue" line
// marks the start of one wait for a reading, so counting those lines tells how far the loop has
// got.
class Loop : public PlantaTeste {
protected:
    // A fatal assertion leaves the test body with the thread still running, so it is stopped and
    // waited for here before it is destroyed. The thread is dropped before the host whose
    // connections the test has been using.
    void TearDown() override {
        if (t && t->isRunning()) {
            t->Parar();
            Aguardar([&] { return t->isFinished(); });
        }
        t.reset();
        host.reset();
    }
    // The condition is pasted as it stands after "where", so it must be valid SQL. The default
    // "true" counts the whole table.
    int Linhas(const QString& cond = QStringLiteral("true")) {
        return Valor(host->Conexao(), "select count(*) from vorka_pcp.producao_automatica where " + cond).toInt();
    }
    // Starts the thread and waits until it waits for its first reading.
    void Iniciar() {
        t = NovaThread(janela, disp);
        t->LimparLeitura();
        t->start();
        // A fatal assertion in a helper returns from the helper only, so the test body goes on
        // after a timeout here and its own checks run as well.
        ASSERT_TRUE(Aguardar([&] { return janela.ContarLog("Inicio GetValue") >= 1; }));
    }
    // Feeds one box and waits until the cycle has been recorded.
    void Box(const QString& codigo, const QString& pesoKg, int linhasAntes) {
        // The count is taken before anything is written. Taken later, it could already include the
        // next wait, and the condition below would then never become true.
        const int esperas = janela.ContarLog("Inicio GetValue");
        // The weight goes in first because the barcode is what wakes the loop. In the other order
        // the cycle could weigh before there is a weight to read.
        janela.balanca.Escrever(pesoKg);
        janela.leitor.Escrever(codigo);
        // Both conditions are needed: the new row shows the cycle was recorded, and the new wait
        // shows the loop is ready for another box. linhasAntes is the row count before this box,
        // so 0 for the first and 1 for the second.
        ASSERT_TRUE(Aguardar([&] { return janela.ContarLog("Inicio GetValue") > esperas && Linhas() > linhasAntes; }));
    }
    void Parar() {
        {
            // The running thread may add to the log, hence the lock. The inner block frees it
            // before the stop, since the thread still writes its closing lines while it ends.
            // ADD_FAILURE does not return, so every error line is reported and the thread is
            // stopped all the same.
            QMutexLocker l(&janela.m);
            for (const auto& x : janela.log) if (x.contains("ERRO")) ADD_FAILURE() << x.toStdString();
        }
        t->Parar();
        ASSERT_TRUE(Aguardar([&] { return t->isFinished(); }));
    }
    // Shared with the thread, so the test can still read the counters after the thread has ended.
    std::shared_ptr<DispositivosTeste> disp = std::make_shared<DispositivosTeste>();
    std::unique_ptr<TThreadLeitura> t;
};

// A stop during the very first wait must still go through the whole ending: ports closed, the
// closing step of the window run once, and both closing log lines written once, with no row and no
// error flag.
TEST_F(Loop, ParadaSemLeituraNaoGravaNada) {
    Iniciar();
    Parar();
    EXPECT_EQ(Linhas(), 0);
    EXPECT_EQ(janela.depois.load(), 1);
    EXPECT_FALSE(janela.erroThread.load());
    EXPECT_GE(disp->fechamentos.load(), 1);
    EXPECT_EQ(janela.ContarLog("Finally do execute \"LiberaQuerys\""), 1);
    EXPECT_EQ(janela.ContarLog("Finally do execute \"Terminate\""), 1);
}

TEST_F(Loop, LeiturasRejeitadas) {
    Iniciar();
    // 24 characters: recorded with the zero text, no weighing.
    const QString curto = CodigoBarras(4567).left(24);
    Box(curto, "12,5", 0);
    EXPECT_EQ(disp->leituras.load(), 0);
    // Pre-label that does not exist: no pre-label on the row.
    Box(CodigoBarras(9999), "12,5", 1);
    Parar();
    QSqlQuery q(host->Conexao());
    // Ordering by the key returns the rows in the order in which the boxes were fed, which the
    // checks below rely on.
    ASSERT_TRUE(q.exec("select string_plc, mensagem_erro, id_pre_etiqueta, id_linha_producao, id_tabela_pcp, id_lote_entrada "
                       "from vorka_pcp.producao_automatica order by id_producao_automatica"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), LEITURA_ZERADA);
    EXPECT_EQ(q.value(1).toString(), ERROR_0019 + ": " + curto);
    EXPECT_TRUE(q.value(2).isNull());
    EXPECT_EQ(q.value(3).toInt(), 10);
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_TRUE(q.value(5).isNull());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), CodigoBarras(9999));
    EXPECT_EQ(q.value(1).toString(), ERROR_0004);
    EXPECT_TRUE(q.value(2).isNull());
    EXPECT_FALSE(q.next());
    // One error label per rejected reading, numbered by its log row.
    EXPECT_EQ(janela.impressoesErro.load(), 2);
    EXPECT_FALSE(janela.erroThread.load());
}

// The row in linha_producao is changed before Iniciar, so the setting is in place when the thread
// starts. Both rejected boxes must still leave their rows while no error label is printed.
TEST_F(Loop, SemEtiquetaDeErroQuandoLinhaNaoPede) {
    janela.copia = CopiaPadrao(0);
    ExecutarSqlAdmin(b, "update vorka_pcp.linha_producao set imprime_etiqueta_erro = 0");
    Iniciar();
    Box(CodigoBarras(4567).left(24), "1", 0);
    // The pre-label exists, so the row keeps its number 4567, but product 999 has no order and
    // id_tabela_pcp stays null.
    Box(CodigoBarras(4567, 1, 999), "12,5", 1);   // product without an order
    Parar();
    EXPECT_EQ(Linhas(), 2);
    EXPECT_EQ(Linhas("mensagem_erro = '" + ERROR_0006 + "' and id_tabela_pcp is null and id_pre_etiqueta = 4567"), 1);
    EXPECT_EQ(janela.impressoesErro.load(), 0);
}

// An exception, unlike a rejected reading, ends the thread by itself. It must still leave one row,
// close the ports and run the window's closing step once.
TEST_F(Loop, ExcecaoEncerraComUmaLinhaEFechaPortas) {
    janela.cbReinicia = true;
    Iniciar();
    // A product code that is not a number breaks the reading.
    const QString quebrado = "00000X012" + CodigoBarras(4567).mid(9);
    // Box cannot be used here: it waits for the next "Inicio GetValue", which does not come once
    // the loop has ended.
    janela.balanca.Escrever("12,5");
    janela.leitor.Escrever(quebrado);
    ASSERT_TRUE(Aguardar([&] { return t->isFinished(); }));
    EXPECT_EQ(Linhas(), 1);
    // The row keeps the code as it was read, followed by the weight in grams: 12,5 kg becomes
    // "12500g". No pre-label is set because the reading broke before one was found.
    EXPECT_EQ(Linhas("string_plc = '" + quebrado + "12500g' and id_pre_etiqueta is null and id_linha_producao = 10"), 1);
    EXPECT_TRUE(janela.erroThread.load());
    EXPECT_TRUE(janela.reinicia.load());
    EXPECT_GE(disp->fechamentos.load(), 1);
    EXPECT_EQ(janela.depois.load(), 1);
    {
        QMutexLocker l(&janela.m);
        EXPECT_TRUE(std::any_of(janela.log.begin(), janela.log.end(), [](const QString& s) {
            return s.startsWith("ERRO: \"except on E : Exception do\"'00000X012'");
        }));
    }
}

TEST_F(Loop, CaixaAceitaDoCodigoAoRegistro) {
    // With imprime_empresa on, the box number carries the company as three more digits, which is
    // why it is 11 characters long and ends in "007" below.
    ExecutarSqlAdmin(b, "update vorka_pcp.parametro_numero_etiqueta set imprime_empresa = 1");
    // The counter is atomic because the hook is called while the thread runs. The text is read
    // only after Parar has seen the thread finish.
    std::atomic<int> etiquetas{0};
    QString caixaEtiqueta;
    InstalarPedidoEtiqueta([&](TThreadLeitura& th, int qtd, const QString& numero) {
        ++etiquetas;
        caixaEtiqueta = numero;
    });
    Iniciar();
    Box(CodigoBarras(4567, 3), "12,5", 0);
    Parar();
    // The hook holds references to this test's local variables, so it is removed before they go
    // out of scope.
    InstalarPedidoEtiqueta(nullptr);
    EXPECT_EQ(Linhas(), 1);
    QSqlQuery q(host->Conexao());
    // The inner join returns a row only if the log row points to an existing entry, so q.next()
    // also proves that link.
    ASSERT_TRUE(q.exec("select pa.mensagem_erro, pa.string_plc, pa.id_pre_etiqueta, pa.id_tabela_pcp, le.numero_caixa, le.peso, "
                       "le.quantidade, le.id_tabela_pcp, le.id_item_tabela_pcp, le.codigo_sif, le.nome_terminal, "
                       "le.tipo_movimento, le.especie_movimento, le.producao, le.id_linha_producao, le.sequencial_produto "
                       "from vorka_pcp.producao_automatica pa join vorka_pcp.lote_entrada le using (id_lote_entrada)"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Gerado Lote Entrada");
    EXPECT_EQ(q.value(1).toString(), CodigoBarras(4567, 3) + "12500g");
    EXPECT_EQ(q.value(2).toInt(), 4567);
    EXPECT_EQ(q.value(3).toInt(), 500);
    const QString caixa = q.value(4).toString();
    EXPECT_EQ(caixa.size(), 11);
    EXPECT_TRUE(caixa.endsWith("007"));
    EXPECT_EQ(caixaEtiqueta, caixa);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 12.5);
    EXPECT_EQ(q.value(6).toInt(), 3);
    EXPECT_EQ(q.value(7).toInt(), 500);
    EXPECT_EQ(q.value(8).toInt(), 501);
    EXPECT_EQ(q.value(9).toInt(), 99);   // the window's SIF is 0: the order's counts
    EXPECT_EQ(q.value(10).toString(), "ESTACAO01");
    EXPECT_EQ(q.value(11).toString(), "PRD");
    EXPECT_EQ(q.value(12).toString(), "ESP");
    EXPECT_EQ(q.value(13).toInt(), 1);
    EXPECT_EQ(q.value(14).toInt(), 10);
    EXPECT_EQ(q.value(15).toInt(), 100);
    EXPECT_EQ(etiquetas.load(), 1);
    EXPECT_EQ(janela.impressoesErro.load(), 0);
    // Dates are the server's wall clock, whatever the station's time zone.
    EXPECT_EQ(Valor(host->Conexao(), "select count(*) from vorka_pcp.lote_entrada where data_producao = localtimestamp::date "
                                     "and abs(extract(epoch from data_etiqueta - localtimestamp)) < 60").toInt(), 1);
    EXPECT_EQ(janela.sif.load(), 0);
}

// Ten characters are too short for a valid code, yet they must wake the loop and be logged as a
// rejected reading. The exact counts of 1 and 2 waits show that it does not spin while idle.
TEST_F(Loop, EsperaAcordaComEscritaEComParada) {
    // A waiting thread does nothing until a barcode arrives or it is stopped.
    Iniciar();
    EXPECT_EQ(janela.ContarLog("Inicio GetValue"), 1);
    janela.leitor.Escrever(CodigoBarras(4567).left(10));
    ASSERT_TRUE(Aguardar([&] { return Linhas() == 1; }));
    ASSERT_TRUE(Aguardar([&] { return janela.ContarLog("Inicio GetValue") == 2; }));
    Parar();
    EXPECT_EQ(Linhas(), 1);
}

TEST_F(Loop, DBSyncDuranteACaixaTrocaAConexaoSoEntreCiclos) {
    // Another session holds the entries' table, so the box's transaction
    // waits halfway, after its first statements.
    QSqlDatabase trava = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("trava_lote_entrada"));
    trava.setHostName(b.socket);
    trava.setPort(b.porta);
    trava.setUserName(QStringLiteral("postgres"));
    trava.setDatabaseName(b.nome);
    ASSERT_TRUE(trava.open());
    {
        QSqlQuery q(trava);
        // The lock lasts until this transaction ends. Exclusive mode blocks writers but still lets
        // plain selects through.
        ASSERT_TRUE(q.exec("begin"));
        ASSERT_TRUE(q.exec("lock table vorka_pcp.lote_entrada in exclusive mode"));
    }
    Iniciar();
    // Fed by hand, because Box would wait for a row that cannot be written while the table is
    // locked.
    janela.balanca.Escrever("12,5");
    janela.leitor.Escrever(CodigoBarras(4567));
    const QString esperando = "select pid from pg_stat_activity where datname = '" + b.nome + "' and wait_event_type = 'Lock'";
    int pid = 0;
    // The condition also stores the pid of the blocked session. With no such session the query
    // gives no value, which converts to 0, and the wait goes on.
    ASSERT_TRUE(Aguardar([&] { return (pid = Valor(host->Conexao(), esperando).toInt()) != 0; }));
    // The host synchronises again meanwhile (new connection generation).
    host->Sincronizar({});
    {
        QSqlQuery q(trava);
        // Frees the table, so the waiting transaction can go on and commit on the connection it
        // began with.
        ASSERT_TRUE(q.exec("rollback"));
    }
    ASSERT_TRUE(Aguardar([&] { return Linhas() == 1 && janela.ContarLog("Inicio GetValue") == 2; }));
    // The box is whole: its entry and its log row, and the loop goes on.
    EXPECT_FALSE(janela.erroThread.load());
    EXPECT_EQ(Linhas("mensagem_erro = 'Gerado Lote Entrada' and id_lote_entrada in (select id_lote_entrada from vorka_pcp.lote_entrada)"), 1);
    EXPECT_EQ(Valor(host->Conexao(), "select count(*) from vorka_pcp.lote_entrada").toInt(), 1);
    // The next cycle runs on the new generation's connection.
    Box(CodigoBarras(4568), "12,5", 1);
    EXPECT_EQ(Linhas("mensagem_erro = 'Gerado Lote Entrada'"), 2);
    // The session that wrote the first box must be gone, which proves that the old connection was
    // closed after its cycle and not kept beside the new one.
    EXPECT_EQ(Valor(host->Conexao(), QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)).toInt(), 0);
    Parar();
    trava.close();
    // Qt wants no live handle or query on a connection when it is removed. That is also why the
    // queries on trava sit in their own blocks.
    trava = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("trava_lote_entrada"));
}
