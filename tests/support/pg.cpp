/*
 * Creates, opens, fills and drops the scratch databases that tests run against. CriarBancoTeste
 * clones a template database and notes the result in g_criados, the list from which
 * LiberarBancosTeste later drops them. AbrirConexao connects as the application role, while
 * scripts and the creating and dropping go through ConexaoAdmin, which keeps one postgres
 * connection per database name. Qt ties a connection to the thread that opened it, so the admin
 * helpers belong on one thread.
 */
#include "support/pg.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vorka::teste {

namespace {
// Guards g_criados only; g_contador is atomic and needs no lock.
QMutex g_mutex;
QList<BancoTeste> g_criados;
QAtomicInteger<int> g_contador;

QString Socket() {
    const QString env = qEnvironmentVariable("VORKA_PG_SOCKET");
    if (!env.isEmpty()) return env;
    const QString estado = qEnvironmentVariable("VORKA_STATE_DIR");
    return (estado.isEmpty() ? QStringLiteral(VORKA_SOURCE_DIR "/.state") : estado) + QStringLiteral("/pg/run");
}
// An unset or non-numeric variable reads as 0, which the GNU ?: operator replaces with 54329.
int Porta() { return qEnvironmentVariableIntValue("VORKA_PG_PORT") ?: 54329; }

QString NomeAdmin(const QString& banco) { return QStringLiteral("teste_admin_%1").arg(banco); }

QSqlDatabase ConexaoAdmin(const QString& banco, const QString& socket = Socket(), int porta = Porta()) {
    const QString nome = NomeAdmin(banco);
    // Passing false stops Qt from opening the connection before its address is checked below.
    QSqlDatabase db = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    // The connection name holds only the database, so "postgres" on two clusters shares one entry,
    // which must be closed to move to the other address.
    if (db.isOpen() && (db.hostName() != socket || db.port() != porta)) db.close();
    // A server restarted under a test leaves the old connection dead.
    if (db.isOpen() && !QSqlQuery(db).exec(QStringLiteral("select 1"))) db.close();
    db.setHostName(socket);
    db.setPort(porta);
    db.setUserName(QStringLiteral("postgres"));
    db.setDatabaseName(banco);
    if (!db.isOpen()) db.open();
    return db;
}
}  // namespace

bool CriarBancoTeste(BancoTeste& b, const QString& prefixo, const EnderecoCluster& cluster) {
    const QString socket = cluster.socket.isEmpty() ? Socket() : cluster.socket;
    const int porta = cluster.socket.isEmpty() ? Porta() : cluster.porta;
    QSqlDatabase adm = ConexaoAdmin(QStringLiteral("postgres"), socket, porta);
    if (!adm.isOpen()) {
        // In CI the cluster must be there: a missing one is a failure, not a skip.
        if (qEnvironmentVariableIsSet("VORKA_REQUIRE_PG")) ADD_FAILURE() << "private PostgreSQL not reachable";
        return false;
    }
    // Prefix "t" in process 4321 gives t_4321_0, then t_4321_1. The pid keeps apart test programs
    // running at once on one server, the counter the databases of one program.
    b.nome = QStringLiteral("%1_%2_%3").arg(prefixo).arg(::getpid()).arg(g_contador.fetchAndAddRelaxed(1));
    b.socket = socket;
    b.porta = porta;
    b.usuario = QStringLiteral("vorka");
    QSqlQuery q(adm);
    QString modelo = qEnvironmentVariable("VORKA_PG_TEMPLATE");
    if (modelo.isEmpty()) modelo = QStringLiteral("vorka_template");
    // PostgreSQL refuses to clone a template while another session is connected to it, so leave no
    // connection open there.
    if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\" OWNER vorka").arg(b.nome, modelo))) {
        ADD_FAILURE() << "CREATE DATABASE failed: " << q.lastError().text().toStdString();
        return false;
    }
    QMutexLocker l(&g_mutex);
    g_criados << b;
    return true;
}

QSqlDatabase AbrirConexao(const BancoTeste& b, const QString& nomeConexao) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeConexao);
    db.setHostName(b.socket);
    db.setPort(b.porta);
    db.setUserName(b.usuario);
    db.setDatabaseName(b.nome);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
    // failure the caller gets a closed connection.
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

bool CarregarDemo(const BancoTeste& b, const QString& arquivos) {
    const QDir demo(QStringLiteral(VORKA_SOURCE_DIR "/db/demo"));
    for (const QString& arquivo : demo.entryList({arquivos}, QDir::Files, QDir::Name)) {
        QFile f(demo.filePath(arquivo));
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << arquivo.toStdString();
            return false;
        }
        ExecutarSqlAdmin(b, QString::fromUtf8(f.readAll()));
    }
    return true;
}

void ExecutarSqlAdmin(const BancoTeste& b, const QString& sql) {
    QSqlDatabase db = ConexaoAdmin(b.nome, b.socket, b.porta);
    ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    // A plain exec sends the text unprepared, so one call can carry a whole script of statements.
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
}

QString ServidorTexto(const BancoTeste& b) { return QStringLiteral("%1:%2/%3").arg(b.socket).arg(b.porta).arg(b.nome); }

void LiberarBancosTeste() {
    QList<BancoTeste> criados;
    {
        // The list is taken over under the lock and emptied, so the slow work below runs unlocked
        // and a second call finds nothing to drop.
        QMutexLocker l(&g_mutex);
        criados = g_criados;
        g_criados.clear();
    }
    for (const auto& b : criados) {
        const QString c = NomeAdmin(b.nome);
        if (QSqlDatabase::contains(c)) {
            QSqlDatabase::database(c, false).close();
            QSqlDatabase::removeDatabase(c);
        }
    }
    // Those of a test's own cluster went with it.
    for (const auto& b : criados) {
        if (b.socket != Socket() || b.porta != Porta()) continue;
        QSqlDatabase adm = ConexaoAdmin(QStringLiteral("postgres"));
        if (!adm.isOpen()) return;
        QSqlQuery q(adm);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(b.nome));
    }
}

QString ValorSql(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    // A query without rows fails the test just as an error does; a null value comes back as empty
    // text.
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0).toString();
}

QString LerTexto(const QString& arquivo) {
    QFile f(arquivo);
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace vorka::teste
