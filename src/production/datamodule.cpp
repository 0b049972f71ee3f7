/*
 * Keeps the library's database connection, its session company and the interface language in step
 * with the host program. SincronizarDataModule is the way in: it creates the module when there is
 * none, borrows the host's open connection, reads the parameters left there and applies the
 * language they name. Database1AfterConnect is the hook that prepares a connection: role first,
 * then date style, then company. The hook and SetEmpresa put the company in two places, the server
 * session and DefinirEmpresaDaSessao, so that both sides agree.
 */
#include "production/datamodule.h"

#include "common/configuracao.h"
#include "common/erros.h"
#include "common/formato.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace vorka {

// Null until SincronizarDataModule first runs, and null again once the registered module is
// destroyed.
TDataModule_Library* DataModule_Library = nullptr;

TsiLangDispatcher::TsiLangDispatcher(QObject* pai) : QObject(pai) {}

TsiLangDispatcher::~TsiLangDispatcher() {
    if (m_tradutor) QCoreApplication::removeTranslator(m_tradutor.get());
}

// The default branch covers 1 and every unknown number, which matches the fallback in
// setActiveLanguage.
QString TsiLangDispatcher::NomeIdioma(int idioma) {
    switch (idioma) {
    case 2: return QStringLiteral("Spanish");
    case 3: return QStringLiteral("English");
    default: return QStringLiteral("Portuguese");
    }
}

// A number outside 1 to 3 becomes 1, so 7 selects Portuguese. The old translator goes before the
// new one is loaded, so at most one translator of this dispatcher is installed at a time.
void TsiLangDispatcher::setActiveLanguage(int idioma) {
    if (idioma < 1 || idioma > 3) idioma = 1;
    if (m_tradutor) {
        QCoreApplication::removeTranslator(m_tradutor.get());
        m_tradutor.reset();
    }
    m_idioma = idioma;
    // Indexed by language number. Entries 0 and 1 are null because Portuguese needs no catalogue,
    // and the test below keeps them from being read. A fourth language needs an entry here, a
    // wider range check above and a case in NomeIdioma.
    static const char* const arquivos[] = {nullptr, nullptr, "vorka_es", "vorka_en"};
    if (idioma > 1) {
        auto t = std::make_unique<QTranslator>();
        // The translator is kept only when its catalogue loads; otherwise the local pointer frees
        // it and the interface shows the texts of the code.
        if (t->load(QString::fromLatin1(arquivos[idioma]), QStringLiteral(":/i18n"))) {
            QCoreApplication::installTranslator(t.get());
            m_tradutor = std::move(t);
        }
    }
    emit idiomaAlterado(idioma);
}

// Both members are children of this object, so Qt deletes them with it.
TDataModule_Library::TDataModule_Library(QObject* pai) : QObject(pai) {
    Database1 = new TDatabase(QStringLiteral("Data_Base"), this);
    Database1->setParams(ParametrosArmazenados());
    Database1->AfterConnect = &TDataModule_Library::Database1AfterConnect;
    siLangDispatcher_Main = new TsiLangDispatcher(this);
}

TDataModule_Library::~TDataModule_Library() {
    // Only the registered module clears the global, so destroying another instance leaves the
    // pointer in use intact.
    if (DataModule_Library == this) DataModule_Library = nullptr;
}

QStringList TDataModule_Library::ParametrosArmazenados() {
    // The password is not kept in the list; the connection reads it from the
    // deployment settings when it opens.
    return {
        QStringLiteral("SERVER NAME=") + Configuracao(QStringLiteral("Database/Server")).toString(),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + Configuracao(QStringLiteral("Database/User")).toString(),
        QStringLiteral("DEFAULT COMPANY=") + Configuracao(QStringLiteral("Database/DefaultCompany"), 1).toString(),
    };
}

// Returns one NAME=value line per row, in n_value order: a row named *BDE*LANGUAGE with c_value 2
// gives LANGUAGE=2. The rows are consumed, so a second call finds nothing unless the host writes
// them again.
QString TDataModule_Library::LerParametrosSessao() {
    Consulta q(QStringLiteral("data_base"));
    q.SQL(QStringLiteral("select * from vorka.vorka_session where name like '*BDE*%' order by n_value")).Open();
    QStringList linhas;
    while (!q.Eof()) {
        QString nome = q.Campo(QStringLiteral("name")).toString();
        nome.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        linhas << nome + u'=' + q.Campo(QStringLiteral("c_value")).toString();
        q.Next();
    }
    // The same query object is reused here, which is why the rows were first copied into the list.
    q.SQL(QStringLiteral("delete from vorka.vorka_session where name like '*BDE*%'")).ExecSQL();
    QString texto;
    for (const auto& l : std::as_const(linhas)) texto += l + u'\n';
    return texto;
}

