#include "common/banco.h"

#include "common/configuracao.h"
#include "common/erros.h"
#include "common/metricas.h"
#include "common/sql_parametros.h"
#include "common/thread_ui.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <QThreadStorage>

#include <cmath>
#include <poll.h>
#include <utility>
#include <vector>
#include <postgresql/libpq-fe.h>

namespace vorka {

// A statement kept prepared on one connection of one thread.
struct ConsultaPreparada {
    explicit ConsultaPreparada(const QSqlDatabase& db) : q(db) {}
    QSqlQuery q;
    bool preparada = false;
    bool emUso = false;
};

namespace {

QAtomicInteger<quint64> g_contadorConexoes;

QString NovoNomeConexao(const QString& base) {
    // The address keeps names apart when two copies of this code share one Qt.
    return QStringLiteral("vorka_%1_%2_%3").arg(base).arg(quintptr(&g_contadorConexoes), 0, 16).arg(g_contadorConexoes.fetchAndAddRelaxed(1));
}

// Connections a worker thread opened; closed when the thread ends. Each
// keeps its statements prepared on the server (one round trip per run
// instead of PREPARE, EXECUTE and DEALLOCATE); they go with the connection.
struct ConexoesDaThread {
    struct Item {
        QString nomeQt;
        quint64 geracao;
        quint64 ciclo;   // last cycle that used it (0: none)
        std::shared_ptr<QHash<QString, std::shared_ptr<ConsultaPreparada>>> preparadas =
            std::make_shared<QHash<QString, std::shared_ptr<ConsultaPreparada>>>();
        // Drops the connection with its kept statements. The driver goes
        // first, so the statements end without a DEALLOCATE each: the
        // server drops them with the session, and a lost connection could
        // not run them anyway.
        void Soltar() const {
            auto kept = std::exchange(*preparadas, {});
            QSqlDatabase::removeDatabase(nomeQt);
            kept.clear();
        }
    };
    QHash<const TDatabase*, Item> itens;
    // Lost and not made again yet: a later failed attempt is still the lost
    // connection, not a fresh error of its own.
    QSet<const TDatabase*> perdidas;
    int ciclos = 0;          // TCicloConexao alive on this thread
    quint64 cicloAtual = 0;  // numbers the cycles
    ~ConexoesDaThread() {
        for (const auto& i : std::as_const(itens)) i.Soltar();
    }
};
QThreadStorage<ConexoesDaThread*> g_conexoesThread;

ConexoesDaThread* ConexoesDestaThread() {
    if (!g_conexoesThread.hasLocalData()) g_conexoesThread.setLocalData(new ConexoesDaThread);
    return g_conexoesThread.localData();
}

// More distinct texts than a station runs: texts built per value (not bound)
// would otherwise grow the cache.
constexpr qsizetype kMaxPreparadas = 256;

// The kept statement for `texto` on this thread's connection `nomeQt`, taken
// for use; null when the connection is not one of this thread's or the
// statement is in use already (a nested run prepares its own).
std::shared_ptr<ConsultaPreparada> TomarPreparada(const QString& nomeQt, const QString& texto) {
    if (nomeQt.isEmpty() || !g_conexoesThread.hasLocalData() || PoolingPorTransacao()) return nullptr;
    for (auto& i : g_conexoesThread.localData()->itens) {
        if (i.nomeQt != nomeQt) continue;
        auto& mapa = *i.preparadas;
        auto it = mapa.find(texto);
        if (it != mapa.end()) {
            if ((*it)->emUso) return nullptr;
            (*it)->emUso = true;
            return *it;
        }
        if (mapa.size() >= kMaxPreparadas) {
            for (auto k = mapa.begin(); k != mapa.end();) k = (*k)->emUso ? std::next(k) : mapa.erase(k);
        }
        auto p = std::make_shared<ConsultaPreparada>(QSqlDatabase::database(nomeQt, false));
        p->emUso = true;
        mapa.insert(texto, p);
        return p;
    }
    return nullptr;
}

QMutex g_mutexRegistro;
QList<TDatabase*> g_registro;

// The plant's dates are wall-clock values (no zone). The driver would send a
// date-time as UTC with a zone, which the server shifts into its own zone;
// as plain text it stays the wall-clock value the station meant.
QVariant ValorParaBind(const QVariant& v) {
    if (v.isNull()) return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return v;
    }
}

// NUMBER columns of the plant are numeric here; a number typed as numeric
// compares with them in their own type.
QString NomeTipoSql(TipoBind t) {
    switch (t) {
    case TipoBind::Inteiro: return QStringLiteral("integer");
    case TipoBind::Numero: return QStringLiteral("numeric");
    case TipoBind::DataHora: return QStringLiteral("timestamp");
    case TipoBind::Data: return QStringLiteral("date");
    case TipoBind::Livre: break;
    }
    return QString();
}

// libpq's handle behind a Qt PostgreSQL connection (null for other drivers).
PGconn* HandlePg(const QSqlDatabase& db) {
    const QSqlDriver* d = db.driver();
    if (!d) return nullptr;
    const QVariant h = d->handle();
    // Qt names it by the struct behind the typedef.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

QString TextoPg(PGconn* c) {
    QString t = QString::fromUtf8(PQerrorMessage(c)).simplified();
    return t.isEmpty() ? QStringLiteral("o servidor fechou a conexão.") : t;
}

// Options of every connection the library opens: a server that drops off the
// network (no goodbye) is noticed in seconds rather than at TCP's own pace.
// Unix-socket connections ignore the TCP ones.
constexpr int kTempoConexaoS = 10;
const QString kOpcoesConexao = QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                                              "keepalives_count=3;tcp_user_timeout=10000")
                                   .arg(kTempoConexaoS);

// What the connection is for, as the server lists it (pg_stat_activity):
// the opening thread's name, which says its purpose.
QString NomeAplicacao() {
    QString nome = QThread::currentThread()->objectName();
    if (nome.isEmpty()) nome = NaThreadUI() ? QStringLiteral("janela") : QStringLiteral("thread");
    nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return nome.startsWith(QLatin1String("vorka")) ? nome : QStringLiteral("vorka_") + nome;
}

}  // namespace

