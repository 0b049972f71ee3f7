#pragma once
// A station with its scale and reader tables in a fresh database, pseudo-
// terminals standing in for its serial ports (as COMn links in the serial
// device folder), a private temporary folder and the dialogs recorded.
#include "common/configuracao.h"
#include "common/avisos.h"
#include "support/biblioteca.h"
#include "support/pty.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vorka::teste {

class EstacaoFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A pseudo-terminal pair whose link A is "COMn" in the serial folder; the
    // test plays the device on link B.
    ParPty& Porta(const QString& com);
    // Dialogs shown so far (texts).
    std::vector<Dialogo> Dialogos();
    QStringList TextosDialogos();
    void Sql(const QString& sql) { ExecutarSqlAdmin(b, sql); }

    // Station "ESTACAO1" of company 1 with a default serial item on `porta`.
    void EstacaoPadrao(const QString& porta, const QString& extrasItem = {});

    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    std::unique_ptr<QTemporaryDir> tmp;
    QString pastaSerial;
    QByteArray tmpAntes, clienteAntes;
    std::map<QString, std::unique_ptr<ParPty>> portas;
    std::mutex mDialogos;
    std::vector<Dialogo> dialogos;
};

}  // namespace vorka::teste
