/*
 * Finds the station's INI file and reads single settings from it. A path set by
 * DefinirArquivoConfiguracao wins over the environment variable, which wins over the program's own
 * location.
 */
#include "common/configuracao.h"
#include "common/instalacao.h"

#include <QMutex>
#include <QSettings>

namespace vorka {

namespace {
QMutex g_mutex;
QString g_arquivo;
}  // namespace

QString ArquivoConfiguracao() {
    QMutexLocker l(&g_mutex);
    if (!g_arquivo.isEmpty()) return g_arquivo;
    const QString env = qEnvironmentVariable("VORKA_CONFIG");
    if (!env.isEmpty()) return env;
    return ConfiguracaoDoPrograma();
}

void DefinirArquivoConfiguracao(const QString& caminho) {
    QMutexLocker l(&g_mutex);
    // An empty path removes the override and brings back the normal search.
    g_arquivo = caminho;
}

QVariant Configuracao(const QString& chave, const QVariant& padrao) {
    // Takes no lock here, because ArquivoConfiguracao locks the non-recursive g_mutex itself.
    QSettings s(ArquivoConfiguracao(), QSettings::IniFormat);
    return s.value(chave, padrao);
}

}  // namespace vorka