// "SERVER NAME" is host:port/database (host may be a socket folder), or
// several host:port items separated by commas for a primary and its standbys.
TServidorBanco LerServidor(const QString& texto) {
    TServidorBanco p;
    QString s = texto.trimmed();
    const qsizetype barra = s.lastIndexOf(u'/');
    if (barra > 0) {
        p.banco = s.mid(barra + 1);
        s = s.left(barra);
    }
    QStringList hosts, portas;
    for (QString item : s.split(u',')) {
        item = item.trimmed();
        QString porta;
        const qsizetype dois = item.lastIndexOf(u':');
        if (dois > 0) {
            bool ok = false;
            const int n = item.mid(dois + 1).toInt(&ok);
            if (ok) {
                porta = QString::number(n);
                item = item.left(dois);
            }
        }
        hosts << item;
        portas << porta;
    }
    p.host = hosts.join(u',');
    if (hosts.size() == 1) {
        if (!portas[0].isEmpty()) p.porta = portas[0].toInt();
    } else if (!portas.join(QString()).isEmpty()) {
        // libpq: one port per host, an empty item is the default port.
        p.portas = portas.join(u',');
    }
    return p;
}

QString TextoServidor(const TServidorBanco& s) {
    if (s.host.isEmpty() && s.banco.isEmpty()) return {};
    const QStringList hosts = s.host.split(u',');
    QStringList portas = s.portas.split(u',');
    if (s.portas.isEmpty()) portas = QStringList(hosts.size(), s.porta > 0 ? QString::number(s.porta) : QString());
    QStringList itens;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString porta = i < portas.size() ? portas[i] : QString();
        itens << (porta.isEmpty() ? hosts[i] : hosts[i] + u':' + porta);
    }
    return itens.join(u',') + u'/' + s.banco;
}

