#pragma once
// Fresh databases for tests, cloned from the schema template of the private
// cluster (scripts/pg). Each call makes a new database that nobody else sees.
#include <QSqlDatabase>
#include <QString>

namespace vorka::teste {

struct BancoTeste {
    QString nome;       // database name
    QString socket;     // socket folder of the private cluster
    int porta = 0;
    QString usuario;    // application login
};

// A cluster other than the shared private one (see ClusterProprio).
struct EnderecoCluster {
    QString socket;
    int porta = 0;
};

// Creates a new database from the template; skips the test (GTEST_SKIP is the
// caller's) when the cluster is not running: returns false then. Without a
// cluster given, on the shared private one.
bool CriarBancoTeste(BancoTeste& b, const QString& prefixo = QStringLiteral("t"), const EnderecoCluster& cluster = {});

// Opens a Qt connection to a test database as the application user.
QSqlDatabase AbrirConexao(const BancoTeste& b, const QString& nomeConexao);

// Runs SQL as the cluster's superuser on a test database (fixtures); fails the
// test on error.
void ExecutarSqlAdmin(const BancoTeste& b, const QString& sql);

// Loads the demo plant (db/demo files matching `arquivos`, in name order) into
// a test database; a file that cannot be read fails the test and answers false.
// "10_plant.sql" alone gives the plant without the demo's day of readings.
bool CarregarDemo(const BancoTeste& b, const QString& arquivos = QStringLiteral("*.sql"));

// "SERVER NAME" text for the data module: socket:port/database.
QString ServidorTexto(const BancoTeste& b);

// The first column of the first row of `sql` as text; fails the test (and
// answers empty) when it does not run or gives no row.
QString ValorSql(QSqlDatabase db, const QString& sql);

// A file's text (UTF-8); empty when it cannot be read.
QString LerTexto(const QString& arquivo);

// Drops every database this process created.
void LiberarBancosTeste();

}  // namespace vorka::teste

#define VORKA_EXIGIR_BANCO(b)                                                        \
    vorka::teste::BancoTeste b;                                                      \
    if (!vorka::teste::CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running"
