// Many stations on one database, timed: N vorka_station processes (1, 2, 4,
// 8), each with its own name, scale parameters, "Torfresma" line and conveyor,
// against one private PostgreSQL; each conveyor is a client thread here that
// sends a box and waits for the station's answer; a vorka_sim printer per
// station (no pictures: a real printer is another machine) takes its labels.
// Boxes of one product (one lot per day, one order item: the stations
// contend) or of a product per station (only the day's lot numbers shared).
// Prints figures; never fails on speed.
//
//   bench_planta [--boxes N per station] [--stations 1,2,4,8] [--same|--different]
//                [--printer-dpi N (the simulator draws each label: a slow printer)] [--keep-db]
//   (--benchmark_min_time=... from scripts/checks/bench: a short run)
//
// Server CPU: user + system time of the cluster's processes (the postmaster
// and its children, from /proc) over the timed boxes, per box. Lock waits:
// pg_stat_activity sampled every 50 ms during the boxes: of the samples of
// the stations' active backends, the share waiting on a lock, by lock kind.
#include "support/pg.h"
#include "support/postos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorka::teste;

namespace {

double Percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Listening without a port number makes the system pick a free one. The server closes on return,
// which leaves the port for the station to listen on; 0 means that no port could be had.
quint16 PortaLivre() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost) ? s.serverPort() : 0;
}

// CPU seconds (user + system) of the postmaster `pid` and its children.
double CpuCluster(qint64 pid) {
    const double hz = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const QString& d : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 p = d.toLongLong(&ok);
        if (!ok) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        // A process may end between the listing and this open; it is then left out of the sum.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray s = f.readAll();
        // Fields after the command's closing parenthesis: state ppid ... utime(14) stime(15).
        const QList<QByteArray> c = s.mid(s.lastIndexOf(')') + 2).split(' ');
        // The split starts at field 3 of the line, so field n is c[n - 3]: the parent is c[1],
        // utime c[11] and stime c[12]. Both times are in clock ticks, hence the division by hz.
        if (c.size() < 13) continue;
        if (p != pid && c[1].toLongLong() != pid) continue;
        total += (c[11].toDouble() + c[12].toDouble()) / hz;
    }
    return total;
}

// A conveyor: sends each box and waits for its answer, on its own thread.
struct Esteira {
    quint16 porta = 0;
    QStringList leituras;
    // Milliseconds from sending a box to its answer, one entry per answered box, refused ones
    // included. Filled by the conveyor's thread and read by Rodar only after the join, so it needs
    // no lock.
    std::vector<double> ciclos;
    int semResposta = 0, recusadas = 0;
    QString erro;
    QElapsedTimer relogio;
    double inicio = 0, fim = 0;   // s, on the shared clock

    // Counts itself in `prontas` once connected, then holds until `vai` so that all the conveyors
    // start together. `comum` is one clock for all of them, which makes their start and end times
    // comparable.
    void Executar(std::atomic<int>& prontas, const std::atomic<bool>& vai, const QElapsedTimer& comum) {
        QTcpSocket s;
        QElapsedTimer espera;
        espera.start();
        while (true) {
            s.connectToHost(QHostAddress::LocalHost, porta);
            if (s.waitForConnected(1000)) break;
            // Resets the socket so that the next round can connect again; the station may still be
            // starting, and gets 90 s for it.
            s.abort();
            if (espera.elapsed() > 90000) {
                erro = QStringLiteral("station not listening on %1").arg(porta);
                // Counted as ready even on failure: Rodar waits for n conveyors and would
                // otherwise never go on.
                ++prontas;
                return;
            }
            QThread::msleep(100);
        }
        QThread::msleep(300);   // the station takes the connection in
        ++prontas;
        while (!vai) QThread::msleep(5);
        inicio = double(comum.nsecsElapsed()) / 1e9;
        for (const QString& l : std::as_const(leituras)) {
            QElapsedTimer t;
            t.start();
            s.write(l.toLatin1());
            s.flush();
            // The answer may come in pieces, so they are joined until the "00: " that ends its
            // code is in. Each wait for more data lasts at most 10 s.
            QByteArray resposta;
            while (!resposta.contains("00: ") && s.waitForReadyRead(10000)) resposta += s.readAll();
            if (!resposta.contains("00: ")) {
                // An unanswered box leaves no cycle time, so it lowers the throughput but does not
                // show in the percentiles.
                ++semResposta;
                continue;
            }
            ciclos.push_back(double(t.nsecsElapsed()) / 1e6);
            // Any answer not starting with 200 counts as refused; its cycle time was already kept
            // above.
            if (!resposta.startsWith("200")) ++recusadas;
        }
        fim = double(comum.nsecsElapsed()) / 1e9;
    }
};

