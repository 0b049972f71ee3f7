#pragma once
// The standard message window of the label thread: large red bold text, on
// top of everything, acknowledged with Ok; it can play the error sound.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QFrame;

namespace vorka {

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* pai = nullptr);

    QFrame* pnlMsg;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnSim;
    QPushButton* btnNao;
    bool DisparaSomErro = false;

    // Sound file of the error sound (setting Sound/ErrorWav).
    static QString ArquivoSomErro();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void TocarSomErro();
};

// The standard message on screen (the window face's MensagemPadrao): on
// the UI thread it is modal; a caller on another thread waits for the
// operator while the UI goes on (the message does not block the window
// behind it). See common/avisos.h for `semEspera` and `aguardando`.
void MostrarMensagemPadraoJanela(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                                 const std::function<bool()>& semEspera,
                                 const std::function<void(const QString&)>& aguardando);

// Closes every message on screen as if answered (UI thread).
void FecharMensagensPadraoJanela();

}  // namespace vorka
