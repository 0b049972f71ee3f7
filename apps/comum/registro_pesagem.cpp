/*
 * Reads the weighing log and checks that each station's records form an unbroken hash chain. A row
 * becomes a TRegistroPesagem through Colunas and Ler, whose positions follow kCamposPesagem; the
 * record is then written as canonical text and hashed with SHA-256. VerificarCadeia compares that
 * hash with the stored one and each record's previous hash with its predecessor's, stopping at the
 * first break. ConferirAncora may then complete the result with a hash kept elsewhere, which also
 * catches a chain recomputed from end to end. Nothing is printed here: errors and breaks go back
 * to the caller.
 */
#include "registro_pesagem.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vorka::host {

// Names and order are part of the hashed text: renaming, moving or adding one changes the hash of
// every record already stored. Ler also relies on positions, with the station, number and type
// first and hash_anterior last. The record's own hash is left out because it is computed from
// these.
const QStringList kCamposPesagem = {
    QStringLiteral("estacao"),         QStringLiteral("numero"),       QStringLiteral("tipo"),
    QStringLiteral("id_lote_entrada"), QStringLiteral("numero_caixa"), QStringLiteral("id_pre_etiqueta"),
    QStringLiteral("id_linha_producao"), QStringLiteral("sequencial_produto"), QStringLiteral("codigo_produto"),
    QStringLiteral("peso_bruto"),      QStringLiteral("tara"),         QStringLiteral("peso_liquido"),
    QStringLiteral("data_hora"),       QStringLiteral("balanca"),      QStringLiteral("situacao_etiqueta"),
    QStringLiteral("hash_anterior"),
};

