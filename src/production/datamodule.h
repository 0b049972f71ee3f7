#pragma once
// The library's data module: its connection "Data_Base" and the interface
// language dispatcher.
#include "common/banco.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTranslator>
#include <memory>

namespace vorka {

// Interface language: 1 Portuguese (the texts of the code), 2 Spanish, 3 English.
class TsiLangDispatcher : public QObject {
    Q_OBJECT
public:
    explicit TsiLangDispatcher(QObject* pai = nullptr);
    ~TsiLangDispatcher() override;
    int ActiveLanguage() const { return m_idioma; }
    void setActiveLanguage(int idioma);
    static QString NomeIdioma(int idioma);

signals:
    void idiomaAlterado(int idioma);

private:
    int m_idioma = 1;
    std::unique_ptr<QTranslator> m_tradutor;
};

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* pai = nullptr);
    ~TDataModule_Library() override;

    TDatabase* Database1 = nullptr;
    TsiLangDispatcher* siLangDispatcher_Main = nullptr;

    QString LerParametrosSessao();
    void SetEmpresa(double codigo_empresa);

private:
    static void Database1AfterConnect(TDatabase& origem, QSqlDatabase& conexao);
    // Stored parameter list of the deployment (used only when the component
    // connects by itself).
    static QStringList ParametrosArmazenados();
};

extern TDataModule_Library* DataModule_Library;

// The data module on the host's open connection (DBSync, the headless
// station): the module is made when there is none, takes over the session
// parameters the host left in vorka.vorka_session (they are removed), keeps
// the host's connection attached and switches to the language they name.
// Throws EBancoDados without a connection.
void SincronizarDataModule(QSqlDatabase* handle);

}  // namespace vorka
