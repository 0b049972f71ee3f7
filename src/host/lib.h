#pragma once
// Library load, DBSync and LibExit.
#include <QSqlDatabase>

namespace vorka {

// Runs once when the library is loaded: creates the application object when
// the host has none, the error window and the data module, and sets the
// short date format.
void CarregarBiblioteca();
// True when the library created the application object itself.
bool AplicacaoPropria();

void DBSync(QSqlDatabase* handle);
void LibExit();

// Opens the Automated Production window (modal or not).
void Ex_F_ProducaoAutomatizada(bool Modal);

}  // namespace vorka
