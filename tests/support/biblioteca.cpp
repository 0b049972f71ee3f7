/*
 * Gives a test its own named connection and loads the library, then passes it parameters by
 * inserting session rows and calling DBSync on that same connection.
 */
#include "support/biblioteca.h"

#include "host/lib.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace vorka::teste {

namespace {
QAtomicInteger<int> g_n;
}

HostTeste::HostTeste(const BancoTeste& b) {
    m_nome = QStringLiteral("host_teste_%1").arg(g_n.fetchAndAddRelaxed(1));
    m_db = AbrirConexao(b, m_nome);
    CarregarBiblioteca();
}

HostTeste::~HostTeste() {
    LibExit();
    m_db.close();
    // Qt wants no QSqlDatabase copy left when a connection is removed, so the member is replaced
    // by an empty one before removeDatabase.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_nome);
}

void HostTeste::Sincronizar(const QList<QPair<QString, QString>>& parametros) {
    QSqlQuery q(m_db);
    int ordem = 1;
    for (const auto& [k, v] : parametros) {
        q.prepare(QStringLiteral("insert into vorka.vorka_session (name, c_value, n_value) values (:n, :v, :o)"));
        q.bindValue(QStringLiteral(":n"), QStringLiteral("*BDE*") + k);
        q.bindValue(QStringLiteral(":v"), v);
        q.bindValue(QStringLiteral(":o"), ordem++);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    DBSync(&m_db);
}

}  // namespace vorka::teste
