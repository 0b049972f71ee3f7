#include "ui/f_erro.h"

#include "common/banco.h"
#include "common/erros.h"

#include <QMessageBox>

namespace vorka {

TF_Erro* F_Erro = nullptr;

TF_Erro::TF_Erro(QWidget* pai) : QDialog(pai) { setWindowTitle(QStringLiteral("Mensagem")); }

TF_Erro::~TF_Erro() {
    if (F_Erro == this) F_Erro = nullptr;
}

void TF_Erro::Translate(QObject* Sender, const std::exception& E) {
    Q_UNUSED(Sender);
    sMensagemTecnica = MensagemExcecao(E);
    m_exibida = sMensagemTecnica;
    try {
        Consulta q;
        q.SQL(QStringLiteral("SELECT vorka.pkg_erro_mensagem_erro(:mensagem) MENSAGEM"))
            .Bind(QStringLiteral("mensagem"), sMensagemTecnica)
            .Open();
        const QString t = q.Campo(QStringLiteral("MENSAGEM")).toString();
        if (!t.isEmpty()) m_exibida = t;
    } catch (...) {
    }
    QMessageBox::warning(this, windowTitle(), m_exibida);
}

}  // namespace vorka
