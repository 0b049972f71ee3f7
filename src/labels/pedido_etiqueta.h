#pragma once
// Label requests of the production loop: the box label of an accepted
// reading and the error labels of rejected ones. Both fill a label record,
// start a label thread and wait until it has finished.
#include "labels/etiqueta.h"

#include <QString>
#include <QVariant>

namespace vorka {

class TThreadLeitura;

// Layout of the box label: the order item's (or its reprocessing layout),
// else the product material's; 0 when that one is inactive.
double BuscarLayoutEtiqueta(TThreadLeitura& t);

// The label record of an accepted box.
TEtiqueta MontarEtiquetaProducao(TThreadLeitura& t, int qtd, const QString& numeroCaixa);

// Prints the box label and waits for it. Raises when the request fails (the
// loop records ERROR_9992).
void GerarEtiqueta(TThreadLeitura& t, int qtd, const QString& numeroCaixa);

// Plugs GerarEtiqueta into the reading loop's label request.
void InstalarGeracaoEtiqueta();

// Error label of a rejected reading (language 14 when `idioma` is 0), through
// the spooler, on the given printer destination and layout. Waits for the
// label thread; false on any failure.
bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma, const QString& portaImpressora,
                   const QVariant& idLayoutErro, const QString& nomeTerminal);

}  // namespace vorka
