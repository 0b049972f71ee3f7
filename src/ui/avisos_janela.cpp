/*
 * Shows the operator's notices as Qt windows. A dialog request becomes a modal message box run
 * through ExecutarNaThreadUI, while the standard message and its closing are handed on to the
 * functions of the message window. InstalarAvisosJanela registers the one shared object through
 * which the notices arrive here.
 */
#include "ui/avisos_janela.h"

#include "common/thread_ui.h"
#include "ui/f_mensagem_padrao.h"

#include <QMessageBox>

namespace vorka {

// The buttons go straight through to the message box.
static_assert(botoes::Nenhum == QMessageBox::NoButton);
static_assert(botoes::Ok == QMessageBox::Ok);
static_assert(botoes::Sim == QMessageBox::Yes);
static_assert(botoes::Nao == QMessageBox::No);
static_assert(botoes::Cancelar == QMessageBox::Cancel);

int TAvisosJanela::Dialogo(const vorka::Dialogo& d) {
    int resposta = QMessageBox::NoButton;
    // The lambda writes resposta by reference, so the answer depends on this call returning only
    // once the box is closed.
    ExecutarNaThreadUI([&] {
        QMessageBox::Icon icone = QMessageBox::Warning;
        switch (d.tipo) {
        case TipoDialogo::Aviso: icone = QMessageBox::Warning; break;
        case TipoDialogo::Erro: icone = QMessageBox::Critical; break;
        case TipoDialogo::Informacao: icone = QMessageBox::Information; break;
        case TipoDialogo::Confirmacao: icone = QMessageBox::Question; break;
        }
        // The cast takes d.botoes bit for bit, which holds only while the static_asserts above do.
        QMessageBox box(icone, d.titulo, d.texto, QMessageBox::StandardButtons(d.botoes));
        resposta = box.exec();
    });
    return resposta;
}

void TAvisosJanela::MensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro,
                                   const std::function<bool()>& semEspera,
                                   const std::function<void(const QString&)>& aguardando) {
    MostrarMensagemPadraoJanela(texto, tamanhoFonte, disparaSomErro, semEspera, aguardando);
}

void TAvisosJanela::FecharMensagensPadrao() {
    FecharMensagensPadraoJanela();
}

void InstalarAvisosJanela() {
    // one face for the process: installing it again puts the same one back
    static const auto face = std::make_shared<TAvisosJanela>();
    InstalarAvisosOperador(face);
}

}  // namespace vorka
