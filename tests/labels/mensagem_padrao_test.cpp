// The standard message window, offscreen: text, buttons, Enter, a worker that waits.
#include "common/avisos.h"
#include "ui/f_mensagem_padrao.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vorka;

namespace {
// Looks for the window by type among the top-level widgets and returns the first visible match, or
// null. The visibility test matters because a closed window that is not yet destroyed would still
// be in that list.
TF_MensagemPadrao* JanelaAberta() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TF_MensagemPadrao*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// Waits (processing events) until the window is open; bounded.
TF_MensagemPadrao* EsperarJanela() {
    // 500 rounds of 10 ms give the window about five seconds to appear. The search is repeated
    // after the loop, so a timeout gives null and the caller must check for it.
    for (int i = 0; i < 500 && !JanelaAberta(); ++i) QTest::qWait(10);
    return JanelaAberta();
}
}  // namespace

TEST(MensagemPadrao, TextoAparadoEnterFechaSemSimNao) {
    // A null observer makes messages open the real window instead of being handed to a callback.
    InstalarObservadorMensagemPadrao(nullptr);
    // The defaults are the opposite of what is expected below (sim and nao true, ok false), so if
    // the probe gives up early the checks fail instead of passing by accident.
    struct Visto {
        QString caption, texto;
        QSize tamanho;
        int fonte = 0;
        bool sim = true, nao = true, ok = false, padrao = false, topo = false, som = false;
    } v;
    // MensagemPadrao holds this thread until the window closes, so the probe is queued first and
    // runs inside the window's own event loop.
    QTimer::singleShot(0, [&] {
        TF_MensagemPadrao* f = EsperarJanela();
        ASSERT_NE(f, nullptr);
        QTest::qWait(20);  // let the show event finish
        v.caption = f->windowTitle();
        v.texto = f->lblMsg->text();
        v.tamanho = f->size();
        v.fonte = f->lblMsg->font().pointSize();
        v.sim = f->btnSim->isVisible();
        v.nao = f->btnNao->isVisible();
        v.ok = f->btnOk->isVisible();
        v.padrao = f->btnOk->isDefault();
        v.topo = f->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        v.som = f->DisparaSomErro;
        // The key goes to the window and not to a button, so closing depends on btnOk being the
        // default button.
        QTest::keyClick(f, Qt::Key_Return);
    });
    // The outer line breaks and blanks should be trimmed, while the lone carriage return inside
    // the text becomes a newline.
    MensagemPadrao(QStringLiteral("\r\n   Problemas com a impressão\rda etiqueta  \r\n"), 20, true);
    EXPECT_EQ(JanelaAberta(), nullptr);
    EXPECT_EQ(v.caption, QStringLiteral("Mensagem"));
    EXPECT_EQ(v.texto, QStringLiteral("Problemas com a impressão\nda etiqueta"));
    EXPECT_EQ(v.tamanho, QSize(710, 295));
    EXPECT_EQ(v.fonte, 20);
    EXPECT_FALSE(v.sim);
    EXPECT_FALSE(v.nao);
    EXPECT_TRUE(v.ok);
    EXPECT_TRUE(v.padrao);
    EXPECT_TRUE(v.topo);
    EXPECT_TRUE(v.som);  // no sound file here: the window still opens, with the beep
}

TEST(MensagemPadrao, ThreadDeTrabalhoEsperaOperador) {
    InstalarObservadorMensagemPadrao(nullptr);
    // Atomic because the worker writes it while this thread polls it; bloqueada and texto are
    // touched by this thread alone.
    std::atomic<bool> voltou{false};
    bool bloqueada = false;
    QString texto;
    // the "operator": answers from inside the window's own event loop
    QTimer operador;
    operador.setInterval(10);
    QObject::connect(&operador, &QTimer::timeout, [&] {
        TF_MensagemPadrao* f = JanelaAberta();
        if (!f) return;
        // Stopped before the click, so the timer cannot answer a second time while the window
        // closes.
        operador.stop();
        texto = f->lblMsg->text();
        // Read before the click: a worker whose call had already returned would have set voltou
        // with the window still open.
        bloqueada = !voltou.load();
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    operador.start();
    std::thread t([&] {
        MensagemPadrao(QStringLiteral("Aguarde"), 9, false);
        voltou = true;
    });
    // The wait must process events, since the window and the operator timer live in this thread.
    // Joining straight away would leave the worker waiting for a click that could not be
    // delivered.
    for (int i = 0; i < 500 && !voltou; ++i) QTest::qWait(10);
    t.join();
    EXPECT_TRUE(voltou.load());
    EXPECT_TRUE(bloqueada);
    EXPECT_EQ(texto, QStringLiteral("Aguarde"));
}

TEST(MensagemPadrao, ObservadorRecebeEmVezDaTela) {
    QList<MensagemPadraoMostrada> vistas;
    InstalarObservadorMensagemPadrao([&](const MensagemPadraoMostrada& m) { vistas.append(m); });
    MensagemPadrao(QStringLiteral(" x "), 14, true);
    // Removed before the assertions because the callback holds a reference to the local list and
    // ASSERT_EQ can leave the test early.
    InstalarObservadorMensagemPadrao(nullptr);
    ASSERT_EQ(vistas.size(), 1);
    // The observer gets the text with its blanks, whereas the window shows it trimmed.
    EXPECT_EQ(vistas[0].texto, QStringLiteral(" x "));
    EXPECT_EQ(vistas[0].tamanhoFonte, 14);
    EXPECT_TRUE(vistas[0].disparaSomErro);
}

TEST(MensagemPadrao, DeThreadNaoBloqueiaAJanelaEFechaNaParada) {
    InstalarObservadorMensagemPadrao(nullptr);
    QWidget janela;
    auto* botao = new QPushButton(QStringLiteral("Parar"), &janela);
    int cliques = 0;
    QObject::connect(botao, &QPushButton::clicked, [&] {
        ++cliques;
        FecharMensagensPadrao();
    });
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    std::atomic<bool> voltou{false};
    std::thread t([&] {
        MensagemPadrao(QStringLiteral("Problemas ao abrir conexão com a porta"), 20, false);
        voltou = true;
    });
    TF_MensagemPadrao* f = EsperarJanela();
    ASSERT_NE(f, nullptr);
    // A modal message would keep the click below from reaching the button of the window behind it.
    EXPECT_FALSE(f->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(voltou.load());
    // The window behind takes the operator's click: it closes the message.
    QTest::mouseClick(botao, Qt::LeftButton);
    for (int i = 0; i < 500 && !voltou; ++i) QTest::qWait(10);
    t.join();
    EXPECT_EQ(cliques, 1);
    EXPECT_TRUE(voltou.load());
    EXPECT_EQ(JanelaAberta(), nullptr);
}