QString OpcoesServidor(const TServidorBanco& s) {
    if (!s.host.contains(u',')) return {};
    // The driver takes a single port; the list goes as a connect option
    // (libpq keeps the last value of a keyword). Only a primary takes writes:
    // after a failover every connection lands on the promoted standby.
    QString r = QStringLiteral(";target_session_attrs=read-write");
    if (!s.portas.isEmpty()) r += QStringLiteral(";port=") + s.portas;
    return r;
}

TServidorBanco ServidorDaConexao(const QSqlDatabase& db) {
    TServidorBanco s{db.hostName(), db.port(), db.databaseName(), db.userName(), {}};
    if (s.host.contains(u',')) {
        for (const QString& opcao : db.connectOptions().split(u';', Qt::SkipEmptyParts)) {
            const QString o = opcao.trimmed();
            if (o.startsWith(QLatin1String("port="))) s.portas = o.mid(5);
        }
        if (!s.portas.isEmpty()) s.porta = -1;
    }
    return s;
}

namespace {
QAtomicInteger<int> g_pooling{-1};   // -1: not read yet
QMutex g_mutexEmpresa;
QVariant g_empresa;

bool LerPooling() {
    const bool t = Configuracao(QStringLiteral("Database/Pooling")).toString().trimmed().compare(QLatin1String("transaction"),
                                                                                                 Qt::CaseInsensitive) == 0;
    g_pooling.storeRelaxed(t ? 1 : 0);
    return t;
}

// A value as a quoted literal: the server gives it the type its place asks
// for, as it does to a parameter. Quotes are escaped by the driver.
QString Literal(const QSqlDatabase& db, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QStringLiteral("NULL");
    QString texto;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        texto = std::isfinite(d) && std::abs(d) < 1e15 && d == std::floor(d) ? QString::number(qint64(d))
                                                                              : QString::number(d, 'f', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::QByteArray: {
        QSqlField f(QString(), QMetaType{QMetaType::QByteArray});
        f.setValue(v);
        return db.driver()->formatValue(f);
    }
    default: texto = ValorParaBind(v).toString(); break;
    }
    QSqlField f(QString(), QMetaType{QMetaType::QString});
    f.setValue(texto);
    return db.driver()->formatValue(f);
}
}  // namespace

bool PoolingPorTransacao() {
    const int p = g_pooling.loadRelaxed();
    return p < 0 ? LerPooling() : p == 1;
}

QVariant EmpresaDaSessao() {
    QMutexLocker l(&g_mutexEmpresa);
    return g_empresa;
}

void DefinirEmpresaDaSessao(const QVariant& empresa) {
    QMutexLocker l(&g_mutexEmpresa);
    g_empresa = empresa;
}

QString TextoConexaoPerdida(const QString& detalhe) {
    return QStringLiteral("Conexão com o banco de dados perdida: ") + detalhe.simplified();
}

bool ConexaoPerdida(const QSqlDatabase& db, QString* texto) {
    auto perdida = [texto](const QString& t) {
        if (texto) *texto = TextoConexaoPerdida(t);
        return true;
    };
    if (!db.isValid() || !db.isOpen()) return perdida(QStringLiteral("a conexão está fechada."));
    PGconn* c = HandlePg(db);
    if (!c) return false;
    if (PQstatus(c) == CONNECTION_BAD) return perdida(TextoPg(c));
    const int fd = PQsocket(c);
    if (fd < 0) return perdida(TextoPg(c));
    // Whatever waits is only buffered here (rows of an open result, a
    // notice); libpq parses it later. The end of the stream marks the
    // connection bad. A server that shuts down sends its goodbye and then
    // closes: one read takes the goodbye only, so read while more waits (a
    // few times: a live connection has nothing more to say).
    for (int i = 0; i < 4; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        if (!PQconsumeInput(c) || PQstatus(c) == CONNECTION_BAD) return perdida(TextoPg(c));
    }
    return false;
}

