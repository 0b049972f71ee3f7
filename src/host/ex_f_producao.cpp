#include "common/erros.h"
#include "host/lib.h"

namespace vorka {

// Replaced by the production window's own opening once that window is built.
void Ex_F_ProducaoAutomatizada(bool /*Modal*/) {
    throw EVorka(QStringLiteral("Janela de Produção Automatizada indisponível nesta versão."));
}

}  // namespace vorka
