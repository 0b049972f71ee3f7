// The whole loop of one station, timed: the real window (off screen) runs the
// demo plant's "Torfresma" line against the private PostgreSQL; a conveyor
// client on loopback sends a box and waits for the station's answer; a raw
// socket printer takes the labels. Prints figures; never fails on speed.
//
//   bench_ciclo [--boxes N] [--preload ROWS] [--lots BOXES] [--count-boxes K] [--burst B] [--idle SECONDS] [--keep-db]
//               [--metrics]
//   (--benchmark_min_time=... from scripts/checks/bench: a short run)
//
// --lots: the line's orders go to the demo's destination with lot separation
// (no samples, so every box is still accepted), with a lot limit of about
// BOXES boxes of the line's products (17 kg net on average).
//
// --metrics: the station's metrics on, as Metrics/Listen turns them on in
// vorka_station (the loop's counters, the HTTP server on the user-interface
// thread), and /metrics scraped over loopback every 100 ms during the timed
// boxes (150 times Prometheus's default rate), to compare with a run without.
//
// The burst: B more boxes sent back to back without waiting for answers;
// every one must be answered, in order, and recorded in the order sent.
//
// Round trips per box: the server logs every statement (log_statement = all,
// log_connections = on, switched on for the counting phase only, after the
// timed boxes); the lines of the sessions of the benchmark's database are
// counted and divided by the boxes of that phase. New connections per box:
// pg_stat_database.sessions of the database over the timed boxes. Memory:
// the process's resident size before and after the timed boxes (the window
// already painted), and every tenth of them. Idle CPU:
// the process's CPU time over --idle seconds with production running and no
// box coming, right after the timed boxes.
#include "common/configuracao.h"
#include "common/avisos.h"
#include "production/datamodule.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"
#include "metricas.h"
#include "simuladores.h"
#include "support/biblioteca.h"
#include "support/pg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

constexpr int kLinha = 2;   // the demo plant's "Torfresma" line

QVariant Valor(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "bench: %s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

double Percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Resident memory of this process, MB.
double MemoriaMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.size() > 1 ? campos[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// CPU time (user + system) of this process so far, seconds.
double TempoCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

quint16 PortaLivre() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost) ? s.serverPort() : 0;
}

// The conveyor: sends each reading and waits for the answer (blocking, on its
// own thread, as a separate machine would). Times in ms per box.
struct Cliente {
    QStringList leituras;
    quint16 porta = 0;
    std::vector<double> ciclos;
    std::vector<double> memoria;   // MB, every tenth of the boxes
    int semResposta = 0;
    QString erro;
    std::atomic<bool> fim{false};
    bool rajada = false;   // all at once; ciclos: send -> each answer
    QString respostas;

