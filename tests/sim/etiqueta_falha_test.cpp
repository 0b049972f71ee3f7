// The label printer fails during production at station ESTACAO01 of the demo
// plant ("Torfresma" line 2, the real window and reading thread, vorka_sim
// as the printer, the test as the conveyor): the box without a label is
// marked, coloured and answered; the printer back, the next boxes print; the
// box is reprinted from the grid and, read again, gets its label. "Parar"
// while the printer message is up stops production.
#include "estacao_demo.h"
#include "simuladores.h"

#include "labels/f_mensagem_padrao.h"
#include "support/invariantes.h"
#include "production/erros_producao.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"
#include "ui/reimpressao_etiqueta.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::sim;
using namespace vorka::teste;

namespace {

bool Esperar(const std::function<bool()>& cond, int limiteMs = 15000) { return QTest::qWaitFor(cond, limiteMs); }

// Jobs of a printer folder that contain `texto`.
int JobsCom(const QString& pasta, const QString& texto) {
    int n = 0;
    for (const QFileInfo& f : QDir(pasta).entryInfoList({QStringLiteral("job-*.prn")}, QDir::Files)) {
        QFile a(f.filePath());
        if (a.open(QIODevice::ReadOnly) && a.readAll().contains(texto.toUtf8())) ++n;
    }
    return n;
}

TF_MensagemPadrao* MensagemAberta() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TF_MensagemPadrao*>(w); f && f->isVisible()) return f;
    return nullptr;
}

class EtiquetaFalha : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e.Preparar(2)) {
            if (e.semBanco) GTEST_SKIP() << "private PostgreSQL not running";
            FAIL() << "station not prepared";
        }
        // The printer's messages on screen, as the operator sees them.
        InstalarObservadorMensagemPadrao(nullptr);
        porta = e.Coluna(QStringLiteral("select porta_impressora_1 from vorka_pcp.parametro_balanca")).value(0).section(u':', -1);
        fonte = std::make_unique<FontePreEtiquetas>(e.url, 2, 10);
        j = std::make_unique<TF_ProducaoAutomatizada>();
        j->show();
        j->EscolherLinha(EstacaoDemo::IndiceLinha(*j, 2));
        j->btnInicio->click();
        ASSERT_EQ(j->btnInicio->text(), QStringLiteral("Parar")) << e.dialogos.join(u'|').toStdString();
        // The operator: answers every printer message while `responder` is set.
        operador.setInterval(50);
        QObject::connect(&operador, &QTimer::timeout, [this] {
            if (!responder) return;
            if (TF_MensagemPadrao* f = MensagemAberta()) {
                vistas << f->lblMsg->text();
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            }
        });
        operador.start();
        ASSERT_TRUE(Esperar([&] {
            if (esteira.state() != QAbstractSocket::ConnectedState) {
                esteira.abort();
                esteira.connectToHost(QStringLiteral("127.0.0.1"), e.portaEsteira);
                esteira.waitForConnected(200);
            }
            return esteira.state() == QAbstractSocket::ConnectedState;
        }));
    }
    void TearDown() override {
        operador.stop();
        FecharMensagensPadrao();
        if (j && j->btnInicio->property("parar").toBool()) j->btnInicio->click();
        if (j) j->close();
        j.reset();
    }
    // Sends the next box of the line; answers its pre-label.
    qint64 Caixa() {
        Caixa_ c;
        QString erro;
        EXPECT_TRUE(fonte->Proxima(c, erro)) << erro.toStdString();
        Enviar(LeituraTorfresma(c, c.pesoBruto));
        return c.codigo.mid(9, 10).toLongLong();
    }
    void Enviar(const QString& leitura) {
        ultimaLeitura = leitura;
        esteira.write(leitura.toLatin1());
        esteira.flush();
    }
    // Waits for the conveyor's answers until `texto` arrives.
    bool Resposta(const QString& texto) {
        return Esperar([&] {
            respostas += QString::fromLatin1(esteira.readAll());
            return respostas.contains(texto);
        });
    }
    QString Situacao(qint64 pre) {
        return e.Coluna(QStringLiteral("select e.situacao from vorka_pcp.etiqueta_lote_entrada e join vorka_pcp.producao_automatica pa"
                                       " on pa.id_lote_entrada = e.id_lote_entrada and pa.mensagem_erro = 'Gerado Lote Entrada'"
                                       " where pa.id_pre_etiqueta = %1").arg(pre)).value(0);
    }
    QString NumeroCaixa(qint64 pre) {
        return e.Coluna(QStringLiteral("select le.numero_caixa from vorka_pcp.lote_entrada le join vorka_pcp.producao_automatica pa"
                                       " using (id_lote_entrada) where pa.id_pre_etiqueta = %1 limit 1").arg(pre)).value(0);
    }

    using Caixa_ = vorka::sim::Caixa;
    EstacaoDemo e;
    QTimer operador;
    bool responder = false;
    QStringList vistas;
    QString porta, ultimaLeitura, respostas;
    std::unique_ptr<FontePreEtiquetas> fonte;
    std::unique_ptr<TF_ProducaoAutomatizada> j;
    QTcpSocket esteira;
};

}  // namespace

