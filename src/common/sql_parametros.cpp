/*
 * Finds parameters with one left-to-right scan that reports each occurrence through a callback;
 * listing, replacing and typing are built on it. The scanner passes positions in the original
 * text, which lets the replacement copy the untouched stretches between hits. Inserted text is not
 * scanned again, so a replacement may itself contain ":name".
 */
#include "common/sql_parametros.h"

namespace vorka {

namespace {

// Calls `achou(inicio, fim, nome)` for every ":name" parameter of the text
// (inicio at the colon, fim just past the name).
void PercorrerParametros(const QString& sql, const std::function<void(qsizetype, qsizetype, const QString&)>& achou) {
    const qsizetype n = sql.size();
    auto ehNome = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // literal or quoted identifier; a doubled quote stays inside
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unterminated quote leaves j at n, so i passes the end and the scan stops.
            i = j + 1;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            i = j < 0 ? n : j + 1;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            continue;
        }
        if (c == u':') {
            if (i + 1 < n && sql[i + 1] == u':') { i += 2; continue; }
            // Reached by a third colon in a row: in ":::x" the first two are skipped as a cast and
            // this one starts no parameter.
            if (i > 0 && sql[i - 1] == u':') { ++i; continue; }
            qsizetype j = i + 1;
            while (j < n && ehNome(sql[j])) ++j;
            // Digits count as name characters, so ":1" reports the name "1"; a colon with no name
            // after it is passed over.
            if (j > i + 1) achou(i, j, sql.mid(i + 1, j - i - 1));
            i = j;
            continue;
        }
        ++i;
    }
}

}  // namespace

QStringList ParametrosSql(const QString& sql) {
    QStringList nomes;
    PercorrerParametros(sql, [&](qsizetype, qsizetype, const QString& nome) {
        for (const auto& x : std::as_const(nomes))
            if (x.compare(nome, Qt::CaseInsensitive) == 0) return;
        nomes << nome;
    });
    return nomes;
}

QString SubstituirParametrosSql(const QString& sql, const std::function<QString(const QString& nome)>& texto) {
    QString r;
    qsizetype copiado = 0;
    PercorrerParametros(sql, [&](qsizetype inicio, qsizetype fim, const QString& nome) {
        const QString t = texto(nome);
        // Null keeps the parameter, whereas an empty but non-null text removes it. Since copiado
        // stays put, the kept name is copied along with the next stretch.
        if (t.isNull()) return;
        r += QStringView(sql).mid(copiado, inicio - copiado);
        r += t;
        copiado = fim;
    });
    // A replacement ends at least two characters in, so zero means nothing was replaced.
    if (copiado == 0) return sql;
    r += QStringView(sql).mid(copiado);
    return r;
}

QString TiparParametrosSql(const QString& sql, const std::function<QString(const QString& nome)>& tipo) {
    return SubstituirParametrosSql(sql, [&](const QString& nome) {
        const QString t = tipo(nome);
        // With "numeric" for id, ":id" becomes "CAST(:id AS numeric)"; an empty type turns into
        // the null string that leaves the parameter alone.
        return t.isEmpty() ? QString() : QStringLiteral("CAST(:%1 AS %2)").arg(nome, t);
    });
}

}  // namespace vorka
