#include "common/avisos.h"

#include <QCoreApplication>
#include <QMutex>
#include <cstdio>

namespace vorka {

namespace {
QMutex g_mutex;
std::shared_ptr<TAvisosOperador> g_face;
ObservadorDialogo g_observador;
ObservadorMensagemPadrao g_observadorMensagem;

const char* NomeTipo(TipoDialogo t) {
    switch (t) {
    case TipoDialogo::Aviso: return "aviso";
    case TipoDialogo::Erro: return "erro";
    case TipoDialogo::Informacao: return "informação";
    case TipoDialogo::Confirmacao: return "pergunta";
    }
    return "aviso";
}

void Escrever(const QString& linha) {
    // one line per notice; the line breaks of the texts ("\r") are kept on it
    QString t = linha;
    t.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray b = t.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

// Nobody to ask: the dialog is written out and answered with what does not
// go on with anything the operator did not agree to. An Ok-only dialog is
// just acknowledged; a question takes No, else Cancel (else the first
// button it offers).
int RespostaSemOperador(int b) {
    if (b & botoes::Nao) return botoes::Nao;
    if (b & botoes::Cancelar) return botoes::Cancelar;
    if (b & botoes::Ok) return botoes::Ok;
    if (b & botoes::Sim) return botoes::Sim;
    return botoes::Nenhum;
}

std::shared_ptr<TAvisosOperador> Face() {
    QMutexLocker l(&g_mutex);
    return g_face;
}
}  // namespace

void InstalarAvisosOperador(std::shared_ptr<TAvisosOperador> avisos) {
    QMutexLocker l(&g_mutex);
    g_face = std::move(avisos);
}

std::shared_ptr<TAvisosOperador> AvisosOperadorInstalado() {
    return Face();
}

void InstalarObservadorDialogo(ObservadorDialogo obs) {
    QMutexLocker l(&g_mutex);
    g_observador = std::move(obs);
}

void InstalarObservadorMensagemPadrao(ObservadorMensagemPadrao obs) {
    QMutexLocker l(&g_mutex);
    g_observadorMensagem = std::move(obs);
}

int MostrarDialogo(const Dialogo& d) {
    ObservadorDialogo obs;
    {
        QMutexLocker l(&g_mutex);
        obs = g_observador;
    }
    // called outside the lock: the answer may take the operator's time
    if (obs) return obs(d);
    if (auto face = Face()) return face->Dialogo(d);
    Escrever(QStringLiteral("%1: %2: %3").arg(QLatin1String(NomeTipo(d.tipo)), d.titulo, d.texto));
    return RespostaSemOperador(d.botoes);
}

void Advertencia(const QString& texto) {
    MostrarDialogo({TipoDialogo::Aviso, QStringLiteral(".:: Advertência ::."), texto, botoes::Ok});
}

void MensagemAviso(const QString& texto) {
    MostrarDialogo({TipoDialogo::Aviso, QCoreApplication::applicationName(), texto, botoes::Ok});
}

void MensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro, const std::function<bool()>& semEspera,
                    const std::function<void(const QString&)>& aguardando) {
    ObservadorMensagemPadrao obs;
    {
        QMutexLocker l(&g_mutex);
        obs = g_observadorMensagem;
    }
    if (obs) {
        obs({texto, tamanhoFonte, disparaSomErro});
        return;
    }
    if (auto face = Face()) {
        face->MensagemPadrao(texto, tamanhoFonte, disparaSomErro, semEspera, aguardando);
        return;
    }
    // nobody to wait for: written out and taken as answered
    Escrever(QStringLiteral("mensagem: %1").arg(texto.trimmed()));
}

void FecharMensagensPadrao() {
    if (auto face = Face()) face->FecharMensagensPadrao();
}

}  // namespace vorka
