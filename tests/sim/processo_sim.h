#pragma once
// vorka_sim run as a real program by the tests.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace vorka::teste {

// vorka_sim as a child process, its report lines collected.
class Sim {
public:
    explicit Sim(const QStringList& args) {
        m_p.setProgram(QStringLiteral(VORKA_SIM_BIN));
        m_p.setArguments(args);
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start();
    }
    ~Sim() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.terminate();
        if (!m_p.waitForFinished(3000)) {
            m_p.kill();
            m_p.waitForFinished(3000);
        }
    }
    // Waits (bounded) for a report line matching `re`; answers its match.
    QRegularExpressionMatch Linha(const QString& re, int limiteMs = 10000) {
        const QRegularExpression e(re);
        QRegularExpressionMatch m;
        (void)QTest::qWaitFor(
            [&] {
                m_saida += QString::fromUtf8(m_p.readAllStandardOutput());
                for (const QString& l : m_saida.split(u'\n')) {
                    m = e.match(l);
                    if (m.hasMatch()) return true;
                }
                return m_p.state() == QProcess::NotRunning;
            },
            limiteMs);
        return m;
    }
    QString Saida() { return m_saida += QString::fromUtf8(m_p.readAllStandardOutput()); }
    // SIGKILL, and waits for the end.
    void Matar() {
        m_p.kill();
        m_p.waitForFinished(5000);
    }

private:
    QProcess m_p;
    QString m_saida;
};

}  // namespace vorka::teste
