// The Automated Production window on the demo plant: opening, states, start
// and stop, periodic restart, log, grid and its colours, the error table and
// the clock check of its opening.
#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"
#include "common/formato.h"
#include "host/ex_f_producao.h"
#include "production/datamodule.h"
#include "host/lib.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"
#include "common/erros.h"
#include "ui/f_erro.h"
#include "ui/f_preview.h"
#include "ui/relatorio.h"
#include "apoio_ui.h"
#include "support/biblioteca.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// A reading thread stand-in: runs until asked to stop, then runs the
// window's termination handler on the UI thread like the real one.
class ThreadDeTeste : public QThread {
public:
    // The "vEsteira" property is how a test chooses the conveyor maker of the thread: the window
    // keeps its restart timer running for "Asuan" and off for "Torfresma".
    ThreadDeTeste(TLadoJanela* lado, const QString& esteira) : m_lado(lado) { setProperty("vEsteira", esteira); }
    // Destroying a QThread that is still running aborts the program, and run() uses members of
    // this class, so the end is awaited here. wait() does not ask the thread to stop: interruption
    // must have been requested before, or this blocks forever.
    ~ThreadDeTeste() override { wait(); }
    // Counts how often the termination handler was handed over. It rises on the UI thread just
    // before the handler, so a test that waits for 1 on that same thread continues after the
    // handler has run.
    std::atomic<int> terminacoes{0};

protected:
    // Polls every 2 ms, so a stop request takes effect almost at once. The last step needs the UI
    // thread to process events; a test that blocks that thread without pumping events holds the
    // thread up here.
    void run() override {
        while (!isInterruptionRequested()) QThread::msleep(2);
        ExecutarNaThreadUI([this] {
            ++terminacoes;
            m_lado->ExecutarDepoisThread(nullptr);
        });
    }

private:
    // Not owned. The window side must still exist when the closure in run() is executed.
    TLadoJanela* m_lado;
};

// Makes the window start ThreadDeTeste objects for as long as it lives, and owns them. As a local
// of the test body it is destroyed before TearDown, so the threads are stopped and deleted before
// the fixture releases its window.
struct Criador {
    // In order of creation: after a restart, index 0 is the stopped thread and index 1 its
    // replacement. Finished threads stay in the list, so tests can still inspect them.
    QList<ThreadDeTeste*> threads;
    // Read when a thread is created. A change affects the next start and leaves threads that
    // already exist as they are.
    QString esteira;
    Criador() {
        TF_ProducaoAutomatizada::DefinirCriadorThread([this](TLadoJanela* lado) -> QThread* {
            auto* t = new ThreadDeTeste(lado, esteira);
            threads << t;
            return t;
        });
    }
    ~Criador() {
        for (auto* t : threads) {
            // The stop request comes before the wait, and events are pumped between waits of 5 ms:
            // the thread ends by running code on this very thread, so one long wait() could leave
            // both waiting for each other.
            t->requestInterruption();
            while (!t->wait(5)) QCoreApplication::processEvents();
            delete t;
        }
        // The installed function captured this object, so it has to be removed before the object
        // is gone.
        TF_ProducaoAutomatizada::DefinirCriadorThread({});
    }
};

// Finds the position of a line by its id, since EscolherLinha takes a position and the list is
// sorted by description. Id 0 finds "TODAS"; an id that is not in the list gives -1.
int IndiceLinha(TF_ProducaoAutomatizada& j, double id) {
    for (int i = 0; i < j.LinhasEmpresa(); ++i)
        if (j.LinhaEmpresa(i).Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble() == id) return i;
    return -1;
}

// The panel's state colour, read from its dynamic property as the same integer the cores constants
// use. A property that was not set would read as 0.
int Cor(TF_ProducaoAutomatizada& j) { return j.pnInicio->property("cor").toInt(); }

