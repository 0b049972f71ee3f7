#pragma once
// The demo plant of the host programs' tests: a fresh database with
// db/demo, its devices on this test's ports and folders, the printer played
// by vorka_sim; a program of this build run on it as a child process; and
// what its report must agree with in the database.
#include "processo_sim.h"
#include "support/pg.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace vorka::teste {

// A loopback port free at this moment.
quint16 PortaLivre();

// A fresh demo plant whose devices sit on this test's ports and folders.
class Planta {
public:
    bool Preparar(const EnderecoCluster& cluster = {}) {
        if (!CriarBancoTeste(b, QStringLiteral("t"), cluster)) return false;
        if (!CarregarDemo(b)) return false;
        url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
        // A short weighing window keeps the reader-and-scale line quick.
        ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 1"));
        portaEsteira = PortaLivre();
        ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao in (2, 3)")
                                .arg(portaEsteira));
        pastaSerial = tmp.filePath(QStringLiteral("serial"));
        QDir().mkpath(pastaSerial + QStringLiteral("/sim"));
        ini = tmp.filePath(QStringLiteral("vorka.ini"));
        QFile::copy(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"), ini);
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Devices/SerialFolder"), pastaSerial);
        }
        db = AbrirConexao(b, QStringLiteral("planta_%1").arg(b.nome));
        return db.isOpen();
    }
    ~Planta() {
        RestaurarProcesso();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("planta_%1").arg(b.nome));
    }
    // The label printer played by vorka_sim on a port of this test.
    std::unique_ptr<Sim> Impressora() {
        auto s = std::make_unique<Sim>(QStringList{QStringLiteral("printer"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                   QStringLiteral("--dir"), tmp.filePath(QStringLiteral("labels"))});
        const auto m = s->Linha(QStringLiteral("^printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
        if (!m.hasMatch()) return nullptr;
        ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'").arg(m.captured(1)));
        return s;
    }
    QStringList Torfresma(int linha) const {
        return {QStringLiteral("torfresma"), QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(portaEsteira),
                QStringLiteral("--db"), url, QStringLiteral("--line"), QString::number(linha), QStringLiteral("--interval-ms"),
                QStringLiteral("600"), QStringLiteral("--first-ms"), QStringLiteral("200")};
    }
    QProcessEnvironment Ambiente(const QString& estacao = QStringLiteral("ESTACAO01")) const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VORKA_CONFIG"), ini);
        env.insert(QStringLiteral("ClientName"), estacao);
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.remove(QStringLiteral("VORKA_DATABASE_URL"));
        return env;
    }
    // The station's settings, name and temporary folder for this process
    // (a session run in the test), as Ambiente() gives them to a program.
    void UsarNesteProcesso();
    // The newest entry (lote_entrada) before a run.
    QString UltimaEntrada() { return Valor(QStringLiteral("select coalesce(max(id_lote_entrada), 0) from vorka_pcp.lote_entrada")); }
    // The newest log row before a run.
    QString Marca() { return Valor(QStringLiteral("select coalesce(max(id_producao_automatica), 0) from vorka_pcp.producao_automatica")); }
    QString Valor(const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString();
            return {};
        }
        return q.value(0).toString();
    }

    BancoTeste b;
    QString url, ini, pastaSerial;
    quint16 portaEsteira = 0;
    QTemporaryDir tmp;
    QSqlDatabase db;

private:
    void RestaurarProcesso();
    bool m_nesteProcesso = false;
    QByteArray m_tmpAntes;
};

// A program of this build (vorka_host, vorka_station) as a child process
// on the plant.
class Programa {
public:
    // `estacao`: the station's name (ClientName) the program runs as.
    Programa(const QString& nome, const Planta& p, const QStringList& args, const QString& estacao = QStringLiteral("ESTACAO01"))
        : Programa(QStringLiteral(VORKA_BINARY_DIR "/bin/") + nome, p.Ambiente(estacao), p, args) {}
    // Any program file (an installed one) with the environment given.
    Programa(const QString& caminho, const QProcessEnvironment& ambiente, const Planta& p, const QStringList& args) {
        m_p.setProgram(caminho);
        m_p.setArguments(QStringList{QStringLiteral("--url"), p.url} + args);
        m_p.setProcessEnvironment(ambiente);
        m_p.start();
    }
    ~Programa() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.kill();
        m_p.waitForFinished(5000);
    }
    bool Terminar(int limiteMs) {
        const bool ok = m_p.waitForFinished(limiteMs);
        Ler();
        return ok;
    }
    // Waits (bounded) until the output has this many reading lines.
    bool AguardarLeituras(int n, int limiteMs) {
        return QTest::qWaitFor(
            [&] {
                Ler();
                return Leituras().size() >= n || m_p.state() == QProcess::NotRunning;
            },
            limiteMs) &&
               Leituras().size() >= n;
    }
    bool AguardarSaida(const QString& texto, int limiteMs) {
        return QTest::qWaitFor(
            [&] {
                Ler();
                return m_saida.contains(texto) || m_p.state() == QProcess::NotRunning;
            },
            limiteMs) &&
               m_saida.contains(texto);
    }
    QStringList Leituras() const {
        static const QRegularExpression re(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  line \\d+  pre-label "));
        QStringList r;
        for (const QString& l : m_saida.split(u'\n'))
            if (re.match(l).hasMatch()) r << l;
        return r;
    }
    // A value of the summary ("readings", "rejected ERROR_0008", ...), -1 when absent.
    double Resumo(const QString& chave) const {
        const QRegularExpression re(QStringLiteral("^  %1: ([0-9.]+)$").arg(QRegularExpression::escape(chave)),
                                    QRegularExpression::MultilineOption);
        const auto m = re.match(m_saida);
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
    // Never to pid 0 (the test's own process group) once the program has gone.
    void Sinal(int s) {
        if (const qint64 pid = m_p.processId(); pid > 0) ::kill(pid_t(pid), s);
    }
    int Codigo() const { return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1; }
    QString Saida() const { return m_saida; }
    QString Erros() const { return m_erros; }
    QString Tudo() const { return m_saida + QStringLiteral("\n--- stderr\n") + m_erros; }

private:
    void Ler() {
        m_saida += QString::fromUtf8(m_p.readAllStandardOutput());
        m_erros += QString::fromUtf8(m_p.readAllStandardError());
    }
    QProcess m_p;
    QString m_saida, m_erros;
};

// The summary agrees with the rows of the run in the database.
void ConferirResumo(Planta& p, const Programa& h, int linha, const QString& marca);
// Each pre-label has at most one entry and every entry has its log row.
void ConferirInvariantes(Planta& p, const QString& entradasAntes);

}  // namespace vorka::teste
