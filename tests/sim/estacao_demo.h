#pragma once
// Station ESTACAO01 of the demo plant for tests through the production
// window: a fresh database with db/demo, the printer simulator, the serial
// links of the reader and the scale on pseudo-terminals, the demo's
// deployment settings, dialogs and messages recorded, the library
// synchronised with the host's connection.
#include "processo_sim.h"

#include "support/biblioteca.h"
#include "support/pty.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vorka {
class TF_ProducaoAutomatizada;
}

namespace vorka::teste {

class EstacaoDemo {
public:
    EstacaoDemo() = default;
    ~EstacaoDemo();
    // Prepares everything; line `idLinhaEsteira` gets a free loopback port for
    // its conveyor. False after a failure (or when the cluster is missing:
    // then `semBanco`). The database is made on `cluster` when one is given.
    bool Preparar(int idLinhaEsteira, const EnderecoCluster& cluster = {});
    bool semBanco = false;

    // The line's device simulator at `intervaloMs` per box: the reader and
    // scale of line 1, the "Torfresma" conveyor of line 2 (it connects to the
    // station) or the "Aplipack" conveyor of line 3 (it listens).
    std::unique_ptr<Sim> Simulador(int idLinha, int intervaloMs);

    static int IndiceLinha(TF_ProducaoAutomatizada& j, int idLinha);
    QStringList Coluna(const QString& sql);
    int Aceitas();   // accepted boxes recorded so far

    BancoTeste b;
    QString url;
    quint16 portaEsteira = 0;
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<Sim> impressora;
    std::unique_ptr<ParPty> leitor, balanca;
    std::unique_ptr<HostTeste> host;
    QStringList mensagens, dialogos;

private:
    QByteArray m_tmpAntes;
};

}  // namespace vorka::teste
