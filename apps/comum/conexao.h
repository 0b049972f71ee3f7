#pragma once
// The host programs' own database connection, as the ERP host opens it, and
// the session rows it leaves for the library.
#include <QSqlDatabase>
#include <QString>

namespace vorka::host {

// Opens `url` (postgresql://user@host:port/db[?host=/socket/dir], or
// postgresql://user@h1:p1,h2:p2/db for a primary and its standbys: the
// connection goes to whichever takes writes) as the Qt connection `nome`; a password, if the server wants one, comes from
// PGPASSWORD, never from the URL. False on failure, said on standard error,
// or given in `erro` when the caller asks for it.
bool AbrirBanco(const QString& url, const QString& nome, QSqlDatabase& db, QString* erro = nullptr);

// The session parameters the library takes over when it synchronises; no
// password. False on failure, said as AbrirBanco says it.
bool DeixarParametrosSessao(QSqlDatabase& db, const QString& idioma, const QString& empresa, QString* erro = nullptr);

}  // namespace vorka::host
