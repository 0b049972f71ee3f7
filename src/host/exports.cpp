// The plug-in's exported entry points, with C linkage.
#include "common/erros.h"
#include "host/lib.h"
#include "labels/gera_etiqueta.h"
#include "production/thread_leitura.h"

#include <QSqlDatabase>
#include <cstdint>

#define VORKA_EXPORT extern "C" __attribute__((visibility("default")))

#include <QApplication>

// The library's load sequence runs when the host loads the plug-in; a host
// without an application object gets one at DBSync.
__attribute__((constructor)) static void vorka_carregar() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) vorka::CarregarBiblioteca();
}

VORKA_EXPORT void DBSync(int32_t /*ignorado*/, QSqlDatabase* handle, int32_t /*ignorado*/) {
    vorka::DBSync(handle);
}

VORKA_EXPORT void Ex_F_ProducaoAutomatizada(int32_t /*ignorado*/, bool Modal) {
    vorka::Ex_F_ProducaoAutomatizada(Modal);
}

VORKA_EXPORT void LibExit() { vorka::LibExit(); }

// Labels printed since the library was loaded (box and error labels), for a
// host that reports what the station did.
VORKA_EXPORT int32_t Ex_EtiquetasImpressas() { return vorka::EtiquetasImpressas(); }

// The production-log rows this station recorded since the last call (up to
// `maximo`, oldest first; the rest at the next call), so that a host reports
// what this station read when several stations record rows of one line.
VORKA_EXPORT int32_t Ex_LeiturasGravadas(int64_t* ids, int32_t maximo) {
    if (!ids || maximo <= 0) return 0;
    const QList<qint64> r = vorka::TomarLeiturasGravadas(maximo);
    for (qsizetype i = 0; i < r.size(); ++i) ids[i] = r[i];
    return int32_t(r.size());
}
