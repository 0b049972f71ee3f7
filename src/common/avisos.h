#pragma once
// What the lower layers tell the operator: warnings, errors, questions and
// the standard message of the label run. They raise them here; the face in
// front (the window, the headless station) installs how they are shown and
// answered. Nothing here needs a widget.
#include <QString>
#include <functional>
#include <memory>

namespace vorka {

enum class TipoDialogo { Aviso, Erro, Informacao, Confirmacao };

// Buttons of a dialog, as flags; the values are those of the usual dialog
// buttons, so a face may pass them straight through.
namespace botoes {
constexpr int Nenhum = 0;
constexpr int Ok = 0x00000400;
constexpr int Sim = 0x00004000;
constexpr int Nao = 0x00010000;
constexpr int Cancelar = 0x00400000;
}  // namespace botoes

struct Dialogo {
    TipoDialogo tipo;
    QString titulo;
    QString texto;
    int botoes = botoes::Ok;
};

// Shows the dialog and answers the button pressed (any thread; the caller
// waits for the answer).
int MostrarDialogo(const Dialogo& d);

// Warning with the caption ".:: Advertência ::." and an OK button.
void Advertencia(const QString& texto);
// Warning with the application's name as caption and an OK button.
void MensagemAviso(const QString& texto);

// The standard message of the label run (large red text, acknowledged with
// Ok; it can play the error sound). Returns when the operator has answered.
// A caller on another thread waits for the operator while the face goes on.
// When `semEspera` answers true as the message goes up (production being
// stopped), the message is shown and the caller goes on at once.
// `aguardando` (UI thread) hears the text when a caller starts waiting for
// the operator's answer and an empty text once it is answered.
void MensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                    const std::function<bool()>& semEspera = {},
                    const std::function<void(const QString&)>& aguardando = {});

// Closes every standard message showing as if answered (UI thread): a stop
// or a closing window does not wait for the operator.
void FecharMensagensPadrao();

// How a face shows the notices. Without one installed they go to standard
// error and take the answer documented in avisos.cpp.
class TAvisosOperador {
public:
    virtual ~TAvisosOperador() = default;
    virtual int Dialogo(const vorka::Dialogo& d) = 0;
    virtual void MensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                                const std::function<bool()>& semEspera,
                                const std::function<void(const QString&)>& aguardando) = 0;
    virtual void FecharMensagensPadrao() {}
};
// Installs the face's notices (null: back to standard error).
void InstalarAvisosOperador(std::shared_ptr<TAvisosOperador> avisos);
// The face installed now (null: standard error).
std::shared_ptr<TAvisosOperador> AvisosOperadorInstalado();

// Tests: while an observer is installed it receives every dialog instead of
// the face and gives the answer.
using ObservadorDialogo = std::function<int(const Dialogo&)>;
void InstalarObservadorDialogo(ObservadorDialogo obs);

// Tests see (and close) every standard message instead of the face while an
// observer is installed.
struct MensagemPadraoMostrada {
    QString texto;        // as given
    int tamanhoFonte = 0;
    bool disparaSomErro = false;
};
using ObservadorMensagemPadrao = std::function<void(const MensagemPadraoMostrada&)>;
void InstalarObservadorMensagemPadrao(ObservadorMensagemPadrao obs);

}  // namespace vorka
