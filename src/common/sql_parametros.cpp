#include "common/sql_parametros.h"

namespace vorka {

QStringList ParametrosSql(const QString& sql) {
    QStringList nomes;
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
            if (i > 0 && sql[i - 1] == u':') { ++i; continue; }
            qsizetype j = i + 1;
            while (j < n && ehNome(sql[j])) ++j;
            if (j > i + 1) {
                const QString nome = sql.mid(i + 1, j - i - 1);
                bool repetido = false;
                for (const auto& x : std::as_const(nomes))
                    if (x.compare(nome, Qt::CaseInsensitive) == 0) { repetido = true; break; }
                if (!repetido) nomes << nome;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return nomes;
}

}  // namespace vorka