TEST_F(EtiquetaFalha, ImpressoraDerrubadaCaixaMarcadaEReimpressa) {
    // Box 1 prints.
    const qint64 c1 = Caixa();
    ASSERT_TRUE(Resposta(QStringLiteral("200: Transação OK"))) << respostas.toStdString();
    ASSERT_TRUE(Esperar([&] { return Situacao(c1) == QStringLiteral("I"); }));

    // The printer is killed: box 2 gets the printer message; the operator answers.
    e.impressora->Matar();
    responder = true;
    respostas.clear();
    const qint64 c2 = Caixa();
    // Marked and answered with the label-failure error.
    ASSERT_TRUE(Resposta(QStringLiteral("400: ") + ERROR_9992)) << respostas.toStdString() << " messages: " << vistas.join(u'|').toStdString();
    EXPECT_FALSE(vistas.isEmpty());
    EXPECT_TRUE(respostas.startsWith(QStringLiteral("200: Transação OK"))) << respostas.toStdString();
    EXPECT_EQ(Situacao(c2), QStringLiteral("F"));
    EXPECT_EQ(e.Coluna(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_pre_etiqueta = %1"
                                      " and id_lote_entrada is not null and mensagem_erro = '%2'").arg(c2).arg(ERROR_9992)).value(0),
              QStringLiteral("2"));
    // In the grid, in its own colour (not the general errors').
    ASSERT_TRUE(Esperar([&] { return j->MainTable->Valor(0, QStringLiteral("mensagem")).toString() == ERROR_9992; }));
    const QVariant cor = j->MainTable->data(j->MainTable->index(0, 0), Qt::BackgroundRole);
    EXPECT_EQ(cor.value<QColor>(), j->pnERROR_9992->palette().color(QPalette::Window));
    EXPECT_NE(cor.value<QColor>(), j->pnERROR_9999->palette().color(QPalette::Window));

    // The printer back on its port: the next box prints.
    const QString pasta = e.tmp->filePath(QStringLiteral("labels2"));
    e.impressora = std::make_unique<Sim>(QStringList{QStringLiteral("printer"), QStringLiteral("--listen"),
                                                     QStringLiteral("127.0.0.1:") + porta, QStringLiteral("--dir"), pasta});
    ASSERT_TRUE(e.impressora->Linha(QStringLiteral("^printer: listening")).hasMatch()) << e.impressora->Saida().toStdString();
    respostas.clear();
    const qint64 c3 = Caixa();
    ASSERT_TRUE(Resposta(QStringLiteral("200: Transação OK"))) << respostas.toStdString();
    ASSERT_TRUE(Esperar([&] { return Situacao(c3) == QStringLiteral("I"); }));
    const QString numero3 = NumeroCaixa(c3);
    ASSERT_TRUE(Esperar([&] { return JobsCom(pasta, numero3) == 1; }));

    // Box 2 reprinted from its grid row, with its own box number.
    const int linha = [&] {
        for (int i = 0; i < j->MainTable->rowCount(); ++i)
            if (j->MainTable->Valor(i, QStringLiteral("id_pre_etiqueta")).toString() == QString::number(c2)) return i;
        return -1;
    }();
    ASSERT_GE(linha, 0);
    j->cxGrid1->setCurrentIndex(j->MainTable->index(linha, 0));
    j->Reimpressao()->acReimprimir->trigger();
    ASSERT_TRUE(Esperar([&] { return Situacao(c2) == QStringLiteral("I"); }));
    const QString numero2 = NumeroCaixa(c2);
    ASSERT_FALSE(numero2.isEmpty());
    EXPECT_TRUE(Esperar([&] { return JobsCom(pasta, numero2) == 1; })) << e.impressora->Saida().toStdString();

    // A box recorded but not known labelled (a station stopped mid-label),
    // read again by the conveyor: it gets its label, besides ERROR_0005.
    ExecutarSqlAdmin(e.b, QStringLiteral("update vorka_pcp.etiqueta_lote_entrada e set situacao = 'P' from vorka_pcp.producao_automatica pa"
                                         " where pa.id_lote_entrada = e.id_lote_entrada and pa.id_pre_etiqueta = %1").arg(c3));
    respostas.clear();
    Enviar(ultimaLeitura.left(ultimaLeitura.size() - 2) + QStringLiteral("1g"));
    ASSERT_TRUE(Resposta(QStringLiteral("400: ") + ERROR_0005)) << respostas.toStdString();
    EXPECT_EQ(Situacao(c3), QStringLiteral("I"));
    EXPECT_TRUE(Esperar([&] { return JobsCom(pasta, numero3) == 2; }));
    EXPECT_INVARIANTES(e.host->Conexao());
}

