// vorka_alibi: checks the weighing log's chains.
//
//   vorka_alibi verify [--url URL] [--station S [--anchor N:HASH]] [--from DAY] [--to DAY]
//   vorka_alibi show [--url URL] PRE_LABEL
//
// verify walks each station's chain (or the one named) and prints, per
// station, that it holds or its first broken link; exit code 1 when one is
// broken. --anchor checks a record number and hash kept outside the
// database (a rewritten or cut chain still holds on its own). show prints the records of a box's pre-label and whether each of
// their chains holds. The database as the other programs open it (URL or
// VORKA_DATABASE_URL, password from PGPASSWORD); reading the log is enough.
#include "conexao.h"
#include "registro_pesagem.h"
#include "saida.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMap>
#include <QSqlDatabase>
#include <optional>

using namespace vorka::host;

namespace {

// The one name ties three places together: AbrirBanco registers the Qt connection under it and
// appends it to application_name (vorka_alibi), and main removes the connection by it at the end.
const QString kConexao = QStringLiteral("alibi");

// Verificar and Mostrar return these as the process exit code, so scripts depend on the numbers.
// kUsage covers an unreadable log as well as bad options; kNone comes from show alone.
enum CodigoSaida { kHolds = 0, kBroken = 1, kUsage = 2, kNone = 3 };

// The error is tested first because ConferirAncora can add one to a walk that found nothing wrong;
// testing the count first would print that chain as holding. A break comes before the empty case
// for the same reason: an anchor can be missing from a station that has no record.
void Relatar(const TResultadoCadeia& c) {
    if (!c.erro.isEmpty()) {
        Aviso(QStringLiteral("station %1: cannot read the log: %2").arg(c.estacao, c.erro));
    } else if (c.quebra) {
        Saida(QStringLiteral("station %1: BROKEN at record %2: %3").arg(c.estacao, QString::number(c.quebra->numero), c.quebra->motivo),
              Prioridade::Erro);
    } else if (c.registros == 0) {
        Saida(QStringLiteral("station %1: no record").arg(c.estacao));
    } else {
        // The last number and hash, joined by a colon, are what --anchor takes in a later run.
        Saida(QStringLiteral("station %1: chain holds, records %2..%3, last hash %4")
                  .arg(c.estacao, QString::number(c.primeiro), QString::number(c.ultimo), QString::fromLatin1(c.ultimoHash.toHex())));
    }
}

// An option not given counts as success and leaves the day invalid, which VerificarCadeia takes as
// no bound on that side.
bool LerDia(const QCommandLineParser& p, const QString& opcao, QDate& dia) {
    if (!p.isSet(opcao)) return true;
    // A well-formed day that is not in the calendar, such as February 30, also comes back invalid
    // and is refused.
    dia = QDate::fromString(p.value(opcao), Qt::ISODate);
    if (!dia.isValid()) Aviso(QStringLiteral("--%1 wants a day as YYYY-MM-DD").arg(opcao));
    return dia.isValid();
}

// A null column and a name missing from kCamposPesagem both print as a dash, while an empty text
// stays empty.
QString Valor(const TRegistroPesagem& r, const char* campo) {
    return r.Campo(QLatin1String(campo)).value_or(QStringLiteral("-"));
}

int Verificar(QSqlDatabase db, const QCommandLineParser& p) {
    TFiltroCadeia filtro;
    if (!LerDia(p, QStringLiteral("from"), filtro.de) || !LerDia(p, QStringLiteral("to"), filtro.ate)) return kUsage;
    std::optional<TAncora> ancora;
    if (p.isSet(QStringLiteral("anchor"))) {
        TAncora a;
        // Record numbers run per station, so an anchor without a station would not say which chain
        // it belongs to.
        if (!p.isSet(QStringLiteral("station")) || !LerAncora(p.value(QStringLiteral("anchor")), a)) {
            Aviso(QStringLiteral("--anchor wants NUMBER:HASH (64 hex digits) and --station"));
            return kUsage;
        }
        ancora = a;
    }
    QStringList estacoes;
    if (p.isSet(QStringLiteral("station"))) {
        estacoes << p.value(QStringLiteral("station"));
    } else {
        QString erro;
        estacoes = EstacoesComRegistro(db, &erro);
        if (!erro.isEmpty()) {
            Aviso(QStringLiteral("cannot read the log: ") + erro);
            return kUsage;
        }
        // With no station the loop below does not run and the exit code stays 0.
        if (estacoes.isEmpty()) Saida(QStringLiteral("no record in the weighing log"));
    }
    int rc = kHolds;
    for (const QString& e : estacoes) {
        TResultadoCadeia c = VerificarCadeia(db, e, filtro);
        // This has to follow the walk, since it completes that result and leaves it alone when it
        // already holds a break or an error. The day filter does not apply to the anchor.
        if (ancora) ConferirAncora(db, *ancora, c);
        Relatar(c);
        // A broken chain outranks an unreadable one whatever the order: with A unreadable, B
        // broken and C unreadable, rc goes 2, 1 and stays 1.
        if (!c.erro.isEmpty() && rc == kHolds) rc = kUsage;
        if (c.quebra) rc = kBroken;
    }
    return rc;
}

int Mostrar(QSqlDatabase db, const QString& texto) {
    bool ok = false;
    // The whole text must be a number: 12x leaves ok false, and zero or a negative number is
    // refused by the next test.
    const qint64 pre = texto.toLongLong(&ok);
    if (!ok || pre <= 0) {
        Aviso(QStringLiteral("show wants a pre-label number, not \"%1\"").arg(texto));
        return kUsage;
    }
    QString erro;
    const QList<TRegistroPesagem> registros = RegistrosDaPreEtiqueta(db, pre, &erro);
    if (!erro.isEmpty()) {
        Aviso(QStringLiteral("cannot read the log: ") + erro);
        return kUsage;
    }
    if (registros.isEmpty()) {
        Saida(QStringLiteral("pre-label %1: no record").arg(pre));
        return kNone;
    }
    // The map serves as a sorted set, so a station with several records of this box has its chain
    // walked once.
    QMap<QString, bool> estacoes;
    for (const TRegistroPesagem& r : registros) {
        // The first arg call fills %1 to %9 and the second the five left, %10 to %14; a new field
        // has to keep both the numbering and this split.
        Saida(QStringLiteral("%1 #%2 %3 %4: box %5, entry %6, line %7, product %8, gross %9 tare %10 net %11 kg, "
                             "scale %12, label %13, hash %14")
                  .arg(r.estacao, QString::number(r.numero), r.dataHora.toLocalTime().toString(Qt::ISODateWithMs), r.tipo,
                       Valor(r, "numero_caixa"), Valor(r, "id_lote_entrada"), Valor(r, "id_linha_producao"),
                       Valor(r, "codigo_produto"), Valor(r, "peso_bruto"))
                  .arg(Valor(r, "tara"), Valor(r, "peso_liquido"), Valor(r, "balanca"), Valor(r, "situacao_etiqueta"),
                       QString::fromLatin1(r.hash.toHex())));
        estacoes.insert(r.estacao, true);
    }
    int rc = kHolds;
    for (auto it = estacoes.cbegin(); it != estacoes.cend(); ++it) {
        // No days are passed: the station's chain is walked, not just the box's records, because a
        // record's place is only proved by its neighbours.
        const TResultadoCadeia c = VerificarCadeia(db, it.key());
        Relatar(c);
        if (!c.erro.isEmpty() && rc == kHolds) rc = kUsage;
        if (c.quebra) rc = kBroken;
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorka_alibi"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Checks the weighing log (each station's chain of records).\n"
        "  verify [--station S [--anchor N:HASH]] [--from DAY] [--to DAY]\n"
        "                                                 every chain, or one; the first broken link of each\n"
        "  show PRE_LABEL                                 a box's records and whether their chains hold\n"
        "Exit code 0: the chains hold; 1: one is broken; 2: bad options or the log cannot be read;\n"
        "3 (show): the pre-label has no record."));
    p.addHelpOption();
    p.addOption({QStringLiteral("url"), QStringLiteral("Database URL (else VORKA_DATABASE_URL; password from PGPASSWORD)."),
                 QStringLiteral("url")});
    p.addOption({QStringLiteral("station"), QStringLiteral("verify: only this station's chain."), QStringLiteral("name")});
    p.addOption({QStringLiteral("from"), QStringLiteral("verify: from this day (YYYY-MM-DD, the server's)."), QStringLiteral("day")});
    p.addOption({QStringLiteral("to"), QStringLiteral("verify: up to this day, included."), QStringLiteral("day")});
    p.addOption({QStringLiteral("anchor"),
                 QStringLiteral("verify, with --station: the chain must still have this record with this hash "
                                "(NUMBER:HASH, as the station's summary printed it)."),
                 QStringLiteral("number:hash")});
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("verify or show"));
    p.addPositionalArgument(QStringLiteral("pre-label"), QStringLiteral("show: the box's pre-label number"), QStringLiteral("[PRE_LABEL]"));
    // process ends the program itself on --help or an unknown option, so the code below sees only
    // options declared above.
    p.process(app);

    const QStringList args = p.positionalArguments();
    // value gives an empty string when there is no argument, which matches neither command and so
    // ends in the usage message.
    const QString comando = args.value(0);
    if ((comando != u"verify" || args.size() != 1) && (comando != u"show" || args.size() != 2)) {
        Aviso(QStringLiteral("usage: vorka_alibi verify [--station S [--anchor N:HASH]] [--from DAY] [--to DAY] | show PRE_LABEL"));
        return kUsage;
    }
    QString url = p.value(QStringLiteral("url"));
    if (url.isEmpty()) url = qEnvironmentVariable("VORKA_DATABASE_URL");
    if (url.isEmpty()) {
        Aviso(QStringLiteral("no database URL (--url or VORKA_DATABASE_URL)"));
        return kUsage;
    }
    int rc = kUsage;
    {
        // The handle lives in this inner block so that it is gone before removeDatabase; Qt warns
        // that a connection is still in use when a copy of it survives. Verificar and Mostrar take
        // their copies by value, and those end with the call.
        QSqlDatabase db;
        // Called without an error pointer, AbrirBanco prints the reason for a failure itself.
        if (!AbrirBanco(url, kConexao, db)) return kUsage;
        rc = comando == u"verify" ? Verificar(db, p) : Mostrar(db, args.value(1));
        db.close();
    }
    QSqlDatabase::removeDatabase(kConexao);
    return rc;
}