    void Executar() {
        QTcpSocket s;
        QElapsedTimer espera;
        espera.start();
        // The station listens once production has started.
        while (true) {
            s.connectToHost(QHostAddress::LocalHost, porta);
            if (s.waitForConnected(1000)) break;
            s.abort();
            if (espera.elapsed() > 20000) {
                erro = QStringLiteral("station not listening");
                fim = true;
                return;
            }
            QThread::msleep(50);
        }
        QThread::msleep(300);   // let the station take the connection in
        if (rajada) {
            QElapsedTimer t;
            t.start();
            s.write(leituras.join(QString()).toLatin1());
            s.flush();
            static const QRegularExpression resposta(QStringLiteral("[24]00: "));
            while (ciclos.size() < size_t(leituras.size()) && s.waitForReadyRead(10000)) {
                respostas += QString::fromLatin1(s.readAll());
                const qsizetype n = respostas.count(resposta);
                while (ciclos.size() < size_t(n)) ciclos.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            semResposta = int(leituras.size()) - int(ciclos.size());
            fim = true;
            return;
        }
        const qsizetype decimo = std::max<qsizetype>(1, leituras.size() / 10);
        for (qsizetype i = 0; i < leituras.size(); ++i) {
            const QString& l = leituras[i];
            if (i % decimo == 0) memoria.push_back(MemoriaMb());
            QElapsedTimer t;
            t.start();
            s.write(l.toLatin1());
            s.flush();
            if (!s.waitForReadyRead(10000)) {
                ++semResposta;
                continue;
            }
            ciclos.push_back(double(t.nsecsElapsed()) / 1e6);
            s.readAll();
        }
        memoria.push_back(MemoriaMb());
        fim = true;
    }
};

struct Figuras {
    int caixas = 0;
    double segundos = 0;
    std::vector<double> ciclos;
    int semResposta = 0;
    double sessoes = 0;
    double memoriaAntes = 0, memoriaDepois = 0;   // MB
    std::vector<double> memoria;                  // MB, every tenth of the boxes
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int caixas = 2000, preload = 0, contagem = 100, rajada = 200, ocioso = 5, lotes = 0;
    bool manter = false, comMetricas = false, semVerificar = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == u"--boxes" && i + 1 < argc) caixas = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--preload" && i + 1 < argc) preload = std::max(0, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--lots" && i + 1 < argc) lotes = std::max(0, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--count-boxes" && i + 1 < argc) contagem = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--burst" && i + 1 < argc) rajada = std::max(0, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--idle" && i + 1 < argc) ocioso = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--keep-db") manter = true;
        else if (a == u"--metrics") comMetricas = true;
        else if (a == u"--no-verify") semVerificar = true;
        else if (a.startsWith(u"--benchmark_min_time")) { caixas = 40; contagem = 10; rajada = 50; ocioso = 1; }
        else {
            std::fprintf(stderr, "usage: bench_ciclo [--boxes N] [--preload ROWS] [--lots BOXES] [--count-boxes K] [--burst B] [--idle SECONDS] [--keep-db] [--metrics] [--no-verify]\n");
            return 2;
        }
    }
    BancoTeste b;
    if (!CriarBancoTeste(b, QStringLiteral("bench"))) {
        std::printf("bench_ciclo: private PostgreSQL not running (scripts/pg start)\n");
        return 0;
    }
    if (!CarregarDemo(b)) return 1;
    const int total = caixas + contagem + rajada;
    // Enough free pre-labels of the line, with its products' weights.
    ExecutarSqlAdmin(b, QStringLiteral(
        "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, data_criacao) "
        "select %1 * 1000000 + n, null, %1, case when n % 2 = 0 then 1 else 6 end, current_date "
        "from generate_series(2001, %2) n").arg(kLinha).arg(std::max(2000, total + 10)));
    // The line's orders take every box of the run: none is refused for a
    // finished order ("ERROR_0006"), so every box timed is an accepted one.
    ExecutarSqlAdmin(b, QStringLiteral(
        "update vorka_pcp.item_tabela_pcp set quantidade_produzir = 1e9 "
        "where id_tabela_pcp in (select id_tabela_pcp from vorka_pcp.tabela_pcp where id_linha_producao = %1)").arg(kLinha));
    if (lotes > 0) {
        // Products 1 (18 kg net) and 6 (15 kg): a lot closes before the box
        // that would reach the limit, so lots of about BOXES boxes each.
        ExecutarSqlAdmin(b, QStringLiteral(
            "update vorka_pec.destino_abate set qtde_maxima_kg_lote = %2, utiliza_coleta_lote = 0, "
            "coleta_primeira_caixa_lote = 0, coleta_ultima_caixa_lote = 0, coleta_aleatoria_caixa_lote = 0, "
            "qtde_caixa_coleta_lote = 0, controle_lote_por_op = 0 where id_destino_abate = 2; "
            "update vorka_pcp.item_tabela_pcp set id_ordem_venda = 1 "
            "where id_tabela_pcp in (select id_tabela_pcp from vorka_pcp.tabela_pcp where id_linha_producao = %1)")
                                .arg(kLinha).arg(17 * lotes));
    }
    const quint16 portaEsteira = PortaLivre();
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = %2")
                            .arg(portaEsteira).arg(kLinha));
    if (preload > 0) {
        // Today's grid already holds this many rows of the line.
        ExecutarSqlAdmin(b, QStringLiteral(
            "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
            "data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro) "
            "select 10000000 + n, %1, null, current_date, localtimestamp - interval '1 hour', 'vorka', "
            "'000000006' || lpad(n::text, 10, '0') || '010100' || '20000g', "
            "'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)' from generate_series(1, %2) n; "
            "analyze vorka_pcp.producao_automatica;").arg(kLinha).arg(preload));
    }
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath(QStringLiteral("labels")));
    sim::ImpressoraRede impressora(tmp.filePath(QStringLiteral("labels")), 1 << 20, 2000, nullptr);
    // A real printer is another machine: no picture is drawn here, on the
    // station's user-interface thread.
    impressora.DefinirDpi(0);
    QString erro;
    if (!impressora.Ouvir(QHostAddress::LocalHost, 0, erro)) {
        std::fprintf(stderr, "bench: printer: %s\n", qPrintable(erro));
        return 1;
    }
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'")
                            .arg(impressora.Porta()));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("ClientName", "ESTACAO01");
    const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
    QFile::copy(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"), ini);
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), tmp.filePath(QStringLiteral("serial")));
        if (comMetricas) s.setValue(QStringLiteral("Metrics/Listen"), QStringLiteral("127.0.0.1:0"));
        // labels sent without reading their barcodes back (its cost by difference)
        if (semVerificar) s.setValue(QStringLiteral("Printing/VerifyLabels"), false);
    }
    DefinirArquivoConfiguracao(ini);
    QStringList avisos;
    InstalarObservadorMensagemPadrao([&](const MensagemPadraoMostrada& m) { avisos << m.texto; });
    InstalarObservadorDialogo([&](const Dialogo& d) {
        avisos << d.texto;
        return botoes::Ok;
    });

    // The boxes, from the line's free pre-labels.
    const QString url =
        QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
    QStringList leituras;
    {
        sim::FontePreEtiquetas fonte(url, kLinha, 10);
        sim::Caixa c;
        while (leituras.size() < total && fonte.Proxima(c, erro)) leituras << sim::LeituraTorfresma(c, c.pesoBruto);
    }
    if (leituras.size() < total) {
        std::fprintf(stderr, "bench: only %lld boxes: %s\n", qlonglong(leituras.size()), qPrintable(erro));
        return 1;
    }

    QSqlDatabase medida = AbrirConexao(b, QStringLiteral("bench_select1"));
    QSqlDatabase adm = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
    adm.setHostName(b.socket);
    adm.setPort(b.porta);
    adm.setUserName(QStringLiteral("postgres"));
    adm.setDatabaseName(b.nome);
    if (!medida.open() || !adm.open()) return 1;
    const QString log = QFileInfo(Valor(adm, QStringLiteral("show data_directory")).toString()).dir().filePath(QStringLiteral("server.log"));
    const QString sessoes = QStringLiteral("select sessions from pg_stat_database where datname = current_database()");

    const QString aceitas = QStringLiteral("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada'");
    const qlonglong aceitasAntes = Valor(adm, aceitas).toLongLong();
    Figuras fig, conta, burst;
    QString ordemRajada;
    double cpuOcioso = 0;
    {
        HostTeste host(b);
        host.Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
        TF_ProducaoAutomatizada j;
        j.show();
        int indice = -1;
        for (int i = 0; i < j.LinhasEmpresa(); ++i)
            if (j.LinhaEmpresa(i).Campo("ID_LINHA_PRODUCAO").toInt() == kLinha) indice = i;
        if (indice < 0) return 1;
        {
            QElapsedTimer t;
            t.start();
            j.EscolherLinha(indice);
            j.btnatualizarClick();
            std::printf("first screen after choosing the line (grid opened): %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
        }
        std::unique_ptr<estacao::TMetricasEstacao> metricasEstacao;
        if (comMetricas) {
            metricasEstacao = std::make_unique<estacao::TMetricasEstacao>(*j.Sessao());
            if (metricasEstacao->Ouvir(&erro) != 0 || !metricasEstacao->Ouvindo()) {
                std::fprintf(stderr, "bench: metrics: %s\n", qPrintable(erro));
                return 1;
            }
        }
        int atualizacoes = 0;
        QObject::connect(j.MainTable, &TModeloProducao::novasLidas, [&] { ++atualizacoes; });
        j.btnInicio->click();
        if (j.btnInicio->text() != u"Parar") {
            std::fprintf(stderr, "bench: production did not start: %s\n", qPrintable(avisos.join(u'|')));
            return 1;
        }
        auto rodar = [&](const QStringList& lote, Figuras& f, bool emRajada = false) {
            Cliente c;
            c.leituras = lote;
            c.rajada = emRajada;
            c.porta = portaEsteira;
            QElapsedTimer t;
            // The station's event loop sleeps between events, as in the host.
            QEventLoop laco;
            std::thread th([&] {
                c.Executar();
                QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
            });
            t.start();
            laco.exec();
            th.join();
            f.segundos = double(t.nsecsElapsed()) / 1e9;
            f.caixas = int(lote.size());
            f.ciclos = std::move(c.ciclos);
            f.semResposta = c.semResposta;
            f.memoria = std::move(c.memoria);
            if (!c.erro.isEmpty()) std::fprintf(stderr, "bench: %s\n", qPrintable(c.erro));
        };
        const double s0 = Valor(adm, sessoes).toDouble();
        // The window paints once (backing store, glyphs) before its first box,
        // as any station's does: that is not memory the boxes take.
        (void)QTest::qWaitForWindowExposed(&j);
        QTest::qWait(300);
        fig.memoriaAntes = MemoriaMb();
        std::atomic<bool> pararRaspagem{false};
        std::atomic<int> raspagens{0}, raspagensFalhas{0};
        std::thread raspador;
        if (metricasEstacao) {
            raspador = std::thread([&, porta = metricasEstacao->Porta()] {
                while (!pararRaspagem) {
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, porta);
                    QByteArray r;
                    if (s.waitForConnected(2000)) {
                        s.write("GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n");
                        while (s.waitForReadyRead(2000)) r += s.readAll();
                    }
                    if (r.startsWith("HTTP/1.1 200 ") && r.contains("vorka_cycle_seconds_count")) ++raspagens;
                    else ++raspagensFalhas;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
        rodar(leituras.mid(0, caixas), fig);
        if (raspador.joinable()) {
            pararRaspagem = true;
            raspador.join();
            std::printf("metrics on: %d scrapes of /metrics during the timed boxes, %d failed\n", raspagens.load(),
                        raspagensFalhas.load());
        } else {
            std::printf("metrics off\n");
        }
        QTest::qWait(300);
        fig.memoriaDepois = MemoriaMb();
        std::printf("grid refreshes during the timed boxes: %d (%.1f per second)\n", atualizacoes,
                    fig.segundos > 0 ? atualizacoes / fig.segundos : 0);
        {
            QElapsedTimer t;
            t.start();
            j.btnatualizarClick();
            std::printf("grid refresh by the operator after the boxes: %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
        }
        fig.sessoes = Valor(adm, sessoes).toDouble() - s0;
        // Idle: production on, no box; only the event loop runs here.
        {
            QEventLoop laco;
            QTimer::singleShot(1500, &laco, &QEventLoop::quit);   // the last refreshes settle
            laco.exec();
            const double cpu0 = TempoCpu();
            QElapsedTimer t;
            t.start();
            QTimer::singleShot(ocioso * 1000, &laco, &QEventLoop::quit);
            laco.exec();
            cpuOcioso = 100.0 * (TempoCpu() - cpu0) / (double(t.nsecsElapsed()) / 1e9);
        }

        // Counting phase: every statement of the database's sessions logged.
        Valor(adm, QStringLiteral("alter system set log_statement = 'all'"));
        Valor(adm, QStringLiteral("alter system set log_connections = on"));
        Valor(adm, QStringLiteral("select pg_reload_conf()"));
        QTest::qWait(300);
        const qint64 inicioLog = QFileInfo(log).size();
        QSet<QString> pids;
        auto guardarPids = [&] {
            QSqlQuery q(adm);
            q.exec(QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                                  "and pid not in (pg_backend_pid()) and application_name not like 'psql%'"));
            while (q.next()) pids << q.value(0).toString();
        };
        guardarPids();
        pids.remove(Valor(medida, QStringLiteral("select pg_backend_pid()")).toString());
        pids.remove(Valor(host.Conexao(), QStringLiteral("select pg_backend_pid()")).toString());
        const QString pidMedida = Valor(medida, QStringLiteral("select pg_backend_pid()")).toString();
        const QString pidHost = Valor(host.Conexao(), QStringLiteral("select pg_backend_pid()")).toString();
        rodar(leituras.mid(caixas, contagem), conta);
        QTest::qWait(500);
        guardarPids();
        Valor(adm, QStringLiteral("alter system reset log_statement"));
        Valor(adm, QStringLiteral("alter system reset log_connections"));
        Valor(adm, QStringLiteral("select pg_reload_conf()"));
        pids.remove(pidMedida);
        pids.remove(pidHost);
        if (rajada > 0) {
            const QStringList lote = leituras.mid(caixas + contagem, rajada);
            const double ultimo = Valor(adm, QStringLiteral("select coalesce(max(id_producao_automatica), 0) from vorka_pcp.producao_automatica "
                                                        "where id_producao_automatica < 10000000")).toDouble();
            rodar(lote, burst, true);
            QSqlQuery q(adm);
            q.exec(QStringLiteral("select string_plc from vorka_pcp.producao_automatica where id_producao_automatica > %1 "
                                  "and id_producao_automatica < 10000000 order by id_producao_automatica").arg(ultimo, 0, 'f', 0));
            QStringList gravadas;
            while (q.next()) gravadas << q.value(0).toString();
            ordemRajada = gravadas == lote ? QStringLiteral("all %1 recorded in the order sent").arg(gravadas.size())
                                           : QStringLiteral("NOT in order: %1 rows for %2 boxes").arg(gravadas.size()).arg(lote.size());
        }
        j.btnInicio->click();
        (void)QTest::qWaitFor([&] { return j.ThreadAtual() == nullptr; }, 15000);

        QFile f(log);
        int idas = 0;
        if (f.open(QIODevice::ReadOnly) && f.seek(inicioLog)) {
            static const QRegularExpression linha(QStringLiteral("^\\S+ \\S+ \\S+ \\[(\\d+)\\] (\\S+@\\S+ )?LOG:  (statement|execute[^:]*|connection authorized: user=\\S+ database=(\\S+))"));
            const QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n');
            for (const QString& l : linhas) {
                const auto m = linha.match(l);
                if (m.hasMatch() && m.captured(3).startsWith(u"connection") && m.captured(4) == b.nome) pids << m.captured(1);
            }
            pids.remove(pidMedida);
            pids.remove(pidHost);
            for (const QString& l : linhas) {
                const auto m = linha.match(l);
                if (m.hasMatch() && !m.captured(3).startsWith(u"connection") && pids.contains(m.captured(1))) ++idas;
            }
        } else {
            std::fprintf(stderr, "bench: cannot read the server log %s\n", qPrintable(log));
        }
        conta.sessoes = idas;
    }
    // One SELECT 1 round trip, measured now on the same socket.
    std::vector<double> select1;
    {
        QSqlQuery q(medida);
        for (int i = 0; i < 2000; ++i) {
            QElapsedTimer t;
            t.start();
            q.exec(QStringLiteral("select 1"));
            select1.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    const double idasPorCaixa = conta.caixas ? conta.sessoes / conta.caixas : 0;
    const double s1 = Percentil(select1, 0.5);
    const double p50 = Percentil(fig.ciclos, 0.5);
    std::printf("boxes: %d (%d without answer), preloaded grid rows: %d, printer jobs: %d\n", fig.caixas, fig.semResposta, preload,
                impressora.Trabalhos());
    std::printf("accepted boxes recorded: %lld of %d readings\n",
                Valor(adm, aceitas).toLongLong() - aceitasAntes,
                fig.caixas + conta.caixas + burst.caixas);
    if (lotes > 0)
        std::printf("separation lots: %lld opened, %.1f boxes per lot\n",
                    Valor(adm, QStringLiteral("select count(*) from vorka_pcp.lote_separacao")).toLongLong(),
                    Valor(adm, QStringLiteral("select count(*)::float8 / greatest(count(distinct id_lote_separacao), 1) "
                                              "from vorka_pcp.pre_etiqueta where id_lote_separacao is not null")).toDouble());
    std::printf("boxes per second: %.1f\n", fig.segundos > 0 ? fig.caixas / fig.segundos : 0);
    std::printf("cycle ms (send -> answer): p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", p50, Percentil(fig.ciclos, 0.95),
                Percentil(fig.ciclos, 0.99), Percentil(fig.ciclos, 1));
    std::printf("database round trips per box: %.1f (statement log, %d boxes)\n", idasPorCaixa, conta.caixas);
    std::printf("new database connections per box: %.2f\n", fig.caixas ? fig.sessoes / fig.caixas : 0);
    std::printf("SELECT 1 round trip ms: p50 %.3f\n", s1);
    std::printf("memory (resident) over the timed boxes: %.1f -> %.1f MB (%+.2f MB)\n", fig.memoriaAntes, fig.memoriaDepois,
                fig.memoriaDepois - fig.memoriaAntes);
    if (fig.memoria.size() > 2) {
        QStringList m;
        for (double v : fig.memoria) m << QString::number(v, 'f', 1);
        std::printf("memory every tenth of the boxes (MB): %s; after the first tenth: %+.2f MB\n", qPrintable(m.join(u' ')),
                    fig.memoria.back() - fig.memoria[1]);
    }
    std::printf("idle CPU (production on, no box, %d s): %.2f %%\n", ocioso, cpuOcioso);
    std::printf("floor (round trips x SELECT 1): %.2f ms; cycle p50 / floor: %.1f\n", idasPorCaixa * s1,
                idasPorCaixa * s1 > 0 ? p50 / (idasPorCaixa * s1) : 0);
    if (rajada > 0) {
        std::printf("burst: %d boxes sent without waiting, %d answered (%d without answer); %s\n", burst.caixas,
                    burst.caixas - burst.semResposta, burst.semResposta, qPrintable(ordemRajada));
        std::printf("burst: %.1f boxes per second; answer after send ms: first %.1f  p50 %.1f  last %.1f\n",
                    burst.segundos > 0 ? burst.caixas / burst.segundos : 0, Percentil(burst.ciclos, 0),
                    Percentil(burst.ciclos, 0.5), Percentil(burst.ciclos, 1));
    }
    if (!avisos.isEmpty()) std::printf("messages shown: %s\n", qPrintable(avisos.mid(0, 5).join(u" | ")));
    InstalarObservadorDialogo({});
    InstalarObservadorMensagemPadrao(nullptr);
    DefinirArquivoConfiguracao(QString());
    medida.close();
    adm.close();
    if (manter) std::printf("database kept: %s\n", qPrintable(b.nome));
    else LiberarBancosTeste();
    return 0;
}
