// Every SQL statement of the library is prepared on a fresh stand-in database:
// a missing table or column, a typo, or a parameter whose type the server
// cannot work out fails here instead of in a plant.
#include "common/sql_parametros.h"
#include "support/pg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using vorka::teste::BancoTeste;

// Statements that are not resource files: those assembled from names at run
// time (with the names the code passes) and the data module's session set-up.
struct EmLinha {
    const char* origem;  // where the statement is used
    const char* texto;   // the statement, as the code sends it
};
const EmLinha kEmLinha[] = {
    {"TDataModule_Library: session rows", "select * from vorka.vorka_session where name like '*BDE*%' order by n_value"},
    {"TDataModule_Library: leave session rows", "delete from vorka.vorka_session where name like '*BDE*%'"},
    {"TDataModule_Library: role", "SELECT vorka.habilitar_papel(:senha)"},
    {"TDataModule_Library: formats", "SELECT VORKA.SET_NLS_PARAMETERS()"},
    {"TDataModule_Library: company", "SELECT VORKA.PKG_VORKA_SET_EMPRESA(:empresa)"},
    {"ValorConfiguracao(utiliza_rendimento)", "SELECT utiliza_rendimento FROM VORKA.CONFIG_VORKA"},
    {"BuscarValor: product's shelf life", "SELECT DIAS_VALIDADE FROM VORKA_VEN.PRODUTO WHERE CODIGO_PRODUTO = :1"},
    {"BuscarValor: movement species",
     "SELECT CODIGO_ESPECIE FROM VORKA_MAT.TIPO_MOVIMENTACAO WHERE CODIGO_TIPO_MOVIMENTACAO = :1"},
    {"BuscarValor: company of a line", "SELECT CODIGO_EMPRESA FROM VORKA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :1"},
    {"BuscarValor: station's scale parameters",
     "SELECT ID_PARAMETRO_BALANCA FROM VORKA_PCP.PARAMETRO_BALANCA WHERE upper(ESTACAO) = :1"},
};

// First keyword of a statement, after blanks, comments and opening brackets.
QString PrimeiraPalavra(const QString& sql) {
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            const int f = sql.indexOf(u"*/", i + 2);
            i = f < 0 ? n : f + 2;
        } else {
            break;
        }
    }
    static const QRegularExpression palavra(QStringLiteral("^[A-Za-z_]+"));
    return palavra.match(sql.mid(i)).captured(0).toLower();
}

// The driver finds ":name" placeholders without knowing SQL comments: an
// apostrophe inside a comment turns the rest of the text into a literal for
// it, and a ":word" inside a comment becomes a parameter the server never sees.
bool ComentarioConfundeDriver(const QString& sql) {
    static const QRegularExpression marcador(QStringLiteral("(^|[^:]):[A-Za-z0-9_]"));
    const auto confunde = [](const QString& comentario) {
        return comentario.contains(u'\'') || comentario.contains(marcador);
    };
    const int n = sql.size();
    bool literal = false;
    for (int i = 0; i < n; ++i) {
        if (sql[i] == u'\'') {
            literal = !literal;
        } else if (!literal && sql.mid(i, 2) == u"--") {
            const int f = sql.indexOf(u'\n', i);
            if (confunde(sql.mid(i, (f < 0 ? n : f) - i))) return true;
            i = f < 0 ? n : f;
        } else if (!literal && sql.mid(i, 2) == u"/*") {
            const int f = sql.indexOf(u"*/", i + 2);
            if (confunde(sql.mid(i, (f < 0 ? n : f) - i))) return true;
            i = f < 0 ? n : f + 1;
        }
    }
    return false;
}

// Empty when the statement is sound, else the server's complaint.
QString Verificar(QSqlDatabase db, const QString& sql) {
    static const QStringList preparaveis = {QStringLiteral("select"), QStringLiteral("with"),   QStringLiteral("insert"),
                                            QStringLiteral("update"), QStringLiteral("delete"), QStringLiteral("values"),
                                            QStringLiteral("merge"),  QStringLiteral("table")};
    if (sql.trimmed().isEmpty()) return QStringLiteral("instrução vazia");
    if (!vorka::ParametrosSql(sql).isEmpty() && ComentarioConfundeDriver(sql))
        return QStringLiteral("apóstrofo ou \":nome\" em comentário: o driver não conhece comentários e erra os parâmetros");
    QSqlQuery q(db);
    if (preparaveis.contains(PrimeiraPalavra(sql))) {
        // The driver PREPAREs on the server: names are resolved and every
        // parameter must get a type.
        if (!q.prepare(sql)) return q.lastError().text();
        return {};
    }
    // Utility statements cannot be prepared; run them and throw the effect away.
    if (!vorka::ParametrosSql(sql).isEmpty())
        return QStringLiteral("instrução com parâmetros que o servidor não prepara (use SELECT de uma função)");
    if (!db.transaction()) return db.lastError().text();
    const bool ok = q.exec(sql);
    const QString erro = q.lastError().text();
    q.finish();
    db.rollback();
    return ok ? QString() : erro;
}

