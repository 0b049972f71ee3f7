#pragma once
// The error window: every exception that reaches an event handler of the
// library ends here, shown in the operator's words.
#include <QDialog>
#include <QString>
#include <exception>

class QLabel;
class QMenu;
class QObject;
class QPlainTextEdit;
class QToolButton;

namespace vorka {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* pai = nullptr);
    ~TF_Erro() override;

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;

    // Raw text of the last error, for copying.
    QString sMensagemTecnica;
    // Text shown to the operator for the last error.
    QString MensagemExibida() const;

    // Application-wide exception handler.
    void Translate(QObject* Sender, const std::exception& E);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();
    // Clipboard text of the technical information.
    QString TextoInformacoesTecnicas() const;

protected:
    void changeEvent(QEvent* e) override;

private:
    void RetraduzirTextos();
    void Traduzir(const QString& mensagem, bool consultarBanco = true);
    void TratarInconsistencia();
};

extern TF_Erro* F_Erro;

}  // namespace vorka