TDatabase::TDatabase(const QString& nome, QObject* pai) : QObject(pai), m_nome(nome) {
    RegistrarConexao(this);
}

TDatabase::~TDatabase() {
    RemoverConexao(this);
    Fechar();
}

QStringList TDatabase::Params() const {
    QMutexLocker l(&m_mutex);
    return m_params;
}

void TDatabase::setParams(const QStringList& p) {
    QMutexLocker l(&m_mutex);
    m_params = p;
}

QString TDatabase::Param(const QString& chave) const {
    QMutexLocker l(&m_mutex);
    for (const QString& linha : m_params) {
        const qsizetype igual = linha.indexOf(u'=');
        if (igual < 0) continue;
        if (linha.left(igual).compare(chave, Qt::CaseInsensitive) == 0) return linha.mid(igual + 1);
    }
    return QString();
}

void TDatabase::AnexarHandle(const QSqlDatabase& host) {
    if (!host.isValid()) throw EBancoDados(QStringLiteral("Conexão do sistema inválida."));
    if (!host.isOpen()) throw EBancoDados(QStringLiteral("A conexão do sistema não está aberta."));
    LerPooling();
    QMutexLocker l(&m_mutex);
    m_conexaoHost = host.connectionName();
    m_hostPerdido = false;
    ++m_geracao;
}

void TDatabase::DesanexarHandle() {
    QMutexLocker l(&m_mutex);
    m_conexaoHost.clear();
    m_hostPerdido = false;
    ++m_geracao;
}

bool TDatabase::Anexado() const {
    QMutexLocker l(&m_mutex);
    return !m_conexaoHost.isEmpty();
}

bool TDatabase::Conectado() const {
    QMutexLocker l(&m_mutex);
    if (!m_conexaoHost.isEmpty()) return true;
    return !m_conexaoPropria.isEmpty();
}

void TDatabase::Fechar() {
    QString propria;
    {
        QMutexLocker l(&m_mutex);
        propria = m_conexaoPropria;
        m_conexaoPropria.clear();
        m_conexaoHost.clear();
        m_hostPerdido = false;
        ++m_geracao;
    }
    if (!propria.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(propria, false);
            if (db.isValid()) db.close();
        }
        QSqlDatabase::removeDatabase(propria);
    }
}

void TDatabase::RegistrarDataSet(DataSetAberto* d) {
    QMutexLocker l(&m_mutex);
    m_datasets.insert(d);
}

void TDatabase::RemoverDataSet(DataSetAberto* d) {
    QMutexLocker l(&m_mutex);
    m_datasets.remove(d);
}

void TDatabase::FecharDataSets() {
    QList<DataSetAberto*> lista;
    {
        QMutexLocker l(&m_mutex);
        lista = m_datasets.values();
    }
    for (auto* d : lista) d->fecharDataSet();
}

TServidorBanco TDatabase::servidorProprio() const {
    QString servidor = Param(QStringLiteral("SERVER NAME"));
    if (servidor.isEmpty()) servidor = Configuracao(QStringLiteral("Database/Server")).toString();
    TServidorBanco p = LerServidor(servidor);
    p.usuario = Param(QStringLiteral("USER NAME"));
    if (p.usuario.isEmpty()) p.usuario = Configuracao(QStringLiteral("Database/User")).toString();
    return p;
}

TServidorBanco TDatabase::Servidor() const {
    QString host;
    {
        QMutexLocker l(&m_mutex);
        host = m_conexaoHost;
    }
    if (!host.isEmpty()) {
        // The own connection is a clone of it: the same server.
        const QSqlDatabase db = QSqlDatabase::database(host, false);
        if (db.isValid()) return ServidorDaConexao(db);
    }
    return servidorProprio();
}