class VerificacaoSql : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_banco = new BancoTeste;
        if (!vorka::teste::CriarBancoTeste(*s_banco, QStringLiteral("sql"))) {
            delete s_banco;
            s_banco = nullptr;
            return;
        }
        s_db = vorka::teste::AbrirConexao(*s_banco, QStringLiteral("verificacao_sql"));
    }
    static void TearDownTestSuite() {
        if (!s_banco) return;
        s_db.close();
        s_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("verificacao_sql"));
        delete s_banco;
        s_banco = nullptr;
    }
    void SetUp() override {
        if (!s_banco) GTEST_SKIP() << "private PostgreSQL not running";
        ASSERT_TRUE(s_db.isOpen());
    }
    static inline BancoTeste* s_banco = nullptr;
    static inline QSqlDatabase s_db;
};

QStringList ArquivosSqlFonte() {
    QStringList arquivos;
    QDirIterator it(QStringLiteral(VORKA_SOURCE_DIR "/src"), {QStringLiteral("*.sql")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) arquivos << it.next();
    return arquivos;
}

TEST_F(VerificacaoSql, CadaArquivoDeRecursoPreparaNoBanco) {
    int verificados = 0;
    QDirIterator it(QStringLiteral(":/sql"), QDir::Files);
    while (it.hasNext()) {
        const QString caminho = it.next();
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
        const QString erro = Verificar(s_db, QString::fromUtf8(f.readAll()));
        EXPECT_TRUE(erro.isEmpty()) << caminho.toStdString() << ": " << erro.toStdString();
        ++verificados;
    }
    // Every .sql file of the sources must have become a resource.
    EXPECT_EQ(verificados, ArquivosSqlFonte().size());
}

TEST_F(VerificacaoSql, CadaInstrucaoEmLinhaPreparaNoBanco) {
    for (const auto& s : kEmLinha) {
        const QString erro = Verificar(s_db, QString::fromUtf8(s.texto));
        EXPECT_TRUE(erro.isEmpty()) << s.origem << ": " << erro.toStdString();
    }
}

// The check itself must catch what it is there for.
TEST_F(VerificacaoSql, AcusaColunaInexistenteParametroSemTipoEUtilitarioComParametro) {
    struct Caso {
        const char* sql;
        bool valido;
    } casos[] = {
        {"select id_linha_producao from vorka_pcp.linha_producao where id_linha_producao = :id", true},
        {"/*ROTINASBALANCA*/ select porta from vorka_pcp.parametro_balanca where estacao = :estacao", true},
        {"select coluna_que_nao_existe from vorka_pcp.linha_producao", false},
        {"select * from vorka_pcp.tabela_que_nao_existe", false},
        {"select 1 where :sem_tipo is null", false},
        {"select cast(:com_tipo as numeric)", true},
        {"update vorka_pcp.pre_etiqueta set amostra = :amostra where id_pre_etiqueta = :id", true},
        {"insert into vorka_pcp.producao_automatica (id_producao_automatica, coluna_errada) values (:a, :b)", false},
        {"set datestyle to 'ISO, DMY'", true},
        {"set datestyle to :estilo", false},
        {"   ", false},
        {"-- the line's rows\nselect 1 from vorka_pcp.linha_producao where id_linha_producao = :id", false},
        {"/* it's */ select 1 from vorka_pcp.linha_producao where id_linha_producao = :id", false},
        {"-- the line's rows\nselect 1 from vorka_pcp.linha_producao", true},
        {"-- host:port of the scale\nselect 1 from vorka_pcp.linha_producao where id_linha_producao = :id", false},
        {"-- a cast such as x::numeric\nselect 1 from vorka_pcp.linha_producao where id_linha_producao = :id::numeric", true},
        {"select '--' || descricao from vorka_pcp.linha_producao where id_linha_producao = :id", true},
    };
    for (const auto& c : casos) {
        const QString erro = Verificar(s_db, QString::fromUtf8(c.sql));
        EXPECT_EQ(erro.isEmpty(), c.valido) << c.sql << " -> " << erro.toStdString();
    }
}

// Resources are named by file name alone, so two files of the same name in
// different folders would hide one another.
TEST(ArquivosSql, NomesUnicos) {
    QHash<QString, QString> vistos;
    for (const QString& caminho : ArquivosSqlFonte()) {
        const QString nome = QFileInfo(caminho).fileName();
        EXPECT_FALSE(vistos.contains(nome)) << nome.toStdString() << ": " << vistos.value(nome).toStdString() << " e "
                                            << caminho.toStdString();
        vistos.insert(nome, caminho);
    }
}

}  // namespace
