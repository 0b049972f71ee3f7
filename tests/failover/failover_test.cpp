// The plant database loses its primary while a line produces: scripts/ha's
// pg_auto_failover cluster (monitor, primary, synchronous standby), the
// production session in this process connected to both nodes
// (h1:p1,h2:p2/db, read-write only), a "Torfresma" conveyor sending a box
// every 100 ms and waiting for its answer. The primary node is killed (its
// keeper and postmaster, SIGKILL); the monitor promotes the standby; the
// station stops as after any outage and its automatic restart lands on the
// new primary. Then every box answered "200" is there once, every box in
// flight was answered (a box not recorded is resent, as a rejected box goes
// round again) and the shared invariants hold.
//
// VORKA_FAILOVER_RUNS=N repeats the kill N times (the killed node rejoins as
// the standby between runs) and prints the spread of kill → first box.
#include "conexao.h"
#include "planta.h"
#include "simuladores.h"
#include "support/invariantes.h"

#include "production/datamodule.h"
#include "production/sessao_producao.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSqlError>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <postgresql/libpq-fe.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

using namespace vorka;
using namespace vorka::teste;

namespace {

constexpr int kIntervaloMs = 100;

int PortaBase() { return qEnvironmentVariableIntValue("VORKA_HA_PORT") ?: 55700; }
QString PastaHa() {
    const QString estado = qEnvironmentVariable("VORKA_STATE_DIR");
    return (estado.isEmpty() ? QStringLiteral(VORKA_SOURCE_DIR "/.state") : estado) + QStringLiteral("/ha");
}

// scripts/ha with its arguments, bounded; its output, or nothing on failure.
std::optional<QString> Ha(const QStringList& args, int limiteMs, QString* relato = nullptr) {
    QProcess p;
    p.setProgram(QStringLiteral("bash"));
    p.setArguments(QStringList{QStringLiteral(VORKA_SOURCE_DIR "/scripts/ha")} + args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    const bool fim = p.waitForFinished(limiteMs);
    const QString saida = QString::fromUtf8(p.readAll());
    if (relato) *relato = saida;
    if (!fim) {
        p.kill();
        p.waitForFinished(5000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return saida.trimmed();
}

// A box on the conveyor and what the station answered for it.
struct CaixaEsteira {
    qint64 preEtiqueta = 0;
    QString mensagem;
    QStringList respostas;
    qint64 primeiroEnvioMs = -1, aceitaMs = -1;   // on the test's clock
    int envios = 0;
    bool concluida = false;   // "200", or "ERROR_0005" (recorded by an earlier try)
};

// The "Torfresma" conveyor: a thread of its own with its own socket. It
// sends a box, waits for its answer, and after kIntervaloMs the next one. A
// box without "200" or "ERROR_0005" (rejected while the database was away,
// or no answer at all) is sent again until it has one.
class Esteira {
public:
    Esteira(quint16 porta, QList<CaixaEsteira> caixas, const QElapsedTimer& relogio)
        : m_porta(porta), m_caixas(std::move(caixas)), m_relogio(relogio) {
        m_thread = std::thread([this] { Laco(); });
    }
    ~Esteira() { Parar(); }
    void Parar() {
        m_parar = true;
        if (m_thread.joinable()) m_thread.join();
    }
    QList<CaixaEsteira> Caixas() {
        std::lock_guard l(m_mutex);
        return m_caixas.mid(0, m_proxima + 1);
    }
    // Boxes answered "200" whose first try left after `desdeMs`.
    int AceitasDesde(qint64 desdeMs) {
        std::lock_guard l(m_mutex);
        int n = 0;
        for (const CaixaEsteira& c : std::as_const(m_caixas))
            if (c.aceitaMs >= 0 && c.primeiroEnvioMs >= desdeMs) ++n;
        return n;
    }
    int Concluidas() {
        std::lock_guard l(m_mutex);
        return int(std::count_if(m_caixas.cbegin(), m_caixas.cend(), [](const CaixaEsteira& c) { return c.concluida; }));
    }
    QString Relato(qsizetype ultimos = 4000) {
        std::lock_guard l(m_mutex);
        return m_relato.right(ultimos);
    }

private:
    qint64 Agora() const { return m_relogio.elapsed(); }
    void Anotar(const QString& t) {
        std::lock_guard l(m_mutex);
        m_relato += QStringLiteral("%1 %2\n").arg(Agora()).arg(t);
    }
    void Laco() {
        QTcpSocket s;
        QByteArray pendente;
        while (!m_parar) {
            int i;
            QString mensagem;
            {
                std::lock_guard l(m_mutex);
                if (m_proxima >= m_caixas.size()) break;
                i = m_proxima;
                mensagem = m_caixas[i].mensagem;
            }
            if (s.state() != QAbstractSocket::ConnectedState) {
                s.abort();
                s.connectToHost(QHostAddress::LocalHost, m_porta);
                if (!s.waitForConnected(500)) {
                    QThread::msleep(200);
                    continue;
                }
                Anotar(QStringLiteral("connected"));
            }
            s.write(mensagem.toLatin1());
            if (!s.waitForBytesWritten(2000)) continue;
            {
                std::lock_guard l(m_mutex);
                CaixaEsteira& c = m_caixas[i];
                if (c.primeiroEnvioMs < 0) c.primeiroEnvioMs = Agora();
                ++c.envios;
            }
            // The answer, and what follows it shortly (a label's failure).
            QByteArray resposta;
            QElapsedTimer espera;
            espera.start();
            while (!m_parar && espera.elapsed() < 20000 && s.state() == QAbstractSocket::ConnectedState) {
                if (s.waitForReadyRead(resposta.isEmpty() ? 200 : 30)) {
                    resposta += s.readAll();
                } else if (!resposta.isEmpty()) {
                    break;
                }
            }
            resposta += s.readAll();
            const QString texto = QString::fromLatin1(resposta).trimmed();
            bool concluida = false;
            {
                std::lock_guard l(m_mutex);
                CaixaEsteira& c = m_caixas[i];
                if (!texto.isEmpty()) c.respostas << texto;
                if (texto.startsWith(QLatin1String("200"))) {
                    if (c.aceitaMs < 0) c.aceitaMs = Agora();
                    concluida = true;
                } else if (texto.contains(QLatin1String("ERROR_0005"))) {
                    concluida = true;
                }
                c.concluida = concluida;
                if (concluida) ++m_proxima;
                m_relato += QStringLiteral("%1 box %2 try %3: %4\n").arg(Agora()).arg(c.preEtiqueta).arg(c.envios).arg(texto.isEmpty() ? QStringLiteral("(no answer)") : texto);
            }
            if (texto.isEmpty()) s.abort();   // a station that stopped answering: connect again
            QThread::msleep(concluida ? kIntervaloMs : 300);
        }
        s.abort();
    }

    quint16 m_porta;
    std::mutex m_mutex;
    QList<CaixaEsteira> m_caixas;
    int m_proxima = 0;
    QString m_relato;
    const QElapsedTimer& m_relogio;
    std::atomic<bool> m_parar{false};
    std::thread m_thread;
};

// The free boxes of a line, as the conveyor's reader reads them, at their
// product's gross weight.
QList<CaixaEsteira> CaixasDaLinha(QSqlDatabase& db, int linha, int quantas) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT pe.id_pre_etiqueta, p.codigo_produto, coalesce(p.peso_bruto, 0)"
        "  FROM vorka_pcp.pre_etiqueta pe JOIN vorka_ven.produto p ON p.sequencial_produto = pe.sequencial_produto"
        " WHERE pe.id_linha_producao = :linha AND coalesce(pe.amostra, 'N') <> 'S'"
        "   AND NOT EXISTS (SELECT 1 FROM vorka_pcp.producao_automatica pa WHERE pa.id_pre_etiqueta = pe.id_pre_etiqueta)"
        " ORDER BY pe.id_pre_etiqueta LIMIT :n"));
    q.bindValue(QStringLiteral(":linha"), linha);
    q.bindValue(QStringLiteral(":n"), quantas);
    QList<CaixaEsteira> r;
    if (!q.exec()) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return r;
    }
    while (q.next()) {
        sim::Caixa c;
        c.codigo = sim::CodigoPreEtiqueta(q.value(1).toString(), q.value(0).toLongLong(), 10);
        CaixaEsteira x;
        x.preEtiqueta = q.value(0).toLongLong();
        x.mensagem = sim::LeituraTorfresma(c, q.value(2).toDouble());
        r << x;
    }
    return r;
}