bool ServidorResponde(const TServidorBanco& servidor, QString* texto) {
    const QByteArray host = servidor.host.toUtf8(), porta = QByteArray::number(servidor.porta),
                     banco = servidor.banco.toUtf8(), usuario = servidor.usuario.toUtf8(),
                     prazo = QByteArray::number(kTempoConexaoS), portas = servidor.portas.toUtf8();
    std::vector<const char*> chaves, valores;
    const auto par = [&](const char* chave, const QByteArray& valor) {
        if (valor.isEmpty()) return;
        chaves.push_back(chave);
        valores.push_back(valor.constData());
    };
    par("host", host);
    if (servidor.porta > 0) par("port", porta);
    // Several hosts: any of them answering is enough to try connecting again;
    // the connection itself then looks for the one that takes writes.
    par("port", portas);
    par("dbname", banco);
    par("user", usuario);
    par("connect_timeout", prazo);
    chaves.push_back(nullptr);
    valores.push_back(nullptr);
    QString motivo;
    switch (PQpingParams(chaves.data(), valores.data(), 0)) {
    case PQPING_OK: return true;
    case PQPING_REJECT: motivo = QStringLiteral("o servidor não aceita conexões agora."); break;
    case PQPING_NO_RESPONSE: motivo = QStringLiteral("o servidor não responde."); break;
    default: motivo = QStringLiteral("os parâmetros de conexão não servem."); break;
    }
    if (texto) *texto = motivo;
    return false;
}

QSqlDatabase TDatabase::abrirPropria(const QString& nomeConexao) {
    LerPooling();
    QString hostQt;
    {
        QMutexLocker l(&m_mutex);
        hostQt = m_conexaoHost;
    }
    QSqlDatabase db;
    QString opcoes;
    if (!hostQt.isEmpty()) {
        // Same server, user and password as the host's connection.
        db = QSqlDatabase::cloneDatabase(hostQt, nomeConexao);
        opcoes = OpcoesServidor(ServidorDaConexao(db));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeConexao);
        const TServidorBanco p = servidorProprio();
        db.setHostName(p.host);
        if (p.porta > 0) db.setPort(p.porta);
        db.setDatabaseName(p.banco);
        db.setUserName(p.usuario);
        QString senha = Param(QStringLiteral("PASSWORD"));
        if (senha.isEmpty()) senha = Configuracao(QStringLiteral("Database/Password")).toString();
        db.setPassword(senha);
        opcoes = OpcoesServidor(p);
    }
    db.setConnectOptions(kOpcoesConexao + opcoes + QStringLiteral(";application_name=") + NomeAplicacao());
    if (!db.open()) {
        const QString erro = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(nomeConexao);
        throw ESemConexao(erro);
    }
    if (AfterConnect) {
        try {
            AfterConnect(*this, db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nomeConexao);
            throw;
        }
    }
    return db;
}

QSqlDatabase TDatabase::conexaoDaThread() {
    auto* c = ConexoesDestaThread();
    quint64 geracao;
    {
        QMutexLocker l(&m_mutex);
        geracao = m_geracao;
    }
    auto it = c->itens.find(this);
    const quint64 ciclo = c->ciclos > 0 ? c->cicloAtual : 0;
    bool perdida = c->perdidas.contains(this);
    if (it != c->itens.end()) {
        // Once a cycle has used the connection it stays, whatever its state:
        // a statement on a new one would fall outside the open transaction.
        const bool fixa = ciclo != 0 && it->ciclo == ciclo;
        if (it->geracao == geracao || fixa) {
            QSqlDatabase db = QSqlDatabase::database(it->nomeQt, false);
            if (fixa || !ConexaoPerdida(db)) {
                it->ciclo = ciclo;
                return db;
            }
        }
        it->Soltar();
        c->itens.erase(it);
        perdida = true;
    }
    const QString nome = NovoNomeConexao(m_nome);
    QSqlDatabase db;
    try {
        db = abrirNova(nome, perdida);
    } catch (const EConexaoPerdida&) {
        c->perdidas.insert(this);
        throw;
    }
    c->perdidas.remove(this);
    c->itens.insert(this, {nome, geracao, ciclo});
    return db;
}

