// The ERP host stand-in: opens the database, leaves the session rows the
// plug-in reads, loads the plug-in from its own folder and drives its exports.
//
//   vorka_host [--url postgresql://user@host:port/db?host=/socket/dir]
//              [--language N] [--company N] [--non-modal] [--no-window]
//
// The URL may also come from VORKA_DATABASE_URL; a password, if the server
// wants one, from PGPASSWORD or the deployment settings, never from the URL.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace {

using FnDBSync = void (*)(int32_t, QSqlDatabase*, int32_t);
using FnExibir = void (*)(int32_t, bool);
using FnLibExit = void (*)();

bool Falha(const QString& texto) {
    std::fprintf(stderr, "vorka_host: %s\n", qPrintable(texto));
    return false;
}

bool AbrirBanco(const QString& urlTexto, QSqlDatabase& db) {
    const QUrl url(urlTexto);
    if (!url.isValid() || url.scheme() != u"postgresql") return Falha(QStringLiteral("invalid database URL"));
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("host_erp"));
    const QUrlQuery query(url);
    const QString socket = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    db.setHostName(socket.isEmpty() ? url.host() : socket);
    if (url.port() > 0) db.setPort(url.port());
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(url.userName());
    const QString senha = qEnvironmentVariable("PGPASSWORD");
    if (!senha.isEmpty()) db.setPassword(senha);
    if (!db.open()) return Falha(QStringLiteral("cannot open the database: ") + db.lastError().text());
    return true;
}

// The session parameters the plug-in takes over at DBSync; no password.
bool DeixarParametrosSessao(QSqlDatabase& db, const QString& idioma, const QString& empresa) {
    const QString servidor = QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
    const QList<QPair<QString, QString>> linhas = {
        {QStringLiteral("SERVER NAME"), servidor},
        {QStringLiteral("USER NAME"), db.userName()},
        {QStringLiteral("LANGUAGE"), idioma},
        {QStringLiteral("DEFAULT COMPANY"), empresa},
    };
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into vorka.vorka_session (name, c_value, n_value) values (:n, :v, :o)"));
    int ordem = 1;
    for (const auto& [chave, valor] : linhas) {
        q.bindValue(QStringLiteral(":n"), QStringLiteral("*BDE*") + chave);
        q.bindValue(QStringLiteral(":v"), valor);
        q.bindValue(QStringLiteral(":o"), ordem++);
        if (!q.exec()) return Falha(QStringLiteral("cannot write the session rows: ") + q.lastError().text());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORKA"));
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("url"), QStringLiteral("Database URL."), QStringLiteral("url")});
    p.addOption({QStringLiteral("language"), QStringLiteral("Interface language (1 pt, 2 es, 3 en)."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("company"), QStringLiteral("Default company."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("non-modal"), QStringLiteral("Open the window non-modal.")});
    p.addOption({QStringLiteral("no-window"), QStringLiteral("Synchronise and exit without opening the window.")});
    p.addOption({QStringLiteral("plugin"), QStringLiteral("Plug-in path."), QStringLiteral("path")});
    p.process(app);

    QString url = p.value(QStringLiteral("url"));
    if (url.isEmpty()) url = qEnvironmentVariable("VORKA_DATABASE_URL");
    if (url.isEmpty()) return Falha(QStringLiteral("no database URL (--url or VORKA_DATABASE_URL)")), 2;

    int rc = 0;
    {
        QSqlDatabase db;
        if (!AbrirBanco(url, db)) return 1;
        if (!DeixarParametrosSessao(db, p.value(QStringLiteral("language")), p.value(QStringLiteral("company")))) return 1;

        QString caminho = p.value(QStringLiteral("plugin"));
        if (caminho.isEmpty()) caminho = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libProducaoAutomatizada.so"));
        QLibrary lib(caminho);
        if (!lib.load()) return Falha(QStringLiteral("cannot load the plug-in: ") + lib.errorString()), 1;
        auto dbsync = reinterpret_cast<FnDBSync>(lib.resolve("DBSync"));
        auto exibir = reinterpret_cast<FnExibir>(lib.resolve("Ex_F_ProducaoAutomatizada"));
        auto sair = reinterpret_cast<FnLibExit>(lib.resolve("LibExit"));
        if (!dbsync || !exibir || !sair) return Falha(QStringLiteral("the plug-in lacks an export")), 1;

        try {
            dbsync(0, &db, 0);
            if (!p.isSet(QStringLiteral("no-window"))) {
                const bool modal = !p.isSet(QStringLiteral("non-modal"));
                exibir(0, modal);
                if (!modal) rc = app.exec();
            }
        } catch (const std::exception& e) {
            Falha(QString::fromUtf8(e.what()));
            rc = 1;
        }
        sair();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("host_erp"));
    return rc;
}
