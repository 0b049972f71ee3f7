/*
 * Runs a throwaway PostgreSQL server by driving initdb, pg_ctl and psql as child processes.
 * Iniciar lays out the folder, initialises and configures the cluster, starts it through Retomar,
 * then creates the role and the template through Psql. A failed command ends the sequence with
 * false and leaves its output in erro. Parar and Retomar can then alternate on the same data
 * folder, while m_rodando tells the destructor whether a server is still to be stopped.
 */
#include "support/cluster_pg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorka::teste {

namespace {
bool Root() { return ::geteuid() == 0; }
}  // namespace

ClusterProprio::ClusterProprio() : m_bin(QStringLiteral("/usr/lib/postgresql/15/bin")) {}

ClusterProprio::~ClusterProprio() {
    // The destructor body runs before the members go, so the server stops before m_dir deletes its
    // files. Immediate mode skips the final checkpoint, which data about to be deleted does not
    // need.
    if (m_rodando) Executar({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dados, QStringLiteral("-m"),
                             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                            true);
}

// True only for a normal exit with code 0 within 180 seconds. The server tools need comoServidor
// because initdb and pg_ctl refuse to run as root.
bool ClusterProprio::Executar(const QStringList& comando, bool comoServidor) {
    QStringList c = comando;
    // As root the server runs as the postgres user, as scripts/pg runs it.
    if (comoServidor && Root()) c = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + c;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(c.first(), c.mid(1));
    // Generous: the machine may be loaded.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        erro = c.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).right(2000);
        // Still running here means the wait timed out, so the child is killed and reaped before p
        // is destroyed.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        return false;
    }
    return true;
}

// ON_ERROR_STOP makes psql exit with an error when a statement in a script fails, which Executar
// turns into false; -X keeps a personal psqlrc out. The caller's own system user is enough, since
// initdb sets trust authentication.
bool ClusterProprio::Psql(const QString& banco, const QStringList& argumentos) {
    return Executar(QStringList{m_bin + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_socket, QStringLiteral("-p"),
                                QString::number(kPorta), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), banco} +
                        argumentos,
                    false);
}

bool ClusterProprio::Iniciar() {
    if (!QFileInfo::exists(m_bin + QStringLiteral("/initdb"))) {
        erro = QStringLiteral("PostgreSQL 15 is not installed");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorka_pg_XXXXXX"));
    if (!m_dir->isValid()) {
        erro = QStringLiteral("no temporary folder");
        return false;
    }
    const QString raiz = m_dir->path();
    m_dados = raiz + QStringLiteral("/data");
    m_socket = raiz + QStringLiteral("/run");
    m_log = raiz + QStringLiteral("/server.log");
    QDir().mkpath(m_socket);
    if (Root()) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg) {
            erro = QStringLiteral("no postgres user");
            return false;
        }
        // The server's user reaches its folder.
        for (const QString& d : {raiz, m_socket})
            if (::chown(QFile::encodeName(d).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                erro = QStringLiteral("chown ") + d;
                return false;
            }
        // The postgres user needs the search bit on each folder above its own. For
        // /tmp/vorka_pg_a1b2c3 the loop visits that folder, then /tmp, and stops at /. The other
        // mode bits are kept.
        for (QString d = raiz; d != QStringLiteral("/") && !d.isEmpty(); d = QFileInfo(d).path()) {
            struct stat st {};
            if (::stat(QFile::encodeName(d).constData(), &st) == 0) ::chmod(QFile::encodeName(d).constData(), st.st_mode | S_IXOTH);
        }
    }
    if (!Executar({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), m_dados, QStringLiteral("-U"), QStringLiteral("postgres"),
                   QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                   QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                  true))
        return false;
    {
        // Must come after initdb, which writes the file, and before the first start. Appending is
        // enough because the last value of a setting wins.
        QFile conf(m_dados + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append)) {
            erro = QStringLiteral("postgresql.conf");
            return false;
        }
        conf.write(QStringLiteral("listen_addresses = ''\nport = %1\nunix_socket_directories = '%2'\nmax_connections = 50\n"
                                  "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\nlog_min_messages = warning\n")
                       .arg(kPorta)
                       .arg(m_socket)
                       .toUtf8());
    }
    if (!Retomar()) return false;
    // Separate -c options run as separate transactions; CREATE DATABASE refuses to run inside a
    // transaction block.
    if (!Psql(QStringLiteral("postgres"), {QStringLiteral("-c"), QStringLiteral("CREATE ROLE vorka LOGIN CREATEDB"),
                                           QStringLiteral("-c"), QStringLiteral("CREATE DATABASE vorka_template")}))
        return false;
    const QDir schema(QStringLiteral(VORKA_SOURCE_DIR "/db/schema"));
    QStringList arquivos;
    // Name order decides load order, so a script may rely only on those sorted before it.
    for (const QString& f : schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        arquivos << QStringLiteral("-f") << schema.filePath(f);
    if (!Psql(QStringLiteral("vorka_template"), arquivos)) return false;
    return Psql(QStringLiteral("postgres"),
                {QStringLiteral("-c"), QStringLiteral("ALTER DATABASE vorka_template OWNER TO vorka"), QStringLiteral("-c"),
                 QStringLiteral("UPDATE pg_database SET datistemplate = true WHERE datname = 'vorka_template'")});
}

bool ClusterProprio::Parar() {
    if (!Executar({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dados, QStringLiteral("-m"), QStringLiteral("fast"),
                   QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("stop")},
                  true))
        return false;
    // Cleared only once pg_ctl confirms the stop; after a failed one the destructor tries again.
    m_rodando = false;
    return true;
}

bool ClusterProprio::Retomar() {
    if (!Executar({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dados, QStringLiteral("-l"), m_log, QStringLiteral("-w"),
                   QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("start")},
                  true))
        return false;
    // Set as soon as the server is up, so it is still stopped if a later step of Iniciar fails.
    m_rodando = true;
    return true;
}

}  // namespace vorka::teste
