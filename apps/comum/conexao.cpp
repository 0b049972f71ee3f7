#include "conexao.h"

#include "saida.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace vorka::host {

namespace {

// postgresql://user@h1:p1,h2:p2/db (a primary and its standbys), which QUrl
// does not take: hosts, ports, database and user. False when not of that form.
bool LerUrlVariosHosts(const QString& url, QStringList& hosts, QStringList& portas, QString& banco, QString& usuario) {
    static const QRegularExpression re(QStringLiteral("^postgresql://(?:([^@/?]*)@)?([^/?]*,[^/?]*)/([^?]*)(?:\\?(.*))?$"));
    const auto m = re.match(url);
    if (!m.hasMatch()) return false;
    usuario = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    banco = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
    for (const QString& item : m.captured(2).split(u',')) {
        const qsizetype dois = item.lastIndexOf(u':');
        bool ok = dois > 0;
        const int porta = ok ? item.mid(dois + 1).toInt(&ok) : 0;
        if (item.isEmpty() || (ok && (porta <= 0 || porta > 65535))) return false;
        hosts << (ok ? item.left(dois) : item);
        portas << (ok ? QString::number(porta) : QString());
    }
    return true;
}

}  // namespace

bool AbrirBanco(const QString& urlTexto, const QString& nome, QSqlDatabase& db, QString* erro) {
    const auto falha = [erro](const QString& texto) {
        if (erro) *erro = texto;
        else Aviso(texto);
        return false;
    };
    // A server gone mute or off the network answers within seconds, not at
    // TCP's pace: the program's own reads never hold its way out.
    QString opcoes = QStringLiteral("connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                                    "keepalives_count=3;tcp_user_timeout=10000;application_name=vorka_") + nome;
    QStringList hosts, portas;
    QString banco, usuario;
    if (LerUrlVariosHosts(urlTexto, hosts, portas, banco, usuario)) {
        // The driver takes one port: the list goes as libpq's own option, and
        // only the node that takes writes will do.
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setHostName(hosts.join(u','));
        db.setDatabaseName(banco);
        db.setUserName(usuario);
        opcoes += QStringLiteral(";target_session_attrs=read-write");
        if (!portas.join(QString()).isEmpty()) opcoes += QStringLiteral(";port=") + portas.join(u',');
    } else {
        const QUrl url(urlTexto);
        if (!url.isValid() || url.scheme() != u"postgresql") {
            return falha(QStringLiteral("invalid database URL"));
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        const QUrlQuery query(url);
        const QString socket = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        db.setHostName(socket.isEmpty() ? url.host() : socket);
        if (url.port() > 0) db.setPort(url.port());
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
    }
    const QString senha = qEnvironmentVariable("PGPASSWORD");
    if (!senha.isEmpty()) db.setPassword(senha);
    db.setConnectOptions(opcoes);
    if (db.open()) return true;
    return falha(QStringLiteral("cannot open the database: ") + db.lastError().text());
}

bool DeixarParametrosSessao(QSqlDatabase& db, const QString& idioma, const QString& empresa, QString* erro) {
    QString servidor = QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
    if (db.hostName().contains(u',')) {
        // Several hosts: h1:p1,h2:p2/db, the ports from the connect options.
        QStringList portas;
        for (const QString& o : db.connectOptions().split(u';', Qt::SkipEmptyParts))
            if (o.trimmed().startsWith(QLatin1String("port="))) portas = o.trimmed().mid(5).split(u',');
        QStringList itens;
        const QStringList hosts = db.hostName().split(u',');
        for (qsizetype i = 0; i < hosts.size(); ++i)
            itens << (i < portas.size() && !portas[i].isEmpty() ? hosts[i] + u':' + portas[i] : hosts[i]);
        servidor = itens.join(u',') + u'/' + db.databaseName();
    }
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
            const QString texto = QStringLiteral("cannot write the session rows: ") + q.lastError().text();
            if (erro) *erro = texto;
            else Aviso(texto);
            return false;
        }
    }
    return true;
}

}  // namespace vorka::host
