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

// Shows the message and returns when the operator closes it. On the UI
// thread it is modal; a caller on another thread waits for the operator
// while the UI goes on (the message does not block the window behind it).
// When `semEspera` answers true as the message goes up (production being
// stopped), the message is shown and the caller goes on at once.
// `aguardando` (UI thread) hears the text when a caller starts waiting for
// the operator's answer and an empty text once it is answered.
void MensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                    const std::function<bool()>& semEspera = {},
                    const std::function<void(const QString&)>& aguardando = {});

// Closes every message on screen as if answered (UI thread): a stop or a
// closing window does not wait for the operator.
void FecharMensagensPadrao();

// Tests see (and close) every message instead of the screen while an
// observer is installed.
struct MensagemPadraoMostrada {
    QString texto;        // as given
    int tamanhoFonte = 0;
    bool disparaSomErro = false;
};
using ObservadorMensagemPadrao = std::function<void(const MensagemPadraoMostrada&)>;
void InstalarObservadorMensagemPadrao(ObservadorMensagemPadrao obs);

}  // namespace vorka