TEST_F(EtiquetaFalha, PararDuranteMensagemDaImpressoraParaAProducao) {
    e.impressora->Matar();
    QPointer<QThread> t = j->ThreadAtual();
    const qint64 c1 = Caixa();
    ASSERT_TRUE(Esperar([&] { return MensagemAberta() != nullptr; }));
    // The operator presses "Parar" on the window behind the message (a
    // second after the start at least: sooner it would be taken for a bounce).
    ASSERT_TRUE(Esperar([&] { return !j->CliqueCedoDemais(); }, 5000));
    QTest::mouseClick(j->btnInicio, Qt::LeftButton);
    EXPECT_TRUE(Esperar([&] { return MensagemAberta() == nullptr; }, 5000)) << "the message closes";
    EXPECT_EQ(j->btnInicio->text(), QStringLiteral("Iniciar"));
    ASSERT_TRUE(Esperar([&] { return t.isNull() || t->isFinished(); })) << "production stops";
    EXPECT_EQ(j->edtprogresso->text(), QStringLiteral("Parado"));
    // The box in progress is marked as not labelled.
    ASSERT_TRUE(Esperar([&] { return Situacao(c1) == QStringLiteral("F"); })) << Situacao(c1).toStdString();
    EXPECT_EQ(e.Coluna(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_pre_etiqueta = %1"
                                      " and mensagem_erro = '%2'").arg(c1).arg(ERROR_9992)).value(0), QStringLiteral("2"));
    EXPECT_INVARIANTES(e.host->Conexao());
}

// While the printer message holds the line (the reading thread waits for the
// label run), the window says so: the status names the printer and the
// message, the button that the line waits for "Ok". Answered, the line goes on.
TEST_F(EtiquetaFalha, JanelaDizQueALinhaAguardaOOk) {
    e.impressora->Matar();
    respostas.clear();
    Caixa();
    ASSERT_TRUE(Esperar([&] { return MensagemAberta() != nullptr; }));
    TF_MensagemPadrao* f = MensagemAberta();
    const QString texto = f->lblMsg->text().simplified();
    ASSERT_FALSE(texto.isEmpty());
    EXPECT_TRUE(Esperar([&] { return j->edtprogresso->text().startsWith(QStringLiteral("Aguardando impressora")); }, 5000))
        << j->edtprogresso->text().toStdString();
    EXPECT_TRUE(j->edtprogresso->text().contains(texto)) << j->edtprogresso->text().toStdString();
    EXPECT_EQ(j->btnInicio->text(), QStringLiteral("Parar (aguardando Ok)"));
    // Nothing goes on meanwhile: the box is not answered yet.
    QTest::qWait(500);
    respostas += QString::fromLatin1(esteira.readAll());
    EXPECT_FALSE(respostas.contains(QStringLiteral("400: "))) << respostas.toStdString();
    // The operator's "Ok": the line goes on and the window says it runs.
    responder = true;
    ASSERT_TRUE(Resposta(QStringLiteral("400: ") + ERROR_9992)) << respostas.toStdString();
    EXPECT_TRUE(Esperar([&] { return !j->edtprogresso->text().startsWith(QStringLiteral("Aguardando impressora")); }, 5000));
    EXPECT_EQ(j->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_TRUE(j->btnInicio->property("parar").toBool());
    EXPECT_INVARIANTES(e.host->Conexao());
}
