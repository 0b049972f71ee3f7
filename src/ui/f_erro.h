#pragma once
// The error window: every exception that reaches an event handler of the
// library ends here, shown in the operator's words.
#include <QDialog>
#include <QString>
#include <exception>

class QObject;

namespace vorka {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* pai = nullptr);
    ~TF_Erro() override;

    // Raw text of the last error, for copying.
    QString sMensagemTecnica;
    // Text shown to the operator for the last error.
    QString MensagemExibida() const { return m_exibida; }

    // Application-wide exception handler.
    void Translate(QObject* Sender, const std::exception& E);

protected:
    QString m_exibida;
};

extern TF_Erro* F_Erro;

}  // namespace vorka
