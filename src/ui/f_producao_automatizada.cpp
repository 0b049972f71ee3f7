#include "ui/f_producao_automatizada.h"

#include "common/erros.h"
#include "common/thread_ui.h"
#include "ui/avisos_janela.h"
#include "labels/gera_etiqueta.h"
#include "production/datamodule.h"
#include "production/exportacao_csv.h"
#include "ui/grade_producao.h"
#include "ui/painel_estatisticas.h"
#include "ui/painel_peso.h"
#include "ui/reimpressao_etiqueta.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QMutex>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace vorka {

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

namespace {
// The open windows (UI thread only), for LibExit.
QList<QPointer<TF_ProducaoAutomatizada>> g_janelas;
}  // namespace

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* pai)
    : QWidget(pai, Qt::Window), m_sessao(new TSessaoProducao(this)) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    // The session's notices show as this face's dialogs.
    InstalarAvisosJanela();
    g_janelas << this;
    TimerThread = m_sessao->TimerAsuan();
    CriarControles();
    LigarSessao();
    RetraduzirTextos();
    AplicarIconesBorda(true);
    // The first size shows every grid column unclipped, and the statistics beside them.
    const int painel = pnEstatisticas->isVisibleTo(this) ? pnEstatisticas->sizeHint().width() + 12 : 0;
    resize(std::max(sizeHint().width(), LarguraGrade(cxGrid1) + btnatualizar->sizeHint().width() + 24 + painel),
           std::max(sizeHint().height(), 560));
    PrepararTabelaErros();
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    FormClose();
    m_sessao->disconnect(this);
    // Destroyed without a close: whoever waits for the window (its modal
    // showing) learns that it has gone.
    if (!std::exchange(m_fechada, true)) emit fechada();
    // QWidget's destructor still repaints the grid; the colours must not
    // reach into this half-destroyed window.
    if (MainTable) MainTable->CoresLegenda = nullptr;
    g_janelas.removeAll(this);
    g_janelas.removeAll(nullptr);
}

