// Every simulator ends cleanly (exit code 0) on SIGTERM and SIGINT, also
// after the peer of its serial port went away.
#include "support/pty.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>

using namespace vorka::teste;

namespace {

// Starts each simulator as a child process, waits for the report line that shows it running,
// signals it, and requires a normal exit with code 0. A case carries the arguments, that line, the
// signal and whether the serial pair vanishes first. Placeholders among the arguments are resolved
// only inside the test, because the pseudo-terminal names and the station's port exist only once
// both are open. The order matters: both ends are up before the child starts, and the pair is
// closed before the signal but the sockets after it.
struct CasoSinal {
    const char* nome;
    QStringList args;       // "@A"/"@B": the two ends of a pseudo-terminal pair
    const char* pronto;     // first report line once it runs
    bool semPar;            // the pair goes away before the signal
    int sinal;
};

class SimuladorSinal : public ::testing::TestWithParam<CasoSinal> {};

TEST_P(SimuladorSinal, TerminaLimpo) {
    const CasoSinal& c = GetParam();
    ParPty par;
    ASSERT_TRUE(par.Iniciar());
    // "@ESTACAO": a station's conveyor server on loopback that takes the
    // conveyor's connection and keeps it, as during production.
    QTcpServer estacao;
    ASSERT_TRUE(estacao.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> conexoes;
    // The lambda runs only while an event loop turns, here inside the qWaitFor and qWait calls
    // below. The accepted sockets belong to estacao, so conexoes must not delete them.
    QObject::connect(&estacao, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = estacao.nextPendingConnection()) conexoes << s;
    });
    QStringList args;
    for (const QString& a : c.args)
        args << (a == u"@A"         ? par.A()
                 : a == u"@B"       ? par.B()
                 : a == u"@ESTACAO" ? QStringLiteral("127.0.0.1:%1").arg(estacao.serverPort())
                                    : a);
    QProcess p;
    p.setProgram(QStringLiteral(VORKA_SIM_BIN));
    p.setArguments(args);
    p.start();
    QString saida;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each read drains the pipe, so the text is gathered in saida; a ready line that
            // arrives in two pieces is still found.
            saida += QString::fromUtf8(p.readAllStandardOutput());
            // A child that dies early also ends the wait, so the assertion below fails at once
            // with its output instead of after ten seconds.
            return saida.contains(QString::fromLatin1(c.pronto)) || p.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_EQ(p.state(), QProcess::Running) << saida.toStdString() << p.readAllStandardError().toStdString();
    // A listening simulator gets a station, as during production.
    QTcpSocket cliente;
    const auto ouvindo = QRegularExpression(QStringLiteral("listening on ([0-9.]+):(\\d+)")).match(saida);
    // The simulators listen on port 0, so the real port is known only from the report line. The
    // case's name is the switch: only a name ending in "_conectada" gets a client.
    if (ouvindo.hasMatch() && QString::fromLatin1(c.nome).endsWith(u"_conectada")) {
        cliente.connectToHost(ouvindo.captured(1), quint16(ouvindo.captured(2).toUInt()));
        ASSERT_TRUE(cliente.waitForConnected(5000));
    }
    QTest::qWait(300);
    if (c.semPar) {
        par.Parar();
        QTest::qWait(300);
    }
    ::kill(pid_t(p.processId()), c.sinal);
    // The station goes at the same moment (SIGTERM to the whole demo).
    for (QTcpSocket* s : std::as_const(conexoes)) s->abort();
    cliente.abort();
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString erros = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << erros.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << erros.toStdString();
    // With the pair gone the exit must still be clean, but the loss has to be reported on standard
    // error.
    if (c.semPar) {
        EXPECT_TRUE(erros.contains(QStringLiteral("port closed"))) << erros.toStdString();
    }
}

const QStringList kCodigo{QStringLiteral("--code"), QStringLiteral("0000010010001000005010100")};

// The names become test names, so they must stay unique and hold only letters, digits and
// underscores. The plain torfresma case dials port 1 rather than the test's server, so it covers a
// conveyor that the test gives no station.
INSTANTIATE_TEST_SUITE_P(
    Simuladores, SimuladorSinal,
    ::testing::Values(
        CasoSinal{"printer", {"printer", "--listen", "127.0.0.1:0", "--dir", QDir::tempPath() + "/vorka_sinal_jobs"}, "printer: listening", false, SIGTERM},
        CasoSinal{"netscale", {"netscale", "--listen", "127.0.0.1:0"}, "netscale: listening", false, SIGINT},
        CasoSinal{"torfresma", QStringList{"torfresma", "--connect", "127.0.0.1:1", "--interval-ms", "100"} + kCodigo, "torfresma: sending", false, SIGTERM},
        CasoSinal{"torfresma_conectada", QStringList{"torfresma", "--connect", "@ESTACAO", "--interval-ms", "100"} + kCodigo,
                  "torfresma: connected", false, SIGTERM},
        CasoSinal{"aplipack_conectada", QStringList{"aplipack", "--listen", "127.0.0.1:0", "--interval-ms", "100"} + kCodigo,
                  "aplipack: listening", false, SIGTERM},
        CasoSinal{"aplipack", QStringList{"aplipack", "--listen", "127.0.0.1:0", "--interval-ms", "100"} + kCodigo, "aplipack: listening", false, SIGINT},
        CasoSinal{"scale", {"scale", "--port", "@B", "--stream-ms", "10"}, "scale: streaming", false, SIGTERM},
        CasoSinal{"line", QStringList{"line", "--reader-port", "@A", "--scale-port", "@B", "--interval-ms", "100", "--stream-ms", "10"} + kCodigo,
                  "reader: ready", false, SIGTERM},
        CasoSinal{"scale_sem_par", {"scale", "--port", "@B", "--stream-ms", "10"}, "scale: streaming", true, SIGTERM},
        CasoSinal{"reader_sem_par", QStringList{"reader", "--port", "@B", "--interval-ms", "100"} + kCodigo, "reader: ready", true, SIGINT}),
    [](const ::testing::TestParamInfo<CasoSinal>& i) { return std::string(i.param.nome); });

}  // namespace