// Polls a node until it takes writes (a new session with
// target_session_attrs=read-write), on a thread of its own; bounded.
class AguardaGravacao {
public:
    AguardaGravacao(int porta, const QElapsedTimer& relogio) {
        m_thread = std::thread([this, porta, &relogio] {
            const QByteArray conninfo = QStringLiteral("host=127.0.0.1 port=%1 user=postgres dbname=postgres connect_timeout=2"
                                                       " target_session_attrs=read-write").arg(porta).toUtf8();
            while (!m_parar && relogio.elapsed() < 180000) {
                PGconn* c = PQconnectdb(conninfo.constData());
                const bool ok = PQstatus(c) == CONNECTION_OK;
                PQfinish(c);
                if (ok) {
                    m_ms = relogio.elapsed();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~AguardaGravacao() {
        m_parar = true;
        m_thread.join();
    }
    qint64 Ms() const { return m_ms; }

private:
    std::atomic<bool> m_parar{false};
    std::atomic<qint64> m_ms{-1};
    std::thread m_thread;
};

struct Medida {
    qint64 ateGravavelMs = -1;      // kill → the standby takes writes
    qint64 ateAPerdaMs = -1;        // kill → the station's first answer that is not "200" (or silence)
    qint64 atePrimeiraCaixaMs = -1; // kill → first box answered "200" on the new primary
};

// One run: a fresh demo plant on the current primary, production, the kill,
// production again on the promoted standby, then the checks.
void UmaFalha(Medida& m) {
    const auto primario = Ha({QStringLiteral("primary")}, 30000);
    ASSERT_TRUE(primario) << "no primary";
    const int noAntigo = primario->toInt();
    ASSERT_TRUE(noAntigo == 1 || noAntigo == 2) << primario->toStdString();
    const int noNovo = 3 - noAntigo;
    const auto servidor = [](int no) { return QStringLiteral("127.0.0.1:%1").arg(PortaBase() + no); };

    Planta p;
    ASSERT_TRUE(p.Preparar(EnderecoCluster{PastaHa() + QStringLiteral("/run"), PortaBase() + noAntigo}));
    // The primary waits for the standby before it answers a commit.
    EXPECT_FALSE(p.Valor(QStringLiteral("select current_setting('synchronous_standby_names')")).isEmpty());
    EXPECT_EQ(p.Valor(QStringLiteral("select current_setting('synchronous_commit')")), "on");
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    const QString texto = QStringLiteral("%1,%2/%3").arg(servidor(1), servidor(2), p.b.nome);
    {
        // Where a station's settings keep the server: both nodes.
        QSettings s(p.ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/Server"), texto);
    }
    p.UsarNesteProcesso();
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    QList<CaixaEsteira> caixas = CaixasDaLinha(p.db, 2, 600);
    ASSERT_EQ(caixas.size(), 600);

    // The host's connection as the ERP opens it: both nodes, the primary only.
    const QString nomeHost = QStringLiteral("failover_host_%1").arg(p.b.nome);
    QSqlDatabase hostDb;
    ASSERT_TRUE(host::AbrirBanco(QStringLiteral("postgresql://vorka@%1,%2/%3").arg(servidor(1), servidor(2), p.b.nome), nomeHost, hostDb));
    ASSERT_TRUE(host::DeixarParametrosSessao(hostDb, QStringLiteral("1"), QStringLiteral("1")));
    {
        QSqlQuery q(hostDb);
        ASSERT_TRUE(q.exec(QStringLiteral("select c_value from vorka.vorka_session where name = '*BDE*SERVER NAME'")) && q.next());
        EXPECT_EQ(q.value(0).toString(), texto);
    }
    SincronizarDataModule(&hostDb);
    ASSERT_TRUE(DataModule_Library);

    QElapsedTimer relogio;
    relogio.start();
    qint64 mortoMs = -1;
    {
        TSessaoProducao sessao;
        sessao.DefinirReinicioAutomatico(true);
        sessao.Abrir();
        const int indice = sessao.IndiceDaLinha(2);
        ASSERT_GE(indice, 0);
        sessao.EscolherLinha(indice);
        ASSERT_TRUE(sessao.PodeIniciar()) << sessao.Status().toStdString();
        sessao.Iniciar();
        ASSERT_TRUE(sessao.Produzindo()) << sessao.Status().toStdString();

        Esteira esteira(p.portaEsteira, caixas, relogio);
        ASSERT_TRUE(QTest::qWaitFor([&] { return esteira.AceitasDesde(0) >= 15; }, 60000)) << esteira.Relato().toStdString();

        // The primary node goes: its keeper and its postmaster, at once.
        QFile f(PastaHa() + QStringLiteral("/node%1/keeper.pid").arg(noAntigo));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const pid_t grupo = pid_t(QString::fromLatin1(f.readAll()).trimmed().toLongLong());
        ASSERT_GT(grupo, 1);
        // A postmaster the keeper found running (a cluster started again
        // after an earlier failover) is not in the keeper's group.
        QFile pm(PastaHa() + QStringLiteral("/node%1/data/postmaster.pid").arg(noAntigo));
        ASSERT_TRUE(pm.open(QIODevice::ReadOnly));
        const pid_t postmaster = pid_t(QString::fromLatin1(pm.readLine()).trimmed().toLongLong());
        ASSERT_GT(postmaster, 1);
        mortoMs = relogio.elapsed();
        ASSERT_EQ(::kill(-grupo, SIGKILL), 0);
        ::kill(postmaster, SIGKILL);
        AguardaGravacao promovido(PortaBase() + noNovo, relogio);

        // The station stops, the monitor promotes the standby, the automatic
        // restart finds it: boxes are answered "200" again.
        const bool voltou = QTest::qWaitFor([&] { return esteira.AceitasDesde(mortoMs) >= 1; }, 120000);
        ASSERT_TRUE(voltou) << sessao.Status().toStdString() << "\n" << esteira.Relato().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return esteira.AceitasDesde(mortoMs) >= 10; }, 30000)) << esteira.Relato().toStdString();
        esteira.Parar();
        if (QTest::qWaitFor([&] { return promovido.Ms() >= 0; }, 5000)) m.ateGravavelMs = promovido.Ms() - mortoMs;

        QPointer<QThread> thread = sessao.ThreadAtual();
        sessao.Parar();
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 20000));
        caixas = esteira.Caixas();
        for (const CaixaEsteira& c : std::as_const(caixas)) {
            if (c.primeiroEnvioMs > mortoMs && c.aceitaMs >= 0 && (m.atePrimeiraCaixaMs < 0 || c.aceitaMs - mortoMs < m.atePrimeiraCaixaMs))
                m.atePrimeiraCaixaMs = c.aceitaMs - mortoMs;
        }
        // Where the station first answered something else than "200" or
        // nothing: it saw the loss.
        static const QRegularExpression reTentativa(QStringLiteral("^(\\d+) box \\d+ try \\d+: (.*)$"), QRegularExpression::MultilineOption);
        for (auto it = reTentativa.globalMatch(esteira.Relato(-1)); it.hasNext();) {
            const auto x = it.next();
            if (x.captured(1).toLongLong() > mortoMs && !x.captured(2).startsWith(QLatin1String("200"))) {
                m.ateAPerdaMs = x.captured(1).toLongLong() - mortoMs;
                break;
            }
        }
        std::cout << "failover: " << esteira.Relato().toStdString() << std::endl;
    }
    EXPECT_TRUE(EncerrarProducao());
    delete DataModule_Library;
    hostDb.close();
    hostDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(nomeHost);

    // On the new primary, as the superuser.
    const QString nomeV = QStringLiteral("failover_verifica_%1").arg(p.b.nome);
    {
        QSqlDatabase v = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeV);
        v.setHostName(QStringLiteral("127.0.0.1"));
        v.setPort(PortaBase() + noNovo);
        v.setUserName(QStringLiteral("postgres"));
        v.setDatabaseName(p.b.nome);
        ASSERT_TRUE(v.open()) << v.lastError().text().toStdString();
        QSqlQuery q(v);
        ASSERT_TRUE(q.exec(QStringLiteral("select not pg_is_in_recovery()")) && q.next());
        EXPECT_TRUE(q.value(0).toBool()) << "node " << noNovo << " is the primary now";
        // Entries per pre-label of this run.
        QHash<qint64, int> entradas;
        ASSERT_TRUE(q.exec(QStringLiteral("select pa.id_pre_etiqueta::bigint, count(*) from vorka_pcp.producao_automatica pa"
                                          " where pa.id_producao_automatica > %1 and pa.id_lote_entrada is not null group by 1").arg(marca)));
        while (q.next()) entradas.insert(q.value(0).toLongLong(), q.value(1).toInt());
        int aceitas = 0, aceitasAntes = 0, duvida = 0, enviadas = 0;
        QSet<qint64> concluidas;
        for (const CaixaEsteira& c : std::as_const(caixas)) {
            if (c.envios == 0) continue;
            ++enviadas;
            const bool aceita = c.aceitaMs >= 0;
            // Every box the conveyor had in hand ended with an answer.
            EXPECT_TRUE(c.concluida) << "box " << c.preEtiqueta << ": " << c.respostas.join(u'|').toStdString();
            if (aceita) ++aceitas;
            if (aceita && c.aceitaMs <= mortoMs) ++aceitasAntes;
            if (!aceita && c.concluida) ++duvida;   // recorded while its answer was lost
            if (c.concluida) concluidas.insert(c.preEtiqueta);
            // Answered "200" or found recorded: on the new primary, once.
            if (c.concluida) {
                EXPECT_EQ(entradas.value(c.preEtiqueta), 1) << "box " << c.preEtiqueta << ": " << c.respostas.join(u'|').toStdString();
            }
        }
        // Nothing recorded that the conveyor was not told of.
        for (auto it = entradas.cbegin(); it != entradas.cend(); ++it)
            EXPECT_TRUE(concluidas.contains(it.key())) << "box " << it.key() << " recorded without its answer";
        EXPECT_GE(aceitasAntes, 15);
        std::cout << "failover: " << enviadas << " boxes, " << aceitas << " answered 200 (" << aceitasAntes
                  << " before the kill), " << duvida << " found recorded when sent again; kill to loss seen " << m.ateAPerdaMs
                  << " ms, kill to first box on node" << noNovo << " " << m.atePrimeiraCaixaMs << " ms" << std::endl;
        EXPECT_INVARIANTES(v);
        const QString entradasNovas = QStringLiteral("select count(*) from vorka_pcp.lote_entrada le where le.id_lote_entrada > %1 and not exists"
                                                     " (select 1 from vorka_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada)")
                                          .arg(entradasAntes);
        ASSERT_TRUE(q.exec(entradasNovas) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        v.close();
    }
    QSqlDatabase::removeDatabase(nomeV);
}

TEST(FalhaDoPrimario, AEstacaoVoltaSozinhaNoNovoPrimarioSemPerderCaixas) {
    QString relato;
    // Whatever the way out, no node is left running (a half-made start included).
    struct Parada {
        ~Parada() { Ha({QStringLiteral("stop")}, 120000); }
    } parada;
    if (!Ha({QStringLiteral("start")}, 420000, &relato)) {
        if (qEnvironmentVariableIsSet("VORKA_REQUIRE_PG")) FAIL() << "scripts/ha start: " << relato.toStdString();
        GTEST_SKIP() << "scripts/ha start: " << relato.toStdString();
    }
    const int vezes = std::max(1, qEnvironmentVariableIntValue("VORKA_FAILOVER_RUNS"));
    QList<qint64> tempos;
    for (int i = 0; i < vezes; ++i) {
        if (i > 0) {
            ASSERT_TRUE(Ha({QStringLiteral("start")}, 420000, &relato)) << relato.toStdString();
        }
        Medida m;
        UmaFalha(m);
        if (HasFatalFailure()) break;
        tempos << m.atePrimeiraCaixaMs;
        std::cout << "failover: run " << i + 1 << ": kill to loss seen " << m.ateAPerdaMs << " ms, to the standby taking writes "
                  << m.ateGravavelMs << " ms, to first box on the new primary "
                  << m.atePrimeiraCaixaMs << " ms" << std::endl;
    }
    if (!tempos.isEmpty()) {
        std::sort(tempos.begin(), tempos.end());
        std::cout << "failover: kill to first box, " << tempos.size() << " runs: min " << tempos.first() << " ms, median "
                  << tempos[tempos.size() / 2] << " ms, max " << tempos.last() << " ms" << std::endl;
    }
}

}  // namespace
