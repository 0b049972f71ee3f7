#pragma once
// Database access: the library's connection component and temporary queries.
//
// A connection component (TDatabase) is either attached to the host's open
// connection (shared, never closed by us), or opens a connection of its own
// with its stored parameters. Qt connections belong to one thread: on the UI
// thread the component answers the attached or own connection; any other
// thread gets a connection of its own opened with the same parameters, run
// through the after-connect handler, and closed when that thread ends.
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace vorka {

struct ConsultaPreparada;

// Something kept open on a connection that must close when the connection
// is taken away (DBSync closes every dataset first).
class DataSetAberto {
public:
    virtual ~DataSetAberto() = default;
    virtual void fecharDataSet() = 0;
};

// Where a database's connections go, for a probe off the user-interface
// thread (no password: the probe does not log in).
struct TServidorBanco {
    QString host;   // name, address or socket folder; several: comma-separated
    int porta = -1;
    QString banco, usuario;
    QString portas; // several hosts: one port each, comma-separated (porta -1)
};

// "SERVER NAME" / Database/Server text: host:port/database, or
// h1:p1,h2:p2/database for a primary and its standbys (any port may be left
// out). No user in it.
TServidorBanco LerServidor(const QString& texto);
QString TextoServidor(const TServidorBanco& s);
// Connect options (";key=value" items to append) that a server with several
// hosts needs: the port list and target_session_attrs=read-write.
QString OpcoesServidor(const TServidorBanco& s);
// Where an open or configured Qt connection goes, its port list included.
TServidorBanco ServidorDaConexao(const QSqlDatabase& db);

// Whether a PostgreSQL server answers there (libpq's ping, bounded by the
// connect time-out of every connection). Blocks: never on the user-interface
// thread. False with the reason in `texto`.
bool ServidorResponde(const TServidorBanco& servidor, QString* texto = nullptr);

class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(const QString& nome, QObject* pai = nullptr);
    ~TDatabase() override;

    QString DatabaseName() const { return m_nome; }

    // Parameter list, NAME=VALUE lines.
    QStringList Params() const;
    void setParams(const QStringList& p);
    QString Param(const QString& chave) const;

    // Attaches to the host's connection (shared).
    void AnexarHandle(const QSqlDatabase& host);
    void DesanexarHandle();
    bool Anexado() const;
    // Closes the own connection, if any, and every per-thread connection
    // still registered; detaches.
    void Fechar();
    bool Conectado() const;

    void RegistrarDataSet(DataSetAberto* d);
    void RemoverDataSet(DataSetAberto* d);
    void FecharDataSets();

    // The connection for the calling thread, opened when needed. A lost one
    // is replaced by a new one, except inside a TCicloConexao that has used
    // it already. On the UI thread a lost host connection is left to the
    // host: the component goes on with one of its own until the next attach.
    QSqlDatabase Conexao();
    // Whether the calling thread's connection, if it has one, is lost (see
    // ConexaoPerdida); never opens one.
    bool ConexaoDaThreadPerdida(QString* texto = nullptr);

    // Where its connections go: the host's connection's server when
    // attached, else its own parameters. On the user-interface thread.
    TServidorBanco Servidor() const;

    // Runs on every connection the component opens itself (never on attach).
    std::function<void(TDatabase& origem, QSqlDatabase& conexao)> AfterConnect;

private:
    TServidorBanco servidorProprio() const;
    QSqlDatabase abrirPropria(const QString& nomeConexao);
    QSqlDatabase abrirNova(const QString& nomeConexao, bool substituiPerdida);
    QSqlDatabase conexaoDaThread();

    QString m_nome;
    mutable QMutex m_mutex;
    QStringList m_params;
    QString m_conexaoHost;      // Qt connection name of the attached host connection
    QString m_conexaoPropria;   // Qt connection name of the own UI-thread connection
    bool m_hostPerdido = false; // the attached host connection was found lost
    bool m_propriaPerdida = false; // lost, and not made again yet
    QSet<DataSetAberto*> m_datasets;
    quint64 m_geracao = 0;      // bumps when attachment changes; per-thread clones follow
};

