#pragma once
// A fresh database with a company, a line, box numbering and label layouts,
// the library synchronised with it, and every label message collected.
#include "apoio.h"
#include "common/avisos.h"
#include "labels/gera_etiqueta.h"
#include "support/biblioteca.h"

#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vorka::teste {

class BaseEtiqueta : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fixture rows as superuser.
    void Sql(const QString& sql) { ExecutarSqlAdmin(b, sql); }
    // A ZPL layout row.
    void LayoutZpl(int id, const QString& sql, const QString& modelo203, const QString& modelo300 = QString(),
                   int ativo = 1);
    int MarcasDoLayout(int id);
    QVariant Valor(const QString& sql);

    // Runs a label thread to its end, as the reading thread would.
    void Rodar(const TEtiqueta& e) { TGeraEtiquetaTesteira::CriarEtq(e, false)->Aguardar(); }
    TEtiqueta EtiquetaBase(const QString& porta, double layout);

    QList<MensagemPadraoMostrada> Mensagens();

    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    QTemporaryDir cfg, dir;

private:
    QMutex m_mutex;
    QList<MensagemPadraoMostrada> m_mensagens;
};

}  // namespace vorka::teste