// Ends its process on destruction, so that an early return from Rodar leaves no simulator or
// station running.
struct Processo {
    QProcess p;
    ~Processo() {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();
        p.waitForFinished(5000);
    }
};

// Lock waits seen by sampling pg_stat_activity.
struct Amostras {
    // The only member that two threads touch at once. The counts belong to the sampling thread
    // until it is joined.
    std::atomic<bool> parar{false};
    int ativas = 0, esperando = 0;
    QMap<QString, int> porTipo;
};

void Amostrar(const BancoTeste& b, Amostras& a) {
    const QString nome = QStringLiteral("bench_planta_amostras");
    {
        // Opened here and not by the caller, since a QSqlDatabase connection may only be used in
        // the thread that created it. The block makes the query and the handle go away before
        // removeDatabase, which must not find them in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setHostName(b.socket);
        db.setPort(b.porta);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(b.nome);
        if (db.open()) {
            QSqlQuery q(db);
            // Leaves out this connection and everything else run as postgres, so that only the
            // stations' backends count. Both wait columns are null for a backend that is not
            // waiting.
            q.prepare(QStringLiteral("select coalesce(wait_event_type, ''), coalesce(wait_event, '') from pg_stat_activity"
                                     " where datname = current_database() and state = 'active' and pid <> pg_backend_pid()"
                                     " and usename <> 'postgres'"));
            while (!a.parar) {
                if (q.exec())
                    while (q.next()) {
                        ++a.ativas;
                        // Each row is one backend at one instant: with three active and one of
                        // them waiting on transactionid, the round adds 3 to `ativas`, 1 to
                        // `esperando` and 1 to that kind. Lightweight locks have another type,
                        // LWLock, and count only as active.
                        if (q.value(0).toString() == u"Lock") {
                            ++a.esperando;
                            ++a.porTipo[q.value(1).toString()];
                        }
                    }
                QThread::msleep(50);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

struct Resultado {
    // Stays false on every early return of Rodar, and main then prints no figures for the run.
    bool ok = false;
    int caixas = 0, semResposta = 0, recusadas = 0, gravadas = 0;
    // Wall time from the first conveyor's start to the last one's end, and the CPU time the
    // cluster used meanwhile.
    double segundos = 0, cpuServidor = 0;
    std::vector<double> porEstacao, p50, p99;
    std::vector<double> todos;
    Amostras* amostras = nullptr;
};

// One run on a fresh database: prepares printers, stations and readings for n stations, starts the
// station processes, waits for every conveyor to be ready, then lets the boxes go between two
// readings of the server's CPU. Only the boxes are timed, not the set-up. The caller owns
// `amostras`, and the result keeps a pointer to it.
Resultado Rodar(int n, bool mesmoProduto, int caixas, int dpi, bool manter, Amostras& amostras) {
    Resultado r;
    r.amostras = &amostras;
    BancoTeste b;
    if (!CriarBancoTeste(b, QStringLiteral("bench")) || !CarregarDemo(b)) return r;
    const QString url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
    // A quantity far above any usual run, so that the order is not filled midway: eight stations
    // with 150 boxes each make 1,200.
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.item_tabela_pcp set quantidade_produzir = 1e9 where id_item_tabela_pcp = 2"));
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("vorka.ini"));
    QFile::copy(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"), ini);
    // QFile::copy carries the permissions over, and a read-only source would give a copy that
    // QSettings cannot write.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block matters: QSettings writes the file at the latest when destroyed, and the
        // stations read it later.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), tmp.filePath(QStringLiteral("serial")));
    }
    QDir().mkpath(tmp.filePath(QStringLiteral("serial/sim")));

    // A printer per station (as in a plant), each its own process.
    std::vector<std::unique_ptr<Processo>> impressoras;
    // Starts simulator k and returns the port it listens on, or 0 if none was reported within 10
    // s. It is told to use port 0, so the real number is known only from its report, which is read
    // again every 20 ms until the line appears.
    auto iniciarImpressora = [&](int k) -> quint16 {
        auto impressora = std::make_unique<Processo>();
        impressora->p.setProgram(QStringLiteral(VORKA_SIM_BIN));
        impressora->p.setArguments({QStringLiteral("printer"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--dir"),
                                    tmp.filePath(QStringLiteral("labels%1").arg(k)), QStringLiteral("--dpi"), QString::number(dpi)});
        // Its report goes to a file: a pipe nobody reads would stop it once full.
        const QString relato = tmp.filePath(QStringLiteral("impressora%1.out").arg(k));
        impressora->p.setStandardOutputFile(relato);
        impressora->p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        impressora->p.start();
        static const QRegularExpression re(QStringLiteral("printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer t;
        t.start();
        quint16 porta = 0;
        while (!porta && t.elapsed() < 10000) {
            QFile f(relato);
            if (f.open(QIODevice::ReadOnly)) {
                const auto m = re.match(QString::fromUtf8(f.readAll()));
                if (m.hasMatch()) porta = quint16(m.captured(1).toUInt());
            }
            if (!porta) QThread::msleep(20);
        }
        // Kept even when no port was found, so that its destructor ends the process when Rodar
        // returns.
        impressoras.push_back(std::move(impressora));
        return porta;
    };

    // Declared after the temporary folder and the printers, and destroyed in reverse: the stations
    // end first, then the printers, and the folder they write to goes last.
    std::vector<std::unique_ptr<Esteira>> esteiras;
    std::vector<std::unique_ptr<Processo>> estacoes;
    for (int k = 0; k < n; ++k) {
        auto e = std::make_unique<Esteira>();
        e->porta = PortaLivre();
        const QString nome = QStringLiteral("ESTACAO%1").arg(21 + k);
        const quint16 portaImpressora = iniciarImpressora(k);
        if (!portaImpressora) {
            std::fprintf(stderr, "bench: the printer simulator did not start\n");
            return r;
        }
        CriarPostoTorfresma(b, {nome, 21 + k, e->porta, portaImpressora, 20 + k});
        // One shared product makes the stations meet on the same rows; otherwise station k has
        // product 100 + k, with an order quantity just as large.
        const int produto = mesmoProduto ? 2 : 100 + k;
        if (!mesmoProduto) CriarProdutoComoContrafile(b, produto, 1e9);
        // Each station has its own range of label numbers, with room for 100,000: station 0 starts
        // at 9000000, station 1 at 9100000. All are at or above 9000000, which the count at the
        // end relies on.
        const qint64 primeira = 9000000 + qint64(k) * 100000;
        CriarPreEtiquetas(b, primeira, caixas, produto);
        const QString codigo = mesmoProduto ? QStringLiteral("1002") : QStringLiteral("2%1").arg(produto);
        // Varies the weight from box to box and between stations, within 24800 to 25199: for k = 1
        // and i = 11, (407 + 11) % 400 = 18 gives 24818.
        for (int i = 0; i < caixas; ++i) e->leituras << LeituraTorfresma(codigo, primeira + i, 24800 + (i * 37 + k * 11) % 400);
        esteiras.push_back(std::move(e));

        auto p = std::make_unique<Processo>();
        p->p.setProgram(QStringLiteral(VORKA_STATION_BIN));
        p->p.setArguments({QStringLiteral("--url"), url, QStringLiteral("--line"), QString::number(21 + k), QStringLiteral("--for"),
                           QStringLiteral("900")});
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VORKA_CONFIG"), ini);
        env.insert(QStringLiteral("ClientName"), nome);
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        // A database address inherited from the caller's environment must not compete with the
        // --url given above.
        env.remove(QStringLiteral("VORKA_DATABASE_URL"));
        p->p.setProcessEnvironment(env);
        p->p.setStandardOutputFile(tmp.filePath(QStringLiteral("estacao%1.out").arg(k)));
        p->p.setStandardErrorFile(tmp.filePath(QStringLiteral("estacao%1.err").arg(k)));
        // Only prepared here; all the stations are started together further down, once the whole
        // set-up is in the database.
        estacoes.push_back(std::move(p));
    }
    qint64 postmaster = 0;
    {
        QSqlDatabase adm = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_planta_adm"));
        adm.setHostName(b.socket);
        adm.setPort(b.porta);
        adm.setUserName(QStringLiteral("postgres"));
        adm.setDatabaseName(b.nome);
        if (adm.open()) {
            QSqlQuery q(adm);
            if (q.exec(QStringLiteral("show data_directory")) && q.next()) {
                QFile f(QDir(q.value(0).toString()).filePath(QStringLiteral("postmaster.pid")));
                // The first line of postmaster.pid is the server's process number, which
                // CpuCluster needs to find its children.
                if (f.open(QIODevice::ReadOnly)) postmaster = f.readLine().trimmed().toLongLong();
            }
        }
        adm.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_planta_adm"));
    for (auto& p : estacoes) p->p.start();

    QElapsedTimer comum;
    comum.start();
    std::atomic<int> prontas{0};
    std::atomic<bool> vai{false};
    std::vector<std::thread> fios;
    // `e` is captured as a plain pointer by value, because the loop variable is gone by the time
    // the thread runs. The rest is captured by reference and outlives the threads, which are
    // joined below.
    for (auto& e : esteiras) fios.emplace_back([&, e = e.get()] { e->Executar(prontas, vai, comum); });
    while (prontas < n) QThread::msleep(20);
    // Every station listening and idle: the boxes start together.
    QThread::msleep(500);
    // Started before the boxes are let go, so that its connection is normally open when they
    // begin.
    std::thread amostrador([&] { Amostrar(b, amostras); });
    const double cpu0 = CpuCluster(postmaster);
    vai = true;
    for (auto& f : fios) f.join();
    // Read while the stations are still connected: a backend that exits disappears from /proc as a
    // child, and its time would be missing from the difference.
    const double cpu1 = CpuCluster(postmaster);
    amostras.parar = true;
    amostrador.join();
    // All are asked to stop before any is waited for, so they shut down side by side and not one
    // after the other.
    for (auto& p : estacoes) p->p.terminate();
    for (auto& p : estacoes) p->p.waitForFinished(15000);

    double inicio = 1e18, fim = 0;
    for (auto& e : esteiras) {
        if (!e->erro.isEmpty()) std::fprintf(stderr, "bench: %s\n", qPrintable(e->erro));
        // The run spans all the conveyors: starts at 1.00 and 1.01 s with ends at 31 and 33 s make
        // 32 s.
        inicio = std::min(inicio, e->inicio);
        fim = std::max(fim, e->fim);
        r.caixas += int(e->leituras.size());
        r.semResposta += e->semResposta;
        r.recusadas += e->recusadas;
        const double s = e->fim - e->inicio;
        // Answered boxes over the station's own time. Time lost on unanswered boxes is in the
        // divisor.
        r.porEstacao.push_back(s > 0 ? double(e->ciclos.size()) / s : 0);
        r.p50.push_back(Percentil(e->ciclos, 0.5));
        r.p99.push_back(Percentil(e->ciclos, 0.99));
        // The cycles are pooled so that the overall percentiles come from all the boxes; averaging
        // the stations' percentiles would give another figure.
        r.todos.insert(r.todos.end(), e->ciclos.begin(), e->ciclos.end());
    }
    r.segundos = fim - inicio;
    r.cpuServidor = cpu1 - cpu0;
    {
        QSqlDatabase db = AbrirConexao(b, QStringLiteral("bench_planta_conta"));
        if (db.open()) {
            // Counts what the database really recorded, to set against the answers the conveyors
            // saw. The label range leaves out records not made from this run's boxes.
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada'"
                                      " and id_pre_etiqueta >= 9000000")) && q.next())
                r.gravadas = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_planta_conta"));
    if (manter) std::printf("database kept: %s (station output in %s)\n", qPrintable(b.nome), qPrintable(tmp.path()));
    // Without this the folder, and the station output just announced, would be deleted on return.
    if (manter) tmp.setAutoRemove(false);
    r.ok = true;
    return r;
}

QString Lista(const std::vector<double>& v, int casas) {
    QStringList s;
    for (double x : v) s << QString::number(x, 'f', casas);
    return s.join(u' ');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering, so that each result shows at once even when the output goes to a pipe or a
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int caixas = 150;
    QList<int> ns{1, 2, 4, 8};
    QList<bool> cenarios{false, true};
    bool manter = false;
    int dpi = 0;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Text that is not a number reads as 0 and becomes 1 box; the station counts below are
        // likewise held within 1 to 8.
        if (a == u"--boxes" && i + 1 < argc) caixas = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == u"--stations" && i + 1 < argc) {
            ns.clear();
            for (const QString& s : QString::fromLocal8Bit(argv[++i]).split(u',')) ns << std::clamp(s.toInt(), 1, 8);
        } else if (a == u"--same") cenarios = {true};
        else if (a == u"--different") cenarios = {false};
        else if (a == u"--keep-db") manter = true;
        else if (a == u"--printer-dpi" && i + 1 < argc) dpi = std::max(0, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a.startsWith(u"--benchmark_min_time")) { caixas = 10; ns = {1, 2}; cenarios = {true}; }
        else {
            // Also reached by an option that needs a value but comes last, since its test asks for
            // a following argument.
            std::fprintf(stderr, "usage: bench_planta [--boxes N] [--stations 1,2,4,8] [--same|--different] [--printer-dpi N] [--keep-db]\n");
            return 2;
        }
    }
    {
        // Tries the server once before any run. Its absence ends the program with 0, so a machine
        // without the database does not count as a failure.
        BancoTeste b;
        if (!CriarBancoTeste(b, QStringLiteral("bench"))) {
            std::printf("bench_planta: private PostgreSQL not running (scripts/pg start)\n");
            return 0;
        }
    }
    std::printf("boxes per station: %d; cores online: %ld\n", caixas, sysconf(_SC_NPROCESSORS_ONLN));
    for (bool mesmo : cenarios) {
        // The one-station rate of this scenario, the base for the percentages. It stays 0, and no
        // percentage is printed, unless a run with one station came earlier in the list.
        double umaEstacao = 0;
        for (int n : ns) {
            // New for each run: the counts must start at zero, and `parar` stays true after a run,
            // which would stop the next sampler at once.
            Amostras a;
            const Resultado r = Rodar(n, mesmo, caixas, dpi, manter, a);
            if (!r.ok) {
                std::printf("%s, %d stations: could not run\n", mesmo ? "same product" : "a product per station", n);
                continue;
            }
            const double agregado = r.segundos > 0 ? double(r.todos.size()) / r.segundos : 0;
            if (n == 1) umaEstacao = agregado;
            std::printf("%s, %d station%s: %d boxes in %.2f s, %d recorded, %d refused (samples), %d unanswered\n",
                        mesmo ? "same product" : "a product per station", n, n > 1 ? "s" : "", r.caixas, r.segundos, r.gravadas,
                        r.recusadas, r.semResposta);
            std::printf("  aggregate boxes/s: %.1f%s\n", agregado,
                        umaEstacao > 0 && n > 1 ? qPrintable(QStringLiteral(" (%1 % of one station's)").arg(100 * agregado / umaEstacao, 0, 'f', 0)) : "");
            std::printf("  per station boxes/s: %s\n", qPrintable(Lista(r.porEstacao, 1)));
            std::printf("  cycle ms, all boxes: p50 %.1f  p99 %.1f  max %.1f; per station p50: %s; p99: %s\n", Percentil(r.todos, 0.5),
                        Percentil(r.todos, 0.99), Percentil(r.todos, 1), qPrintable(Lista(r.p50, 1)), qPrintable(Lista(r.p99, 1)));
            // With 3 s of server CPU over 1,200 boxes in 30 s this prints 2.50 ms per box and 10 %
            // of a core. Several busy backends can take the share above 100.
            std::printf("  server CPU: %.2f ms per box (%.0f %% of one core over the run)\n",
                        r.todos.empty() ? 0 : 1000 * r.cpuServidor / double(r.todos.size()),
                        r.segundos > 0 ? 100 * r.cpuServidor / r.segundos : 0);
            QStringList tipos;
            for (auto it = a.porTipo.cbegin(); it != a.porTipo.cend(); ++it) tipos << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
            std::printf("  lock waits: %d of %d active-backend samples (%.1f %%)%s\n", a.esperando, a.ativas,
                        a.ativas ? 100.0 * a.esperando / a.ativas : 0,
                        tipos.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + tipos.join(QStringLiteral(", "))));
            std::fflush(stdout);
        }
    }
    // With --keep-db every test database stays, the one from the first check included.
    if (!manter) LiberarBancosTeste();
    return 0;
}
