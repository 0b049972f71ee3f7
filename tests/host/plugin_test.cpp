// The host program loads the plug-in, resolves its exports and drives
// DBSync and LibExit through them.
#include "support/pg.h"

#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vorka::teste;

TEST(Plugin, HostCarregaSincronizaESai) {
    VORKA_EXIGIR_BANCO(b);
    QProcess p;
    p.setProgram(QStringLiteral(VORKA_BINARY_DIR "/bin/vorka_host"));
    p.setArguments({QStringLiteral("--url"),
                    QStringLiteral("postgresql://vorka@127.0.0.1:%1/%2?host=%3").arg(b.porta).arg(b.nome, b.socket),
                    QStringLiteral("--language"), QStringLiteral("2"), QStringLiteral("--no-window")});
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The session rows the host left were taken over and removed (they are
    // private to its session, so none may remain in the table either).
    QSqlDatabase db = AbrirConexao(b, QStringLiteral("plugin_verifica"));
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from vorka.vorka_session_dados")));
        q.next();
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("plugin_verifica"));
}

TEST(Plugin, ExportacoesComLigacaoC) {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(VORKA_BINARY_DIR "/bin/libProducaoAutomatizada.so")});
    ASSERT_TRUE(nm.waitForFinished(30000));
    const QString simbolos = QString::fromLatin1(nm.readAllStandardOutput());
    for (const char* s : {" T DBSync\n", " T Ex_F_ProducaoAutomatizada\n", " T LibExit\n", " T Ex_EtiquetasImpressas\n",
                          " T Ex_LeiturasGravadas\n"})
        EXPECT_TRUE(simbolos.contains(QLatin1String(s))) << s;
}
