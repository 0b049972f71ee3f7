/*
 * Runs the automatic production window: the operator picks a line and a date, a reading thread
 * does the work, and the window shows its status, log and records. btnInicioClick creates the
 * thread through CriarThread with a TLadoJanelaDesligavel as its way back to the window, and
 * IniciarPararProcesso switches window and thread between running and stopped. The "parar"
 * property of btnInicio is the window's record of that state. When the current thread ends,
 * FimDaThread resets the window and may begin the restart chain AgendarReinicio, TentarReinicio,
 * ContinuarReinicio. Closing cuts the window out of the shared m_estado first, then waits a
 * bounded time for the threads.
 */
#include "production/f_producao_automatizada.h"

#include "common/banco.h"
#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"
#include "peripherals/perifericos_estacao.h"
#include "production/dispositivos_estacao.h"
#include "production/grade_producao.h"
#include "production/opc_asuan.h"
#include "production/reimpressao_etiqueta.h"
#include "ui/f_preview.h"
#include "ui/previa_etiqueta.h"

#include "labels/impressora.h"
#include "production/pedido_etiqueta.h"
#include "production/thread_leitura.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <utility>

namespace vorka {

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

namespace {
// Guards g_criadorThread. CriarThread copies the function under this lock and calls it after
// letting go, so a slow creator does not hold up DefinirCriadorThread.
std::mutex g_mutexCriador;
TF_ProducaoAutomatizada::TCriadorThread g_criadorThread;

// Compared exactly, letter case included, with the thread's vEsteira and with the line's
// FORNECEDOR_ESTEIRA_AUTOMAT.
const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");
// In milliseconds, so 25 minutes: how often TimerThread stops a running "Asuan" production and
// starts a new one.
constexpr int kIntervaloReinicio = 1500000;
// The operator's clicks closer than this to the last start or stop are dropped.
constexpr qint64 kIntervaloCliqueMs = 1000;

// The grid's row colours are read back from the Window role set here (see CoresLegenda in
// CriarControles), so the colour has to be in the palette.
void PintarFundo(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
}

// The width the grid needs to show every column's caption and a typical value.
int LarguraGrade(QTableView* grade) {
    // Sample texts for the columns whose values are wider than the fallback of six zeros; they are
    // only measured and do not appear on screen.
    static const QHash<QString, QString> exemplos = {
        {QStringLiteral("data_criacao"), QStringLiteral("00/00/0000 00:00:00")},
        {QStringLiteral("id_pre_etiqueta"), QStringLiteral("0000000")},
        {QStringLiteral("descproduto"), QStringLiteral("Fraldinha bovina resfriada")},
        {QStringLiteral("numero_caixa"), QStringLiteral("0000000000")},
        {QStringLiteral("mensagem"), QStringLiteral("ERROR_0000: Peso fora do range ou diferente com o primário")},
    };
    const auto& colunas = ColunasGradeProducao();
    const QFontMetrics fm(grade->font());
    int largura = 2 * grade->frameWidth();
    for (int i = 0; i < colunas.size(); ++i) {
        const QString exemplo = colunas[i].exibicao == TColunaGrade::Peso
                                    ? QStringLiteral("000,000")
                                    : exemplos.value(QString::fromLatin1(colunas[i].campo), QStringLiteral("000000"));
        // The wider of caption and sample wins, with 16 pixels added to the sample so the text
        // does not touch the cell's edges.
        largura += std::max(grade->horizontalHeader()->sectionSizeHint(i), fm.horizontalAdvance(exemplo) + 16);
    }
    return largura;
}

// Reading threads of the open windows (UI thread only), for the bounded
// waits of a window's close and of LibExit.
struct TThreadDaJanela {
    // Only compared with other window pointers and not dereferenced, so an entry may outlast its
    // window.
    const TF_ProducaoAutomatizada* janela;
    // Becomes null by itself when the thread object is deleted; AguardarThreads drops such
    // entries.
    QPointer<QThread> thread;
};
QList<TThreadDaJanela> g_threadsLeitura;
QList<QPointer<TF_ProducaoAutomatizada>> g_janelas;
// The automatic restart's probes of the server (UI thread only): they touch
// no window, but run library code, so LibExit waits for them too.
QList<QPointer<QThread>> g_sondas;

// Null when there is no thread, and also for a thread that is not a TThreadLeitura, which a
// creator set with DefinirCriadorThread may supply.
TLadoJanela* LadoDaThread(QThread* t) {
    auto* r = qobject_cast<TThreadLeitura*>(t);
    return r ? r->Janela() : nullptr;
}

// The first row is copied, so it stays usable after the query is gone; no row at all gives an
// empty TLinhaCopiada.
TLinhaCopiada PrimeiraLinha(const QString& recurso, const QList<QPair<QString, QVariant>>& binds = {}) {
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(recurso);
    for (const auto& [n, v] : binds) q.Bind(n, v);
    q.Open();
    if (q.Eof()) return {};
    return TLinhaCopiada::DeRegistro(q.Registro());
}
}  // namespace

// The reading thread's door to the window. The window may close while its
// thread still runs; then the door is shut and the thread sees only the
// shared state (flags, buffers, copied parameters), never the window.
class TLadoJanelaDesligavel : public TLadoJanela {
public:
    explicit TLadoJanelaDesligavel(std::shared_ptr<TEstadoProducao> estado) : m_estado(std::move(estado)) {}

    // The lock covers only the copying of the pointer. Work on the window itself belongs on the UI
    // thread, where the window cannot be destroyed between the test and the call.
    QPointer<TF_ProducaoAutomatizada> Janela() const {
        QMutexLocker l(&m_estado->mutex);
        return m_estado->janela;
    }
    // The devices this door's thread set up in its construction (none for
    // "Asuan" lines); set on the UI thread before the thread starts.
    TPerifericosEstacao* Perifericos() const { return m_perifericos.get(); }
    void DefinirPerifericos(std::shared_ptr<TPerifericosEstacao> p) { m_perifericos = std::move(p); }
    std::shared_ptr<TEstadoProducao> Estado() const { return m_estado; }
    void DefinirThread(QThread* t) { m_thread = t; }

    // Once the window is closed the thread gets an empty copy instead of values.
    TCopiaJanela CopiarValores() override {
        auto j = Janela();
        return j ? j->CopiarValores() : TCopiaJanela{};
    }
    void LimparLog() override {
        if (auto j = Janela()) j->LimparLog();
    }
    // The pointers lead into the devices held by this door, so they are good only while it holds
    // them. For an "Asuan" thread there are no devices and the members keep their defaults.
    TBuffersRecepcao Buffers() override {
        TBuffersRecepcao b;
        if (auto* p = m_perifericos.get()) {
            b.comPortLeitor = &p->vRetornoComPortLeitor;
            b.comPortBalanca = &p->vRetornoComPortBalanca;
            b.ssClientBalanca = &p->vRetornossClientBalanca;
            b.ssClientAutomatizacao = &p->vRetornossClientAutomatizacao;
            b.ssServerAutomatizacao = &p->vRetornossServerAutomatizacao;
        }
        return b;
    }
    QString vControleValor() const override {
        // A QString must not be read while another thread assigns it, hence the lock here and in
        // the setter; the plain flags further down are read without it.
        QMutexLocker l(&m_estado->mutex);
        return m_estado->vControleValor;
    }
    void setvControleValor(const QString& v) override {
        QMutexLocker l(&m_estado->mutex);
        m_estado->vControleValor = v;
    }
    void setcodigoSIF(int sif) override { m_estado->codigoSIF = sif; }
    // An error ends this door's thread only; a later production has its own.
    bool vErroThread() const override { return m_erroThread; }
    void setvErroThread(bool v) override { m_erroThread = v; }
    bool vReiniciaThread() const override { return m_estado->vReiniciaThread; }
    void setvReiniciaThread(bool v) override { m_estado->vReiniciaThread = v; }
    bool cbReiniciaThread() const override { return m_estado->cbReiniciaThread; }