void TDataModule_Library::Database1AfterConnect(TDatabase& origem, QSqlDatabase& conexao) {
    Consulta q(conexao);
    // Role password is a deployment setting; it is bound, never put in the text.
    q.SQL(QStringLiteral("SELECT vorka.habilitar_papel(:senha)"))
        .Bind(QStringLiteral("senha"), Configuracao(QStringLiteral("Database/RolePassword")).toString())
        .Open();
    if (PoolingPorTransacao()) {
        // A pooler in transaction mode carries no SET ROLE from one
        // transaction to the next: the role must be the login's default.
        q.SQL(QStringLiteral("SELECT current_user AS papel")).Open();
        const QString papel = q.Campo(QStringLiteral("papel")).toString();
        // PostgreSQL folds the unquoted VORKA_USER to lower case, and the comparison ignores case
        // so that either spelling passes.
        if (papel.compare(QLatin1String("vorka_user"), Qt::CaseInsensitive) != 0)
            throw EBancoDados(QStringLiteral("Com pooling por transação (Database/Pooling = transaction) o papel VORKA_USER "
                                             "deve ser o padrão do usuário \"%1\" no servidor: ALTER ROLE %1 SET role = 'vorka_user'; "
                                             "senão use pooling por sessão.")
                                  .arg(conexao.userName()));
    } else {
        q.SQL(QStringLiteral("SET ROLE VORKA_USER")).ExecSQL();
    }
    // DateStyle is one of the settings a pooler carries between sessions.
    q.SQL(QStringLiteral("SELECT VORKA.SET_NLS_PARAMETERS()")).Open();
    // A company that does not parse as a number falls back to 1, both for the server call and for
    // the local copy below.
    const auto empresa = StrToFloatOpt(origem.Param(QStringLiteral("DEFAULT COMPANY")));
    q.SQL(QStringLiteral("SELECT VORKA.PKG_VORKA_SET_EMPRESA(:empresa)"))
        .Bind(QStringLiteral("empresa"), empresa.value_or(1.0))
        .Open();
    DefinirEmpresaDaSessao(static_cast<qlonglong>(empresa.value_or(1.0)));
}

void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    Consulta q(QStringLiteral("Data_Base"));
    q.SQL(QStringLiteral("SELECT VORKA.PKG_VORKA_SET_EMPRESA(:empresa)")).Bind(QStringLiteral("empresa"), codigo_empresa).Open();
    // Set after the server call, so an exception from the statement leaves the local company
    // unchanged.
    DefinirEmpresaDaSessao(static_cast<qlonglong>(codigo_empresa));
}

void SincronizarDataModule(QSqlDatabase* handle) {
    if (!DataModule_Library) DataModule_Library = new TDataModule_Library(QCoreApplication::instance());
    auto* db = DataModule_Library->Database1;
    // Datasets and connection are closed before the handle is checked, so a null handle throws
    // with the previous connection already closed.
    db->FecharDataSets();
    db->Fechar();
    if (!handle) throw EBancoDados(QStringLiteral("Conexão do sistema inválida."));
    // The handle is attached twice: first so that LerParametrosSessao can query through it, then
    // again once the parameters it returned have replaced the old list.
    db->AnexarHandle(*handle);
    const QString texto = DataModule_Library->LerParametrosSessao();
    db->DesanexarHandle();
    db->setParams(texto.split(u'\n', Qt::SkipEmptyParts));
    db->AnexarHandle(*handle);
    // Behind a pooler in transaction mode the company stays on this side.
    if (PoolingPorTransacao()) {
        const auto empresa = StrToFloatOpt(db->Param(QStringLiteral("DEFAULT COMPANY")));
        DefinirEmpresaDaSessao(static_cast<qlonglong>(empresa.value_or(1.0)));
    }
    // Without a numeric LANGUAGE the interface goes to 1, Portuguese, whatever language was active
    // before.
    const int idioma = static_cast<int>(StrToIntDef(db->Param(QStringLiteral("LANGUAGE")), 1));
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(idioma);
}

}  // namespace vorka
