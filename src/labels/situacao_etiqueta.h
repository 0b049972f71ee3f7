#pragma once
// The label of each box the station accepted, kept beside its entry: the
// label request itself (to print it again) and what became of it. A box's
// request is recorded in the box's own transaction as 'P' (outcome not known
// yet); the label run then records 'I' (printed) or 'F' (failed). A 'P' left
// behind by a station that stopped says the outcome is unknown.
#include "labels/etiqueta.h"
#include "labels/gera_etiqueta.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace vorka {

inline constexpr char kEtiquetaPendente = 'P';
inline constexpr char kEtiquetaImpressa = 'I';
inline constexpr char kEtiquetaFalhou = 'F';

// The plain fields of a label record (what printing reads), and back.
QString EtiquetaParaJson(const TEtiqueta& e);
// Raises EVorka when the text is not a recorded label.
TEtiqueta EtiquetaDeJson(const QString& json);

// The outcome of a box's label.
void RegistrarSituacaoEtiqueta(const QString& conexao, double idLoteEntrada, bool impressa, const QString& mensagem);

// A box of the day whose label is not known to be printed.
struct TCaixaSemEtiqueta {
    double idLoteEntrada = 0;
    QVariant idPreEtiqueta;
    QVariant idLinhaProducao;
    QString numeroCaixa, codigoProduto, descricao, mensagem;
    double peso = 0;
    QChar situacao;
    QDateTime registro;
};
// Line 0 is every line.
QList<TCaixaSemEtiqueta> CaixasSemEtiqueta(const QDate& dia, const QVariant& idLinhaProducao);

// The recorded entry of a pre-label whose label is not known printed; 0 when none.
double EntradaSemEtiqueta(double idPreEtiqueta);

// Prints a recorded box's label again (to `porta` when given, else where it
// went first); the run records the outcome. Raises EVorka when the box has
// no recorded label.
TConclusaoEtiquetaPtr ReimprimirEtiqueta(double idLoteEntrada, const QString& porta = QString(),
                                         std::function<bool()> semOperador = {},
                                         std::function<void(const QString&)> aguardandoOperador = {});

}  // namespace vorka