    void Monitoragem(const QString& msg) override {
        // With monitoring off nothing is formatted or queued, so a busy thread pays next to
        // nothing for its log calls.
        if (!m_estado->monitorar) return;
        // The time is taken before the line is queued, so the log shows when something happened
        // and not when the UI thread got round to it. The queued call below holds the window's
        // QPointer and not this door, so both may be gone by the time it runs.
        const QString linha = TF_ProducaoAutomatizada::LinhaLog(QDateTime::currentDateTime(), msg);
        QPointer<TF_ProducaoAutomatizada> j = Janela();
        if (NaThreadUI()) {
            if (j) j->AcrescentarLinhaLog(linha);
            return;
        }
        // The memo is changed on the UI thread only.
        EnfileirarNaThreadUI([j, linha] {
            if (j) j->AcrescentarLinhaLog(linha);
        });
    }

    bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) override;

    // The UI-thread calls find the window only while it is open.
    void DefinirStatus(const QString& texto) override {
        if (auto j = Janela()) j->DefinirStatus(texto);
    }
    void AtualizarGrade() override {
        if (auto j = Janela()) j->AtualizarGrade();
    }
    void PararProcesso() override {
        if (auto j = Janela()) j->PararProcesso();
    }
    void AguardandoOperador(const QString& texto) override {
        if (auto j = Janela()) j->AguardandoOperador(texto);
    }
    void ExecutarDepoisThread(TThreadLeitura* t) override {
        // Passes on the thread set by DefinirThread rather than t, which may be null; the window
        // compares that pointer with its current thread.
        if (auto j = Janela()) j->FimDaThread(m_thread, m_erroThread, t ? t->MensagemFalha() : QString());
    }

private:
    std::shared_ptr<TEstadoProducao> m_estado;
    std::shared_ptr<TPerifericosEstacao> m_perifericos;
    // Atomic, so it can be set on one thread and read on another without taking the mutex.
    std::atomic<bool> m_erroThread{false};
    QThread* m_thread = nullptr;
};

bool TLadoJanelaDesligavel::ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) {
    QString porta, terminal;
    {
        // The two texts are copied and the lock released before printing: the print call may wait
        // for the operator, and FormClose needs this same mutex.
        QMutexLocker l(&m_estado->mutex);
        porta = m_estado->portaImpressora1;
        terminal = m_estado->nomeEstacao;
    }
    // The error layout of the line of the last pre-label the thread looked up.
    QVariant layout;
    // The layout stays a null value when the thread is not a TThreadLeitura.
    if (auto* t = qobject_cast<TThreadLeitura*>(m_thread)) layout = t->linhaProducao.Campo(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO"));
    // A stopping production does not wait for the operator's answer.
    QThread* t = m_thread;
    // The vorka:: prefix picks the free function; without it the name would find this member. The
    // first callback tells it to give up once the thread was asked to stop, the second shows the
    // wait in the window.
    return vorka::ImpressaoErro(qtd, numeroCaixa, idioma, porta, layout, terminal,
                                [t] { return t && t->isInterruptionRequested(); },
                                [this](const QString& texto) { AguardandoOperador(texto); });
}

namespace {

std::mutex g_mutexEsteiras;
QHash<QString, TFabricaAquisicaoEsteira> g_esteiras;

// The flag tells a missing row from a row with an empty host and port 0, which would otherwise
// look alike.
TConexaoEsteira ConexaoDaLinha(const TLinhaCopiada& l) {
    TConexaoEsteira c;
    c.existe = !l.Vazia();
    c.host = l.Campo(QStringLiteral("HOST_AUTOMATIZACAO")).toString();
    c.porta = l.Campo(QStringLiteral("PORT_AUTOMATIZACAO")).toInt();
    return c;
}

// Gives an empty function when nothing is registered for the name, which the callers test. A copy
// is returned, so the factory runs outside the lock.
TFabricaAquisicaoEsteira FabricaRegistrada(const QString& esteira) {
    std::lock_guard l(g_mutexEsteiras);
    return g_esteiras.value(esteira);
}

// "Asuan" conveyors: the PLC's tags; the station's reader, scale and
// conveyor sockets are never set up for them.
std::unique_ptr<TAquisicao> AquisicaoAsuan(TThreadLeitura& t) {
    // A factory registered for "Asuan" is called with null devices and has to cope with that.
    if (TFabricaAquisicaoEsteira fabrica = FabricaRegistrada(kAsuan)) return fabrica(t, nullptr);
    return std::make_unique<TAquisicaoAsuan>(t);
}

// Runs in the construction of each reading thread of a window, on the UI
// thread: the thread gets devices of its own, which only its final steps
// close, so a production started while the previous thread still finishes
// its cycle keeps its reader, scale and sockets.
std::unique_ptr<TAquisicao> AquisicaoDaJanela(TThreadLeitura& t) {
    // The devices are handed over through this class, so a thread built with another kind of
    // TLadoJanela is refused here rather than left without devices.
    auto* lado = dynamic_cast<TLadoJanelaDesligavel*>(t.Janela());
    if (!lado) throw EVorka(QStringLiteral("Periféricos da estação não configurados para a leitura."));
    // Decided before any device object is made, which is why Perifericos() stays null for these
    // lines.
    if (t.vEsteira == kAsuan) return AquisicaoAsuan(t);

    auto estado = lado->Estado();
    const TLinhaCopiada& sel = t.Copia().linhaSelecionada;
    TLinhaPerifericos l;
    // Line number 0 is the "all lines" entry; for it the connections come from the two all-lines
    // rows copied below.
    l.todas = sel.Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble() == 0;
    l.codigoEmpresa = sel.Campo(QStringLiteral("CODIGO_EMPRESA")).toInt();
    l.linha = ConexaoDaLinha(sel);
    {
        // FormShow writes these rows under the same mutex.
        QMutexLocker m(&estado->mutex);
        l.todasAplipack = ConexaoDaLinha(estado->todasAplipack);
        l.todasTorfresma = ConexaoDaLinha(estado->todasTorfresma);
    }
    std::shared_ptr<TPerifericosEstacao> p = NovosPerifericosEstacao();
    // The devices' notes go to the window's log, even after this door is gone.
    auto porta = std::make_shared<TLadoJanelaDesligavel>(estado);
    p->DefinirLog([porta](const QString& texto) { porta->Monitoragem(texto); });
    try {
        p->VerificarPerifericos(l, t.vEsteira);
        // The door gets the devices before the acquisition is built, since that acquisition is
        // given the door and reads the devices' buffers through Buffers().
        lado->DefinirPerifericos(p);
        // The station's own strategies: conveyor sockets by maker, else reader and scale.
        if (TFabricaAquisicaoEsteira esteira = FabricaRegistrada(t.vEsteira)) return esteira(t, p);
        return CriarAquisicaoEstacao(t.Janela(), p, t.vEsteira);
    } catch (...) {
        // On failure the door lets go of the devices and they are closed at once, so a half-opened
        // port is free for the next start. The exception goes on to CriarThread, which deletes the
        // door.
        lado->DefinirPerifericos(nullptr);
        p->FecharDispositivos(TPerifericosEstacao::Todos);
        throw;
    }
}

}  // namespace

void RegistrarAquisicaoEsteira(const QString& esteira, TFabricaAquisicaoEsteira fabrica) {
    std::lock_guard l(g_mutexEsteiras);
    // A second registration under the same name replaces the first. It affects threads created
    // afterwards; running ones keep the acquisition they have.
    g_esteiras.insert(esteira, std::move(fabrica));
}

// ---------------------------------------------------------------------------

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* pai)
    : QWidget(pai, Qt::Window), m_estado(std::make_shared<TEstadoProducao>()) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    // Written without the mutex: no thread or door shares the state yet.
    m_estado->janela = this;
    g_janelas << this;
    static std::once_flag fabrica;
    // Both installations are process-wide, so the first window makes them and later windows skip
    // them.
    std::call_once(fabrica, [] {
        InstalarFabricaAquisicao(&AquisicaoDaJanela);
        InstalarGeracaoEtiqueta();
    });
    CriarControles();
    RetraduzirTextos();
    AplicarIconesBorda(true);
    // The first size shows every grid column unclipped.
    resize(std::max(sizeHint().width(), LarguraGrade(cxGrid1) + btnatualizar->sizeHint().width() + 24),
           std::max(sizeHint().height(), 560));

    ppRListError.Nome = QStringLiteral("ppRListError");
    ppRListError.Papel = QPageSize(QPageSize::Letter);
    ppRListError.MargensMm = QMarginsF(6.35, 6.35, 6.35, 6.35);
    ppRListError.BeforePrint = [this] { ppRListErrorBeforePrint(); };
    ppRListError.Cabecalho = [this] {
        QString h = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0'><tr>");
        // The image is there only if ppRListErrorBeforePrint found one. Without it an empty cell
        // of the same width keeps the title in its place.
        if (ppImage2Visible && ppRListError.Imagens.contains(QStringLiteral("logo")))
            h += QStringLiteral("<td width='30%' valign='middle'><img src='img:logo' height='60'></td>");
        else
            h += QStringLiteral("<td width='30%'></td>");
        h += QStringLiteral("<td width='70%' align='right' valign='middle' style='font-family:Arial; font-size:18pt; font-weight:bold'>%1</td></tr></table>")
                 .arg(TRelatorio::Escapar(tr("Tabela de Erros do PLC / ERP")));
        h += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='2' style='font-family:Arial; font-size:8pt; font-weight:bold; border-bottom:1px solid black'>"
                            "<tr><td width='22%'>%1</td><td width='43%'>%2</td><td width='35%'></td></tr></table>")
                 .arg(TRelatorio::Escapar(tr("Código DataMatrix")), TRelatorio::Escapar(tr("Descrição do Erro")));
        return h;
    };
    ppRListError.Corpo = [this] { return HtmlTabelaErros(); };
    ppRListError.Rodape = [this](int pagina, int total) {
        return QStringLiteral("<table width='100%' style='font-family:Arial; font-size:7pt; border-top:1px solid black'><tr>"
                              "<td width='40%'>%1</td><td width='30%' align='center'>%2</td><td width='30%' align='right'>%3</td></tr></table>")
            .arg(TRelatorio::Escapar(tr("Página %1 de %2").arg(pagina).arg(total)),
                 TRelatorio::Escapar(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), QDateTime::currentDateTime())),
                 TRelatorio::Escapar(tr("VORKA - Produção Automática")));
    };
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    if (TimerThread) TimerThread->stop();
    // After a normal close this is the second run of FormClose. m_thread is null by then, so no
    // thread is stopped twice; for a window destroyed without a close, it is the run that stops
    // and waits.
    FormClose();
    // Destroyed without a close: whoever waits for the window (its modal
    // showing) learns that it has gone.
    if (!std::exchange(m_fechada, true)) emit fechada();
    // QWidget's destructor still repaints the grid; the colours must not
    // reach into this half-destroyed window.
    if (MainTable) MainTable->CoresLegenda = nullptr;
    g_janelas.removeAll(this);
    g_janelas.removeAll(nullptr);
}

