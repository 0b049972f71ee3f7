// Any PORT.INI text: loading it never fails, and what the station writes
// back for the port loads into the same settings again.
#include "peripherals/portas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {
// Loads the input as PORT.INI into one port, saves that port's settings to the same file, loads
// the file into a second port and compares the two snapshots.
struct Ajustes {
    QString nome;
    qint32 baud;
    int dados, parada, paridade, fluxo;
    bool operator==(const Ajustes&) const = default;
};
Ajustes Ler(const QSerialPort& p) {
    return {vorka::NomePorta(p), p.baudRate(), int(p.dataBits()), int(p.stopBits()), int(p.parity()),
            int(p.flowControl())};
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder serves all runs; truncating the file drops the previous input.
    static QTemporaryDir pasta;
    const QString arquivo = QStringLiteral("PORT.INI");
    {
        // The block ends the file object's life, which flushes and closes it before the loader
        // reads it.
        QFile f(QDir(pasta.path()).filePath(arquivo));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QSerialPort porta;
    porta.setObjectName(QStringLiteral("Balanca"));
    vorka::CarregarConfiguracaoPorta(porta, pasta.path(), arquivo);
    const Ajustes lidos = Ler(porta);
    vorka::GravarConfiguracaoPorta(&porta, pasta.path(), arquivo);
    // A new port starts from its defaults, so a setting lost in the save shows as a difference
    // unless it equals the default.
    QSerialPort outra;
    outra.setObjectName(porta.objectName());
    vorka::CarregarConfiguracaoPorta(outra, pasta.path(), arquivo);
    if (!(Ler(outra) == lidos)) std::abort();
    return 0;
}
