#pragma once
// The integrator's check of a station before it runs (vorka_station --check):
// the settings file, the database, the station's rows, the lines it may run
// and everything those lines need (reader, scale, conveyor, PLC, printers,
// label layouts), each reported on one line with what to do when it fails.
// Nothing is recorded and nothing is printed.
#include "common/linha_copiada.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSqlDatabase;

namespace vorka::estacao {

// The schema version this build needs (vorka.versao_esquema).
constexpr int kVersaoEsquema = 2;

struct TItemVerificacao {
    enum Resultado { Ok, Falha, Pulado };
    Resultado resultado = Ok;
    QString item;     // "database", "line 2", "scale", ...
    QString texto;    // what was found, or the problem
    QString fazer;    // what to do about a problem
};

// The line as the check prints it: "OK    scale: ...", "FAIL  ...  -> do: ...".
QString TextoItem(const TItemVerificacao& i);

class TVerificacao {
public:
    using Saida = std::function<void(const TItemVerificacao&)>;
    TVerificacao(QString url, std::optional<qint64> linha, QString idioma, QString empresa, Saida saida);
    // Runs every check; 0 when all passed, 1 otherwise.
    int Executar();

private:
    struct Linha;
    void relatar(TItemVerificacao::Resultado r, const QString& item, const QString& texto, const QString& fazer = {});
    bool configuracao();
    bool banco(QSqlDatabase& db);
    bool papel(QSqlDatabase& db);
    void esquema();
    void privilegios();
    QList<Linha> linhas(QSqlDatabase& db);
    // The station's parameter row of the company, when it has one.
    std::optional<TLinhaCopiada> estacao(qint32 empresa);
    void leitorBalanca(const Linha& l);
    void esteira(const Linha& l);
    void plc(const Linha& l);
    void impressoras(const TLinhaCopiada& estacao);
    void layouts(const Linha& l, const QString& resolucao);

    QString m_url;
    std::optional<qint64> m_linha;
    QString m_idioma, m_empresa;
    Saida m_saida;
    bool m_falhou = false;
};

}  // namespace vorka::estacao
