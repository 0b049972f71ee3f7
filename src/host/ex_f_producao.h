#pragma once
// Opening the Automated Production window from the host.
#include <QDateTime>
#include <functional>

namespace vorka {

class TF_ProducaoAutomatizada;

// Shows the window: modal only when the server's and the workstation's
// clocks agree within three hours (the window is destroyed afterwards), or
// non-modal (the window destroys itself when closed).
void ExibirProducaoAutomatizada(TF_ProducaoAutomatizada* janela, bool Modal);

// The clock check of the modal showing.
bool RelogiosConcordam(const QDateTime& servidor, const QDateTime& local);

// Tests may replace the two clock readings (empty: the real ones).
using TRelogio = std::function<QDateTime()>;
void DefinirRelogiosAbertura(TRelogio servidor, TRelogio local);

}  // namespace vorka