// What the session says, the widgets show; what the operator does, the
// session does. None of the handlers lets an exception into the event loop.
void TF_ProducaoAutomatizada::LigarSessao() {
    auto protegido = [this](auto fn) { return [this, fn] { ExecutarProtegido(this, fn); }; };
    // An exception must not cross Qt's signal delivery back into the session.
    connect(m_sessao, &TSessaoProducao::statusMudou, this, [this](const QString& t) {
        ExecutarProtegido(this, [&] { DefinirStatus(t); });
    });
    connect(m_sessao, &TSessaoProducao::linhaLog, this, &TF_ProducaoAutomatizada::AcrescentarLinhaLog);
    connect(m_sessao, &TSessaoProducao::logLimpo, mmMonitorar, &QPlainTextEdit::clear);
    connect(m_sessao, &TSessaoProducao::leituraGravada, this, protegido([this] { AtualizarGrade(); }));
    connect(m_sessao, &TSessaoProducao::producaoMudou, this, [this](bool p) { ExecutarProtegido(this, [&] { MostrarProducao(p); }); });
    connect(m_sessao, &TSessaoProducao::pesoBalanca, pnPeso, [this](double kg, bool estavel, int casas) {
        if (m_sessao->Produzindo()) pnPeso->MostrarPeso(kg, estavel, casas);
    });
    connect(m_sessao, &TSessaoProducao::caixaGravada, pnPeso, &TPainelPeso::CaixaGravada);
    connect(m_sessao, &TSessaoProducao::producaoMudou, pnPeso, [this](bool p) {
        if (!p) pnPeso->Limpar();
    });
    connect(m_sessao, &TSessaoProducao::esperaOperadorMudou, this, [this](bool esperando) {
        if (m_sessao->Produzindo()) btnInicio->setText(esperando ? tr("Parar (aguardando Ok)") : tr("Parar"));
    });
    connect(m_sessao, &TSessaoProducao::inicioTerminou, this, [this] {
        // Closed from inside a start's nested event loop: close once it is over.
        if (std::exchange(m_fecharDepoisInicio, false)) QTimer::singleShot(0, this, [this] { close(); });
    });

    connect(btnInicio, &QPushButton::clicked, this, protegido([this] { btnInicioClick(); }));
    connect(btnatualizar, &QToolButton::clicked, this, protegido([this] { btnatualizarClick(); }));
    connect(btnTabelaErros, &QToolButton::clicked, this, protegido([this] { btnTabelaErrosClick(); }));
    connect(btnExportarCsv, &QToolButton::clicked, this, protegido([this] { btnExportarCsvClick(); }));
    connect(btnEstatisticas, &QToolButton::toggled, this, [this](bool mostrar) {
        pnEstatisticas->setVisible(mostrar);
        AtualizarEstatisticas();
    });
    // The panel follows the grid: on opening and after each refresh of new records.
    connect(MainTable, &QAbstractItemModel::modelReset, this, [this] { AtualizarEstatisticas(); });
    connect(MainTable, &TModeloProducao::novasLidas, this, [this] { AtualizarEstatisticas(); });
    connect(cbMonitorar, &QCheckBox::toggled, this, protegido([this] { cbMonitorarClick(); }));
    connect(chkReiniciaThread, &QCheckBox::toggled, m_sessao, &TSessaoProducao::DefinirReinicioAutomatico);
    connect(edtprogresso, &QLineEdit::textChanged, this, protegido([this] { edtprogressoChange(); }));
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this](int i) {
        ExecutarProtegido(this, [this, i] { EscolherLinha(i); });
    });
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, protegido([this] {
                m_sessao->DefinirDataProducao(TextoData().isEmpty() ? QDate() : cxDateEdit1->date());
                AtualizarBotaoInicio();
            }));
    DBLookupComboBox1->installEventFilter(this);
    btnInicio->installEventFilter(this);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, protegido([this] {
                if (pnInicio->isEnabled() && !CliqueCedoDemais()) btnInicioClick();
            }));
    auto* ocultos = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
    ocultos->setContext(Qt::WindowShortcut);
    connect(ocultos, &QShortcut::activated, this, [this] { AlternarControlesOcultos(); });
}

void TF_ProducaoAutomatizada::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) RetraduzirTextos();
    QWidget::changeEvent(e);
}

bool TF_ProducaoAutomatizada::eventFilter(QObject* o, QEvent* e) {
    // The line selector losing the focus (DBLookupComboBox1Exit).
    if (o == DBLookupComboBox1 && e->type() == QEvent::FocusOut)
        ExecutarProtegido(this, [this] { AtualizarBotaoInicio(); });
    // The operator's press on "Iniciar"/"Parar" right after the last start or
    // stop (the second half of a double click, a bouncing key) is dropped, as
    // a panel's start button is debounced.
    if (o == btnInicio && CliqueCedoDemais()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            Monitoragem(tr("Clique ignorado: menos de um segundo depois da última mudança"));
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TF_ProducaoAutomatizada::AlternarControlesOcultos() {
    const bool v = !cbMonitorar->isVisible();
    for (QWidget* w : {static_cast<QWidget*>(lblF10), static_cast<QWidget*>(lblF10Texto),
                       static_cast<QWidget*>(chkReiniciaThread), static_cast<QWidget*>(cbMonitorar)})
        w->setVisible(v);
}

void TF_ProducaoAutomatizada::PintarInicio(int corDelphi) {
    PintarFundo(pnInicio, CorDelphi(corDelphi));
    pnInicio->setProperty("cor", corDelphi);
}

QString TF_ProducaoAutomatizada::TextoData() const {
    return cxDateEdit1->date() == cxDateEdit1->minimumDate() ? QString() : cxDateEdit1->text();
}

void TF_ProducaoAutomatizada::AplicarIconesBorda(bool fechar) {
    Qt::WindowFlags f = windowFlags() | Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                        Qt::CustomizeWindowHint;
    f.setFlag(Qt::WindowSystemMenuHint, fechar);
    f.setFlag(Qt::WindowCloseButtonHint, fechar);
    f.setFlag(Qt::WindowMinimizeButtonHint, false);
    if (f == windowFlags()) return;
    const bool visivel = isVisible();
    const Qt::WindowStates estado = windowState();
    setWindowFlags(f);
    if (visivel) {
        setWindowState(estado);
        show();
    }
}

void TF_ProducaoAutomatizada::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    m_fechada = false;
    QEventLoop laco;
    connect(this, &TF_ProducaoAutomatizada::fechada, &laco, &QEventLoop::quit);
    show();
    if (isVisible()) laco.exec(QEventLoop::DialogExec);
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_mostrouUmaVez) return;
    m_mostrouUmaVez = true;
    ExecutarProtegido(this, [this] { FormShow(); });
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* e) {
    if (m_sessao->Iniciando()) {
        // Closed from inside a start's nested event loop: close once it is over.
        m_fecharDepoisInicio = true;
        e->ignore();
        return;
    }
    // Closed while producing (the window manager, a session ending): the
    // production stops as the operator's "Parar" stops it, then the window goes.
    FormClose();
    QWidget::closeEvent(e);
    if (e->isAccepted() && !std::exchange(m_fechada, true)) emit fechada();
}

