#pragma once
// Loads the library's globals against a test database, as the host would.
#include "support/pg.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace vorka::teste {

// Host side of a test: its own connection, the session rows it leaves, and
// the library synchronised with it. Destroying it runs LibExit.
class HostTeste {
public:
    explicit HostTeste(const BancoTeste& b);
    ~HostTeste();
    // Leaves "*BDE*" rows, then calls DBSync.
    void Sincronizar(const QList<QPair<QString, QString>>& parametros);
    QSqlDatabase& Conexao() { return m_db; }

private:
    QString m_nome;
    QSqlDatabase m_db;
};

}  // namespace vorka::teste
