#pragma once
// Label requests of the production loop: the box label of an accepted
// reading and the error labels of rejected ones. Both fill a label record,
// start a label thread and wait until it has finished.
#include "labels/etiqueta.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace vorka {

class TThreadLeitura;

// Layout of the box label: the order item's (or its reprocessing layout),
// else the product material's; 0 when that one is inactive.
double BuscarLayoutEtiqueta(TThreadLeitura& t);

// The label record of an accepted box.
TEtiqueta MontarEtiquetaProducao(TThreadLeitura& t, int qtd, const QString& numeroCaixa);

// In the box's transaction: its label request, as it is kept with the box.
QString RegistrarEtiquetaCaixa(TThreadLeitura& t, const QString& numeroCaixa);

// Prints the box label and waits for it. Raises when the request fails or
// the label did not print (the loop records ERROR_9992).
void GerarEtiqueta(TThreadLeitura& t, int qtd, const QString& numeroCaixa);

// A pre-label read again whose recorded box has no label known printed gets
// it now (on the station's printer). nullopt when there is none; else
// whether it printed.
std::optional<bool> ImprimirEtiquetaPendente(TThreadLeitura& t);

// Plugs the label side into the reading loop (label request, durable label).
void InstalarGeracaoEtiqueta();

// Error label of a rejected reading (language 14 when `idioma` is 0), through
// the spooler, on the given printer destination and layout. Waits for the
// label thread; false on any failure.
// semOperador and aguardandoOperador as in CriarEtq.
bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma, const QString& portaImpressora,
                   const QVariant& idLayoutErro, const QString& nomeTerminal, std::function<bool()> semOperador = {},
                   std::function<void(const QString&)> aguardandoOperador = {});

}  // namespace vorka
