/*
 * Copies a query row into a detached hash by position; columns whose names differ only in case
 * collapse, the last winning.
 */
#include "common/linha_copiada.h"

#include <QSqlField>

namespace vorka {

TLinhaCopiada TLinhaCopiada::DeRegistro(const QSqlRecord& r) {
    TLinhaCopiada l;
    for (int i = 0; i < r.count(); ++i) l.Definir(r.fieldName(i), r.value(i));
    return l;
}

}  // namespace vorka
