// The server address of the session rows and the INI file: one host, or a
// primary with its standbys (h1:p1,h2:p2/db), by table; then what reaches
// libpq through the Qt driver, on the private cluster.
#include "common/banco.h"
#include "common/erros.h"
#include "support/pg.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

struct CasoServidor {
    const char* texto;
    const char* host;
    int porta;
    const char* portas;
    const char* banco;
    const char* opcoes;   // OpcoesServidor
    const char* volta;    // TextoServidor of what was read
};

class LerServidorTabela : public ::testing::TestWithParam<CasoServidor> {};

TEST_P(LerServidorTabela, LeEEscreveDeVolta) {
    const CasoServidor& c = GetParam();
    const TServidorBanco s = LerServidor(QString::fromUtf8(c.texto));
    EXPECT_EQ(s.host, QString::fromUtf8(c.host));
    EXPECT_EQ(s.porta, c.porta);
    EXPECT_EQ(s.portas, QString::fromUtf8(c.portas));
    EXPECT_EQ(s.banco, QString::fromUtf8(c.banco));
    EXPECT_EQ(OpcoesServidor(s), QString::fromUtf8(c.opcoes));
    EXPECT_EQ(TextoServidor(s), QString::fromUtf8(c.volta));
    // What is written back reads the same.
    const TServidorBanco t = LerServidor(TextoServidor(s));
    EXPECT_EQ(t.host, s.host);
    EXPECT_EQ(t.porta, s.porta);
    EXPECT_EQ(t.portas, s.portas);
    EXPECT_EQ(t.banco, s.banco);
}

constexpr const char* kRw = ";target_session_attrs=read-write";

INSTANTIATE_TEST_SUITE_P(
    Textos, LerServidorTabela,
    ::testing::Values(
        CasoServidor{"srv:5432/vorka", "srv", 5432, "", "vorka", "", "srv:5432/vorka"},
        CasoServidor{"srv/vorka", "srv", -1, "", "vorka", "", "srv/vorka"},
        CasoServidor{" /var/run/postgresql:5433/demo ", "/var/run/postgresql", 5433, "", "demo", "", "/var/run/postgresql:5433/demo"},
        CasoServidor{"srv:x/db", "srv:x", -1, "", "db", "", "srv:x/db"},
        CasoServidor{"", "", -1, "", "", "", ""},
        CasoServidor{"a:55701,b:55702/vorka", "a,b", -1, "55701,55702", "vorka",
                     ";target_session_attrs=read-write;port=55701,55702", "a:55701,b:55702/vorka"},
        CasoServidor{" a:1 , b:2 , c:3 /db", "a,b,c", -1, "1,2,3", "db", ";target_session_attrs=read-write;port=1,2,3", "a:1,b:2,c:3/db"},
        CasoServidor{"a,b:5433/db", "a,b", -1, ",5433", "db", ";target_session_attrs=read-write;port=,5433", "a,b:5433/db"},
        CasoServidor{"a,b/db", "a,b", -1, "", "db", kRw, "a,b/db"},
        CasoServidor{"/run/a:5432,/run/b:5433/db", "/run/a,/run/b", -1, "5432,5433", "db",
                     ";target_session_attrs=read-write;port=5432,5433", "/run/a:5432,/run/b:5433/db"}),
    [](const ::testing::TestParamInfo<CasoServidor>& i) { return "caso" + std::to_string(i.index); });

TEST(ServidorDaConexao, LevaAListaDePortasDasOpcoes) {
    const QString nome = QStringLiteral("servidor_da_conexao");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setHostName(QStringLiteral("a,b"));
        db.setDatabaseName(QStringLiteral("vorka"));
        db.setUserName(QStringLiteral("op"));
        db.setConnectOptions(QStringLiteral("connect_timeout=5; target_session_attrs=read-write; port=55701,55702"));
        const TServidorBanco s = ServidorDaConexao(db);
        EXPECT_EQ(s.host, "a,b");
        EXPECT_EQ(s.porta, -1);
        EXPECT_EQ(s.portas, "55701,55702");
        EXPECT_EQ(s.usuario, "op");
        EXPECT_EQ(TextoServidor(s), "a:55701,b:55702/vorka");
        // One host: the driver's own port, nothing from the options.
        db.setHostName(QStringLiteral("a"));
        db.setPort(5432);
        EXPECT_EQ(TextoServidor(ServidorDaConexao(db)), "a:5432/vorka");
    }
    QSqlDatabase::removeDatabase(nome);
}

// The library's own connection with "SERVER NAME" set: the port list and
// target_session_attrs reach libpq through the Qt driver. A database that
// only allows read-only sessions is refused as a primary, then taken once it
// takes writes; a first host with nobody listening is passed over.
TEST(ServidorVariosHosts, SoAceitaQuemGrava) {
    VORKA_EXIGIR_BANCO(b);
    const QString um = QStringLiteral("%1:%2").arg(b.socket).arg(b.porta);
    struct Caso {
        QString servidor;
        bool soLeitura;
        bool abre;
    };
    const QList<Caso> casos = {
        {QStringLiteral("%1/%2").arg(um, b.nome), true, true},                       // one host: no check
        {QStringLiteral("%1,%1/%2").arg(um, b.nome), true, false},                   // several: a primary only
        {QStringLiteral("%1,%1/%2").arg(um, b.nome), false, true},
        {QStringLiteral("127.0.0.1:1,%1/%2").arg(um, b.nome), false, true},          // the first one away
    };
    for (const Caso& c : casos) {
        ExecutarSqlAdmin(b, QStringLiteral("ALTER DATABASE \"%1\" SET default_transaction_read_only = %2").arg(b.nome, c.soLeitura ? "on" : "off"));
        TDatabase banco(QStringLiteral("varios_hosts"));
        banco.setParams({QStringLiteral("SERVER NAME=") + c.servidor, QStringLiteral("USER NAME=") + b.usuario});
        QString erro;
        bool abriu = false;
        try {
            QSqlQuery q(banco.Conexao());
            abriu = q.exec(QStringLiteral("select current_database()")) && q.next() && q.value(0).toString() == b.nome;
        } catch (const std::exception& e) {
            erro = MensagemExcecao(e);
        }
        EXPECT_EQ(abriu, c.abre) << c.servidor.toStdString() << " read-only " << c.soLeitura << ": " << erro.toStdString();
        if (!c.abre) {
            EXPECT_TRUE(erro.contains(QStringLiteral("read-only"))) << erro.toStdString();
        }
        // The probe of the automatic restart pings the same hosts and ports.
        EXPECT_TRUE(ServidorResponde(banco.Servidor())) << c.servidor.toStdString();
        banco.Fechar();
    }
    EXPECT_FALSE(ServidorResponde(LerServidor(QStringLiteral("127.0.0.1:1,127.0.0.1:2/x"))));
}

}  // namespace
