#pragma once
// Deployment settings of a station, from an INI file: the path in VORKA_CONFIG,
// else "vorka.ini" beside the host program, else the installed one
// (/etc/vorka/vorka.ini). Never secrets in the code.
#include <QString>
#include <QVariant>

namespace vorka {

QString ArquivoConfiguracao();
QVariant Configuracao(const QString& chave, const QVariant& padrao = {});
// Tests and tools may point the settings at another file.
void DefinirArquivoConfiguracao(const QString& caminho);

// Keys in use:
//   Database/Server, Database/User, Database/Password   stored connection parameters
//   Database/RolePassword                                 password of VORKA_USER
//   Database/DefaultCompany                               stored "DEFAULT COMPANY"
//   Devices/SerialFolder                                  folder of COMn links
//   Printing/DefaultPrinter, Printing/TimeoutMs           printers
//   Printing/VerifyLabels                                 read labels' barcodes back (default true)
//   Sound/ErrorWav                                        error sound
//   Window/ShowHidden                                     hidden check boxes
//   Devices/ConveyorListenAddress                         where a "Torfresma" server listens ("any": everywhere)

}  // namespace vorka