// Builds the controls, mostly without their texts. RetraduzirTextos fills those in and finds
// several labels by the object names given here, so a renamed label would stay blank.
void TF_ProducaoAutomatizada::CriarControles() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 4, 4, 4);
    raiz->setSpacing(4);

    // Top bar.
    auto* topo = new QGridLayout();
    topo->setHorizontalSpacing(8);
    auto* lblLinha = new QLabel(this);
    lblLinha->setObjectName(QStringLiteral("lblLinha"));
    auto* lblData = new QLabel(this);
    lblData->setObjectName(QStringLiteral("lblData"));
    auto* lblEstacao = new QLabel(this);
    lblEstacao->setObjectName(QStringLiteral("lblEstacao"));
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(260);
    cxDateEdit1 = new QDateEdit(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setCalendarPopup(true);
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The editor starts empty: its minimum stands for "no date".
    cxDateEdit1->setMinimumDate(QDate(1899, 12, 30));
    // A single space because Qt treats an empty special text as none and would show the minimum
    // date itself. TextoData returns an empty text for that same date.
    cxDateEdit1->setSpecialValueText(QStringLiteral(" "));
    cxDateEdit1->setDate(cxDateEdit1->minimumDate());
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setEnabled(false);
    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setMinimumSize(120, 44);
    btnInicio = new QPushButton(pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    {
        QFont f = btnInicio->font();
        f.setBold(true);
        f.setPointSize(12);
        btnInicio->setFont(f);
        // The button is transparent so that the colour PintarInicio gives the panel behind it
        // shows through. Disabling the panel disables the button as well.
        btnInicio->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
        auto* l = new QHBoxLayout(pnInicio);
        l->setContentsMargins(2, 2, 2, 2);
        l->addWidget(btnInicio);
    }
    edtprogresso = new QLineEdit(this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    {
        QFont f = edtprogresso->font();
        f.setPointSize(22);
        f.setBold(true);
        edtprogresso->setFont(f);
    }
    topo->addWidget(lblLinha, 0, 0);
    topo->addWidget(lblData, 0, 1);
    topo->addWidget(lblEstacao, 0, 2);
    topo->addWidget(DBLookupComboBox1, 1, 0);
    topo->addWidget(cxDateEdit1, 1, 1);
    topo->addWidget(edtestacao, 1, 2);
    topo->addWidget(pnInicio, 0, 3, 2, 1);
    topo->setColumnStretch(0, 2);
    topo->setColumnStretch(2, 1);
    raiz->addLayout(topo);
    raiz->addWidget(edtprogresso);

    // Centre: grid and right bar.
    auto* centro = new QHBoxLayout();
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    MainTable = new TModeloProducao(this);
    // Reads the colours from the legend squares at the time of the call. The squares are created
    // further down in this method, so the model must not be asked for colours before then.
    MainTable->CoresLegenda = [this] {
        const auto cor = [](const QWidget* w) { return w->palette().color(QPalette::Window); };
        return TModeloProducao::Cores{cor(pnERROR_0005), cor(pnERROR_9999), cor(pnERROR_9992)};
    };
    cxGrid1->setModel(MainTable);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    cxGrid1->horizontalHeader()->setSectionResizeMode(int(ColunasGradeProducao().size()) - 1, QHeaderView::Stretch);
    centro->addWidget(cxGrid1, 1);
    auto* direita = new QVBoxLayout();
    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    direita->addWidget(btnatualizar);
    direita->addWidget(btnTabelaErros);
    m_reimpressao = new TReimpressaoEtiquetas(this);
    direita->addWidget(m_reimpressao->btnReimprimir);
    direita->addWidget(new TPreviaEtiqueta(this)); // the last label printed here
    direita->addStretch(1);
    centro->addLayout(direita);
    raiz->addLayout(centro, 1);

    // Legend bar.
    pnLegenda = new QFrame(this);
    pnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    auto* leg = new QHBoxLayout(pnLegenda);
    leg->setContentsMargins(2, 2, 2, 2);
    auto negrito = [](QLabel* l) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    };
    auto* lblLegendas = new QLabel(pnLegenda);
    lblLegendas->setObjectName(QStringLiteral("lblLegendas"));
    negrito(lblLegendas);
    // A legend square in the colour of its grid rows, and its caption.
    const auto quadrado = [this](const char* codigo, int cor, QLabel*& legenda) {
        auto* q = new QFrame(pnLegenda);
        q->setObjectName(QStringLiteral("pn") + QLatin1String(codigo));
        q->setFixedSize(18, 18);
        q->setFrameShape(QFrame::Box);
        PintarFundo(q, CorDelphi(cor));
        legenda = new QLabel(pnLegenda);
        // RetraduzirTextos finds the caption by this name: the code ERROR_0005 gives
        // lblERROR_0005.
        legenda->setObjectName(QStringLiteral("lbl") + QLatin1String(codigo));
        return q;
    };
    QLabel *lbl9999 = nullptr, *lbl0005 = nullptr, *lbl9992 = nullptr;
    pnERROR_9999 = quadrado("ERROR_9999", cores::clErro9999, lbl9999);
    pnERROR_0005 = quadrado("ERROR_0005", cores::clErro0005, lbl0005);
    pnERROR_9992 = quadrado("ERROR_9992", cores::clErro9992, lbl9992);
    lblF10 = new QLabel(QStringLiteral("F10"), pnLegenda);
    lblF10->setObjectName(QStringLiteral("lblF10"));
    negrito(lblF10);
    lblF10Texto = new QLabel(pnLegenda);
    lblF10Texto->setObjectName(QStringLiteral("lblF10Texto"));
    chkReiniciaThread = new QCheckBox(pnLegenda);
    chkReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbMonitorar = new QCheckBox(pnLegenda);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    leg->addWidget(lblLegendas);
    leg->addWidget(pnERROR_9999);
    leg->addWidget(lbl9999);
    leg->addSpacing(16);
    leg->addWidget(pnERROR_0005);
    leg->addWidget(lbl0005);
    leg->addSpacing(16);
    leg->addWidget(pnERROR_9992);
    leg->addWidget(lbl9992);
    leg->addStretch(1);
    leg->addWidget(lblF10);
    leg->addWidget(lblF10Texto);
    leg->addSpacing(16);
    leg->addWidget(chkReiniciaThread);
    leg->addWidget(cbMonitorar);
    raiz->addWidget(pnLegenda);

    // Log panel.
    pnlLog = new QFrame(this);
    pnlLog->setObjectName(QStringLiteral("pnlLog"));
    auto* ll = new QVBoxLayout(pnlLog);
    ll->setContentsMargins(0, 0, 0, 0);
    mmMonitorar = new QPlainTextEdit(pnlLog);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    ll->addWidget(mmMonitorar);
    pnlLog->setMinimumHeight(120);
    raiz->addWidget(pnlLog);
    pnlLog->hide();
    mmMonitorar->hide();

    // Hiding changes only what is shown: the F10 shortcut works without its label, and the check
    // boxes keep their state. AlternarControlesOcultos shows or hides the same four.
    const bool mostrarOcultos = Configuracao(QStringLiteral("Window/ShowHidden"), false).toBool();
    for (QWidget* w : {static_cast<QWidget*>(lblF10), static_cast<QWidget*>(lblF10Texto),
                       static_cast<QWidget*>(chkReiniciaThread), static_cast<QWidget*>(cbMonitorar)})
        w->setVisible(mostrarOcultos);

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(kIntervaloReinicio);
    // Fires once per AgendarReinicio; a failed attempt has to arm it again.
    m_timerReinicio = new QTimer(this);
    m_timerReinicio->setSingleShot(true);

    edtprogresso->setText(QStringLiteral("Parado"));
    // The textChanged connection is made further down, so the first colouring is asked for by
    // hand.
    edtprogressoChange();

    // Handlers; none lets an exception into the event loop.
    auto protegido = [this](auto fn) { return [this, fn] { ExecutarProtegido(this, fn); }; };
    connect(btnInicio, &QPushButton::clicked, this, protegido([this] { btnInicioClick(); }));
    connect(btnatualizar, &QToolButton::clicked, this, protegido([this] { btnatualizarClick(); }));
    connect(btnTabelaErros, &QToolButton::clicked, this, protegido([this] { btnTabelaErrosClick(); }));
    connect(TimerThread, &QTimer::timeout, this, protegido([this] { TimerThreadTimer(); }));
    connect(m_timerReinicio, &QTimer::timeout, this, protegido([this] { TentarReinicio(); }));
    connect(cbMonitorar, &QCheckBox::toggled, this, protegido([this] { cbMonitorarClick(); }));
    // Mirrored into the shared state because the reading thread asks its door for the flag and
    // must not touch the check box.
    connect(chkReiniciaThread, &QCheckBox::toggled, this, [this](bool v) { m_estado->cbReiniciaThread = v; });
    connect(edtprogresso, &QLineEdit::textChanged, this, protegido([this] { edtprogressoChange(); }));
    // activated comes only from the operator's choice and not from setCurrentIndex, so filling the
    // list in AbrirQ_Empresa does not choose a line.
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this](int i) {
        ExecutarProtegido(this, [this, i] { EscolherLinha(i); });
    });
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, protegido([this] { AtualizarBotaoInicio(); }));
    DBLookupComboBox1->installEventFilter(this);
    btnInicio->installEventFilter(this);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, protegido([this] {
                // A shortcut of the window passes neither through the button's event filter nor
                // through the panel's disabled state, so both tests are made here again.
                if (pnInicio->isEnabled() && !CliqueCedoDemais()) btnInicioClick();
            }));
    auto* ocultos = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
    ocultos->setContext(Qt::WindowShortcut);
    connect(ocultos, &QShortcut::activated, this, [this] { AlternarControlesOcultos(); });
}

