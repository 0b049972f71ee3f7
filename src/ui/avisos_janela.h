#pragma once
// The window face of the operator's notices (common/avisos.h): dialogs as
// message boxes and the standard message window, always on the UI thread.
#include "common/avisos.h"

namespace vorka {

class TAvisosJanela : public TAvisosOperador {
public:
    int Dialogo(const vorka::Dialogo& d) override;
    void MensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                        const std::function<bool()>& semEspera,
                        const std::function<void(const QString&)>& aguardando) override;
    void FecharMensagensPadrao() override;
};

// Installs the window face of the notices (again: the same face).
void InstalarAvisosJanela();

}  // namespace vorka
