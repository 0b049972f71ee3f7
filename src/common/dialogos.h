#pragma once
// Modal dialogs of the library. They always run on the UI thread (a worker's
// call waits for the operator). Tests install an observer that answers in
// place of the operator.
#include <QMessageBox>
#include <QString>
#include <functional>

namespace vorka {

enum class TipoDialogo { Aviso, Erro, Informacao, Confirmacao };

struct Dialogo {
    TipoDialogo tipo;
    QString titulo;
    QString texto;
    QMessageBox::StandardButtons botoes;
};

// Shows the dialog and answers the button pressed.
QMessageBox::StandardButton MostrarDialogo(const Dialogo& d);

// Warning with the caption ".:: Advertência ::." and an OK button.
void Advertencia(const QString& texto);
// Warning with the platform's standard caption and an OK button.
void MensagemAviso(const QString& texto);

// While an observer is installed it receives every dialog instead of the
// screen and gives the answer.
using ObservadorDialogo = std::function<QMessageBox::StandardButton(const Dialogo&)>;
void InstalarObservadorDialogo(ObservadorDialogo obs);

}  // namespace vorka
