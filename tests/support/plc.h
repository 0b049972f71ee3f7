#pragma once
// The PLC simulator (apps/sim/plc, node-opcua) as a child process: listens
// on a free loopback port and reports its handshake events.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace vorka::teste {

class PlcSimulado {
public:
    // Starts the simulator with the demo's tag names plus `args`; false when
    // node or the simulator's packages are missing or it did not come up.
    bool Iniciar(const QStringList& args = {}, int limiteMs = 90000) {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString script = QStringLiteral(VORKA_SOURCE_DIR "/apps/sim/plc/plc.js");
        if (node.isEmpty() || !QDir(QStringLiteral(VORKA_SOURCE_DIR "/apps/sim/plc/node_modules/node-opcua")).exists()) {
            m_erro = QStringLiteral("node or apps/sim/plc/node_modules missing (scripts/bootstrap installs them)");
            return false;
        }
        m_p.setProgram(node);
        m_p.setArguments(QStringList{script, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_porta), QStringLiteral("--pki"),
                                     QStringLiteral(VORKA_BINARY_DIR "/plc-pki")} +
                         args);
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start();
        const auto m = Linha(QStringLiteral("^plc: (?:[0-9.]+ )?listening on (opc\\.tcp://\\S+)"), limiteMs);
        if (!m.hasMatch()) {
            m_erro = QStringLiteral("simulator did not start: ") + Saida() + QString::fromUtf8(m_p.readAllStandardError());
            return false;
        }
        m_url = m.captured(1);
        return true;
    }
    ~PlcSimulado() { Parar(); }

    void Parar() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.terminate();
        if (!m_p.waitForFinished(5000)) {
            m_p.kill();
            m_p.waitForFinished(3000);
        }
    }
    // Killed at once, as a PLC that loses power.
    void Matar() {
        m_p.kill();
        m_p.waitForFinished(3000);
    }

    // Port to listen on (0: any free one), for a PLC that comes back.
    void DefinirPorta(quint16 porta) { m_porta = porta; }
    QString Url() const { return m_url; }
    QString Erro() const { return m_erro; }

    // Waits (bounded) for a report line matching `re` after line `aPartirDe`.
    QRegularExpressionMatch Linha(const QString& re, int limiteMs = 10000, int aPartirDe = 0) {
        const QRegularExpression e(re);
        QRegularExpressionMatch m;
        (void)QTest::qWaitFor(
            [&] {
                const QStringList ls = Linhas();
                for (int i = aPartirDe; i < ls.size(); ++i) {
                    m = e.match(ls[i]);
                    if (m.hasMatch()) return true;
                }
                return m_p.state() == QProcess::NotRunning;
            },
            limiteMs);
        return m;
    }
    // Report lines so far ("plc: ..." only).
    QStringList Linhas() {
        QStringList r;
        for (const QString& l : Saida().split(u'\n'))
            if (l.startsWith(QStringLiteral("plc: "))) r << l;
        return r;
    }
    QString Saida() { return m_saida += QString::fromUtf8(m_p.readAllStandardOutput()); }

private:
    QProcess m_p;
    QString m_saida, m_url, m_erro;
    quint16 m_porta = 0;
};

}  // namespace vorka::teste
