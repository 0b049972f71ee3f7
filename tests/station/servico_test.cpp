// vorka_station as systemd runs it (Type=notify, a watchdog, journald on its
// standard streams): the test binds the notification socket itself and reads
// what the station tells, on a fresh demo plant with vorka_sim playing the
// "Torfresma" conveyor and the label printer.
#include "planta.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vorka::teste;

namespace {

// NOTIFY_SOCKET of the test: an AF_UNIX datagram socket in a folder of its own.
class SocketNotificacao {
public:
    explicit SocketNotificacao(const QString& caminho) : m_caminho(caminho) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray c = caminho.toLocal8Bit();
        if (m_fd < 0 || size_t(c.size()) >= sizeof(a.sun_path)) return;
        std::memcpy(a.sun_path, c.constData(), size_t(c.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SocketNotificacao() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Aberto() const { return m_fd >= 0; }
    QString Caminho() const { return m_caminho; }
    // Waits up to `ms` for one datagram; empty when none came.
    QString Receber(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return {};
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        return n > 0 ? QString::fromUtf8(buf, int(n)) : QString();
    }

private:
    QString m_caminho;
    int m_fd = -1;
};

// vorka_station under "systemd": its notifications, its standard output and
// error into one file (the journal's stream when `journal`).
class Servico {
public:
    Servico(Planta& p, const QStringList& args, qint64 watchdogUs, bool journal)
        : m_notificacao(p.tmp.filePath(QStringLiteral("notify"))), m_saida(p.tmp.filePath(QStringLiteral("journal"))) {
        QFile f(m_saida);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.close();
        const QString outro = p.tmp.filePath(QStringLiteral("outro"));
        QFile o(outro);
        o.open(QIODevice::WriteOnly);
        o.close();
        // The stream systemd would connect; another file's when not under journald.
        struct stat st {};
        ::stat(QFile::encodeName(journal ? m_saida : outro).constData(), &st);
        auto env = p.Ambiente();
        env.insert(QStringLiteral("NOTIFY_SOCKET"), m_notificacao.Caminho());
        env.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(watchdogUs));
        env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino)));
        m_p.setProcessEnvironment(env);
        m_p.setStandardOutputFile(m_saida, QIODevice::Append);
        m_p.setStandardErrorFile(m_saida, QIODevice::Append);
        m_p.setProgram(QStringLiteral(VORKA_STATION_BIN));
        m_p.setArguments(QStringList{QStringLiteral("--url"), p.url} + args);
        m_relogio.start();
        m_p.start();
        m_p.waitForStarted(10000);
    }
    ~Servico() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.kill();
        m_p.waitForFinished(5000);
    }
    bool Aberto() const { return m_notificacao.Aberto(); }

    struct Mensagem {
        qint64 ms;         // since the start
        QString texto;
        QString saida;     // the output so far when it came
    };
    // Reads notifications until `fim` answers true for one (true) or the
    // limit passes (false).
    bool Aguardar(const std::function<bool(const Mensagem&)>& fim, int limiteMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limiteMs) {
            const QString m = m_notificacao.Receber(int(qMin<qint64>(200, limiteMs - t.elapsed())));
            if (m.isEmpty()) continue;
            m_mensagens.push_back({m_relogio.elapsed(), m, Saida()});
            if (fim(m_mensagens.back())) return true;
        }
        return false;
    }
    // Reads notifications until none came for `silencioMs` (true), or `limiteMs` passed.
    bool AguardarSilencio(const QString& texto, int silencioMs, int limiteMs) {
        QElapsedTimer t, ultima;
        t.start();
        ultima.start();
        while (t.elapsed() < limiteMs) {
            const QString m = m_notificacao.Receber(100);
            if (!m.isEmpty()) {
                m_mensagens.push_back({m_relogio.elapsed(), m, Saida()});
                if (m.contains(texto)) ultima.start();
            }
            if (ultima.elapsed() >= silencioMs) return true;
        }
        return false;
    }
    int Contar(const QString& texto) const {
        int n = 0;
        for (const Mensagem& m : m_mensagens) n += m.texto.split(u'\n').contains(texto) ? 1 : 0;
        return n;
    }
    const QList<Mensagem>& Mensagens() const { return m_mensagens; }
    QString Notificacoes() const {
        QStringList r;
        for (const Mensagem& m : m_mensagens) r << QStringLiteral("%1 ms: %2").arg(m.ms).arg(QString(m.texto).replace(u'\n', u'|'));
        return r.join(u'\n');
    }
    QString Saida() const {
        QFile f(m_saida);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Reading lines of the output, a priority prefix taken off.
    QStringList Leituras() const {
        static const QRegularExpression re(QStringLiteral("^(<[0-7]>)?\\d\\d:\\d\\d:\\d\\d  line \\d+  pre-label "));
        QStringList r;
        for (const QString& l : Saida().split(u'\n'))
            if (re.match(l).hasMatch()) r << l;
        return r;
    }
    bool AguardarLeituras(int n, int limiteMs) {
        return QTest::qWaitFor([&] { return Leituras().size() >= n || m_p.state() == QProcess::NotRunning; }, limiteMs) &&
               Leituras().size() >= n;
    }
    bool Rodando() const { return m_p.state() == QProcess::Running; }
    void Sinal(int s) {
        if (const qint64 pid = m_p.processId(); pid > 0) ::kill(pid_t(pid), s);
    }
    bool Terminar(int limiteMs) { return m_p.waitForFinished(limiteMs); }
    int Codigo() const { return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1; }
    QString Tudo() const {
        return Saida() + QStringLiteral("\n--- state %1, exit status %2, code %3\n--- notifications\n").arg(int(m_p.state())).arg(int(m_p.exitStatus())).arg(m_p.exitCode()) +
               Notificacoes();
    }

private:
    SocketNotificacao m_notificacao;
    QString m_saida;
    QProcess m_p;
    QElapsedTimer m_relogio;
    QList<Mensagem> m_mensagens;
};