namespace {

// Each field as the server writes it in text; the time as whole
// microseconds since the epoch, so no time zone enters the encoding. The
// outputs take the columns' names: orderings name the table's (p.).
QString Colunas() {
    // The first 16 columns must keep the order of kCamposPesagem; hash and the plain time follow
    // for Ler. Casting on the server keeps its own digits, so no number passes through a
    // client-side double before it is hashed. One second after the epoch is written 1000000.
    return QStringLiteral(
        "p.estacao, p.numero::text, p.tipo, p.id_lote_entrada::text, p.numero_caixa, p.id_pre_etiqueta::text, "
        "p.id_linha_producao::text, p.sequencial_produto::text, p.codigo_produto, p.peso_bruto::text, p.tara::text, "
        "p.peso_liquido::text, (extract(epoch from p.data_hora) * 1000000)::bigint::text, p.balanca, "
        "p.situacao_etiqueta::text, p.hash_anterior, p.hash, p.data_hora");
}

TRegistroPesagem Ler(const QSqlQuery& q) {
    TRegistroPesagem r;
    // With 16 names n is 15: columns 0 to 14 are text fields, 15 is the previous hash, 16 the hash
    // and 17 the time.
    const int n = int(kCamposPesagem.size()) - 1;   // hash_anterior is read as bytes
    for (int i = 0; i < n; ++i) {
        const QVariant v = q.value(i);
        // Null is kept apart from an empty text because the two are hashed differently.
        r.campos << (v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
    }
    r.hashAnterior = q.value(n).toByteArray();
    r.hash = q.value(n + 1).toByteArray();
    r.dataHora = q.value(n + 2).toDateTime();
    // Added last, as hex, to line up with its name in kCamposPesagem; this is how the previous
    // hash enters the record's own hash.
    r.campos << std::optional<QString>(QString::fromLatin1(r.hashAnterior.toHex()));
    r.estacao = r.campos[0].value_or(QString());
    r.numero = r.campos[1].value_or(QString()).toLongLong();
    r.tipo = r.campos[2].value_or(QString());
    return r;
}

QString Erro(const QSqlQuery& q) { return q.lastError().text(); }

QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

// The stored hash of a station's record; none when there is no such record
// or the database does not answer (then `erro` says so).
std::optional<QByteArray> HashGuardado(QSqlDatabase db, const QString& estacao, qint64 numero, QString& erro) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select hash from vorka_pcp.registro_pesagem where estacao = :estacao and numero = :numero"));
    q.bindValue(QStringLiteral(":estacao"), estacao);
    q.bindValue(QStringLiteral(":numero"), numero);
    if (!q.exec()) {
        erro = Erro(q);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return q.value(0).toByteArray();
}

}  // namespace

// An unknown name and a null column give the same empty result.
std::optional<QString> TRegistroPesagem::Campo(const QString& nome) const {
    const qsizetype i = kCamposPesagem.indexOf(nome);
    return i >= 0 && i < campos.size() ? campos[i] : std::nullopt;
}

// One line per field after a version line: a tare of 0.5 gives tara=0.5, an empty text gives tara=
// and a null gives tara alone.
QByteArray CanonicoPesagem(const TRegistroPesagem& r) {
    QString s = QStringLiteral("vorka-pesagem/1\n");
    for (qsizetype i = 0; i < kCamposPesagem.size(); ++i) {
        s += kCamposPesagem[i];
        if (i < r.campos.size() && r.campos[i]) {
            QString v = *r.campos[i];
            // The backslash goes first, or the one added for a newline would be doubled in turn.
            // Escaping keeps each field on one line, so a value holding a newline cannot pass for
            // the next field.
            v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            s += QLatin1Char('=') + v;
        }
        s += QLatin1Char('\n');
    }
    return s.toUtf8();
}

QByteArray HashPesagem(const TRegistroPesagem& r) {
    return QCryptographicHash::hash(CanonicoPesagem(r), QCryptographicHash::Sha256);
}

QStringList EstacoesComRegistro(QSqlDatabase db, QString* erro) {
    QSqlQuery q(db);
    QStringList r;
    // An empty list means an empty log only when no error was set.
    if (!q.exec(QStringLiteral("select distinct estacao from vorka_pcp.registro_pesagem order by estacao"))) {
        if (erro) *erro = Erro(q);
        return r;
    }
    while (q.next()) r << q.value(0).toString();
    return r;
}

TResultadoCadeia VerificarCadeia(QSqlDatabase db, const QString& estacao, const TFiltroCadeia& filtro) {
    TResultadoCadeia res;
    res.estacao = estacao;
    QSqlQuery q(db);
    // The walk goes through the rows once, so Qt need not cache a long chain.
    q.setForwardOnly(true);
    // The last day is included whole: an upper bound of the 5th keeps what comes before the 6th at
    // 00:00. The casts give a null parameter its type, and a null bound lets every row through.
    q.prepare(QStringLiteral("select ") + Colunas() + QStringLiteral(
        " from vorka_pcp.registro_pesagem p where p.estacao = :estacao"
        "   and (cast(:de as date) is null or p.data_hora >= cast(:de2 as date))"
        "   and (cast(:ate as date) is null or p.data_hora < cast(:ate2 as date) + 1)"
        " order by p.numero"));
    const QVariant nulo(QMetaType::fromType<QDate>());
    q.bindValue(QStringLiteral(":estacao"), estacao);
    q.bindValue(QStringLiteral(":de"), filtro.de.isValid() ? QVariant(filtro.de) : nulo);
    q.bindValue(QStringLiteral(":de2"), filtro.de.isValid() ? QVariant(filtro.de) : nulo);
    q.bindValue(QStringLiteral(":ate"), filtro.ate.isValid() ? QVariant(filtro.ate) : nulo);
    q.bindValue(QStringLiteral(":ate2"), filtro.ate.isValid() ? QVariant(filtro.ate) : nulo);
    if (!q.exec()) {
        res.erro = Erro(q);
        return res;
    }
    std::optional<qint64> esperado;   // the next running number
    QByteArray anterior;
    while (q.next()) {
        const TRegistroPesagem r = Ler(q);
        if (!esperado) {
            // The link into the walk: the chain's start, or the stored hash
            // of the record just before the days asked for.
            if (r.numero == 1) {
                // Record 1 has no predecessor, so its previous hash must be 32 zero bytes, the
                // length of a SHA-256 digest.
                anterior = QByteArray(32, '\0');
            } else {
                // The predecessor's hash is taken as stored, without recomputing it from that
                // record's fields.
                const auto hash = HashGuardado(db, estacao, r.numero - 1, res.erro);
                // Tested before the missing hash, so that a failed query is not reported as a
                // deleted record.
                if (!res.erro.isEmpty()) return res;
                if (!hash) {
                    res.quebra = TQuebraCadeia{r.numero - 1, QStringLiteral("record missing (deleted): the chain goes on at %1").arg(r.numero)};
                    return res;
                }
                anterior = *hash;
            }
            esperado = r.numero;
            res.primeiro = r.numero;
        }
        // After record 7 the walk expects 8: a 9 reports 8 as missing, while a second 7 is out of
        // order.
        if (r.numero != *esperado) {
            res.quebra = TQuebraCadeia{*esperado, r.numero > *esperado
                                                      ? QStringLiteral("record missing (deleted): the chain goes on at %1").arg(r.numero)
                                                      : QStringLiteral("running number out of order: %1").arg(r.numero)};
            return res;
        }
        // A record rewritten together with its own hash passes its own check and shows up here, at
        // the record after it.
        if (r.hashAnterior != anterior) {
            res.quebra = TQuebraCadeia{r.numero, QStringLiteral("link broken: its previous hash %1 is not record %2's %3 "
                                                                "(a record inserted, reordered or rewritten)")
                                                     .arg(Hex(r.hashAnterior), QString::number(r.numero - 1), Hex(anterior))};
            return res;
        }
        // Fields changed without touching the stored hash are caught at the record itself.
        const QByteArray calculado = HashPesagem(r);
        if (calculado != r.hash) {
            res.quebra = TQuebraCadeia{r.numero, QStringLiteral("fields changed: they hash to %1, the record says %2")
                                                     .arg(Hex(calculado), Hex(r.hash))};
            return res;
        }
        anterior = r.hash;
        res.ultimo = r.numero;
        res.ultimoHash = r.hash;
        ++res.registros;
        esperado = r.numero + 1;
    }
    // next returns false at the end of the rows and on a failed fetch alike; without this test a
    // walk cut short would look like a chain that holds.
    if (q.lastError().isValid()) res.erro = Erro(q);
    return res;
}

// The number is written before the checks are done, so the anchor may be used only when this
// returns true.
bool LerAncora(const QString& texto, TAncora& ancora) {
    const qsizetype dois = texto.indexOf(u':');
    bool ok = dois > 0;
    ancora.numero = ok ? texto.left(dois).toLongLong(&ok) : 0;
    const QString hex = texto.mid(dois + 1).trimmed().toLower();
    // fromHex skips characters that are not hex digits, so the text is checked first; 64 digits
    // make the 32 bytes of the hash.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    if (!ok || ancora.numero < 1 || !re.match(hex).hasMatch()) return false;
    ancora.hash = QByteArray::fromHex(hex.toLatin1());
    return true;
}

// The lookup covers the station's whole log, whatever days were walked. If a chain of 100 records
// is cut to 90, the walk still holds, but an anchor at 95 is not found and becomes the break.
void ConferirAncora(QSqlDatabase db, const TAncora& ancora, TResultadoCadeia& c) {
    if (c.quebra || !c.erro.isEmpty()) return;
    const auto hash = HashGuardado(db, c.estacao, ancora.numero, c.erro);
    if (!c.erro.isEmpty()) return;
    if (!hash)
        c.quebra = TQuebraCadeia{ancora.numero, QStringLiteral("the anchor's record is missing (the chain was cut or rewritten)")};
    else if (*hash != ancora.hash)
        c.quebra = TQuebraCadeia{ancora.numero, QStringLiteral("its hash %1 is not the anchor's %2 (the chain was rewritten)")
                                                    .arg(Hex(*hash), Hex(ancora.hash))};
}

// A box may have records at several stations, so they are listed by time first; station and number
// settle ties.
QList<TRegistroPesagem> RegistrosDaPreEtiqueta(QSqlDatabase db, qint64 preEtiqueta, QString* erro) {
    QList<TRegistroPesagem> r;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ") + Colunas() +
              QStringLiteral(" from vorka_pcp.registro_pesagem p where p.id_pre_etiqueta = :pre order by p.data_hora, p.estacao, p.numero"));
    q.bindValue(QStringLiteral(":pre"), preEtiqueta);
    if (!q.exec()) {
        if (erro) *erro = Erro(q);
        return r;
    }
    while (q.next()) r << Ler(q);
    return r;
}

// The last record is the one with the highest number, not the latest time. An empty result means
// no record or a failed read, and the error text tells which.
std::optional<TRegistroPesagem> UltimoRegistro(QSqlDatabase db, const QString& estacao, QString* erro) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ") + Colunas() +
              QStringLiteral(" from vorka_pcp.registro_pesagem p where p.estacao = :estacao order by p.numero desc limit 1"));
    q.bindValue(QStringLiteral(":estacao"), estacao);
    if (!q.exec()) {
        if (erro) *erro = Erro(q);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return Ler(q);
}

// A failed read becomes part of the line, so the caller gets a text to print in all three cases.
// The stored hash is given as it is, without checking the chain.
QString LinhaAncora(QSqlDatabase db, const QString& estacao) {
    QString erro;
    const auto r = UltimoRegistro(db, estacao, &erro);
    if (!erro.isEmpty()) return QStringLiteral("weighing log: station %1, not read (%2)").arg(estacao, erro);
    if (!r) return QStringLiteral("weighing log: station %1, no record yet").arg(estacao);
    return QStringLiteral("weighing log: station %1, record %2, hash %3").arg(estacao, QString::number(r->numero), Hex(r->hash));
}

}  // namespace vorka::host
