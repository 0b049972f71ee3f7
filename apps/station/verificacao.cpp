/*
 * Checks whether this PC can run the station's lines and reports each finding with what to do
 * about it. Executar sets the order: the settings file, then the database and the role, and only
 * if both work the schema, grants, lines, parameter rows, printers, devices and label layouts.
 * Findings go through relatar, where a failure sets m_falhou, and that flag decides the exit code.
 * Schema and grants are read on a separate thread, as the reading threads would see them. Device
 * checks set up the station's own peripherals in a TMontagem, which closes them when the check
 * returns.
 */
#include "verificacao.h"

#include "conexao.h"
#include "estacao.h"

#include "common/avisos.h"
#include "common/banco.h"
#include "common/buffer_recepcao.h"
#include "common/configuracao.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/linha_copiada.h"
#include "common/rotinas_banco.h"
#include "common/sql_parametros.h"
#include "labels/impressora.h"
#include "labels/layout_etiqueta.h"
#include "labels/parametros_etiqueta.h"
#include "labels/zpl_render.h"
#include "peripherals/perifericos_estacao.h"
#include "production/datamodule.h"
#include "production/dispositivos_estacao.h"
#include "production/opc_asuan.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace vorka::estacao {

namespace {

// Executar opens the connection under this name and removes it by the same name at the end.
const QString kConexao = QStringLiteral("verificacao");
const QString kEsquemaInstalado = QStringLiteral("/usr/share/vorka/schema");

QString Aspas(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Lets the devices' handlers run for a while on this thread.
void Rodar(int ms) {
    // A plain sleep would block this thread, and the signals of sockets and serial ports that live
    // on it would not be delivered meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The station's own statements (the SQL resources of the layers it links):
// every table they read, and those they write with the privilege each needs.
struct UsoTabelas {
    // Names are kept in lower case with their schema, as in vorka_pcp.linha_producao, since the
    // text is lowered before it is searched.
    QSet<QString> lidas;
    std::map<QString, QSet<QString>> escritas;   // table -> INSERT/UPDATE/DELETE
    QSet<QString> funcoes;
};

// Goes through the SQL files built into the program and finds names by pattern, without parsing
// the statements. A name may therefore land in more than one set, and some of the names found may
// be no table at all; privilegios sorts that out against the database's catalogue.
UsoTabelas TabelasDasInstrucoes() {
    // The third group catches an opening parenthesis after the name, and that is what tells a
    // function from a table.
    static const QRegularExpression nome(QStringLiteral("\\b(vorka(?:_[a-z]+)?)\\.([a-z_][a-z0-9_]*)\\b(\\s*\\()?"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression escrita(
        QStringLiteral("\\b(insert\\s+into|update|delete\\s+from)\\s+(vorka(?:_[a-z]+)?\\.[a-z_][a-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    UsoTabelas uso;
    QDirIterator it(QStringLiteral(":/sql"), {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString texto = QString::fromUtf8(f.readAll()).toLower();
        for (auto m = nome.globalMatch(texto); m.hasNext();) {
            const auto x = m.next();
            const QString n = x.captured(1) + u'.' + x.captured(2);
            // "vorka.f(1)" counts as a function and "from vorka.t" as a table. In "insert into
            // vorka.t (a)" the parenthesis also makes vorka.t look like a function, so a table
            // that is only inserted into is known through escritas alone.
            if (x.capturedLength(3) > 0) uso.funcoes << n;
            else uso.lidas << n;
        }
        for (auto m = escrita.globalMatch(texto); m.hasNext();) {
            const auto x = m.next();
            // Only the first word is kept, whatever the spacing: "delete  from" gives DELETE and
            // "insert into" gives INSERT.
            const QString verbo = x.captured(1).section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toUpper();
            uso.escritas[x.captured(2)] << verbo;
        }
    }
    return uso;
}

// Sorting makes the text the same on each run. With eight items and the default of six, the first
// six are shown, followed by a note that there are eight in all.
QString Lista(QStringList itens, int max = 6) {
    itens.sort();
    const qsizetype n = itens.size();
    if (n > max) {
        itens = itens.mid(0, max);
        itens << QStringLiteral("… (%1 in all)").arg(n);
    }
    return itens.join(QStringLiteral(", "));
}

// A sample row for a ZPL template: the statement's own columns, each filled
// with "0" (every barcode symbology takes a digit).
QSqlRecord RegistroAmostra(const QSqlRecord& colunas) {
    QSqlRecord r;
    for (int i = 0; i < colunas.count(); ++i) {
        QSqlField f(colunas.fieldName(i), QMetaType::fromType<QString>());
        // A value the statement did return is kept as text; only nulls become "0". When no row
        // came back the caller clears the values first, so each column then gets "0".
        f.setValue(colunas.value(i).isNull() ? QStringLiteral("0") : colunas.value(i).toString());
        r.append(f);
    }
    return r;
}

// Runs `f` on a thread of its own, as a reading thread would: its statements
// go through a connection of the data module's that took the station's role
// as it opened, and is closed when the thread ends. This thread's events go
// on meanwhile.
void NaThreadLeitura(std::function<void()> f) {
    // The caller is held until the thread has ended, so `f` may capture the caller's locals by
    // reference. It must catch its own exceptions, because one that left the thread's function
    // would end the process.
    std::unique_ptr<QThread> t(QThread::create(std::move(f)));
    QEventLoop loop;
    // The loop belongs to this thread, so the quit arrives as a queued event. If the thread ends
    // just after the test below, the event is waiting when exec starts and the loop does not hang.
    QObject::connect(t.get(), &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    if (!t->isFinished()) loop.exec();
    t->wait();
}

// The server's first line says it; its context is for developers.
QString PrimeiraLinhaErro(const QString& erro) {
    static const QRegularExpression prefixo(QStringLiteral("^(ERROR|ERRO|FATAL):\\s+"));
    // "ERROR:  relation x does not exist" followed by a context line becomes "relation x does not
    // exist". The prefix is removed only at the start of the text.
    return erro.section(u'\n', 0, 0).remove(prefixo).trimmed();
}

// The set-up's warnings about one port (all of them when none names it).
QString AvisosDaPorta(const QStringList& avisos, const QString& porta) {
    // The port is searched with its quotes around it, so a warning about "COM10" is not taken for
    // one about "COM1".
    QStringList dela;
    for (const QString& a : avisos)
        if (!porta.isEmpty() && a.contains(Aspas(porta))) dela << a;
    return (dela.isEmpty() ? avisos : dela).join(QStringLiteral(" / "));
}

// The station's devices for one line, set up as its production would set
// them up, with the set-up's warnings kept instead of shown; closed again
// when it goes.
class TMontagem {
public:
    // The observer is in place before the set-up starts, so a message box raised during it lands
    // in avisos and is answered with Ok, and the check does not wait for an operator.
    TMontagem(qint32 empresa, const QString& host, int porta, QString esteira) : p(NovosPerifericosEstacao()) {
        InstalarObservadorDialogo([this](const Dialogo& d) {
            avisos << d.texto;
            return botoes::Ok;
        });
        TLinhaPerifericos lp;
        // The line is filled in by hand from what linhas read, and existe has to be set for it to
        // be presented as a real one.
        lp.codigoEmpresa = empresa;
        lp.linha.existe = true;
        lp.linha.host = host;
        lp.linha.porta = porta;
        try {
            p->VerificarPerifericos(lp, esteira);
        } catch (const EAbort&) {
            // EAbort adds no text of its own here; whatever was shown before it is already in
            // avisos. Other exceptions bring their message along.
            montou = false;
        } catch (const std::exception& e) {
            avisos << MensagemExcecao(e);
            montou = false;
        }
    }
    ~TMontagem() {
        // The observer holds this object's address and writes to avisos, so it has to go before
        // the members do. Being removed first, it also records nothing that closing the devices
        // might show.
        InstalarObservadorDialogo(nullptr);
        p->EncerrarEsteira();
        p->FecharDispositivos(TPerifericosEstacao::Todos);
    }
    // A copy would leave the observer pointing at the first object and would close the shared
    // devices twice.
    TMontagem(const TMontagem&) = delete;
    TMontagem& operator=(const TMontagem&) = delete;

    std::shared_ptr<TPerifericosEstacao> p;
    QStringList avisos;
    // False when the set-up was broken off. The object still exists then and its destructor still
    // closes whatever was opened.
    bool montou = true;
};

}  // namespace

// The result's numeric value picks the mark, so the marks must stand in the order of the enum: Ok,
// Falha, Pulado. The remedy is printed on a second line, and only for a failure that has one.
QString TextoItem(const TItemVerificacao& i) {
    static const char* const marca[] = {"OK  ", "FAIL", "SKIP"};
    QString t = QStringLiteral("%1  %2: %3").arg(QLatin1String(marca[i.resultado]), i.item, i.texto);
    if (i.resultado == TItemVerificacao::Falha && !i.fazer.isEmpty()) t += QStringLiteral("\n        do: ") + i.fazer;
    return t;
}

// What the checks need of one production line, copied out of the query. leitorBalanca holds for
// any maker other than the three named ones, so an empty or unknown maker is checked as reader and
// scale.
struct TVerificacao::Linha {
    qint64 id = 0;
    QString descricao;
    qint32 empresa = 0;
    QString esteira;          // fornecedor_esteira_automat
    // How long leitorBalanca waits for a weight, with a floor of 500 ms applied there.
    int tempoPesagemMs = 0;   // timeout_pesagem
    QString host;
    // For Torfresma this is the port the station itself listens on; for Aplipack it is the
    // conveyor's port at `host`.
    int porta = 0;
    // Null when error labels are off, and layouts then leaves them out.
    QVariant layoutErro;      // id_layout_pre_etq_erro when error labels are printed
    bool leitorBalanca() const { return esteira != u"Aplipack" && esteira != u"Torfresma" && esteira != u"Asuan"; }
};

TVerificacao::TVerificacao(QString url, std::optional<qint64> linha, QString idioma, QString empresa, Saida saida)
    : m_url(std::move(url)), m_linha(linha), m_idioma(std::move(idioma)), m_empresa(std::move(empresa)), m_saida(std::move(saida)) {}

// The flag is only ever set, so a later success does not hide an earlier failure. The schema and
// grants checks call this from their own thread while Executar waits, so m_saida must be able to
// run there.
void TVerificacao::relatar(TItemVerificacao::Resultado r, const QString& item, const QString& texto, const QString& fazer) {
    if (r == TItemVerificacao::Falha) m_falhou = true;
    if (m_saida) m_saida({r, item, texto, fazer});
}

int TVerificacao::Executar() {
    // The result is not used: a fault in the settings file is reported and counted, but the
    // database is still tried, since its URL can come from the command line or the environment.
    configuracao();
    {
        // The inner block ends the life of `db` before the connection is removed by name; Qt warns
        // about a connection still in use if a handle to it remains.
        QSqlDatabase db;
        // papel runs only on an open connection, and nothing further is checked when either of the
        // two fails.
        if (banco(db) && papel(db)) {
            // Seen as the reading threads see the database.
            NaThreadLeitura([this] {
                esquema();
                try {
                    privilegios();
                } catch (const std::exception& e) {
                    relatar(TItemVerificacao::Falha, QStringLiteral("grants"), QStringLiteral("cannot be read: ") + MensagemExcecao(e));
                }
            });
            const QList<Linha> ls = linhas(db);
            QList<qint32> empresas;
            for (const Linha& l : ls)
                if (!empresas.contains(l.empresa)) empresas << l.empresa;
            // Without any line the station's row and printers can still be checked, for the
            // company given to the constructor. An empty company text reads as 0.
            if (empresas.isEmpty()) empresas << m_empresa.toInt();
            QSet<qint32> comEstacao;
            // Parameter row and printers belong to a company, not to a line, so several lines of
            // one company have them checked once.
            for (qint32 e : empresas)
                if (const auto linha = estacao(e)) {
                    comEstacao << e;
                    impressoras(*linha);
                }
            // Reader, scale and PLC are checked for the first line that uses them, and further
            // lines of that kind go straight on to their layouts. Conveyors are checked line by
            // line, as each line has its own host and port.
            bool leitorVisto = false, plcVisto = false;
            for (const Linha& l : ls) {
                if (!comEstacao.contains(l.empresa)) {
                    relatar(TItemVerificacao::Pulado, QStringLiteral("devices of line %1").arg(l.id), QStringLiteral("the station has no parameter row"));
                    continue;
                }
                // The exchange tests and sets the flag in one go. It is reached only for a
                // reader-and-scale line, so a conveyor line coming first does not use up the
                // check.
                if (l.leitorBalanca() && !std::exchange(leitorVisto, true)) leitorBalanca(l);
                else if (l.esteira == u"Aplipack" || l.esteira == u"Torfresma") esteira(l);
                else if (l.esteira == u"Asuan" && !std::exchange(plcVisto, true)) plc(l);
                layouts(l, ResolucaoImpressoraEstacao(l.empresa));
            }
        }
        // The global pointer is null before the destructor runs, so code reached from there does
        // not find an object that is half gone.
        delete std::exchange(DataModule_Library, nullptr);
        // What the devices left for later goes before the connection does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConexao);
    return m_falhou ? 1 : 0;
}

// Goes from the file's existence through reading and syntax to its values and stops at the first
// stage that fails, since a later one would only repeat the same cause.
bool TVerificacao::configuracao() {
    const QString arquivo = ArquivoConfiguracao();
    const QString onde = QStringLiteral("set VORKA_CONFIG to the station's file, or install /etc/vorka/vorka.ini (the package's conffile)");
    if (arquivo.isEmpty() || !QFileInfo::exists(arquivo)) {
        relatar(TItemVerificacao::Falha, QStringLiteral("settings"),
                QStringLiteral("no settings file (looked for %1)").arg(arquivo.isEmpty() ? QStringLiteral("vorka.ini") : arquivo), onde);
        return false;
    }
    // Opened only to learn whether this user may read it; the contents are parsed by QSettings
    // further down.
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        relatar(TItemVerificacao::Falha, QStringLiteral("settings"), QStringLiteral("%1 cannot be read: %2").arg(arquivo, f.errorString()),
                QStringLiteral("let the station's user read it (the package gives it to root:vorka, mode 640)"));
        return false;
    }
    QSettings s(arquivo, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        relatar(TItemVerificacao::Falha, QStringLiteral("settings"), QStringLiteral("%1 is not a valid INI file").arg(arquivo),
                QStringLiteral("fix its syntax ([Section] and Key=Value lines)"));
        return false;
    }
    QStringList ruins;
    for (const QString& chave : {QStringLiteral("Printing/TimeoutMs"), QStringLiteral("Opc/TimeoutMs"), QStringLiteral("Metrics/TimeoutMs")}) {
        // A missing key is fine, as the default then applies. One that is present must be a whole
        // number above zero: "0", "-5" and "5s" are each reported.
        if (!s.contains(chave)) continue;
        bool ok = false;
        const int v = s.value(chave).toInt(&ok);
        if (!ok || v <= 0) ruins << QStringLiteral("%1=%2").arg(chave, s.value(chave).toString());
    }
    if (!ruins.isEmpty()) {
        relatar(TItemVerificacao::Falha, QStringLiteral("settings"), QStringLiteral("%1: not a positive number: %2").arg(arquivo, ruins.join(u' ')),
                QStringLiteral("give a time in milliseconds, or remove the key for its default"));
        return false;
    }
    relatar(TItemVerificacao::Ok, QStringLiteral("settings"), arquivo);
    return true;
}

bool TVerificacao::banco(QSqlDatabase& db) {
    QString url = m_url;
    // The URL given to the constructor wins over the environment variable.
    if (url.isEmpty()) url = qEnvironmentVariable("VORKA_DATABASE_URL");
    if (url.isEmpty()) {
        relatar(TItemVerificacao::Falha, QStringLiteral("database"), QStringLiteral("no database URL"),
                QStringLiteral("give --url or set VORKA_DATABASE_URL (the service reads it from /etc/vorka/station-<line>.env)"));
        return false;
    }
    QString erro;
    if (!host::AbrirBanco(url, kConexao, db, &erro)) {
        relatar(TItemVerificacao::Falha, QStringLiteral("database"), erro.section(u'\n', 0, 0),
                QStringLiteral("check the URL, that the server runs and lets this PC in (pg_hba.conf), and the password "
                               "(PGPASSFILE or PGPASSWORD)"));
        return false;
    }
    QSqlQuery q(db);
    // The version is for information only: if the query fails it stays blank and the database
    // still counts as reachable.
    const QString versao = q.exec(QStringLiteral("show server_version")) && q.next() ? q.value(0).toString() : QString();
    relatar(TItemVerificacao::Ok, QStringLiteral("database"),
            QStringLiteral("%1 on %2 as %3 (PostgreSQL %4)").arg(db.databaseName(), db.hostName(), db.userName(), versao));
    return true;
}

bool TVerificacao::papel(QSqlDatabase& db) {
    // An empty text means success. The session is set up first on this connection, then a reading
    // thread's connection is tried, and both must work.
    QString erro = SincronizarSessao(db, m_idioma, m_empresa);
    // The reading threads' connections take the role as they open: one of
    // them tells whether it can.
    QString atual;
    if (erro.isEmpty())
        NaThreadLeitura([&] {
            try {
                Consulta q;
                // Taking a role changes current_user while session_user remains the login, so the
                // two together show that the role was really taken.
                q.SQL(QStringLiteral("select current_user as papel, session_user as login")).Open();
                atual = QStringLiteral("%1 for login %2").arg(q.Campo(QStringLiteral("papel")).toString(), q.Campo(QStringLiteral("login")).toString());
            } catch (const std::exception& e) {
                erro = MensagemExcecao(e);
            }
        });
    if (!erro.isEmpty()) {
        erro = PrimeiraLinhaErro(erro);
        // The remedy depends on the error's wording. Applying the schema is the default; a refused
        // password and a login that may not take the role each replace it with their own.
        QString fazer = QStringLiteral("apply the schema files (%1) as the database owner").arg(kEsquemaInstalado);
        if (erro.contains(QStringLiteral("senha inválida"), Qt::CaseInsensitive))
            fazer = QStringLiteral("set Database/RolePassword in %1 to the password the plant database keeps for VORKA_USER")
                        .arg(ArquivoConfiguracao());
        else if (erro.contains(QLatin1String("set role"), Qt::CaseInsensitive) || erro.contains(QLatin1String("member of role"), Qt::CaseInsensitive))
            fazer = QStringLiteral("as the database owner: GRANT vorka_user TO %1").arg(db.userName());
        relatar(TItemVerificacao::Falha, QStringLiteral("role"), QStringLiteral("VORKA_USER cannot be taken: ") + erro, fazer);
        // Tells the reader that the remaining checks were left out, not passed: Executar stops
        // here when this method returns false.
        relatar(TItemVerificacao::Pulado, QStringLiteral("station"), QStringLiteral("not checked without the station's role"));
        return false;
    }
    relatar(TItemVerificacao::Ok, QStringLiteral("role"), atual);
    return true;
}

void TVerificacao::esquema() {
    const QString fazer = QStringLiteral("apply the schema files of this version (%1) as the database owner").arg(kEsquemaInstalado);
    int v = 0;
    try {
        Consulta q;
        // to_regclass gives null for a name that does not exist instead of raising an error, so a
        // missing table can be told apart from one the role may not read.
        q.SQL(QStringLiteral("select to_regclass('vorka.versao_esquema') is not null as existe")).Open();
        if (!q.Campo(QStringLiteral("existe")).toBool()) {
            relatar(TItemVerificacao::Falha, QStringLiteral("schema"),
                    QStringLiteral("the database has no schema version (vorka.versao_esquema): it is older than this station, or not a plant database"),
                    fazer);
            return;
        }
        // An empty table gives version 0, which is then reported as older than the station needs.
        q.SQL(QStringLiteral("select coalesce(max(versao), 0) as versao from vorka.versao_esquema")).Open();
        v = q.Campo(QStringLiteral("versao")).toInt();
    } catch (const std::exception& e) {
        relatar(TItemVerificacao::Falha, QStringLiteral("schema"), QStringLiteral("vorka.versao_esquema cannot be read: ") + MensagemExcecao(e),
                QStringLiteral("as the database owner: GRANT SELECT ON vorka.versao_esquema TO vorka_user"));
        return;
    }
    // The version has to match exactly. A newer database fails as well, but with the opposite
    // remedy: the station is to be replaced, not the schema.
    if (v < kVersaoEsquema)
        relatar(TItemVerificacao::Falha, QStringLiteral("schema"),
                QStringLiteral("version %1; this station needs %2").arg(v).arg(kVersaoEsquema), fazer);
    else if (v > kVersaoEsquema)
        relatar(TItemVerificacao::Falha, QStringLiteral("schema"),
                QStringLiteral("version %1 is newer than this station's (%2)").arg(v).arg(kVersaoEsquema),
                QStringLiteral("install the station package that matches the plant database"));
    else
        relatar(TItemVerificacao::Ok, QStringLiteral("schema"), QStringLiteral("version %1").arg(v));
}

// Compares the names found in the station's statements with the catalogue and with the rights of
// the current role, without running any of those statements. Missing tables and missing rights are
// collected first and reported together at the end.
void TVerificacao::privilegios() {
    const UsoTabelas uso = TabelasDasInstrucoes();
    QStringList nomes(uso.lidas.begin(), uso.lidas.end());
    // Adds the tables known only as write targets, such as one met solely in "insert into vorka.t
    // (a)"; without this step their rights would not be looked at.
    for (const auto& [t, verbos] : uso.escritas)
        if (!nomes.contains(t)) nomes << t;
    // Our own names, bound as one array: nothing of them reaches the text.
    Consulta q;
    // The left join keeps a row for a name that is no table, with existe false. Rights on it would
    // be null, which coalesce turns into false. The names consist of letters, digits, underscores
    // and a dot, so joining them with commas loses nothing.
    q.SQL(QStringLiteral("select t.n, c.oid is not null as existe, "
                         "coalesce(has_table_privilege(c.oid, 'SELECT'), false) as s, "
                         "coalesce(has_table_privilege(c.oid, 'INSERT'), false) as i, "
                         "coalesce(has_table_privilege(c.oid, 'UPDATE'), false) as u, "
                         "coalesce(has_table_privilege(c.oid, 'DELETE'), false) as d "
                         "from unnest(string_to_array(:nomes, ',')) as t(n) "
                         "left join pg_catalog.pg_class c on c.oid = to_regclass(t.n)"))
        .Bind(QStringLiteral("nomes"), nomes.join(u','))
        .Open();
    QStringList faltam, sem;
    int tabelas = 0;
    for (; !q.Eof(); q.Next()) {
        const QString n = q.Campo(QStringLiteral("n")).toString();
        // A missing name is a fault only when a statement writes to it. One that is merely read
        // may not be a table at all, so it is passed over and not counted.
        if (!q.Campo(QStringLiteral("existe")).toBool()) {
            // A function's name without its parentheses on the same line, or an alias.
            if (uso.escritas.count(n)) faltam << n;
            continue;
        }
        ++tabelas;
        // The target of an update or delete is found by the general name pattern too, so SELECT is
        // asked for it besides the writing right.
        if (uso.lidas.contains(n) && !q.Campo(QStringLiteral("s")).toBool()) sem << QStringLiteral("SELECT on ") + n;
        if (auto it = uso.escritas.find(n); it != uso.escritas.end())
            for (const QString& verbo : it->second) {
                // Picks the query's column for the verb: `i` for INSERT, `u` for UPDATE and `d`
                // for the one verb left, DELETE.
                const QString col = verbo == u"INSERT" ? QStringLiteral("i") : verbo == u"UPDATE" ? QStringLiteral("u") : QStringLiteral("d");
                if (!q.Campo(col).toBool()) sem << verbo + QStringLiteral(" on ") + n;
            }
    }
    q.Close();
    QStringList funcoes(uso.funcoes.begin(), uso.funcoes.end());
    Consulta f;
    // Only functions that exist and may not be run come back. A table name that was taken for a
    // function matches nothing in pg_proc and does no harm here. With overloads, each one lacking
    // the right adds an entry.
    f.SQL(QStringLiteral("select n.nspname || '.' || p.proname as nome from pg_catalog.pg_proc p "
                         "join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
                         "where n.nspname || '.' || p.proname = any (string_to_array(:nomes, ',')) "
                         "and not has_function_privilege(p.oid, 'EXECUTE')"))
        .Bind(QStringLiteral("nomes"), funcoes.join(u','))
        .Open();
    for (; !f.Eof(); f.Next()) sem << QStringLiteral("EXECUTE on ") + f.Campo(QStringLiteral("nome")).toString();
    if (!faltam.isEmpty())
        relatar(TItemVerificacao::Falha, QStringLiteral("grants"), QStringLiteral("tables missing: ") + Lista(faltam),
                QStringLiteral("apply the schema files (%1) as the database owner").arg(kEsquemaInstalado));
    if (!sem.isEmpty())
        relatar(TItemVerificacao::Falha, QStringLiteral("grants"), QStringLiteral("VORKA_USER lacks ") + Lista(sem),
                QStringLiteral("apply %1/99_grants.sql as the database owner").arg(kEsquemaInstalado));
    if (faltam.isEmpty() && sem.isEmpty())
        relatar(TItemVerificacao::Ok, QStringLiteral("grants"),
                QStringLiteral("VORKA_USER may use the %1 tables and %2 functions the station's statements name").arg(tabelas).arg(funcoes.size()));
}

// Lists the automated lines this login may run, cut down to the requested one if there is one.
// When nothing is left, it reports a failure that says why, and the empty list goes back to
// Executar.
QList<TVerificacao::Linha> TVerificacao::linhas(QSqlDatabase& db) {
    QList<Linha> r;
    Consulta q;
    q.Recurso(QStringLiteral("Q_Empresa")).Open();
    for (; !q.Eof(); q.Next()) {
        Linha l;
        l.id = qRound64(q.Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble());
        if (l.id == 0) continue;   // "TODAS" stands for the others
        // No requested line, or 0, means all of them.
        if (m_linha && *m_linha != 0 && *m_linha != l.id) continue;
        l.descricao = q.Campo(QStringLiteral("DESCRICAO")).toString();
        l.empresa = q.Campo(QStringLiteral("CODIGO_EMPRESA")).toInt();
        l.esteira = q.Campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString().trimmed();
        l.tempoPesagemMs = q.Campo(QStringLiteral("TIMEOUT_PESAGEM")).toInt();
        l.host = q.Campo(QStringLiteral("HOST_AUTOMATIZACAO")).toString();
        l.porta = q.Campo(QStringLiteral("PORT_AUTOMATIZACAO")).toInt();
        // If error labels are not switched on, the layout stays a null QVariant, whatever the
        // column holds.
        if (q.Campo(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt() == 1) l.layoutErro = q.Campo(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"));
        r << l;
    }
    q.Close();
    for (const Linha& l : std::as_const(r)) {
        QString tipo = QStringLiteral("reader and scale");
        // An empty maker keeps the plain text "reader and scale"; a maker without a protocol is
        // named in it, so a misspelt one can be noticed.
        if (l.esteira == u"Torfresma") tipo = QStringLiteral("conveyor Torfresma (the station listens on port %1)").arg(l.porta);
        else if (l.esteira == u"Aplipack") tipo = QStringLiteral("conveyor Aplipack at %1:%2").arg(l.host).arg(l.porta);
        else if (l.esteira == u"Asuan") tipo = QStringLiteral("conveyor PLC Asuan");
        else if (!l.esteira.isEmpty()) tipo += QStringLiteral(" (maker %1 has no conveyor protocol: reader and scale)").arg(Aspas(l.esteira));
        relatar(TItemVerificacao::Ok, QStringLiteral("line %1").arg(l.id), QStringLiteral("%1: active, permitted, %2").arg(Aspas(l.descricao), tipo));
    }
    if (m_linha && *m_linha != 0 && r.isEmpty()) {
        // Why the line is not among those this login may run here.
        Consulta d;
        // Asks for the line by its id alone and returns the conditions as columns, so that each
        // unmet one can be named. Permissions are looked up by session_user, because current_user
        // is the role by now and not the login.
        d.SQL(QStringLiteral(
                  "select l.descricao, l.ativa, l.utiliza_esteira_automatizada, "
                  "exists (select 1 from vorka_pcp.usuario_linha_producao u where u.id_linha_producao = l.id_linha_producao "
                  "        and u.usuario = trim(session_user)) as permitida, "
                  "exists (select 1 from vorka.empresas_permitidas e where e.codigo_empresa = l.codigo_empresa "
                  "        and e.usuario = trim(session_user)) as empresa, l.codigo_empresa "
                  "from vorka_pcp.linha_producao l where l.id_linha_producao = :id"))
            .Bind(QStringLiteral("id"), double(*m_linha))
            .Open();
        const QString item = QStringLiteral("line %1").arg(*m_linha);
        if (d.Eof()) {
            relatar(TItemVerificacao::Falha, item, QStringLiteral("no such line in vorka_pcp.linha_producao"),
                    QStringLiteral("give the id of an existing line (the station's lines are listed by --check without --line)"));
        } else {
            const QString desc = Aspas(d.Campo(QStringLiteral("descricao")).toString());
            QStringList problemas, fazer;
            // The conditions are tested independently. An inactive line that the login may not run
            // gives both problems in one report, and both remedies, parted by a semicolon. A null
            // in ativa also counts as inactive.
            if (d.Campo(QStringLiteral("ativa")).toInt() != 1) {
                problemas << QStringLiteral("inactive");
                fazer << QStringLiteral("set ativa = 1");
            }
            if (d.Campo(QStringLiteral("utiliza_esteira_automatizada")).toInt() != 1) {
                problemas << QStringLiteral("not an automated line");
                fazer << QStringLiteral("set utiliza_esteira_automatizada = 1");
            }
            if (!d.Campo(QStringLiteral("permitida")).toBool()) {
                problemas << QStringLiteral("login %1 may not run it").arg(db.userName());
                fazer << QStringLiteral("add (%1, %2) to vorka_pcp.usuario_linha_producao").arg(db.userName()).arg(*m_linha);
            }
            if (!d.Campo(QStringLiteral("empresa")).toBool()) {
                problemas << QStringLiteral("login %1 may not use company %2").arg(db.userName(), d.Campo(QStringLiteral("codigo_empresa")).toString());
                fazer << QStringLiteral("add the company to vorka.empresas_permitidas for %1").arg(db.userName());
            }
            relatar(TItemVerificacao::Falha, item, desc + QStringLiteral(": ") + problemas.join(QStringLiteral(", ")), fazer.join(QStringLiteral("; ")));
        }
    } else if (r.isEmpty()) {
        relatar(TItemVerificacao::Falha, QStringLiteral("lines"), QStringLiteral("login %1 may run no automated line").arg(db.userName()),
                QStringLiteral("add the login's lines to vorka_pcp.usuario_linha_producao (active lines with utiliza_esteira_automatizada = 1)"));
    }
    return r;
}

// Finds the station's parameter row by its name and the company. Without that row, Executar skips
// the printers of the company and reports the devices of its lines as not checked.
std::optional<TLinhaCopiada> TVerificacao::estacao(qint32 empresa) {
    const QString nome = NomeEstacao();
    Consulta q;
    q.Recurso(QStringLiteral("Q_ParametrosProducao"))
        .Bind(QStringLiteral("NOME_ESTACAO"), nome)
        .Bind(QStringLiteral("CODIGO_EMPRESA"), empresa)
        .Open();
    if (q.Eof()) {
        relatar(TItemVerificacao::Falha, QStringLiteral("station"),
                QStringLiteral("%1 of company %2 has no row in vorka_pcp.parametro_balanca").arg(Aspas(nome)).arg(empresa),
                QStringLiteral("add the station's row, or set ClientName to the name its row has (without it the name is the host name)"));
        return std::nullopt;
    }
    relatar(TItemVerificacao::Ok, QStringLiteral("station"),
            QStringLiteral("%1 of company %2: parameter row %3").arg(Aspas(nome)).arg(empresa).arg(q.Campo(QStringLiteral("ID_PARAMETRO_BALANCA")).toString()));
    // The row is handed back as a copy, since the query ends with this method and impressoras
    // reads the fields afterwards.
    return TLinhaCopiada::DeRegistro(q.Registro());
}

// Sets up the devices once, then judges the reader by its open port and the scale by a weight that
// really arrives and decodes. Both stay open until the method returns, when `m` closes them.
void TVerificacao::leitorBalanca(const Linha& l) {
    TMontagem m(l.empresa, l.host, l.porta, l.esteira);
    const std::shared_ptr<TPerifericosEstacao>& p = m.p;
    const QStringList& avisos = m.avisos;
    const TParametrizacaoPeriferico& par = p->parametroPeriferico;
    const QString fazerPorta =
        QStringLiteral("check the port in the station's row and Devices/SerialFolder in the settings (COMn is a link there to the device), "
                       "that the device exists and that the station's user may open it (group dialout)");
    // With no set-up there is nothing to tell apart, so reader and scale share one failure.
    if (!m.montou) {
        relatar(TItemVerificacao::Falha, QStringLiteral("reader and scale"),
                avisos.isEmpty() ? QStringLiteral("the station's devices could not be set up") : avisos.join(QStringLiteral(" / ")),
                QStringLiteral("give the station a default scale item in vorka_pcp.parametro_balanca_item, with its serial ports or address"));
        return;
    }
    // The reader: a serial port the operator's scans arrive on.
    if (QSerialPort* leitor = p->ComPortLeitor(); par.TipoLeitor.compare(QLatin1String("SERIAL"), Qt::CaseInsensitive) == 0 || leitor) {
        // This is reached when the parameters ask for a serial reader or when a port object
        // exists. A serial reader without a port object is therefore a failure, with "no port" as
        // its reason if no warning gives a better one.
        if (leitor && leitor->isOpen())
            relatar(TItemVerificacao::Ok, QStringLiteral("reader"), QStringLiteral("%1 open (%2)").arg(par.PortaComunicacaoLeitor, leitor->portName()));
        else
            relatar(TItemVerificacao::Falha, QStringLiteral("reader"),
                    QStringLiteral("%1 does not open: %2").arg(par.PortaComunicacaoLeitor,
                                                               avisos.isEmpty() ? (leitor ? leitor->errorString() : QStringLiteral("no port"))
                                                                                : AvisosDaPorta(avisos, par.PortaComunicacaoLeitor)),
                    fazerPorta);
    }
    // The scale: open, and a weight decoded within the line's weighing time.
    const bool rede = par.balancaComunicacao == u"I";
    QString onde;
    bool aberta = false;
    if (rede) {
        onde = QStringLiteral("network scale %1").arg(par.PortaComunicacao);
        QTcpSocket* s = p->ssClientBalanca();
        // The set-up may return while the connection is still being made, so it gets up to three
        // seconds here. The state is read again afterwards, which also covers a refusal.
        if (s && s->state() == QAbstractSocket::ConnectingState) s->waitForConnected(3000);
        aberta = s && s->state() == QAbstractSocket::ConnectedState;
        if (s) onde = QStringLiteral("network scale %1:%2").arg(s->peerName()).arg(s->peerPort());
    } else {
        QSerialPort* b = p->ComPortBalanca();
        onde = QStringLiteral("%1 (%2)").arg(par.PortaComunicacao, b ? b->portName() : QString());
        // An open serial port proves only that the device is there; whether a scale answers on it
        // is found out by the reading loop.
        aberta = b && b->isOpen();
    }
    if (!aberta) {
        relatar(TItemVerificacao::Falha, QStringLiteral("scale"),
                QStringLiteral("%1 does not open%2").arg(onde, avisos.isEmpty() ? QString() : QStringLiteral(": ") + AvisosDaPorta(avisos, par.PortaComunicacao)),
                rede ? QStringLiteral("check the scale is on and on the network, and ip/ip_porta of the station's scale item") : fazerPorta);
    } else {
        TDispositivosEstacao disp(p);
        // One of two receive buffers is used, depending on how the scale is connected; the rest of
        // the loop is the same for both.
        TBufferRecepcao& fonte = rede ? p->vRetornossClientBalanca : p->vRetornoComPortBalanca;
        // A line with a weighing time of 0 or 300 ms is given 500 ms; one with 3000 ms keeps its
        // 3000.
        const int limite = qMax(500, l.tempoPesagemMs);
        disp.Pesando(true);
        QElapsedTimer relogio;
        relogio.start();
        QString texto, peso;
        // Lets the devices' events run for 50 ms, then looks at what came in, and leaves at the
        // first decoded weight. With a limit of 500 ms that makes about ten looks.
        while (relogio.elapsed() < limite) {
            Rodar(50);
            const QString lido = rede ? disp.TextoBalancaRede(fonte.Ler()) : fonte.Ler().trimmed();
            if (lido.isEmpty()) continue;
            // The last text that was not empty is kept, so that a silent scale can be told from
            // one whose data does not decode.
            texto = lido;
            // A text the scale's layout decodes; a weight kept from before does not count.
            const QString decodificado = disp.LeituraGenerica(texto);
            const auto kg = decodificado.isEmpty() ? std::nullopt : StrToFloatOpt(decodificado);
            // Both conditions are needed: a number in the text and the decoder's own word that it
            // is a fresh one. An empty scale showing 0 passes, because the test is whether a value
            // exists, not what it is.
            if (kg && p->objBalanca.PesoDecodificado()) {
                // A weight that is still moving passes as well and is only marked as not stable:
                // the check is about the link and the layout, not about the load.
                peso = QString::number(double(*kg), 'f', 3) +
                       (p->objBalanca.PesoEstavel() ? QStringLiteral(" kg, stable,") : QStringLiteral(" kg, not stable yet,"));
                break;
            }
        }
        disp.Pesando(false);
        if (!peso.isEmpty())
            relatar(TItemVerificacao::Ok, QStringLiteral("scale"), QStringLiteral("%1 open; %2 read after %3 ms").arg(onde, peso).arg(relogio.elapsed()));
        else if (texto.isEmpty())
            relatar(TItemVerificacao::Falha, QStringLiteral("scale"),
                    QStringLiteral("%1 open, but nothing came from it within %2 ms (the weighing time of line %3)").arg(onde).arg(limite).arg(l.id),
                    QStringLiteral("check the scale is on and sends its weight continuously, the cable, and the speed and framing of the station's "
                                   "scale item (now %1 baud, %2 data bits)").arg(par.BitsSegundos).arg(par.BitsDados));
        else
            relatar(TItemVerificacao::Falha, QStringLiteral("scale"),
                    QStringLiteral("%1 sends data but no weight decodes from it within %2 ms (last: %3)").arg(onde).arg(limite).arg(Aspas(texto.left(40))),
                    QStringLiteral("check the scale item's layout (start and end characters, weight position and length, stability character) "
                                   "against the scale's manual, and that the load is steady"));
    }
}

// Sets up the conveyor's side as production would and looks at the outcome. For Torfresma the
// station is the one that listens, while for Aplipack it connects to the conveyor.
void TVerificacao::esteira(const Linha& l) {
    TMontagem m(l.empresa, l.host, l.porta, l.esteira);
    const std::shared_ptr<TPerifericosEstacao>& p = m.p;
    const QStringList& avisos = m.avisos;
    const QString item = QStringLiteral("conveyor of line %1").arg(l.id);
    if (l.esteira == u"Torfresma") {
        // Any warning of the set-up counts as a failure, even if the port is listening. The port
        // is released again when `m` goes, so production can take it afterwards.
        const bool escuta = avisos.isEmpty() && p->EsteiraEscutando();
        if (escuta)
            relatar(TItemVerificacao::Ok, item, QStringLiteral("the station can listen on %1:%2").arg(p->EnderecoEscuta().toString()).arg(l.porta));
        else
            relatar(TItemVerificacao::Falha, item,
                    QStringLiteral("cannot listen on port %1: %2").arg(l.porta).arg(avisos.join(QStringLiteral(" / "))),
                    QStringLiteral("stop what listens there (a station already running this line?) or change port_automatizacao of the line; "
                                   "Devices/ConveyorListenAddress says on which address"));
    } else {
        // The state is read once, without waiting here, so the connection has to stand by the time
        // the set-up returns.
        const bool ligada = avisos.isEmpty() && p->EstadoClienteEsteira() == QAbstractSocket::ConnectedState;
        if (ligada)
            relatar(TItemVerificacao::Ok, item, QStringLiteral("the conveyor at %1:%2 accepts a connection").arg(l.host).arg(l.porta));
        else
            relatar(TItemVerificacao::Falha, item,
                    QStringLiteral("the conveyor at %1:%2 does not accept a connection").arg(l.host).arg(l.porta),
                    QStringLiteral("check the conveyor's controller is on and on the network, and host_automatizacao/port_automatizacao of the line"));
    }
}

void TVerificacao::plc(const Linha& l) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_ParametrosPLC")).Bind(QStringLiteral("codigo_empresa"), l.empresa).Bind(QStringLiteral("estacao"), NomeEstacao()).Open();
    const QString servidor = q.Campo(QStringLiteral("PLC_TAG_SERVER")).toString();
    // The identifier, the item to read and the item to write together make the list of tags that
    // the PLC must know.
    const QStringList tags = TagsPLC(q.Campo(QStringLiteral("PLC_TAG_IDENTIFICADOR")).toString(), q.Campo(QStringLiteral("PLC_TAG_READ_ITEM1")).toString(),
                                     q.Campo(QStringLiteral("PLC_TAG_WRITE_ITEM1")).toString());
    q.Close();
    // An empty text means that the server answers and knows the tags. Otherwise the remedy depends
    // on the word "tags" in the text, so a change of that wording would change the advice given.
    const QString problema = VerificarPLC(servidor, tags);
    if (problema.isEmpty())
        relatar(TItemVerificacao::Ok, QStringLiteral("PLC"), QStringLiteral("%1 answers; its %2 tags are known").arg(servidor).arg(tags.size()));
    else
        relatar(TItemVerificacao::Falha, QStringLiteral("PLC"), problema,
                problema.contains(QLatin1String("tags"))
                    ? QStringLiteral("check plc_tag_identificador, plc_tag_read_item1 and plc_tag_write_item1 of the station's row against the PLC's "
                                     "program (Opc/Namespace for bare names)")
                    : QStringLiteral("check the PLC is on and on the network, plc_tag_server of the station's row, and Opc/TimeoutMs"));
}

void TVerificacao::impressoras(const TLinhaCopiada& estacao) {
    const QString p1 = estacao.Campo(QStringLiteral("PORTA_IMPRESSORA_1")).toString().trimmed();
    const QString p2 = estacao.Campo(QStringLiteral("PORTA_IMPRESSORA_2")).toString().trimmed();
    const QList<QPair<QString, QString>> portas = {{QStringLiteral("printer 1"), p1}, {QStringLiteral("printer 2"), p2}};
    for (const auto& [item, porta] : portas) {
        // The second printer is optional and is left out when its port is empty. The first is
        // always checked, so an empty port there reaches VerificarDestinoImpressora.
        if (porta.isEmpty() && item == u"printer 2") continue;
        QString descricao;
        // Gives an empty text when the printer is fine. The description it fills in serves the
        // success message and, by how it begins, the choice of the remedy below.
        const QString problema = VerificarDestinoImpressora(porta, &descricao);
        if (problema.isEmpty()) {
            relatar(TItemVerificacao::Ok, item, QStringLiteral("%1 takes jobs").arg(descricao));
            continue;
        }
        // The item's last character is the column's number: "printer 2" leads to
        // porta_impressora_2.
        QString fazer = QStringLiteral("set porta_impressora_%1 of the station's row (socket://host:port, GENERIC, TSPRN or a device)").arg(item.right(1));
        if (porta.startsWith(QLatin1String("socket://"), Qt::CaseInsensitive))
            fazer = QStringLiteral("check the printer is on, on the network and not in an error state; or correct porta_impressora_%1").arg(item.right(1));
        else if (descricao.startsWith(QLatin1String("CUPS")))
            fazer = QStringLiteral("start CUPS, then cupsenable and cupsaccept the queue (or set Printing/DefaultPrinter)");
        else if (descricao.startsWith(QLatin1String("device")))
            fazer = QStringLiteral("check the device and that the station's user may write to it (group lp or dialout)");
        relatar(TItemVerificacao::Falha, item, problema, fazer);
    }
}

// Takes each layout the line needs through the same steps: it exists, is active, has content for
// the printer's resolution, its statement runs, and the label draws. The first failing step is
// reported and the loop goes on with the next layout, so one bad layout does not hide another.
void TVerificacao::layouts(const Linha& l, const QString& resolucao) {
    const int dpi = DpiResolucao(resolucao);
    const QString item = QStringLiteral("labels of line %1").arg(l.id);
    // The layouts the line's active orders print, as the label request picks
    // them (the order item's, else the product's), and its error label.
    Consulta q;
    // The layout set on the order item wins over the material's. Grouping gives one row per
    // layout: two products that share a layout appear in a single row as "1001, 1002". Products
    // with no layout form a row with a null id, which comes first.
    q.SQL(QStringLiteral("select coalesce(i.id_layout_exp, m.id_layout_exp) as id_layout_exp, "
                         "string_agg(distinct p.codigo_produto::text, ', ') as produtos "
                         "from vorka_pcp.tabela_pcp t "
                         "join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp "
                         "join vorka_ven.produto p on p.sequencial_produto = i.sequencial_produto "
                         "join vorka_mat.material m on m.codigo_material = p.codigo_material "
                         "where t.id_linha_producao = :linha and t.situacao = 'A' and i.situacao = 'A' "
                         "group by 1 order by 1 nulls first"))
        .Bind(QStringLiteral("linha"), double(l.id))
        .Open();
    QList<QPair<QVariant, QString>> usados;   // layout, for what
    for (; !q.Eof(); q.Next())
        usados.append({q.Campo(QStringLiteral("id_layout_exp")), QStringLiteral("products ") + q.Campo(QStringLiteral("produtos")).toString()});
    q.Close();
    // The error label joins the same list, so it goes through the same checks as the product
    // layouts.
    if (!l.layoutErro.isNull()) usados.append({l.layoutErro, QStringLiteral("error labels")});
    if (usados.isEmpty()) {
        relatar(TItemVerificacao::Ok, item, QStringLiteral("no active order on the line: no product layout to check"));
        return;
    }
    QStringList prontos;
    const auto tipos = ParametrosLayoutZpl();
    for (const auto& [id, para] : usados) {
        if (id.isNull()) {
            relatar(TItemVerificacao::Falha, item, para + QStringLiteral(" have no label layout"),
                    QStringLiteral("set id_layout_exp of their order items or of the products' material"));
            continue;
        }
        const QString nome = QStringLiteral("layout %1 (%2)").arg(FloatToStr(id.toDouble()), para);
        Consulta lay;
        lay.Recurso(QStringLiteral("Q_LayoutEtiqueta")).Bind(QStringLiteral("id_layout_exp"), id.toDouble()).Open();
        if (lay.Eof()) {
            relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(" does not exist"), QStringLiteral("create it, or point the products at one that does"));
            continue;
        }
        // Only an explicit 0 makes a layout inactive; a null counts as active.
        if (!lay.Campo(QStringLiteral("ativo")).isNull() && lay.Campo(QStringLiteral("ativo")).toInt() == 0) {
            relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(" is inactive: its boxes get no label"), QStringLiteral("set ativo = 1 in vorka_ven.layout_exp"));
            continue;
        }
        // A field layout has no ZPL or statement to try, so it is ready as soon as it has at least
        // one field.
        if (lay.Campo(QStringLiteral("novo_layout")).toInt() != 1) {
            lay.Close();
            Consulta c;
            c.Recurso(QStringLiteral("Q_LayoutCampos")).Bind(QStringLiteral("id_layout_exp"), id.toDouble()).Open();
            if (c.Eof())
                relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(" is a field layout with no fields"),
                        QStringLiteral("give it its registers and fields (vorka_ven.layout_exp_registro, layout_exp_campo)"));
            else
                prontos << FloatToStr(id.toDouble());
            continue;
        }
        // The statement is later put in parentheses as a subquery, where a closing semicolon would
        // be a syntax error. Trimming after each cut also handles "select 1 ; ;", which becomes
        // "select 1".
        QString sql = lay.Campo(QStringLiteral("sql")).toString().trimmed();
        while (sql.endsWith(u';')) sql = sql.chopped(1).trimmed();
        lay.Close();
        Consulta z;
        z.Recurso(QStringLiteral("Q_LayoutZpl")).Bind(QStringLiteral("id_layout_exp"), id.toDouble()).Open();
        const auto& resolucoes = ResolucoesZpl();
        const auto res = std::find_if(resolucoes.begin(), resolucoes.end(), [dpi](const ResolucaoZpl& r) { return r.dpi == dpi; });
        // A resolution that is not in the table falls back to the first entry's column.
        const QString coluna = res != resolucoes.end() ? res->coluna : resolucoes.constFirst().coluna;
        // A layout without a ZPL row gives an empty template and ends in the same report as an
        // empty column.
        const QString modelo = z.Eof() ? QString() : z.Campo(coluna).toString();
        z.Close();
        if (modelo.trimmed().isEmpty()) {
            relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(" has no ZPL for %1 dpi, the station's printer resolution").arg(dpi),
                    QStringLiteral("fill %1 of the layout, or set resolucao_impressora_zebra of the station's row to the printer's").arg(coluna));
            continue;
        }
        if (sql.trimmed().isEmpty()) {
            relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(" has an empty SQL statement"), QStringLiteral("fill the layout's sql"));
            continue;
        }
        // Names are compared without regard to case. An unknown one gives the end of the list,
        // which must not be read through.
        const auto tipoDe = [&tipos](const QString& p) {
            return std::find_if(tipos.begin(), tipos.end(), [&p](const auto& t) { return t.first.compare(p, Qt::CaseInsensitive) == 0; });
        };
        QStringList estranhos;
        // Unknown parameters are sorted out before the statement is run, and the binding below
        // relies on that: it uses the type found without testing for the end again.
        for (const QString& p : ParametrosSql(sql))
            if (tipoDe(p) == tipos.end()) estranhos << p;
        if (!estranhos.isEmpty()) {
            relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(": its statement names parameters the station does not give: ") + estranhos.join(u' '),
                    QStringLiteral("use only the label parameters (NUMERO_CAIXA, PESO_LIQUIDO, DATA_PRODUCAO, …) in the layout's sql"));
            continue;
        }
        // The statement runs (every parameter null, bound as the label run
        // binds it), then the template, filled with its columns, is drawn.
        QSqlRecord colunas;
        QString erro;
        try {
            Consulta d;
            // Wrapped like this, any select can be cut to one row without touching its own text.
            // What is wanted is its columns, and a row is welcome but not needed.
            d.SQL(QStringLiteral("select * from (%1) as amostra limit 1").arg(sql));
            for (const QString& p : ParametrosSql(sql)) {
                const int tipo = tipoDe(p)->second;
                // The value is null but carries the parameter's type, so the server can still
                // resolve operators and functions that depend on it.
                d.Bind(p, ValorTipado(p, QVariant(), tipo), TipoBindDados(tipo));
            }
            d.Open();
            colunas = d.Registro();
            // With null parameters a statement often finds no row. The record still has its
            // columns, and clearing them makes RegistroAmostra fill each with "0".
            if (d.Eof()) colunas.clearValues();
            d.Close();
        } catch (const std::exception& e) {
            // Kept in a variable because the loop's `continue` comes after the handler; the first
            // line is enough for the report.
            erro = PrimeiraLinhaErro(MensagemExcecao(e));
        }
        if (!erro.isEmpty()) {
            relatar(TItemVerificacao::Falha, item, nome + QStringLiteral(": its statement fails: ") + erro, QStringLiteral("correct the layout's sql"));
            continue;
        }
        OpcoesZpl opcoes;
        opcoes.dpi = dpi;
        const ResultadoZpl r = RenderizarZpl(PreencherModeloZpl(modelo, RegistroAmostra(colunas)).toUtf8(), opcoes);
        // A warning from the renderer counts as a failure even when a label was drawn, since part
        // of it may be missing from the print.
        if (r.etiquetas.isEmpty() || !r.avisos.isEmpty()) {
            relatar(TItemVerificacao::Falha, item,
                    nome + QStringLiteral(": the %1 dpi label does not render: %2")
                               .arg(dpi)
                               .arg(r.etiquetas.isEmpty() ? QStringLiteral("no ^XA…^XZ label in it") : r.avisos.join(QStringLiteral("; "))),
                    QStringLiteral("correct the ZPL of %1 (vorka_label_preview shows it)").arg(coluna));
            continue;
        }
        prontos << FloatToStr(id.toDouble());
    }
    // Lists only the layouts that passed, so this line can follow failures of other layouts on the
    // same line.
    if (!prontos.isEmpty())
        relatar(TItemVerificacao::Ok, item, QStringLiteral("layouts %1 ready at %2 dpi").arg(prontos.join(QStringLiteral(", "))).arg(dpi));
}

}  // namespace vorka::estacao
