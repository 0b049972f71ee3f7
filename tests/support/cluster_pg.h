#pragma once
// A PostgreSQL cluster of one test's own, for faults that must not reach the
// shared private cluster (stopping the server): a temporary folder, a Unix
// socket only (no TCP port to collide with), the application role and the
// schema template made as scripts/pg makes them. Removed with the object.
#include "support/pg.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vorka::teste {

class ClusterProprio {
public:
    ClusterProprio();
    ~ClusterProprio();
    ClusterProprio(const ClusterProprio&) = delete;
    ClusterProprio& operator=(const ClusterProprio&) = delete;

    // initdb, start, role and template. False with the reason in `erro`
    // (PostgreSQL 15 missing, for one).
    bool Iniciar();
    // Fast shutdown (clients are told and disconnected); start again.
    bool Parar();
    bool Retomar();
    bool Rodando() const { return m_rodando; }

    EnderecoCluster Endereco() const { return {m_socket, kPorta}; }
    QString erro;

private:
    static constexpr int kPorta = 5432;   // names the socket file only
    bool Executar(const QStringList& comando, bool comoServidor);
    bool Psql(const QString& banco, const QStringList& argumentos);

    QString m_bin;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dados, m_socket, m_log;
    bool m_rodando = false;
};

}  // namespace vorka::teste