// While one lives on a worker thread, that thread's connections keep their
// generation: a DBSync meanwhile switches them only after it ends. The
// reading thread holds one per cycle, so a box's transaction never spans two
// connections.
class TCicloConexao {
public:
    TCicloConexao();
    ~TCicloConexao();
    TCicloConexao(const TCicloConexao&) = delete;
    TCicloConexao& operator=(const TCicloConexao&) = delete;
};

// True when the connection is gone: closed, or closed by the server (its
// goodbye or the end of the stream already arrived). Reads only what is
// already waiting on the socket: no round trip, no wait. `texto` gets the
// driver's account of the failure.
bool ConexaoPerdida(const QSqlDatabase& db, QString* texto = nullptr);
// The operator's text of a lost connection, with the driver's or server's words.
QString TextoConexaoPerdida(const QString& detalhe);
// Raises an error of `db` (a failed statement, or a transaction's begin or
// commit): EConexaoPerdida when the connection is gone (the server's
// shutdown codes say so before the stream ends), else EBancoDados; the text
// is never empty.
[[noreturn]] void LancarErroBanco(const QSqlError& erro, const QSqlDatabase& db);

// Whether the station's connections go through a pooler in transaction mode
// (setting Database/Pooling = transaction): then nothing is kept on a server
// session between transactions. Statements are sent whole, with their values
// as quoted literals (no server-side prepared statement), and the session
// settings the pooler does not carry (the role, the company) come from the
// login's defaults or stay on this side.
bool PoolingPorTransacao();

// The company of the station's sessions as the library last set it (null
// when never set), for where the server session cannot keep it.
QVariant EmpresaDaSessao();
void DefinirEmpresaDaSessao(const QVariant& empresa);

// Registered connection components, found by name without regard to case.
void RegistrarConexao(TDatabase* db);
void RemoverConexao(TDatabase* db);
TDatabase* ProcurarConexao(const QString& nome);

// The Qt connection for the calling thread behind a connection name
// ("Data_Base" or any registered name, any case; else a plain Qt connection).
QSqlDatabase ConexaoPorNome(const QString& nome);

// SQL text of a named resource statement (":/sql/<nome>.sql").
QString SqlRecurso(const QString& nome);

// The type a bound value has in the statement. A free value takes the type
// its place in the statement gives it (a bare ":x" in the select list reads
// as text); a typed one is seen with its own type wherever it stands.
enum class TipoBind { Livre, Inteiro, Numero, DataHora, Data };

// A temporary query on a named connection: text, named binds, open or
// execute, field access by name without regard to case. Errors raise
// EBancoDados with the server's raw text.
class Consulta : public DataSetAberto {
public:
    explicit Consulta(const QString& conexao = QStringLiteral("Data_Base"));
    explicit Consulta(QSqlDatabase db);
    ~Consulta() override;
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    Consulta& SQL(const QString& texto);
    Consulta& Recurso(const QString& nome);   // SQL from a resource file
    QString Texto() const { return m_texto; }
    Consulta& Bind(const QString& nome, const QVariant& valor, TipoBind tipo = TipoBind::Livre);

    void Open();
    void ExecSQL();
    void Close();
    void fecharDataSet() override { Close(); }

    bool Active() const { return m_ativa; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_vazia; }
    void Next();
    int RowsAffected() const;

    bool TemCampo(const QString& nome) const;
    QVariant Campo(const QString& nome) const;
    QVariant Campo(int indice) const;
    QSqlRecord Registro() const;
    QSqlQuery& Query() { return *m_atual; }
    QSqlDatabase Banco() const { return m_db; }

private:
    bool preparar();
    bool executar();
    void soltarPreparada();
    [[noreturn]] void falhar() const;

    QSqlDatabase m_db;
    TDatabase* m_dono = nullptr;
    QSqlQuery m_q;
    // On a worker thread's own connection the statement kept prepared there
    // (see TomarPreparada); m_atual is the query in use.
    std::shared_ptr<ConsultaPreparada> m_prep;
    QSqlQuery* m_atual = &m_q;
    QString m_texto;
    QString m_textoDireto;   // the statement with its values written in (pooling by transaction)
    struct Vinculo {
        QString nome;   // with the leading colon
        QVariant valor;
        TipoBind tipo;
    };
    QVector<Vinculo> m_binds;
    bool m_ativa = false, m_eof = true, m_vazia = true;
};

}  // namespace vorka
