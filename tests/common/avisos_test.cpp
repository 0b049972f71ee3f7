// The operator's notices: an observer answers before the installed face, the
// face before standard error; without either they are written out and take
// the answer that agrees to nothing.
#include "common/avisos.h"

#include <QCoreApplication>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorka;

namespace {

// What the notices write to standard error while it lives.
class SaidaErro {
public:
    // The pending output is flushed before the switch, so that text written earlier doesn't land
    // in the file. The duplicate in m_antiga is the way back to the real standard error.
    SaidaErro() {
        m_arquivo.open();
        std::fflush(stderr);
        m_antiga = dup(STDERR_FILENO);
        dup2(m_arquivo.handle(), STDERR_FILENO);
    }
    // Puts standard error back even when a test ends before it calls Texto.
    ~SaidaErro() { Restaurar(); }
    // Ends the capture before reading, so notices given after this call are not in the text. The
    // redirected descriptor shares its position with the file's handle, hence the seek back to the
    // start.
    QString Texto() {
        Restaurar();
        m_arquivo.seek(0);
        return QString::fromUtf8(m_arquivo.readAll());
    }

private:
    // May run twice, from Texto and from the destructor: -1 marks that the work is done. The flush
    // has to come before dup2, or text still buffered would go to the real standard error instead
    // of the file.
    void Restaurar() {
        if (m_antiga < 0) return;
        std::fflush(stderr);
        dup2(m_antiga, STDERR_FILENO);
        close(m_antiga);
        m_antiga = -1;
    }
    QTemporaryFile m_arquivo;
    int m_antiga = -1;
};

// A face that records what it is given and shows nothing. It answers Sim to any dialog unless
// resposta is changed, which sets it apart from the Nao or Cancelar expected when no face is
// installed.
struct FaceGravadora : TAvisosOperador {
    QList<vorka::Dialogo> dialogos;
    QStringList mensagens;
    int fechadas = 0;
    int resposta = botoes::Sim;
    int Dialogo(const vorka::Dialogo& d) override {
        dialogos << d;
        return resposta;
    }
    void MensagemPadrao(const QString& texto, int, bool, const std::function<bool()>&,
                        const std::function<void(const QString&)>&) override {
        mensagens << texto;
    }
    void FecharMensagensPadrao() override { ++fechadas; }
};

class Avisos : public ::testing::Test {
protected:
    // Each test starts with neither face nor observers; the face found here is kept and put back
    // by TearDown.
    void SetUp() override {
        m_anterior = AvisosOperadorInstalado();
        InstalarAvisosOperador(nullptr);
        InstalarObservadorDialogo({});
        InstalarObservadorMensagemPadrao({});
    }
    // The observers go too, because they may capture locals of the test body by reference and must
    // not outlive them.
    void TearDown() override {
        InstalarObservadorDialogo({});
        InstalarObservadorMensagemPadrao({});
        InstalarAvisosOperador(m_anterior);
    }
    std::shared_ptr<TAvisosOperador> m_anterior;
};

}  // namespace

TEST_F(Avisos, SemFaceVaiParaSaidaDeErroComRespostaSegura) {
    SaidaErro saida;
    // The carriage return is expected as a space, which keeps the notice on one line of the
    // output.
    Advertencia(QStringLiteral("Porta indisponível\rVerifique"));
    EXPECT_EQ(MostrarDialogo({TipoDialogo::Erro, QStringLiteral("T"), QStringLiteral("falhou"), botoes::Ok}), botoes::Ok);
    // Refusal is the expected answer with nobody there: Nao where it is offered, even beside
    // Cancelar, and Cancelar where the choice is Ok or Cancelar. The error above offers Ok alone
    // and so gets Ok.
    EXPECT_EQ(MostrarDialogo({TipoDialogo::Confirmacao, QStringLiteral("P"), QStringLiteral("continuar?"),
                              botoes::Sim | botoes::Nao}),
              botoes::Nao);
    EXPECT_EQ(MostrarDialogo({TipoDialogo::Confirmacao, QStringLiteral("P"), QStringLiteral("salvar?"),
                              botoes::Sim | botoes::Nao | botoes::Cancelar}),
              botoes::Nao);
    EXPECT_EQ(MostrarDialogo({TipoDialogo::Confirmacao, QStringLiteral("P"), QStringLiteral("gravar?"),
                              botoes::Ok | botoes::Cancelar}),
              botoes::Cancelar);
    // returns at once: there is nobody to wait for
    MensagemPadrao(QStringLiteral("  Problemas com a impressão  "), 20, true);
    // Closing writes nothing: the expected text ends with the message itself, its outer spaces
    // trimmed.
    FecharMensagensPadrao();
    EXPECT_EQ(saida.Texto(), QStringLiteral("aviso: .:: Advertência ::.: Porta indisponível Verifique\n"
                                            "erro: T: falhou\n"
                                            "pergunta: P: continuar?\n"
                                            "pergunta: P: salvar?\n"
                                            "pergunta: P: gravar?\n"
                                            "mensagem: Problemas com a impressão\n"));
}

TEST_F(Avisos, FaceInstaladaRecebeEResponde) {
    auto face = std::make_shared<FaceGravadora>();
    InstalarAvisosOperador(face);
    SaidaErro saida;
    // A plain notice reaches the face as a dialog too, titled with the application's name and
    // offering Ok alone.
    MensagemAviso(QStringLiteral("Balança não localizada"));
    EXPECT_EQ(MostrarDialogo({TipoDialogo::Confirmacao, QStringLiteral("P"), QStringLiteral("?"),
                              botoes::Sim | botoes::Nao}),
              botoes::Sim);
    MensagemPadrao(QStringLiteral("x"), 14, false);
    FecharMensagensPadrao();
    EXPECT_TRUE(saida.Texto().isEmpty());
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(face->dialogos.size(), 2);
    EXPECT_EQ(face->dialogos[0].titulo, QCoreApplication::applicationName());
    EXPECT_EQ(face->dialogos[0].texto, QStringLiteral("Balança não localizada"));
    EXPECT_EQ(face->dialogos[0].botoes, botoes::Ok);
    EXPECT_EQ(face->mensagens, QStringList{QStringLiteral("x")});
    EXPECT_EQ(face->fechadas, 1);
}

TEST_F(Avisos, ObservadorVemAntesDaFace) {
    auto face = std::make_shared<FaceGravadora>();
    InstalarAvisosOperador(face);
    QStringList vistos;
    // Cancelar differs from the face's Sim, so the answer itself shows who gave it.
    InstalarObservadorDialogo([&](const Dialogo& d) {
        vistos << d.texto;
        return botoes::Cancelar;
    });
    InstalarObservadorMensagemPadrao([&](const MensagemPadraoMostrada& m) { vistos << m.texto; });
    EXPECT_EQ(MostrarDialogo({TipoDialogo::Aviso, QStringLiteral("T"), QStringLiteral("a"), botoes::Ok | botoes::Cancelar}),
              botoes::Cancelar);
    MensagemPadrao(QStringLiteral("b"), 14, false);
    EXPECT_EQ(vistos, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(face->dialogos.isEmpty());
    EXPECT_TRUE(face->mensagens.isEmpty());
    // without the observers the face answers again
    InstalarObservadorDialogo({});
    InstalarObservadorMensagemPadrao({});
    Advertencia(QStringLiteral("c"));
    // One dialog, not two: "a" went to the observer and only "c" came to the face.
    EXPECT_EQ(face->dialogos.size(), 1);
}
