#pragma once
// The weighing log (vorka_pcp.registro_pesagem) read back: its records, the
// canonical encoding recomputed here from the stored fields (the same one
// db/schema/84_registro_pesagem.sql defines), and the walk along a station's
// chain that finds its first broken link.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vorka::host {

// One record, its fields as PostgreSQL writes them in text (null: no value).
struct TRegistroPesagem {
    QString estacao;
    qint64 numero = 0;
    QString tipo;
    QList<std::optional<QString>> campos;   // in kCamposPesagem's order
    QDateTime dataHora;
    QByteArray hashAnterior, hash;          // raw bytes
    std::optional<QString> Campo(const QString& nome) const;
};

// The field names of the encoding, in order.
extern const QStringList kCamposPesagem;

// "vorka-pesagem/1\n" then "name=value\n" per field (backslash and line
// break escaped; a null value is "name\n"), in UTF-8.
QByteArray CanonicoPesagem(const TRegistroPesagem& r);
QByteArray HashPesagem(const TRegistroPesagem& r);

// Why a chain does not hold, at which running number.
struct TQuebraCadeia {
    qint64 numero = 0;
    QString motivo;
};

struct TResultadoCadeia {
    QString estacao;
    qint64 registros = 0;                   // records walked
    qint64 primeiro = 0, ultimo = 0;        // their running numbers
    QByteArray ultimoHash;
    std::optional<TQuebraCadeia> quebra;    // the first broken link
    QString erro;                           // the database did not answer
};

struct TFiltroCadeia {
    QDate de, ate;   // server's days, both included; invalid: open
};

// The stations that have records, sorted.
QStringList EstacoesComRegistro(QSqlDatabase db, QString* erro = nullptr);
// Walks one station's chain (within the filter's days: the record before the
// first one walked gives the link to start from).
TResultadoCadeia VerificarCadeia(QSqlDatabase db, const QString& estacao, const TFiltroCadeia& filtro = {});

// A record's number and hash kept outside the database (a summary's line):
// a chain that holds must still have that record with that hash, or it was
// rewritten or cut. "N:HEX" as text; false when it is not.
struct TAncora {
    qint64 numero = 0;
    QByteArray hash;
};
bool LerAncora(const QString& texto, TAncora& ancora);
// Sets `c.quebra` when the station's record does not match the anchor.
void ConferirAncora(QSqlDatabase db, const TAncora& ancora, TResultadoCadeia& c);
// The records of a pre-label, oldest first.
QList<TRegistroPesagem> RegistrosDaPreEtiqueta(QSqlDatabase db, qint64 preEtiqueta, QString* erro = nullptr);
// The newest record of a station (none: no chain yet or no answer; `erro` says which).
std::optional<TRegistroPesagem> UltimoRegistro(QSqlDatabase db, const QString& estacao, QString* erro = nullptr);

// "station S: record N, hash H" (or that the station has no record yet),
// the anchor a run's summary prints.
QString LinhaAncora(QSqlDatabase db, const QString& estacao);

}  // namespace vorka::host