bool Linha(const QString& m, const QString& linha) { return m.split(u'\n').contains(linha); }

struct CasoServico {
    const char* nome;
    QStringList args;
    bool journal;     // standard output and error are journald's stream
    bool produz;      // the line starts (else the station leaves at once)
    int codigo;       // exit code
    const char* status;   // STATUS= sent with STOPPING=1 (start of it)
};

class ServicoSystemd : public ::testing::TestWithParam<CasoServico> {};

// Ready only once production runs, watchdog pings while it does, stopping on
// SIGTERM (or on a line it may not run), with the exit code of the program;
// journald's priorities only on journald's stream.
TEST_P(ServicoSystemd, NotificaComoUnidade) {
    const CasoServico& c = GetParam();
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    Sim esteira(p.Torfresma(2));
    Servico s(p, c.args, 2000000, c.journal);
    ASSERT_TRUE(s.Aberto());
    const auto pronto = [](const Servico::Mensagem& m) { return Linha(m.texto, QStringLiteral("READY=1")); };
    const auto parando = [](const Servico::Mensagem& m) { return Linha(m.texto, QStringLiteral("STOPPING=1")); };
    if (c.produz) {
        ASSERT_TRUE(s.Aguardar(pronto, 60000)) << s.Tudo().toStdString();
        const Servico::Mensagem m = s.Mensagens().back();
        EXPECT_TRUE(m.saida.contains(QStringLiteral("production: starting line 2 \""))) << "ready before the line started\n"
                                                                                         << s.Tudo().toStdString();
        EXPECT_TRUE(m.texto.contains(QStringLiteral("STATUS=Producing line 2 \""))) << s.Tudo().toStdString();
        // The watchdog is pinged again and again while production runs.
        const int antes = s.Contar(QStringLiteral("WATCHDOG=1"));
        int depois = antes;
        EXPECT_TRUE(s.Aguardar([&](const Servico::Mensagem& x) { return (depois += Linha(x.texto, QStringLiteral("WATCHDOG=1"))) >= antes + 3; },
                               20000))
            << s.Tudo().toStdString();
        ASSERT_TRUE(s.AguardarLeituras(2, 60000)) << s.Tudo().toStdString();
        EXPECT_TRUE(s.Rodando()) << s.Tudo().toStdString();
        s.Sinal(SIGTERM);
    }
    ASSERT_TRUE(s.Aguardar(parando, 30000)) << s.Tudo().toStdString();
    EXPECT_TRUE(s.Mensagens().back().texto.contains(QStringLiteral("STATUS=") + QString::fromUtf8(c.status))) << s.Tudo().toStdString();
    ASSERT_TRUE(s.Terminar(30000)) << s.Tudo().toStdString();
    EXPECT_EQ(s.Codigo(), c.codigo) << s.Tudo().toStdString();
    EXPECT_EQ(s.Contar(QStringLiteral("READY=1")), c.produz ? 1 : 0) << s.Tudo().toStdString();

    const QString saida = s.Saida();
    if (c.produz) {
        EXPECT_GE(s.Leituras().size(), 2);
        // One event a line: each reading line is whole after its priority.
        for (const QString& l : s.Leituras()) {
            if (c.journal) {
                EXPECT_TRUE(l.startsWith(QStringLiteral("<6>")) || l.startsWith(QStringLiteral("<4>"))) << l.toStdString();
                EXPECT_EQ(l.startsWith(QStringLiteral("<6>")), l.endsWith(QStringLiteral("  OK"))) << l.toStdString();
            } else {
                EXPECT_FALSE(l.startsWith(u'<')) << l.toStdString();
            }
        }
        const QString resumo = c.journal ? QStringLiteral("\n<6>summary: line 2 \"") : QStringLiteral("\nsummary: line 2 \"");
        EXPECT_TRUE(saida.contains(resumo)) << saida.toStdString();
    } else {
        const QString aviso = QStringLiteral("%1vorka_station: line 99 is not one").arg(c.journal ? QStringLiteral("<3>") : QString());
        EXPECT_TRUE(saida.startsWith(aviso) || saida.contains(u'\n' + aviso)) << saida.toStdString();
    }
    if (!c.journal) {
        EXPECT_FALSE(QRegularExpression(QStringLiteral("(^|\n)<[0-7]>")).match(saida).hasMatch()) << saida.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Execucoes, ServicoSystemd,
    ::testing::Values(
        CasoServico{"producao_journal", {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--for"), QStringLiteral("120")},
                    true, true, 0, "Stopping: signal"},
        CasoServico{"producao_outro_stream", {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--for"), QStringLiteral("120")},
                    false, true, 0, "Stopping: signal"},
        CasoServico{"linha_desconhecida", {QStringLiteral("--line"), QStringLiteral("99")}, true, false, 2,
                    "Stopping: line 99 may not run at this station"}),
    [](const ::testing::TestParamInfo<CasoServico>& i) { return std::string(i.param.nome); });

// The reading thread's database backend stopped (SIGSTOP): the loop hangs in
// a statement and the watchdog pings stop, while the process's event loop
// still answers (SIGTERM is heard at once); the backend let go, it leaves
// cleanly.
TEST(ServicoSystemdVigia, LacoPresoSemPing) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    Sim esteira(p.Torfresma(2));
    Servico s(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--for"), QStringLiteral("120")}, 1000000, false);
    ASSERT_TRUE(s.Aberto());
    ASSERT_TRUE(s.Aguardar([](const Servico::Mensagem& m) { return Linha(m.texto, QStringLiteral("READY=1")); }, 60000))
        << s.Tudo().toStdString();
    ASSERT_TRUE(s.AguardarLeituras(1, 60000)) << s.Tudo().toStdString();
    // Pinged while alive.
    int pings = 0;
    ASSERT_TRUE(s.Aguardar([&](const Servico::Mensagem& x) { return (pings += Linha(x.texto, QStringLiteral("WATCHDOG=1"))) >= 2; }, 10000))
        << s.Tudo().toStdString();

    QList<qint64> backends;
    {
        QSqlQuery q(p.db);
        ASSERT_TRUE(q.exec(QStringLiteral("select pid from pg_stat_activity where datname = current_database()"
                                          " and application_name = 'vorka_leitura'")));
        while (q.next()) backends << q.value(0).toLongLong();
    }
    ASSERT_FALSE(backends.isEmpty()) << "the reading thread's connection is not listed";
    struct Continuar {
        QList<qint64>& pids;
        ~Continuar() {
            for (qint64 pid : pids) ::kill(pid_t(pid), SIGCONT);
        }
    } continuar{backends};
    for (qint64 pid : backends) ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);

    // The conveyor's next reading takes the loop to the database: no ping
    // for three intervals while the process runs.
    EXPECT_TRUE(s.AguardarSilencio(QStringLiteral("WATCHDOG=1"), 3000, 20000)) << s.Tudo().toStdString();
    EXPECT_TRUE(s.Rodando()) << s.Tudo().toStdString();
    s.Sinal(SIGTERM);
    EXPECT_TRUE(s.Aguardar([](const Servico::Mensagem& m) { return Linha(m.texto, QStringLiteral("STOPPING=1")); }, 3000))
        << "the event loop did not hear SIGTERM\n"
        << s.Tudo().toStdString();
    for (qint64 pid : backends) ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(s.Terminar(30000)) << s.Tudo().toStdString();
    EXPECT_EQ(s.Codigo(), 0) << s.Tudo().toStdString();
}

}  // namespace