void TF_ProducaoAutomatizada::FormShow() {
    AplicarIconesBorda(true);
    setWindowState(windowState() | Qt::WindowMaximized);
    m_sessao->Abrir();
    DBLookupComboBox1->clear();
    for (int i = 0; i < m_sessao->LinhasEmpresa(); ++i) {
        const TLinhaCopiada& l = m_sessao->LinhaEmpresa(i);
        DBLookupComboBox1->addItem(l.Campo(QStringLiteral("DESCRICAO")).toString(), l.Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
    }
    // The list shows no line until the operator picks one.
    DBLookupComboBox1->setCurrentIndex(-1);
    setWindowTitle(m_sessao->LinhaAsuan() ? tr("Produção Automática - Asuan")
                                          : tr("Produção Automática - Conexão Balança/Leitor Serial"));
    AtualizarBotaoInicio();
    cxDateEdit1->setDate(m_sessao->DataProducao());
    edtestacao->setText(m_sessao->NomeEstacao());
    codControleConexao = 10;
}

void TF_ProducaoAutomatizada::EscolherLinha(int indice) {
    if (indice < 0 || indice >= m_sessao->LinhasEmpresa()) return;
    DBLookupComboBox1->setCurrentIndex(indice);
    m_sessao->EscolherLinha(indice);
    AtualizarBotaoInicio();   // the list closed up
    // Boxes of the day whose label is not known to be printed (a station
    // that stopped mid-label, a printer that failed), for reprinting.
    m_reimpressao->ListarPendentes(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void TF_ProducaoAutomatizada::AtualizarBotaoInicio() {
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !TextoData().isEmpty()) {
        if (!m_sessao->Produzindo()) {
            PintarInicio(cores::clIniciar);
            pnInicio->setEnabled(true);
        } else {
            btnInicio->setText(tr("Parar"));
            PintarInicio(cores::clParar);
        }
    } else {
        PintarInicio(cores::clIndisponivel);
        pnInicio->setEnabled(false);
    }
}

void TF_ProducaoAutomatizada::edtprogressoChange() {
    QPalette p = edtprogresso->palette();
    const bool parado = edtprogresso->text() == tr("Parado") || edtprogresso->text() == QStringLiteral("Parado");
    p.setColor(QPalette::Text, parado ? Qt::red : Qt::black);
    edtprogresso->setPalette(p);
}

void TF_ProducaoAutomatizada::DefinirStatus(const QString& texto) { edtprogresso->setText(texto); }

void TF_ProducaoAutomatizada::btnInicioClick() {
    // A start runs nested event loops (socket checks, port probes); a click,
    // F10 or the timer arriving meanwhile must not start or stop inside it.
    if (m_sessao->Iniciando()) return;
    m_sessao->AlternarInicio();
}

// The button, the border icons and the line and date selectors follow the
// session's state (the operator's start and stop, a failure, a restart).
void TF_ProducaoAutomatizada::MostrarProducao(bool produzindo) {
    AplicarIconesBorda(!produzindo);
    btnInicio->setProperty("parar", produzindo);
    btnInicio->setText(produzindo ? tr("Parar") : tr("Iniciar"));
    PintarInicio(produzindo ? cores::clParar : cores::clIniciar);
    DBLookupComboBox1->setEnabled(!produzindo);
    cxDateEdit1->setEnabled(!produzindo);
}

void TF_ProducaoAutomatizada::FecharTodas() {
    const auto janelas = g_janelas;
    for (const auto& j : janelas) {
        if (!j) continue;
        j->close();
        if (j && j->testAttribute(Qt::WA_DeleteOnClose)) delete j.data();
    }
}

void TF_ProducaoAutomatizada::FormClose() {
    // Nothing of a thread outlives the window: each finishes its cycle (its
    // label included) before the window goes.
    m_sessao->Fechar();
    if (m_reimpressao && m_reimpressao->Lista()) m_reimpressao->Lista()->close();
}

// ---- log ----

void TF_ProducaoAutomatizada::AcrescentarLinhaLog(const QString& linha) {
    if (!cbMonitorar->isChecked()) return;
    mmMonitorar->appendPlainText(linha);
}

void TF_ProducaoAutomatizada::cbMonitorarClick() {
    const bool v = cbMonitorar->isChecked();
    m_sessao->DefinirMonitorar(v);
    if (v) {
        mmMonitorar->clear();
        pnlLog->show();
        mmMonitorar->show();
    } else {
        mmMonitorar->hide();
        pnlLog->hide();
    }
}

// ---- grid ----

void TF_ProducaoAutomatizada::btnatualizarClick() {
    MainTable->Abrir(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void TF_ProducaoAutomatizada::AtualizarGrade() {
    MainTable->AtualizarNovas(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void TF_ProducaoAutomatizada::AtualizarEstatisticas() {
    // Hidden, or no day shown: nothing to read.
    if (!pnEstatisticas->isVisible() || !MainTable->Aberta()) return;
    pnEstatisticas->Atualizar(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

// ---- CSV ----

void TF_ProducaoAutomatizada::btnExportarCsvClick() {
    const QString sugestao = QStringLiteral("producao-%1.csv").arg(cxDateEdit1->date().toString(Qt::ISODate));
    const QString arquivo = QFileDialog::getSaveFileName(this, tr("Exportar CSV"), sugestao, tr("Arquivos CSV (*.csv)"));
    if (arquivo.isEmpty()) return;
    ExportarCsv(arquivo, [this, arquivo](const QString& erro) {
        if (erro.isEmpty())
            QMessageBox::information(this, tr("Exportar CSV"),
                                     tr("Registros gravados em %1 e estatísticas em %2.").arg(arquivo, ArquivoEstatisticasCsv(arquivo)));
        else
            QMessageBox::warning(this, tr("Exportar CSV"), erro);
    });
}

void TF_ProducaoAutomatizada::ExportarCsv(const QString& arquivo, std::function<void(const QString&)> pronto) {
    const QDate data = cxDateEdit1->date();
    const QVariant linha = LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO"));
    const int idioma = DataModule_Library && DataModule_Library->siLangDispatcher_Main
                           ? DataModule_Library->siLangDispatcher_Main->ActiveLanguage() : 1;
    // The answer reaches the window only while it exists.
    ExecutarEmTrabalhador([janela = QPointer<TF_ProducaoAutomatizada>(this), arquivo, data, linha, idioma, pronto = std::move(pronto)] {
        QString erro;
        try {
            if (!ExportarCsvProducao(arquivo, data, linha, TFormatoCsv::DoIdioma(idioma), &erro) && erro.isEmpty())
                erro = arquivo;
        } catch (const std::exception& e) {
            erro = MensagemExcecao(e);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [janela, erro, pronto] {
            if (janela && pronto) pronto(erro);
        }, Qt::QueuedConnection);
    });
}

}  // namespace vorka