void TF_ProducaoAutomatizada::RetraduzirTextos() {
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblLinha"))) l->setText(tr("Linha de Produção"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblData"))) l->setText(tr("Data de Produção"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblEstacao"))) l->setText(tr("Estação de Trabalho"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblLegendas"))) l->setText(tr("Legendas:"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblERROR_9999"))) l->setText(tr("Erros gerais"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblERROR_0005"))) l->setText(tr("Caixa já utilizada"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblERROR_9992"))) l->setText(tr("Etiqueta não impressa"));
    if (m_reimpressao) m_reimpressao->RetraduzirTextos();
    lblF10Texto->setText(tr("- Parar Automação Asuan"));
    chkReiniciaThread->setText(tr("Reiniciar Processo Automaticamente"));
    cbMonitorar->setText(tr("Monitorar"));
    btnatualizar->setToolTip(tr("Atualiza Informações"));
    btnTabelaErros->setToolTip(tr("Tabela de Erros PLC/ERP"));
    // A language change during production must keep the button in its current meaning, so its text
    // follows the "parar" property.
    const bool parar = btnInicio->property("parar").toBool();
    btnInicio->setText(parar ? tr("Parar") : tr("Iniciar"));
    // Only an empty title is filled, so the one FormShow chose is kept.
    if (windowTitle().isEmpty()) setWindowTitle(tr("Produção Automática - Conexão Balança/Leitor Serial"));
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
        // Swallowing the press is enough: a button that did not see it ignores the release that
        // follows. Other events, such as painting, go through as usual.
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

bool TF_ProducaoAutomatizada::CliqueCedoDemais() const {
    // The timer is invalid until the first start or stop, so the first click of a new window
    // passes. After a change, 999 ms is too soon and 1000 ms is accepted.
    return m_ultimaMudanca.isValid() && m_ultimaMudanca.elapsed() < kIntervaloCliqueMs;
}

void TF_ProducaoAutomatizada::AlternarControlesOcultos() {
    // One control decides for all four, so they cannot drift into a mixed state.
    const bool v = !cbMonitorar->isVisible();
    for (QWidget* w : {static_cast<QWidget*>(lblF10), static_cast<QWidget*>(lblF10Texto),
                       static_cast<QWidget*>(chkReiniciaThread), static_cast<QWidget*>(cbMonitorar)})
        w->setVisible(v);
}

// Null without a current thread, for a thread of another type, and for an "Asuan" production,
// which has no devices.
TPerifericosEstacao* TF_ProducaoAutomatizada::Perifericos() const {
    QThread* t = m_thread.data();
    auto* lado = t ? dynamic_cast<TLadoJanelaDesligavel*>(LadoDaThread(t)) : nullptr;
    return lado ? lado->Perifericos() : nullptr;
}

QThread* TF_ProducaoAutomatizada::ThreadAtual() const { return m_thread.data(); }

// The reference leads into m_linhasEmpresa, or to a shared empty row when no line is current, so
// callers can read fields without testing first. Do not keep it across AbrirQ_Empresa, which
// clears the list.
const TLinhaCopiada& TF_ProducaoAutomatizada::LinhaAtual() const {
    static const TLinhaCopiada vazia;
    if (m_linhaAtual < 0 || m_linhaAtual >= m_linhasEmpresa.size()) return vazia;
    return m_linhasEmpresa[m_linhaAtual];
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
    // setWindowFlags hides a visible window, so nothing is touched when the flags are already
    // right.
    if (f == windowFlags()) return;
    const bool visivel = isVisible();
    const Qt::WindowStates estado = windowState();
    setWindowFlags(f);
    // Shown again with its earlier state, because the new flags hid it. The extra show event does
    // not run FormShow a second time, as m_mostrouUmaVez is set.
    if (visivel) {
        setWindowState(estado);
        show();
    }
}

void TF_ProducaoAutomatizada::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    // Cleared so that a window shown a second time can announce its closing again; the loop below
    // ends on that signal.
    m_fechada = false;
    QEventLoop laco;
    connect(this, &TF_ProducaoAutomatizada::fechada, &laco, &QEventLoop::quit);
    show();
    // FormShow runs inside show(). If the window closed during it, the signal has already gone out
    // and a loop started now would not end.
    if (isVisible()) laco.exec(QEventLoop::DialogExec);
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Qt sends a show event after every hide, including the one caused by AplicarIconesBorda.
    // FormShow must run once only, as it reloads the lines and clears the selection.
    if (m_mostrouUmaVez) return;
    m_mostrouUmaVez = true;
    ExecutarProtegido(this, [this] { FormShow(); });
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* e) {
    if (m_iniciando) {
        // Closed from inside a start's nested event loop: close once it is over.
        m_fecharDepoisInicio = true;
        e->ignore();
        return;
    }
    // Closed while producing (the window manager, a session ending): the
    // production stops as the operator's "Parar" stops it, then the window goes.
    if (btnInicio->property("parar").toBool()) {
        // Cleared before the stop, so the end of the thread does not schedule a restart for a
        // window that is closing.
        m_estado->vReiniciaThread = false;
        ExecutarProtegido(this, [this] { IniciarPararProcesso(false); });
    }
    FormClose();
    QWidget::closeEvent(e);
    // std::exchange lets the signal out once per showing, although the destructor makes the same
    // test.
    if (e->isAccepted() && !std::exchange(m_fechada, true)) emit fechada();
}

// ---- opening ----

void TF_ProducaoAutomatizada::AbrirQ_Empresa() {
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(QStringLiteral("Q_Empresa")).Open();
    m_linhasEmpresa.clear();
    while (!q.Eof()) {
        m_linhasEmpresa << TLinhaCopiada::DeRegistro(q.Registro());
        q.Next();
    }
    DBLookupComboBox1->clear();
    for (const auto& l : std::as_const(m_linhasEmpresa))
        DBLookupComboBox1->addItem(l.Campo(QStringLiteral("DESCRICAO")).toString(), l.Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
    // The selector shows no choice while the first row is already the current one. FormShow can
    // therefore read that row's company and maker, yet the start button stays unavailable until
    // the operator picks a line.
    DBLookupComboBox1->setCurrentIndex(-1);
    m_linhaAtual = m_linhasEmpresa.isEmpty() ? -1 : 0;
    if (m_linhaAtual >= 0) Q_EmpresaAfterScroll();
}

void TF_ProducaoAutomatizada::FormShow() {
    AplicarIconesBorda(true);
    setWindowState(windowState() | Qt::WindowMaximized);
    // Must come before the rest: the title, the company code and both parameter queries below use
    // the current row it sets.
    AbrirQ_Empresa();
    m_todasAplipack = PrimeiraLinha(QStringLiteral("Q_ValidaTodasLinhasAplipack"));
    m_todasTorfresma = PrimeiraLinha(QStringLiteral("Q_ValidaTodasLinhasTorfresma"));
    {
        // Copied into the shared state because AquisicaoDaJanela reads them from there and not
        // from the window.
        QMutexLocker l(&m_estado->mutex);
        m_estado->todasAplipack = m_todasAplipack;
        m_estado->todasTorfresma = m_todasTorfresma;
    }
    if (LinhaAtual().Campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString() == kAsuan)
        setWindowTitle(tr("Produção Automática - Asuan"));
    else
        setWindowTitle(tr("Produção Automática - Conexão Balança/Leitor Serial"));
    AtualizarBotaoInicio();
    // Changing the date fires dateChanged, which looks at the start button again; the station name
    // is still empty at that moment, so the button stays unavailable.
    cxDateEdit1->setDate(DataHoraServidor().date());
    const QString estacao = NomeEstacao();
    edtestacao->setText(estacao);
    const double empresa = LinhaAtual().Campo(QStringLiteral("CODIGO_EMPRESA")).toDouble();
    m_parametros = PrimeiraLinha(QStringLiteral("Q_Parametros"), {{QStringLiteral("codigo_empresa"), empresa}});
    m_estado->codigoSIF = m_parametros.Campo(QStringLiteral("SIF")).toInt();
    m_parametrosProducao = PrimeiraLinha(QStringLiteral("Q_ParametrosProducao"),
                                         {{QStringLiteral("CODIGO_EMPRESA"), empresa}, {QStringLiteral("NOME_ESTACAO"), estacao}});
    {
        QMutexLocker l(&m_estado->mutex);
        m_estado->portaImpressora1 = m_parametrosProducao.Campo(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
        m_estado->nomeEstacao = estacao;
    }
    DefinirStatus(tr("Aguardando iniciar o processo..."));
    TimerThread->stop();
    TimerThread->setInterval(kIntervaloReinicio);
    codControleConexao = 10;
}

void TF_ProducaoAutomatizada::EscolherLinha(int indice) {
    if (indice < 0 || indice >= m_linhasEmpresa.size()) return;
    DBLookupComboBox1->setCurrentIndex(indice);
    // The process row is read again only when the line really changes. Picking the first entry
    // after opening changes nothing, as it is already current.
    if (m_linhaAtual != indice) {
        m_linhaAtual = indice;
        Q_EmpresaAfterScroll();
    }
    AtualizarBotaoInicio();   // the list closed up
    // Boxes of the day whose label is not known to be printed (a station
    // that stopped mid-label, a printer that failed), for reprinting.
    m_reimpressao->ListarPendentes(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    AtualizarBotaoInicio();
    // Kept for CopiarValores, which hands it to the thread, so a new line must have its process
    // loaded before a start.
    m_processo = PrimeiraLinha(QStringLiteral("Q_Processo"),
                               {{QStringLiteral("ID_LINHA_PRODUCAO"), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble()}});
}

void TF_ProducaoAutomatizada::AtualizarBotaoInicio() {
    // Station, line and date must all be filled in; if one is missing the button is greyed and
    // disabled. With all three, the "parar" property chooses between the start and the stop look.
    if (!edtestacao->text().isEmpty() && !DBLookupComboBox1->currentText().isEmpty() && !TextoData().isEmpty()) {
        if (!btnInicio->property("parar").toBool()) {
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
    // Compared with both forms because CriarControles writes the untranslated word, while later
    // changes write the translated one.
    const bool parado = edtprogresso->text() == tr("Parado") || edtprogresso->text() == QStringLiteral("Parado");
    p.setColor(QPalette::Text, parado ? Qt::red : Qt::black);
    edtprogresso->setPalette(p);
}

void TF_ProducaoAutomatizada::DefinirStatus(const QString& texto) {
    // While the line waits for the operator's "Ok" the status says so; the
    // thread's later text shows once the message is answered.
    if (m_esperasOperador > 0) {
        m_statusDepoisDaEspera = texto;
        return;
    }
    edtprogresso->setText(texto);
}

void TF_ProducaoAutomatizada::AguardandoOperador(const QString& texto) {
    // A text opens a wait and an empty text ends one, and waits may overlap. With two messages the
    // counter goes 1, 2, and the status before the first is saved; the first answer brings it back
    // to 1, and the second calls FimDaEsperaOperador, which restores the button and the latest
    // status.
    if (!texto.isEmpty()) {
        // A message that arrives after the stop must not bring the waiting text back to a stopped
        // window.
        if (!btnInicio->property("parar").toBool()) return;
        if (m_esperasOperador++ == 0) {
            m_statusDepoisDaEspera = edtprogresso->text();
            Monitoragem(tr("Linha aguardando o Ok da mensagem da impressora"));
        }
        edtprogresso->setText(tr("Aguardando impressora: %1").arg(texto.simplified()));
        btnInicio->setText(tr("Parar (aguardando Ok)"));
        return;
    }
    if (m_esperasOperador == 1) FimDaEsperaOperador(true);
    else if (m_esperasOperador > 1) --m_esperasOperador;
}

void TF_ProducaoAutomatizada::FimDaEsperaOperador(bool restaurarStatus) {
    // Drops every open wait at once, however many there are. The counter is zeroed before anything
    // else, so a later DefinirStatus reaches the screen again.
    const bool esperava = std::exchange(m_esperasOperador, 0) > 0;
    const QString depois = std::exchange(m_statusDepoisDaEspera, QString());
    // In a stopped window the button and status already have their own texts, so nothing is
    // written. Callers that set a status themselves pass false.
    if (!esperava || !btnInicio->property("parar").toBool()) return;
    btnInicio->setText(tr("Parar"));
    if (restaurarStatus) edtprogresso->setText(depois);
}

// ---- start and stop ----

void TF_ProducaoAutomatizada::DefinirCriadorThread(TCriadorThread criador) {
    // The function replaces the default TThreadLeitura for threads created from now on; an empty
    // one brings the default back.
    std::lock_guard l(g_mutexCriador);
    g_criadorThread = std::move(criador);
}

QString TF_ProducaoAutomatizada::EsteiraDaThread(QThread* t) {
    if (!t) return {};
    if (auto* r = qobject_cast<TThreadLeitura*>(t)) return r->vEsteira;
    // A thread of another type names its conveyor in this dynamic property; without it the result
    // is empty and the thread is not treated as "Asuan".
    return t->property("vEsteira").toString();
}

void TF_ProducaoAutomatizada::PararThread(QThread* t, bool desconectar) {
    if (auto* r = qobject_cast<TThreadLeitura*>(t)) {
        // Asked for by the stop in IniciarPararProcesso. FormClose and AguardarThreads pass false:
        // they ask the thread to end and leave its devices to its own final steps.
        if (desconectar) r->DesconectarThread();
        r->Parar();
        return;
    }
    Q_UNUSED(desconectar);
    t->requestInterruption();
}

QThread* TF_ProducaoAutomatizada::CriarThread() {
    // Owned here until the thread exists, so both failure paths below delete it by hand.
    // Afterwards the thread's destroyed signal takes care of it.
    auto* lado = new TLadoJanelaDesligavel(m_estado);
    QThread* t = nullptr;
    try {
        TCriadorThread criador;
        {
            std::lock_guard l(g_mutexCriador);
            criador = g_criadorThread;
        }
        if (criador) {
            t = criador(lado);
        } else {
            t = new TThreadLeitura(lado);
        }
    } catch (...) {
        delete lado;
        throw;
    }
    if (!t) {
        delete lado;
        Abort();
    }
    // During the thread's construction the door does not know its thread yet; code that may run
    // that early has to allow for a null pointer.
    lado->DefinirThread(t);
    // The door goes after the thread; calls it queued before then still find it.
    // The queued call owns it, so a loop that ends first still frees it.
    QObject::connect(t, &QObject::destroyed, qApp, [lado]() {
        std::shared_ptr<TLadoJanelaDesligavel> dono(lado);
        EnfileirarNaThreadUI([dono] {});
    });
    return t;
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    // A start runs nested event loops (socket checks, port probes); a click,
    // F10 or the timer arriving meanwhile must not start or stop inside it.
    if (m_iniciando) return;
    // The operator's start or stop replaces a pending automatic restart.
    m_timerReinicio->stop();
    if (!btnInicio->property("parar").toBool()) {
        // Resets m_iniciando on every way out, also when creating the thread throws; otherwise the
        // window would ignore all later clicks. A close that closeEvent put off meanwhile is
        // carried out from a zero timer, after this call has unwound.
        struct Inicio {
            TF_ProducaoAutomatizada* j;
            explicit Inicio(TF_ProducaoAutomatizada* x) : j(x) { j->m_iniciando = true; }
            ~Inicio() {
                j->m_iniciando = false;
                if (std::exchange(j->m_fecharDepoisInicio, false)) QTimer::singleShot(0, j, [j = j] { j->close(); });
            }
        } inicio(this);
        // The previous thread (stopped) is no longer the current one.
        m_thread = nullptr;
        QThread* t = CriarThread();
        m_thread = t;
        // Registered before it starts, so a closing window or LibExit can find and wait for it.
        g_threadsLeitura.append({this, t});
        m_threadIniciada = false;
        IniciarPararProcesso(true);
    } else {
        // Cleared so that the coming end of the thread is not taken for a failure to recover from.
        // The next start sets it again from the check box.
        m_estado->vReiniciaThread = false;
        IniciarPararProcesso(false);
    }
}

void TF_ProducaoAutomatizada::IniciarPararProcesso(bool Iniciar) {
    QThread* t = m_thread.data();
    const QString esteira = EsteiraDaThread(t);
    if (Iniciar) {
        FimDaEsperaOperador(false);
        // Takes away the close button while production runs; the stop below gives it back.
        AplicarIconesBorda(false);
        m_estado->vErroThread = false;
        m_estado->vReiniciaThread = chkReiniciaThread->isChecked();
        DefinirStatus(tr("Aguardando a pesagem..."));
        // From here on the window counts as running: the click handler, closeEvent, the operator
        // waits and the restart checks all read this property.
        btnInicio->setProperty("parar", true);
        btnInicio->setText(tr("Parar"));
        PintarInicio(cores::clParar);
        if (esteira == kAsuan) TimerThread->start(kIntervaloReinicio);
        // FimDaThread measures from here whether the production lasted long enough to count as
        // recovered.
        m_inicioProducao.start();
        if (t) {
            if (auto* r = qobject_cast<TThreadLeitura*>(t)) {
                // Set before start(), while the thread is not running, so these members need no
                // lock.
                r->LimparLeitura();
                const QVariant rendimento = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
                r->utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
                r->idioma = 0;
            }
            // The flag and the two state tests together make sure a thread is started once, even
            // if this method is called again for it.
            if (!m_threadIniciada && !t->isRunning() && !t->isFinished()) {
                m_threadIniciada = true;
                t->start();
            }
        }
        // Locked while running: AtualizarGrade takes the date and line from these controls, and
        // the thread works on the values copied at its start.
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
        m_ultimaMudanca.start();
        return;
    }

    AplicarIconesBorda(true);
    // A printer message on screen does not hold the stop: it closes.
    FecharMensagensPadrao();
    // Before the status is set: while a wait is open, DefinirStatus would only hold "Parado" back.
    FimDaEsperaOperador(false);
    DefinirStatus(tr("Parado"));
    btnInicio->setProperty("parar", false);
    btnInicio->setText(tr("Iniciar"));
    PintarInicio(cores::clIniciar);
    if (t) {
        if (esteira == kAsuan) TimerThread->stop();
        // The thread's own devices close here (conveyor sockets, reader and
        // scale); those of a production started later are not its own.
        if (!t->isInterruptionRequested()) PararThread(t, true);
        Monitoragem(tr("Finalizando Processo"));
    }
    DBLookupComboBox1->setEnabled(true);
    cxDateEdit1->setEnabled(true);
    m_ultimaMudanca.start();
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    // The first click stops the running production, the second starts a new one with its own
    // thread. The stop clears the restart flag and the start sets it again from the check box. If
    // the old thread ends later, FimDaThread finds it is no longer current and leaves the new
    // production running.
    btnInicioClick();
    btnInicioClick();
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(TThreadLeitura* thread) {
    // Without a thread given, the current one is meant.
    QThread* t = thread ? static_cast<QThread*>(thread) : m_thread.data();
    FimDaThread(t, m_estado->vErroThread);
}

void TF_ProducaoAutomatizada::FimDaThread(QThread* thread, bool erroThread, const QString& mensagem) {
    QThread* atual = m_thread.data();
    // The current thread ended: nothing of it waits for the operator any more.
    if (atual && thread == atual) FimDaEsperaOperador(false);
    DefinirStatus(tr("Parado"));
    // A thread that a later start has replaced ends here, so it neither stops its successor nor
    // schedules a restart.
    if (!atual || thread != atual) return;
    // Without its reading thread the window never stays in the running state.
    if (erroThread || btnInicio->property("parar").toBool()) IniciarPararProcesso(false);
    if (erroThread && !mensagem.isEmpty()) {
        Monitoragem(mensagem);
        // After the ending thread has been let go: the dialog waits for the operator.
        QTimer::singleShot(0, this, [mensagem] { ExecutarProtegido(nullptr, [&] { MensagemAviso(mensagem); }); });
    }
    // A restart makes a new production (thread and devices) once the
    // database answers again; a production that failed soon after its own
    // restart waits longer before the next.
    if (m_estado->vReiniciaThread && atual->isInterruptionRequested()) {
        // More than 30 seconds of production counts as recovered, so the next pause starts at one
        // second again. A shorter run keeps the count and waits longer.
        if (m_inicioProducao.isValid() && m_inicioProducao.elapsed() > 30000) m_tentativasReinicio = 0;
        AgendarReinicio();
    }
}

bool TF_ProducaoAutomatizada::ReinicioAgendado() const { return m_timerReinicio->isActive(); }

// The shift stops at 4, where 1000 << 4 = 16000 is cut to 15000, so the pause stays the same
// however often the attempts fail and the shift cannot overflow.
void TF_ProducaoAutomatizada::AgendarReinicio() {
    // 1, 2, 4, 8, then every 15 s: one connection attempt each, nothing between.
    const int pausa = std::min(1000 << std::min(m_tentativasReinicio, 4), 15000);
    ++m_tentativasReinicio;
    Monitoragem(tr("Reinício automático em %1 ms").arg(pausa));
    m_timerReinicio->start(pausa);
}

bool TF_ProducaoAutomatizada::ReinicioDesistido() const {
    // The operator started, stopped or closed meanwhile, or unchecked the box.
    return m_iniciando || btnInicio->property("parar").toBool() || !m_estado->vReiniciaThread ||
           !chkReiniciaThread->isChecked();
}

void TF_ProducaoAutomatizada::TentarReinicio() {
    // A probe still under way brings its own answer, so a second one is not started beside it.
    if (ReinicioDesistido() || m_sonda) return;
    // The server is asked on a thread of its own first: one gone from the
    // network takes the whole connect time-out, which would freeze the window.
    const TDatabase* banco = ProcurarConexao(QStringLiteral("Data_Base"));
    if (!banco) {
        ContinuarReinicio(true, QString());   // its query says what is missing
        return;
    }
    g_sondas.removeAll(nullptr);
    // Shared by the probe and the handler below, so it lives as long as either needs it. No lock
    // is used, because the handler reads it only after the thread has finished writing.
    auto resposta = std::make_shared<std::pair<bool, QString>>();
    // The server's data is captured by value, so the probe touches neither the window nor the
    // connection object, and the window may close while it runs.
    QThread* sonda = QThread::create([servidor = banco->Servidor(), resposta] {
        resposta->first = ServidorResponde(servidor, &resposta->second);
    });
    m_sonda = sonda;
    g_sondas << sonda;
    // With the window as context the handler runs on the UI thread, and Qt drops it if the window
    // is destroyed first.
    connect(sonda, &QThread::finished, this, [this, resposta] {
        m_sonda = nullptr;
        ExecutarProtegido(this, [&] { ContinuarReinicio(resposta->first, resposta->second); });
    });
    connect(sonda, &QThread::finished, sonda, &QObject::deleteLater);
    sonda->start();
}

void TF_ProducaoAutomatizada::ContinuarReinicio(bool servidorResponde, const QString& motivo) {
    // Asked again because the operator may have acted while the probe was running.
    if (ReinicioDesistido()) return;
    if (!servidorResponde) {
        Monitoragem(TextoConexaoPerdida(motivo));
        AgendarReinicio();
        return;
    }
    try {
        // The database answers first (the window's connection is made again here).
        Consulta q(QStringLiteral("Data_Base"));
        // The probe only shows that the server answers. This query also proves that the connection
        // itself works before a thread and its devices are created.
        q.SQL(QStringLiteral("select 1")).Open();
    } catch (const std::exception& e) {
        Monitoragem(MensagemExcecao(e));
        AgendarReinicio();
        return;
    }
    try {
        // The click is a toggle; it starts here because ReinicioDesistido has ruled out a running
        // production.
        btnInicioClick();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Monitoragem(MensagemExcecao(e));
    }
    // Not running now means the start failed, so another attempt follows after a longer pause.
    if (!btnInicio->property("parar").toBool()) AgendarReinicio();
}

// The larger of the two limits plus five seconds' margin: a printer limit of 3000 ms gives 10000 +
// 5000 = 15000, one of 20000 ms gives 25000.
int TF_ProducaoAutomatizada::EsperaMaximaThreadsMs() {
    // A stopped thread finishes its cycle: at worst a label write or a new
    // database connection (10 s) runs out.
    return qMax(TempoLimiteImpressoraMs(), 10000) + 5000;
}

bool TF_ProducaoAutomatizada::AguardarThreads(const TF_ProducaoAutomatizada* janela) {
    // Gathered first so that every thread is asked to stop before any is waited for; they then
    // finish side by side instead of one after another.
    QList<QPointer<QThread>> esperar;
    for (const auto& r : std::as_const(g_threadsLeitura))
        if (r.thread && (!janela || r.janela == janela)) esperar << r.thread;
    for (const auto& t : std::as_const(esperar))
        if (t && !t->isInterruptionRequested()) PararThread(t, false);
    // The threads' waiting hand-offs to this thread return at once meanwhile.
    TRecusaThreadUI recusa;
    // One deadline for all the waits together, so several slow threads do not add up their limits.
    // Those still running when it passes make the result false.
    QDeadlineTimer prazo(EsperaMaximaThreadsMs());
    bool todas = true;
    for (const auto& t : std::as_const(esperar))
        if (t && !t->wait(prazo)) todas = false;
    if (!janela) {
        // LibExit: the restart probes end within the connect time-out.
        for (const auto& t : std::as_const(g_sondas))
            if (t && !t->wait(prazo)) todas = false;
        // Deleted directly because deleteLater needs an event loop, which may no longer run at
        // this point.
        for (const auto& t : std::as_const(g_sondas))
            if (t && t->isFinished()) delete t.data();
        g_sondas.removeAll(nullptr);
    }
    // Threads that overran the deadline stay in the list, so a later call, such as LibExit's,
    // waits for them again.
    g_threadsLeitura.erase(std::remove_if(g_threadsLeitura.begin(), g_threadsLeitura.end(),
                                          [](const TThreadDaJanela& r) { return !r.thread || r.thread->isFinished(); }),
                           g_threadsLeitura.end());
    return todas;
}

void TF_ProducaoAutomatizada::FecharTodas() {
    // A copy, because closing and deleting windows removes entries from g_janelas during the loop.
    const auto janelas = g_janelas;
    for (const auto& j : janelas) {
        if (!j) continue;
        j->close();
        // Deleted now instead of waiting for the event loop. The pointer is tested again since
        // close() may already have destroyed the window.
        if (j && j->testAttribute(Qt::WA_DeleteOnClose)) delete j.data();
    }
}

void TF_ProducaoAutomatizada::FormClose() {
    {
        QMutexLocker l(&m_estado->mutex);
        // Done first, so doors asked from now on find no window while the rest of the closing goes
        // on.
        m_estado->janela = nullptr;
    }
    if (QThread* t = m_thread.data()) {
        if (!t->isInterruptionRequested()) PararThread(t, false);
    }
    // With no current thread, a late end notice cannot change the window or schedule a restart.
    m_thread = nullptr;
    if (TimerThread) TimerThread->stop();
    FecharMensagensPadrao();
    if (m_reimpressao && m_reimpressao->Lista()) m_reimpressao->Lista()->close();
    if (m_timerReinicio) m_timerReinicio->stop();
    // Nothing of a thread outlives the window: each finishes its cycle
    // (its label included) before the window goes.
    AguardarThreads(this);
}

// ---- log ----

QString TF_ProducaoAutomatizada::LinhaLog(const QDateTime& quando, const QString& msg) {
    // Delphi's format letters: nn is the minutes and mm the month.
    return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss:zzz"), quando) + QStringLiteral(": ") + msg;
}

void TF_ProducaoAutomatizada::AcrescentarLinhaLog(const QString& linha) {
    // Lines queued before monitoring was switched off may arrive afterwards; they are dropped
    // here.
    if (!cbMonitorar->isChecked()) return;
    mmMonitorar->appendPlainText(linha);
}

void TF_ProducaoAutomatizada::Monitoragem(const QString& msg) {
    if (!m_estado->monitorar) return;
    const QString linha = LinhaLog(QDateTime::currentDateTime(), msg);
    if (NaThreadUI()) {
        AcrescentarLinhaLog(linha);
        return;
    }
    // The window may be destroyed before the queued call runs, so the call holds a QPointer and
    // tests it.
    QPointer<TF_ProducaoAutomatizada> eu(this);
    EnfileirarNaThreadUI([eu, linha] {
        if (eu) eu->AcrescentarLinhaLog(linha);
    });
}

void TF_ProducaoAutomatizada::LimparLog() { mmMonitorar->clear(); }

void TF_ProducaoAutomatizada::cbMonitorarClick() {
    const bool v = cbMonitorar->isChecked();
    // The doors check this flag before building a line, so clearing it stops the work at its
    // source and not just the display.
    m_estado->monitorar = v;
    if (v) {
        mmMonitorar->clear();
        pnlLog->show();
        mmMonitorar->show();
    } else {
        mmMonitorar->hide();
        pnlLog->hide();
    }
}

// ---- window side ----

TCopiaJanela TF_ProducaoAutomatizada::CopiarValores() {
    // Gathers everything a reading thread needs from the window into one value, so the thread
    // works without touching the controls or the window's rows.
    TCopiaJanela c;
    c.linhaSelecionada = LinhaAtual();
    c.parametros = m_parametros;
    c.parametrosProducao = m_parametrosProducao;
    c.processo = m_processo;
    c.nomeEstacao = edtestacao->text();
    c.codigoSIF = m_estado->codigoSIF;
    return c;
}

TBuffersRecepcao TF_ProducaoAutomatizada::Buffers() {
    TLadoJanela* lado = LadoDaThread(m_thread.data());
    return lado ? lado->Buffers() : TBuffersRecepcao{};
}

QString TF_ProducaoAutomatizada::vControleValor() const {
    QMutexLocker l(&m_estado->mutex);
    return m_estado->vControleValor;
}

void TF_ProducaoAutomatizada::setvControleValor(const QString& v) {
    QMutexLocker l(&m_estado->mutex);
    m_estado->vControleValor = v;
}

bool TF_ProducaoAutomatizada::ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma) {
    // A temporary door around the same shared state reuses its printing code. It is given the
    // current thread, so a stop also ends this wait for the operator.
    TLadoJanelaDesligavel lado(m_estado);
    lado.DefinirThread(m_thread.data());
    return lado.ImpressaoErro(qtd, numeroCaixa, idioma);
}

// ---- grid and error table ----

void TF_ProducaoAutomatizada::btnatualizarClick() {
    MainTable->Abrir(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void TF_ProducaoAutomatizada::AtualizarGrade() {
    MainTable->AtualizarNovas(cxDateEdit1->date(), LinhaAtual().Campo(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void TF_ProducaoAutomatizada::ppRListErrorBeforePrint() {
    if (!ppImage2Visible || ppImage2Tag != 0) return;
    // Marked before the attempt, so the logo is looked for once per window even if it is missing
    // or fails to load.
    ppImage2Tag = 1;
    try {
        if (auto logo = LogotipoEmpresa()) ppRListError.Imagens.insert(QStringLiteral("logo"), *logo);
    } catch (...) {
        // The report prints without a logo.
    }
}

QString TF_ProducaoAutomatizada::HtmlTabelaErros() const {
    auto e = &TRelatorio::Escapar;
    QString h = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='3' style='font-family:Arial; font-size:8pt'>");
    for (const auto& l : m_listaErros) {
        // The values follow the order btnTabelaErrosClick stored them in: code, description, then
        // the two labels. They are escaped because they go into HTML, and one arg call with four
        // texts keeps a "%1" inside a value from being replaced.
        h += QStringLiteral("<tr valign='top' style='border-bottom:1px solid #c0c0c0'><td width='22%'>%1</td><td width='43%'>%2</td>"
                            "<td width='35%'>%3<br>%4</td></tr>")
                 .arg(e(VarToStr(l.value(0))), e(VarToStr(l.value(1))), e(VarToStr(l.value(2))), e(VarToStr(l.value(3))));
    }
    return h + QStringLiteral("</table>");
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(QStringLiteral("Q_ListError")).Open();
    // Read afresh at each click and copied into m_listaErros, because HtmlTabelaErros builds the
    // report's body from that list and not from the query.
    m_listaErros.clear();
    while (!q.Eof()) {
        m_listaErros << QVector<QVariant>{q.Campo(QStringLiteral("CODIGO")), q.Campo(QStringLiteral("DESCRICAO")),
                                          q.Campo(QStringLiteral("LABEL1")), q.Campo(QStringLiteral("LABEL2"))};
        q.Next();
    }
    std::unique_ptr<TF_Preview> preview(new TF_Preview(this));
    F_Preview = preview.get();
    preview->Execute(&ppRListError);
}

}  // namespace vorka
