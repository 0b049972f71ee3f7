#pragma once
// Where a program finds what it loads at run time: beside itself first (a
// build tree, or a host that keeps them there), else where the packages
// install it, relative to the program's own folder so that an unpacked
// package works too. Header only: the host program links no layer.
#include "common/caminhos_instalados.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace vorka {

inline QString AoLadoOuInstalado(const QString& nome, const QString& instalado) {
    const QDir dir(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
    const QString proprio = dir.filePath(nome);
    if (QFileInfo::exists(proprio)) return proprio;
    const QString outro = QDir::cleanPath(dir.filePath(instalado));
    return QFileInfo::exists(outro) ? outro : proprio;
}

// The plug-in, the PLC client library.
inline QString ArquivoDoPrograma(const QString& nome) {
    return AoLadoOuInstalado(nome, QStringLiteral(VORKA_BIBLIOTECAS_INSTALADAS "/") + nome);
}

// vorka.ini beside the program, else /etc/vorka/vorka.ini.
inline QString ConfiguracaoDoPrograma() {
    return AoLadoOuInstalado(QStringLiteral("vorka.ini"), QStringLiteral(VORKA_CONFIG_INSTALADO));
}

}  // namespace vorka