QSqlDatabase TDatabase::abrirNova(const QString& nomeConexao, bool substituiPerdida) {
    try {
        QSqlDatabase db = abrirPropria(nomeConexao);
        if (substituiPerdida) metricas::ReconexaoBanco();
        return db;
    } catch (const EConexaoPerdida&) {
        throw;
    } catch (const EBancoDados& e) {
        // The server still away: the operator hears of the lost connection.
        if (substituiPerdida) throw EConexaoPerdida(TextoConexaoPerdida(e.mensagem()));
        throw;
    }
}

QSqlDatabase TDatabase::Conexao() {
    if (!NaThreadUI()) return conexaoDaThread();
    QString host, propria;
    bool hostPerdido, perdida = false;
    {
        QMutexLocker l(&m_mutex);
        host = m_conexaoHost;
        propria = m_conexaoPropria;
        hostPerdido = m_hostPerdido;
        perdida = m_propriaPerdida;
    }
    perdida = perdida || (hostPerdido && !host.isEmpty());
    if (!host.isEmpty() && !hostPerdido) {
        QSqlDatabase db = QSqlDatabase::database(host, false);
        if (!ConexaoPerdida(db)) return db;
        // The host's connection is the host's to mend; until it attaches
        // again the library goes on with one of its own (same parameters).
        QMutexLocker l(&m_mutex);
        if (m_conexaoHost == host) m_hostPerdido = true;
        perdida = true;
    }
    if (!propria.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(propria, false);
        if (!ConexaoPerdida(db)) return db;
        {
            QMutexLocker l(&m_mutex);
            if (m_conexaoPropria == propria) m_conexaoPropria.clear();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(propria);
        perdida = true;
    }
    // Neither attached nor connected (or both lost): connect by ourselves.
    const QString nome = NovoNomeConexao(m_nome);
    QSqlDatabase db;
    try {
        db = abrirNova(nome, perdida);
    } catch (const EConexaoPerdida&) {
        QMutexLocker l(&m_mutex);
        m_propriaPerdida = true;
        throw;
    }
    QMutexLocker l(&m_mutex);
    m_propriaPerdida = false;
    m_conexaoPropria = nome;
    return db;
}

bool TDatabase::ConexaoDaThreadPerdida(QString* texto) {
    QString nomeQt;
    if (NaThreadUI()) {
        QMutexLocker l(&m_mutex);
        nomeQt = !m_conexaoHost.isEmpty() && !m_hostPerdido ? m_conexaoHost : m_conexaoPropria;
    } else if (g_conexoesThread.hasLocalData()) {
        const auto& itens = g_conexoesThread.localData()->itens;
        auto it = itens.constFind(this);
        if (it != itens.constEnd()) nomeQt = it->nomeQt;
    }
    if (nomeQt.isEmpty()) return false;
    return ConexaoPerdida(QSqlDatabase::database(nomeQt, false), texto);
}

TCicloConexao::TCicloConexao() {
    if (NaThreadUI()) return;
    auto* c = ConexoesDestaThread();
    ++c->ciclos;
    ++c->cicloAtual;
}

TCicloConexao::~TCicloConexao() {
    if (!NaThreadUI()) --ConexoesDestaThread()->ciclos;
}

void RegistrarConexao(TDatabase* db) {
    QMutexLocker l(&g_mutexRegistro);
    g_registro.prepend(db);
}

void RemoverConexao(TDatabase* db) {
    QMutexLocker l(&g_mutexRegistro);
    g_registro.removeAll(db);
}

TDatabase* ProcurarConexao(const QString& nome) {
    QMutexLocker l(&g_mutexRegistro);
    for (auto* d : std::as_const(g_registro))
        if (d->DatabaseName().compare(nome, Qt::CaseInsensitive) == 0) return d;
    return nullptr;
}

QSqlDatabase ConexaoPorNome(const QString& nome) {
    if (auto* d = ProcurarConexao(nome)) return d->Conexao();
    QSqlDatabase db = QSqlDatabase::database(nome, true);
    if (!db.isValid()) throw EBancoDados(QStringLiteral("Conexão \"%1\" não encontrada.").arg(nome));
    return db;
}

QString SqlRecurso(const QString& nome) {
    static QMutex mutex;
    static QHash<QString, QString> cache;
    QMutexLocker l(&mutex);
    auto it = cache.constFind(nome);
    if (it != cache.constEnd()) return *it;
    QFile f(QStringLiteral(":/sql/%1.sql").arg(nome));
    if (!f.open(QIODevice::ReadOnly)) throw EVorka(QStringLiteral("Instrução SQL \"%1\" não encontrada.").arg(nome));
    const QString texto = QString::fromUtf8(f.readAll());
    cache.insert(nome, texto);
    return texto;
}

Consulta::Consulta(const QString& conexao) {
    m_dono = ProcurarConexao(conexao);
    m_db = m_dono ? m_dono->Conexao() : ConexaoPorNome(conexao);
    m_q = QSqlQuery(m_db);
    if (m_dono && !NaThreadUI()) m_dono = nullptr;  // only UI-thread datasets are tracked
}

Consulta::Consulta(QSqlDatabase db) : m_db(db), m_q(db) {}

Consulta::~Consulta() { Close(); }

Consulta& Consulta::SQL(const QString& texto) {
    Close();
    m_texto = texto;
    m_binds.clear();
    return *this;
}

Consulta& Consulta::Recurso(const QString& nome) { return SQL(SqlRecurso(nome)); }

Consulta& Consulta::Bind(const QString& nome, const QVariant& valor, TipoBind tipo) {
    QString n = nome.startsWith(u':') ? nome : u':' + nome;
    for (auto& b : m_binds)
        if (b.nome.compare(n, Qt::CaseInsensitive) == 0) {
            b.valor = valor;
            b.tipo = tipo;
            return *this;
        }
    m_binds.append({n, valor, tipo});
    return *this;
}

void LancarErroBanco(const QSqlError& e, const QSqlDatabase& db) {
    QString t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.text().trimmed();
    // Shutdown or crash of the server, or no connection at all.
    const QString codigo = e.nativeErrorCode();
    const bool codigoDePerda = codigo.startsWith(QLatin1String("08")) || codigo == QLatin1String("57P01") ||
                               codigo == QLatin1String("57P02") || codigo == QLatin1String("57P03");
    QString perda;
    if (ConexaoPerdida(db, &perda) || codigoDePerda) {
        // The server's own words when it gave any ("terminating connection
        // due to administrator command"); a closed connection gives none.
        throw EConexaoPerdida(t.isEmpty() ? perda : TextoConexaoPerdida(t));
    }
    if (t.isEmpty()) t = QStringLiteral("Falha no banco de dados sem mensagem do servidor.");
    throw EBancoDados(t);
}

void Consulta::falhar() const { LancarErroBanco(m_atual->lastError(), m_db); }

void Consulta::soltarPreparada() {
    if (!m_prep) return;
    m_prep->emUso = false;
    m_prep.reset();
    m_atual = &m_q;
}

bool Consulta::preparar() {
    soltarPreparada();
    m_textoDireto.clear();
    m_q.finish();
    m_q.setForwardOnly(true);
    const QStringList nomesTexto = ParametrosSql(m_texto);
    // Statements without parameters run directly (utility statements cannot
    // be prepared on the server).
    if (nomesTexto.isEmpty() && m_binds.isEmpty()) return false;
    // The server sees a parameter as untyped text unless the statement
    // says otherwise: typed binds are cast to their type where they stand.
    const QString texto = TiparParametrosSql(m_texto, [this](const QString& nome) {
        for (const auto& b : std::as_const(m_binds))
            if (b.nome.mid(1).compare(nome, Qt::CaseInsensitive) == 0) return NomeTipoSql(b.tipo);
        return QString();
    });
    if (PoolingPorTransacao()) {
        // Nothing prepared on a server session the pooler may give to
        // another station between two statements.
        for (const auto& b : std::as_const(m_binds)) {
            bool existe = false;
            for (const QString& n : nomesTexto) existe = existe || n.compare(b.nome.mid(1), Qt::CaseInsensitive) == 0;
            if (!existe) throw EBancoDados(QStringLiteral("Parâmetro \"%1\" não existe na instrução.").arg(b.nome.mid(1)));
        }
        m_textoDireto = SubstituirParametrosSql(texto, [this](const QString& nome) {
            for (const auto& b : std::as_const(m_binds))
                if (b.nome.mid(1).compare(nome, Qt::CaseInsensitive) == 0) return Literal(m_db, b.valor);
            return QStringLiteral("NULL");
        });
        return false;
    }
    m_prep = TomarPreparada(m_db.connectionName(), texto);
    if (m_prep) {
        m_atual = &m_prep->q;
        if (!m_prep->preparada) {
            m_atual->setForwardOnly(true);
            if (!m_atual->prepare(texto)) falhar();
            m_prep->preparada = true;
        } else {
            // Nothing of the previous run's values stays bound.
            for (const QString& n : nomesTexto) m_atual->bindValue(u':' + n, QVariant());
        }
    } else if (!m_q.prepare(texto)) {
        falhar();
    }
    // Bind by name without regard to case; Qt matches placeholders exactly,
    // so bind onto the spelling used in the text.
    for (const auto& b : std::as_const(m_binds)) {
        bool ligado = false;
        for (const QString& nomeTexto : nomesTexto) {
            if (nomeTexto.compare(b.nome.mid(1), Qt::CaseInsensitive) == 0) {
                m_atual->bindValue(u':' + nomeTexto, ValorParaBind(b.valor));
                ligado = true;
            }
        }
        if (!ligado) throw EBancoDados(QStringLiteral("Parâmetro \"%1\" não existe na instrução.").arg(b.nome.mid(1)));
    }
    return true;
}

bool Consulta::executar() { return preparar() ? m_atual->exec() : m_q.exec(m_textoDireto.isEmpty() ? m_texto : m_textoDireto); }

void Consulta::Open() {
    Close();
    if (!executar()) falhar();
    m_ativa = true;
    m_eof = !m_atual->next();
    m_vazia = m_eof;
    if (m_dono) m_dono->RegistrarDataSet(this);
}

void Consulta::ExecSQL() {
    Close();
    if (!executar()) falhar();
}

void Consulta::Close() {
    if (m_ativa && m_dono) m_dono->RemoverDataSet(this);
    m_ativa = false;
    m_eof = true;
    m_vazia = true;
    m_atual->finish();
    soltarPreparada();
}

void Consulta::Next() {
    if (!m_ativa || m_eof) return;
    m_eof = !m_atual->next();
}

int Consulta::RowsAffected() const { return m_atual->numRowsAffected(); }

bool Consulta::TemCampo(const QString& nome) const { return m_atual->record().indexOf(nome) >= 0; }

QVariant Consulta::Campo(const QString& nome) const {
    const QSqlRecord r = m_atual->record();
    int i = r.indexOf(nome);
    if (i < 0) {
        for (int k = 0; k < r.count(); ++k)
            if (r.fieldName(k).compare(nome, Qt::CaseInsensitive) == 0) { i = k; break; }
    }
    if (i < 0) throw EBancoDados(QStringLiteral("Campo \"%1\" não encontrado.").arg(nome));
    if (!m_ativa || m_eof) return QVariant(r.field(i).metaType());
    return m_atual->value(i);
}

QVariant Consulta::Campo(int indice) const {
    if (!m_ativa || m_eof) return QVariant();
    return m_atual->value(indice);
}

QSqlRecord Consulta::Registro() const { return m_atual->record(); }

}  // namespace vorka
