#include "conexao.h"

#include "saida.h"

#include <QList>
#include <QPair>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace vorka::host {

bool AbrirBanco(const QString& urlTexto, const QString& nome, QSqlDatabase& db) {
    const QUrl url(urlTexto);
    if (!url.isValid() || url.scheme() != u"postgresql") {
        Aviso(QStringLiteral("invalid database URL"));
        return false;
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    const QUrlQuery query(url);
    const QString socket = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    db.setHostName(socket.isEmpty() ? url.host() : socket);
    if (url.port() > 0) db.setPort(url.port());
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(url.userName());
    const QString senha = qEnvironmentVariable("PGPASSWORD");
    if (!senha.isEmpty()) db.setPassword(senha);
    // A server gone mute or off the network answers within seconds, not at
    // TCP's pace: the program's own reads never hold its way out.
    db.setConnectOptions(QStringLiteral("connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                                        "keepalives_count=3;tcp_user_timeout=10000;application_name=vorka_") + nome);
    if (db.open()) return true;
    Aviso(QStringLiteral("cannot open the database: ") + db.lastError().text());
    return false;
}

bool DeixarParametrosSessao(QSqlDatabase& db, const QString& idioma, const QString& empresa) {
    const QString servidor = QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
    const QList<QPair<QString, QString>> linhas = {
        {QStringLiteral("SERVER NAME"), servidor},
        {QStringLiteral("USER NAME"), db.userName()},
        {QStringLiteral("LANGUAGE"), idioma},
        {QStringLiteral("DEFAULT COMPANY"), empresa},
    };
    // Values written in by the driver's own quoting: nothing prepared on a
    // server session, which a pooler in transaction mode may not keep.
    const auto literal = [&db](const QVariant& v) {
        QSqlField f(QString(), v.metaType());
        f.setValue(v);
        return db.driver()->formatValue(f);
    };
    QSqlQuery q(db);
    int ordem = 1;
    for (const auto& [chave, valor] : linhas) {
        const QString sql = QStringLiteral("insert into vorka.vorka_session (name, c_value, n_value) values (%1, %2, %3)")
                                .arg(literal(QString(QStringLiteral("*BDE*") + chave)), literal(valor), QString::number(ordem++));
        if (!q.exec(sql)) {
            Aviso(QStringLiteral("cannot write the session rows: ") + q.lastError().text());
            return false;
        }
    }
    return true;
}

}  // namespace vorka::host