// Gives each test a freshly loaded demo plant, a host session with company 1, and a window that
// the test opens itself through Abrir, after it has prepared data, clocks or thread maker.
class JanelaProducao : public ::testing::Test {
protected:
    // The station name is set before any window opens, because the window shows it. When the
    // database is missing the skip returns from here with host and janela still null; TearDown
    // runs even then, and resetting null pointers does nothing.
    void SetUp() override {
        qputenv("ClientName", "ESTACAO01");
        if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
        CarregarDemo(b, QStringLiteral("10_plant.sql"));
        host = std::make_unique<HostTeste>(b);
        host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        // The host's session has its company set, as the ERP does.
        DataModule_Library->SetEmpresa(1);
    }
    // The window goes before the host, whose session it works in.
    void TearDown() override {
        janela.reset();
        host.reset();
    }
    // The reference is valid until janela is reset or Abrir is called again. A second call builds
    // the new window before the old one is destroyed, so tests that open two in turn reset janela
    // first.
    TF_ProducaoAutomatizada& Abrir() {
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        janela->activateWindow();
        // Key events sent by the tests need the active window. This is an EXPECT because the
        // ASSERT macros return without a value, which a function returning a reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        return *janela;
    }
    // A failed statement ends this helper but not the calling test, which goes on with the data it
    // has.
    void Sql(const QString& sql) {
        QSqlQuery q(host->Conexao());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    // Declared after host and b, so that it would also be destroyed before them by default.
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
};

}  // namespace

// Follows one window through not ready, ready, running and stopped, checking the button, the panel
// colour, the status text and the locked controls in each state.
TEST_F(JanelaProducao, AberturaEEstadosDeInicioEParada) {
    Criador criador;
    auto& j = Abrir();
    // Shown, not ready.
    EXPECT_EQ(Cor(j), cores::clIndisponivel);
    EXPECT_FALSE(j.pnInicio->isEnabled());
    EXPECT_EQ(j.edtprogresso->text(), "Aguardando iniciar o processo...");
    EXPECT_EQ(j.edtestacao->text(), "ESTACAO01");
    EXPECT_FALSE(j.edtestacao->isEnabled());
    EXPECT_EQ(j.cxDateEdit1->date(), DataHoraServidor().date());
    EXPECT_EQ(j.codControleConexao, 10);
    // In milliseconds: 1500000 / 1000 / 60 = 25 minutes.
    EXPECT_EQ(j.TimerThread->interval(), 1500000);
    EXPECT_FALSE(j.TimerThread->isActive());
    // No line is preselected, which is why the panel starts disabled.
    EXPECT_TRUE(j.DBLookupComboBox1->currentText().isEmpty());
    // The lines of the user, active and automated, plus "TODAS", by description.
    QStringList linhas;
    for (int i = 0; i < j.LinhasEmpresa(); ++i) linhas << j.LinhaEmpresa(i).Campo("DESCRICAO").toString();
    EXPECT_EQ(linhas, (QStringList{"Linha 01 - Leitor e balança", "Linha 02 - Esteira Torfresma",
                                   "Linha 03 - Esteira Aplipack", "Linha 04 - Esteira Asuan", "TODAS"}));
    EXPECT_EQ(j.windowTitle(), "Produção Automática - Conexão Balança/Leitor Serial");
    EXPECT_FALSE(j.Q_ParametrosProducao().Vazia());
    EXPECT_EQ(j.Q_ValidaTodasLinhasTorfresma().Campo("PORT_AUTOMATIZACAO").toInt(), 9302);
    EXPECT_FALSE(j.Q_Processo().Vazia());

    // F10 while the panel is disabled does nothing.
    QTest::keyClick(&j, Qt::Key_F10);
    EXPECT_TRUE(criador.threads.isEmpty());

    // Ready once a line is picked.
    j.EscolherLinha(IndiceLinha(j, 1));
    EXPECT_EQ(Cor(j), cores::clIniciar);
    EXPECT_TRUE(j.pnInicio->isEnabled());
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");

    // Running.
    QTest::keyClick(&j, Qt::Key_F10);
    // Fatal on failure, because the lines below index threads[0].
    ASSERT_EQ(criador.threads.size(), 1);
    EXPECT_TRUE(EsperarAte([&] { return criador.threads[0]->isRunning(); }));
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    EXPECT_EQ(Cor(j), cores::clParar);
    EXPECT_EQ(j.edtprogresso->text(), "Aguardando a pesagem...");
    EXPECT_EQ(j.edtprogresso->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_FALSE(j.DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(j.cxDateEdit1->isEnabled());
    EXPECT_FALSE(j.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(j.TimerThread->isActive()) << "only Asuan lines restart periodically";

    // Stopped.
    j.btnInicio->click();
    // Stopping only requests the interruption. The window is back to "Iniciar" at once, while the
    // thread may still be running and reports its end later.
    EXPECT_TRUE(criador.threads[0]->isInterruptionRequested());
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_EQ(Cor(j), cores::clIniciar);
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    EXPECT_EQ(j.edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(j.DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(j.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The handler needs the event loop, so it is waited for. It must leave the "Parado" text of
    // the click as it is.
    EXPECT_TRUE(EsperarAte([&] { return criador.threads[0]->terminacoes == 1; }));
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
}

// The "TODAS" row, id 0, can be started like a single line, and the copy of the window's values
// carries that row's own fields.
TEST_F(JanelaProducao, TodasIniciaECopiaALinha) {
    Criador criador;
    auto& j = Abrir();
    j.EscolherLinha(IndiceLinha(j, 0));
    EXPECT_TRUE(j.pnInicio->isEnabled());
    j.btnInicio->click();
    ASSERT_EQ(criador.threads.size(), 1);
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    const TCopiaJanela c = j.CopiarValores();
    EXPECT_EQ(c.linhaSelecionada.Campo("DESCRICAO").toString(), "TODAS");
    EXPECT_EQ(c.linhaSelecionada.Campo("TIMEOUT_PESAGEM").toInt(), 7000);
    EXPECT_EQ(c.nomeEstacao, "ESTACAO01");
}

// Checks that the restart replaces the thread without the window leaving its running state, and
// that the late end of the old thread does not disturb the new one.
TEST_F(JanelaProducao, ReinicioPeriodicoSoParaAsuan) {
    Criador criador;
    // Set before the click, since the thread takes the maker in its constructor.
    criador.esteira = QStringLiteral("Asuan");
    auto& j = Abrir();
    j.EscolherLinha(IndiceLinha(j, 4));
    j.btnInicio->click();
    ASSERT_EQ(criador.threads.size(), 1);
    EXPECT_TRUE(j.TimerThread->isActive());
    EXPECT_EQ(j.TimerThread->interval(), 1500000);

    // The timer's handler stops the thread and starts a new one.
    j.TimerThreadTimer();
    ASSERT_EQ(criador.threads.size(), 2);
    // The old thread is asked to stop but not awaited, so both may exist for a moment; ThreadAtual
    // already gives the new one.
    EXPECT_TRUE(criador.threads[0]->isInterruptionRequested());
    EXPECT_FALSE(criador.threads[1]->isInterruptionRequested());
    EXPECT_EQ(j.ThreadAtual(), criador.threads[1]);
    EXPECT_TRUE(j.TimerThread->isActive());
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    // The ended thread's handler still says "Parado" once; the new thread's
    // next status replaces it.
    ASSERT_TRUE(EsperarAte([&] { return criador.threads[0]->terminacoes == 1; }));
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    // The old thread's handler may change the status text, but it must neither reset the button
    // nor stop the new thread.
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    EXPECT_FALSE(criador.threads[1]->isInterruptionRequested());

    // Other makers keep the timer off.
    j.btnInicio->click();
    EXPECT_FALSE(j.TimerThread->isActive());
    // The selected line is still number 4, and only the thread's property differs. The timer
    // therefore follows the maker reported by the thread and not the line in the window.
    criador.esteira = QStringLiteral("Torfresma");
    j.btnInicio->click();
    EXPECT_FALSE(j.TimerThread->isActive());
}

// Closing through code works even though the close button is hidden while a thread runs, and it
// must end that thread first.
TEST_F(JanelaProducao, FecharComThreadRodandoDesligaAJanela) {
    Criador criador;
    auto& j = Abrir();
    j.EscolherLinha(IndiceLinha(j, 1));
    j.btnInicio->click();
    ASSERT_EQ(criador.threads.size(), 1);
    j.close();
    // Closing waits for the thread; its final hand-off does not wait for the
    // UI thread meanwhile, so it never reaches the closing window.
    EXPECT_TRUE(criador.threads[0]->isFinished());
    janela.reset();
    // Gives a hand-off that was still queued the chance to run after the window is gone; the count
    // of 0 below shows that there was none.
    QCoreApplication::processEvents();
    EXPECT_EQ(criador.threads[0]->terminacoes, 0);
}

TEST_F(JanelaProducao, FalhaNaConsultaDoRelogioNaoDeixaAJanela) {
    // The first function stands for the server's clock, the second for the local one. Here the
    // server query fails after the opening has begun, and the exception must reach the caller
    // without leaving a window behind.
    DefinirRelogiosAbertura([]() -> QDateTime { throw EBancoDados(QStringLiteral("servidor fora do ar")); }, {});
    EXPECT_THROW(Ex_F_ProducaoAutomatizada(true), EBancoDados);
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull()) << "the window is freed";
    // Both replacements are global, so they are removed for the tests that follow. EXPECT_THROW
    // does not end the test on failure, so this line is reached then too.
    DefinirRelogiosAbertura({}, {});
}

// Writes to the log from a worker and from the UI thread at once: no line may be lost or mixed
// with another, and the worker's lines must keep their order.
TEST_F(JanelaProducao, MonitoragemDeDuasThreads) {
    auto& j = Abrir();
    // Sent while monitoring is off, so it must be dropped; if it were kept, the empty check and
    // the line count below would fail.
    j.Monitoragem(QStringLiteral("antes"));
    j.cbMonitorar->setChecked(true);
    EXPECT_TRUE(j.pnlLog->isVisibleTo(&j));
    EXPECT_TRUE(j.mmMonitorar->toPlainText().isEmpty());
    constexpr int n = 200;
    QThread* t = QThread::create([&] {
        for (int i = 0; i < n; ++i) j.Monitoragem(QStringLiteral("leitura %1").arg(i));
    });
    t->start();
    for (int i = 0; i < n; ++i) j.Monitoragem(QStringLiteral("janela %1").arg(i));
    while (!t->wait(5)) QCoreApplication::processEvents();
    delete t;
    // Lines of the worker may still be queued when it has ended; this delivers them before the
    // text is read.
    QCoreApplication::processEvents();
    const QStringList linhas = j.mmMonitorar->toPlainText().split(u'\n');
    // 200 lines from each thread, 400 in all.
    EXPECT_EQ(linhas.size(), 2 * n);
    const QRegularExpression formato(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}: (leitura|janela) \d+$)"));
    for (const auto& l : linhas) EXPECT_TRUE(formato.match(l).hasMatch()) << l.toStdString();
    // Lines of the other thread keep their order.
    int ultimo = -1;
    for (const auto& l : linhas)
        if (l.contains(QStringLiteral("leitura "))) {
            // The last word of the line is its number: "leitura 7" gives 7, which must follow 6.
            // With ultimo starting at -1 the first one expected is 0. Lines of the window may lie
            // anywhere between them.
            const int k = l.section(u' ', -1).toInt();
            EXPECT_EQ(k, ultimo + 1);
            ultimo = k;
        }
    j.cbMonitorar->setChecked(false);
    EXPECT_FALSE(j.pnlLog->isVisibleTo(&j));
}

// Delphi colours keep red in the lowest byte and blue in the third, the reverse of the usual RGB
// order, so the conversion is checked against known colours before the message rules.
TEST(CoresDaGrade, CodigoDaMensagem) {
    const QColor c5 = CorDelphi(cores::clErro0005), c9 = CorDelphi(cores::clErro9999);
    EXPECT_EQ(c5, QColor(255, 255, 128));
    EXPECT_EQ(c9, QColor(255, 117, 117));
    EXPECT_EQ(CorDelphi(cores::clParar), QColor(204, 0, 0));
    EXPECT_EQ(CorDelphi(cores::clIndisponivel), QColor(160, 160, 164));
    // Code 0005 has its own colour and other non-zero numbers share the second one. Code 0000, a
    // code that is not a number, lower case, text without a code and null leave the row
    // uncoloured. Leading spaces do not matter.
    const QList<QPair<QVariant, std::optional<QColor>>> casos = {
        {QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada"), c5},
        {QStringLiteral("  ERROR_0016: Item já concluído!  "), c9},
        {QStringLiteral("ERROR_9994: Erro ao buscar nomes"), c9},
        {QStringLiteral("ERROR_0001: x"), c9},
        {QStringLiteral("ERROR_0000: nada"), std::nullopt},
        {QStringLiteral("ERROR_ABCD: sem número"), std::nullopt},
        {QStringLiteral("Falha sem código"), std::nullopt},
        {QStringLiteral("error_0005 minúsculo"), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(QMetaType(QMetaType::QString)), std::nullopt},
    };
    for (const auto& [msg, esperado] : casos) EXPECT_EQ(CorLinhaProducao(msg, c5, c9), esperado) << msg.toString().toStdString();
}

// Loads records that differ in line, day, message and production entry, then checks which of them
// the grid shows, in what order, with which colours and weights.
TEST_F(JanelaProducao, GradeDoDiaPorLinhaComCores) {
    Sql(QStringLiteral(
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, data_criacao, mensagem_erro) values "
        "(101, 1, null, localtimestamp, 'ERROR_0005: Caixa já utilizada'),"
        "(102, 2, null, localtimestamp, 'ERROR_0016: Item já concluído!'),"
        "(103, null, null, localtimestamp, null),"
        "(104, 1, null, localtimestamp - interval '2 days', 'ERROR_0009: de outro dia')"));
    // A record with a pre-label and its production entry.
    Sql(QStringLiteral(
        "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, peso_liquido) "
        "select 900001, 1, min(sequencial_produto), 9.5 from vorka_ven.produto;"
        "update vorka_ven.produto set tara_producao = 0.5 where sequencial_produto = (select sequencial_produto from vorka_pcp.pre_etiqueta where id_pre_etiqueta = 900001);"
        "insert into vorka_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade, tara_total, id_linha_producao) "
        "select 700001, '00001234', sequencial_produto, 1234.5, 3, 0.7, 1 from vorka_pcp.pre_etiqueta where id_pre_etiqueta = 900001;"
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_criacao) "
        "values (105, 1, 900001, 700001, localtimestamp)"));
    auto& j = Abrir();
    QStringList legendas;
    for (int c = 0; c < j.MainTable->columnCount(); ++c) legendas << j.MainTable->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(legendas, (QStringList{"Registro", "Serial", "Produto", "Descrição", "Peso Bruto", "Tara", "Peso Liquido",
                                     "Qtd", "OP", "Número", "Mensagem"}));

    j.EscolherLinha(IndiceLinha(j, 0));
    j.btnatualizar->click();
    QList<int> ids;
    for (int r = 0; r < j.MainTable->rowCount(); ++r) ids << j.MainTable->Valor(r, "id_producao_automatica").toInt();
    EXPECT_EQ(ids, (QList<int>{105, 103, 102, 101})) << "every line of the day, newest first";
    // Returns the raw QVariant, so that an invalid value, meaning no colour, can be told from a
    // real one. Rows 0 to 3 are records 105, 103, 102 and 101.
    const auto cor = [&](int r) { return j.MainTable->index(r, 0).data(Qt::BackgroundRole); };
    EXPECT_EQ(cor(3).value<QColor>(), QColor(255, 255, 128));
    EXPECT_EQ(cor(2).value<QColor>(), QColor(255, 117, 117));
    EXPECT_FALSE(cor(1).isValid());
    EXPECT_FALSE(cor(0).isValid());
    // The record with its entry: weights under the session's separators.
    EXPECT_EQ(j.MainTable->index(0, 1).data().toString(), "900001");
    // Gross is net plus tare: 1234.5 + 0.5 = 1235.0. The tare is the product's tara_producao, not
    // the entry's tara_total of 0.7, and the net weight is the entry's, not the 9.5 of the
    // pre-label.
    EXPECT_EQ(j.MainTable->index(0, 4).data().toString(), "1.235,000");
    EXPECT_EQ(j.MainTable->index(0, 5).data().toString(), "0,500");
    EXPECT_EQ(j.MainTable->index(0, 6).data().toString(), "1.234,500");
    EXPECT_EQ(j.MainTable->index(0, 9).data().toString(), "00001234");
    // The role holds combined flags, so the horizontal part is masked out before comparing.
    EXPECT_EQ(j.MainTable->index(0, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

    j.EscolherLinha(IndiceLinha(j, 1));
    j.btnatualizar->click();
    ids.clear();
    for (int r = 0; r < j.MainTable->rowCount(); ++r) ids << j.MainTable->Valor(r, "id_producao_automatica").toInt();
    EXPECT_EQ(ids, (QList<int>{105, 101}));
}

// With 100 records the refresh reads just one block; the rest arrives through fetchMore, as a view
// asks for it while scrolling.
TEST_F(JanelaProducao, GradeLeEmBlocos) {
    Sql(QStringLiteral(
        "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro) "
        "select g, 1, localtimestamp, 'ERROR_0002: sem peso' from generate_series(1, 100) g"));
    auto& j = Abrir();
    j.EscolherLinha(IndiceLinha(j, 1));
    j.btnatualizar->click();
    EXPECT_EQ(j.MainTable->LinhasLidas(), TModeloProducao::kBloco);
    EXPECT_TRUE(j.MainTable->canFetchMore({}));
    while (j.MainTable->canFetchMore({})) j.MainTable->fetchMore({});
    EXPECT_EQ(j.MainTable->rowCount(), 100);
}

TEST_F(JanelaProducao, TabelaDeErros) {
    auto& j = Abrir();
    int paginas = 0, renderizacoes = 0;
    QString corpo;
    // Registered before the click, because btnTabelaErros opens a modal preview and the click does
    // not return until that closes. The locals captured by reference are still alive then.
    AoAbrirModal([&](QWidget* w) {
        auto* p = qobject_cast<TF_Preview*>(w);
        ASSERT_TRUE(p);
        EXPECT_EQ(F_Preview, p);
        // The page count and text are read after the report has finished rendering.
        EsperarAte([&] { return p->Executed; });
        paginas = p->TotalPaginas();
        renderizacoes = j.ppRListError.Renderizacoes();
        corpo = j.ppRListError.TextoCorpo();
        // Ends the modal loop, letting the click return.
        p->B_Sair->click();
    });
    j.btnTabelaErros->click();
    EXPECT_EQ(F_Preview, nullptr);
    EXPECT_GE(paginas, 1);
    EXPECT_EQ(renderizacoes, 1);
    EXPECT_TRUE(corpo.contains(QStringLiteral("ERROR_0001")));
    EXPECT_TRUE(corpo.contains(QStringLiteral("ERROR_9999")));
    EXPECT_TRUE(corpo.contains(QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g")));
    EXPECT_EQ(corpo.count(QStringLiteral("ERROR_")), 31) << "30 codes, one description repeats its code";
    EXPECT_EQ(j.ppRListError.Papel.id(), QPageSize::Letter);
    // The logo is fetched once per window: the demo company has one.
    EXPECT_EQ(j.ppImage2Tag, 1);
    EXPECT_TRUE(j.ppRListError.Imagens.contains(QStringLiteral("logo")));

    const QString base = PastaArtefatos() + QStringLiteral("/tabela_erros_plc_erp");
    EXPECT_GE(j.ppRListError.ImprimirPdf(base + QStringLiteral(".pdf")), 1);
    EXPECT_FALSE(PdfParaPng(base + QStringLiteral(".pdf"), base).isEmpty());
}

// A company without a logo must still get its error table, with no image registered for it.
TEST_F(JanelaProducao, TabelaDeErrosSemLogotipo) {
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_fis.empresa set logotipo = null"));
    auto& j = Abrir();
    // Called directly, since no preview is opened here to trigger it.
    j.ppRListErrorBeforePrint();
    EXPECT_EQ(j.ppImage2Tag, 1);
    EXPECT_FALSE(j.ppRListError.Imagens.contains(QStringLiteral("logo")));
    const QString pdf = PastaArtefatos() + QStringLiteral("/tabela_erros_sem_logo.pdf");
    EXPECT_GE(j.ppRListError.ImprimirPdf(pdf), 1);
}

TEST(AberturaJanela, RelogiosNoLimiteDeTresHoras) {
    const QDateTime s(QDate(2026, 3, 1), QTime(12, 0, 0));
    // The limit is inclusive in both directions: 3 * 3600 = 10800 seconds still agree, 10801 do
    // not.
    const QList<QPair<qint64, bool>> casos = {
        {0, true}, {3 * 3600, true}, {-3 * 3600, true}, {3 * 3600 + 1, false}, {-3 * 3600 - 1, false}};
    for (const auto& [dif, ok] : casos) EXPECT_EQ(RelogiosConcordam(s, s.addSecs(dif)), ok) << dif;
}

// Opens the modal window once exactly at the limit and once a second beyond it; the second time a
// warning must appear in place of the window.
TEST_F(JanelaProducao, AberturaModalConfereRelogios) {
    const QDateTime s(QDate(2026, 3, 1), QTime(12, 0, 0));
    for (const auto& [dif, mostra] : QList<QPair<qint64, bool>>{{3 * 3600, true}, {-(3 * 3600 + 1), false}}) {
        // The clocks are captured by value, with dif copied into d, so they do not depend on the
        // loop's variables.
        DefinirRelogiosAbertura([s] { return s; }, [s, d = dif] { return s.addSecs(d); });
        QStringList avisos;
        InstalarObservadorDialogo([&](const Dialogo& d) {
            avisos << d.texto;
            return botoes::Ok;
        });
        bool mostrou = false;
        AoAbrirModal([&](QWidget* w) {
            mostrou = qobject_cast<TF_ProducaoAutomatizada*>(w) != nullptr;
            // Without this the modal call below would not return.
            w->close();
        }, mostra ? 10000 : 300);
        Ex_F_ProducaoAutomatizada(true);
        // The observer holds a reference to avisos, which ends with this pass of the loop, so it
        // is removed first.
        InstalarObservadorDialogo({});
        EXPECT_EQ(mostrou, mostra) << dif;
        EXPECT_EQ(avisos, mostra ? QStringList() : QStringList{"Data/hora do servidor é muito diferente do computador local."});
        EXPECT_TRUE(F_ProducaoAutomatizada.isNull()) << "the window is destroyed after a modal call";
        // In the refused case no window opens. Waiting 350 ms outlasts the 300 ms given to
        // AoAbrirModal, so its wait is over before mostrou goes out of scope.
        EsperarAte([] { return false; }, mostra ? 0 : 350);
    }
    DefinirRelogiosAbertura({}, {});
}

TEST_F(JanelaProducao, AberturaNaoModalCriaJanelaNovaACadaChamada) {
    const QDateTime s(QDate(2026, 3, 1), QTime(12, 0, 0));
    // Two days apart, far beyond the three hours a modal opening accepts, so a visible window
    // proves that the check was not applied.
    DefinirRelogiosAbertura([s] { return s; }, [s] { return s.addDays(2); });
    Ex_F_ProducaoAutomatizada(false);
    QPointer<TF_ProducaoAutomatizada> primeira = F_ProducaoAutomatizada;
    ASSERT_TRUE(primeira);
    EXPECT_TRUE(primeira->isVisible()) << "no clock check without modal";
    Ex_F_ProducaoAutomatizada(false);
    QPointer<TF_ProducaoAutomatizada> segunda = F_ProducaoAutomatizada;
    // The global pointer follows the newest window, while the first one stays open on its own.
    EXPECT_NE(primeira, segunda);
    primeira->close();
    segunda->close();
    // The windows free themselves after closing, but through the event loop, hence the wait.
    EXPECT_TRUE(EsperarAte([&] { return primeira.isNull() && segunda.isNull(); }));
    DefinirRelogiosAbertura({}, {});
}

TEST_F(JanelaProducao, ControlesOcultosPorTecla) {
    auto& j = Abrir();
    // isVisibleTo tells whether the control itself is hidden, regardless of whether the window is
    // on screen.
    EXPECT_FALSE(j.cbMonitorar->isVisibleTo(&j));
    EXPECT_FALSE(j.chkReiniciaThread->isVisibleTo(&j));
    QTest::keyClick(&j, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(j.cbMonitorar->isVisibleTo(&j));
    EXPECT_TRUE(j.chkReiniciaThread->isVisibleTo(&j));
    // The object name differs from the member's name; code that looks the control up by name
    // depends on it.
    EXPECT_EQ(j.chkReiniciaThread->objectName(), "cbReiniciaThread");
    QTest::keyClick(&j, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(j.cbMonitorar->isVisibleTo(&j));
    janela.reset();

    // A station that shows them always.
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
    {
        // The inner block matters: QSettings writes its file at the latest when destroyed, so the
        // value is on disk before the window reads it.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Window/ShowHidden"), true);
    }
    DefinirArquivoConfiguracao(ini);
    auto& k = Abrir();
    EXPECT_TRUE(k.cbMonitorar->isVisibleTo(&k));
    EXPECT_TRUE(k.chkReiniciaThread->isVisibleTo(&k));
    // Drops the path before the temporary folder is deleted at the end of the test.
    DefinirArquivoConfiguracao(QString());
}

TEST_F(JanelaProducao, TextosEmEspanholEIngles) {
    auto* d = DataModule_Library->siLangDispatcher_Main;
    const QList<std::tuple<int, QString, QString, QString>> casos = {
        {2, "Producción Automática - Conexión Balanza/Lector Serial", "Iniciar", "Peso Bruto"},
        {3, "Automatic Production - Scale/Serial Reader Connection", "Start", "Gross Weight"},
    };
    for (const auto& [idioma, titulo, botao, coluna] : casos) {
        // The language is changed with no window open, so these captions are those a window gets
        // when it is built.
        d->setActiveLanguage(idioma);
        QCoreApplication::processEvents();
        auto& j = Abrir();
        EXPECT_EQ(j.windowTitle(), titulo);
        EXPECT_EQ(j.btnInicio->text(), botao);
        EXPECT_EQ(j.MainTable->headerData(4, Qt::Horizontal).toString(), coluna);
        janela.reset();
    }
    // Language 1 gives the Portuguese captions that the other tests expect.
    d->setActiveLanguage(1);
}

// Starting fails in two ways, with an error that is shown and with a silent Abort; after each the
// window must be ready for another attempt, with no current thread and the line selection
// unlocked.
TEST_F(JanelaProducao, FalhaAoCriarAThreadDeixaAJanelaPronta) {
    auto& j = Abrir();
    j.EscolherLinha(IndiceLinha(j, 1));
    for (const bool silenciosa : {false, true}) {
        TF_ProducaoAutomatizada::DefinirCriadorThread([silenciosa](TLadoJanela*) -> QThread* {
            // Abort leaves by throwing its own exception, so the error below is not reached in the
            // silent case.
            if (silenciosa) Abort();
            throw EVorka(QStringLiteral("Porta COM2 não encontrada"));
        });
        QString mostrado;
        AoAbrirModal([&](QWidget* w) {
            // The text is taken while the error window is open. It stays empty if some other modal
            // window appears, and the comparison below then fails.
            mostrado = F_Erro ? F_Erro->sMensagemTecnica : QString();
            w->close();
        }, silenciosa ? 300 : 10000);
        j.btnInicio->click();
        // As no window opens in the silent case, this outlasts the 300 ms limit above before
        // mostrado goes out of scope.
        EsperarAte([] { return false; }, silenciosa ? 350 : 0);
        EXPECT_EQ(mostrado, silenciosa ? QString() : QStringLiteral("Porta COM2 não encontrada"));
        EXPECT_EQ(j.ThreadAtual(), nullptr);
        EXPECT_EQ(j.btnInicio->text(), "Iniciar");
        EXPECT_EQ(Cor(j), cores::clIniciar);
        EXPECT_TRUE(j.DBLookupComboBox1->isEnabled());
    }
    TF_ProducaoAutomatizada::DefinirCriadorThread({});
}
