// The widgets of the Automated Production window: their construction,
// names and texts. What they do is in f_producao_automatizada.cpp.
#include "ui/f_producao_automatizada.h"

#include "common/configuracao.h"
#include "common/formato.h"
#include "ui/grade_producao.h"
#include "ui/painel_estatisticas.h"
#include "ui/painel_peso.h"
#include "ui/previa_etiqueta.h"
#include "ui/reimpressao_etiqueta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vorka {

// Paints a widget in one flat colour. A child widget normally lets its parent show through, hence
// the auto-fill; both palette roles are set because a widget may fill its background from either
// Window or Button. The grid's row colours are read back from the Window role of the legend
// squares, so that role must keep holding the colour.
void TF_ProducaoAutomatizada::PintarFundo(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
}

// The width the grid needs to show every column's caption and a typical value.
int TF_ProducaoAutomatizada::LarguraGrade(QTableView* grade) {
    // Sample texts by field name, built once and measured in the grid's own font. A field without
    // an entry is measured as six zeros.
    static const QHash<QString, QString> exemplos = {
        {QStringLiteral("data_criacao"), QStringLiteral("00/00/0000 00:00:00")},
        {QStringLiteral("id_pre_etiqueta"), QStringLiteral("0000000")},
        {QStringLiteral("descproduto"), QStringLiteral("Fraldinha bovina resfriada")},
        {QStringLiteral("numero_caixa"), QStringLiteral("0000000000")},
        {QStringLiteral("mensagem"), QStringLiteral("ERROR_0000: Peso fora do range ou diferente com o primário")},
    };
    const auto& colunas = ColunasGradeProducao();
    const QFontMetrics fm(grade->font());
    // Starts with the frame on both sides. Nothing is added for a scroll bar, since CriarControles
    // turns both off.
    int largura = 2 * grade->frameWidth();
    for (int i = 0; i < colunas.size(); ++i) {
        // The weight test comes first, so a weight column is measured as 000,000 whatever its
        // field is called.
        const QString exemplo = colunas[i].exibicao == TColunaGrade::Peso
                                    ? QStringLiteral("000,000")
                                    : exemplos.value(QString::fromLatin1(colunas[i].campo), QStringLiteral("000000"));
        // The wider of caption and sample wins: a caption hint of 90 against a sample of 70 + 16 =
        // 86 adds 90. The header is asked by position, so the grid must already have its model,
        // with columns in the order of ColunasGradeProducao.
        largura += std::max(grade->horizontalHeader()->sectionSizeHint(i), fm.horizontalAdvance(exemplo) + 16);
    }
    return largura;
}


// Builds the whole widget tree from top to bottom. The constructor calls it before LigarSessao,
// which connects these widgets, so nothing set here reaches a handler or the session. Most texts
// stay empty until RetraduzirTextos fills them. Qt parents own the widgets, so the member pointers
// must not be deleted separately.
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
    // Qt shows this text in place of the minimum date. It has to be a space, because an empty
    // string would switch the feature off and show 30/12/1899.
    cxDateEdit1->setSpecialValueText(QStringLiteral(" "));
    // At the minimum, TextoData returns an empty string, which keeps the start button unavailable
    // in AtualizarBotaoInicio until FormShow sets the session's date.
    cxDateEdit1->setDate(cxDateEdit1->minimumDate());
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    // Display only: FormShow writes the session's station name here, and AtualizarBotaoInicio
    // refuses a start while it is empty.
    edtestacao->setEnabled(false);
    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setMinimumSize(120, 44);
    // The button is a child of the coloured frame, so enabling or disabling pnInicio does the same
    // to the button.
    btnInicio = new QPushButton(pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    {
        QFont f = btnInicio->font();
        f.setBold(true);
        f.setPointSize(12);
        btnInicio->setFont(f);
        // The transparent background lets the colour that PintarInicio gives the frame show
        // through as the button's colour.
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
    // Spans both rows, caption and field, at the right of the bar.
    topo->addWidget(pnInicio, 0, 3, 2, 1);
    // The line and station columns share the width 2 to 1; the date and the start button do not
    // stretch.
    topo->setColumnStretch(0, 2);
    topo->setColumnStretch(2, 1);
    raiz->addLayout(topo);
    raiz->addWidget(edtprogresso);
    pnPeso = new TPainelPeso(this);
    raiz->addWidget(pnPeso);

    // Centre: grid and right bar.
    auto* centro = new QHBoxLayout();
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    MainTable = new TModeloProducao(this);
    // The colours are looked up at each call, not here: the legend squares are still null at this
    // point and are created further down. The values go in the order 0005, 9999, 9992, which is
    // not the order of the legend bar. The destructor clears this function because it reaches into
    // the window.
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
    // The last column takes the remaining width. This must follow the call for all sections, which
    // would override it, and setModel, since the section has to exist: with 8 columns the index is
    // 7.
    cxGrid1->horizontalHeader()->setSectionResizeMode(int(ColunasGradeProducao().size()) - 1, QHeaderView::Stretch);
    centro->addWidget(cxGrid1, 1);
    pnEstatisticas = new TPainelEstatisticas(this);
    // One setting, true by default, drives both the panel and the checked state of its button, so
    // the first click really toggles what is on screen.
    const bool mostrarEstatisticas = Configuracao(QStringLiteral("Window/ShowStatistics"), true).toBool();
    pnEstatisticas->setVisible(mostrarEstatisticas);
    centro->addWidget(pnEstatisticas);
    auto* direita = new QVBoxLayout();
    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    direita->addWidget(btnatualizar);
    direita->addWidget(btnTabelaErros);
    btnEstatisticas = new QToolButton(this);
    btnEstatisticas->setObjectName(QStringLiteral("btnEstatisticas"));
    btnEstatisticas->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    btnEstatisticas->setCheckable(true);
    // Checked before toggled is connected, so no statistics are read during construction.
    btnEstatisticas->setChecked(mostrarEstatisticas);
    direita->addWidget(btnEstatisticas);
    btnExportarCsv = new QToolButton(this);
    btnExportarCsv->setObjectName(QStringLiteral("btnExportarCsv"));
    btnExportarCsv->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnExportarCsv->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    direita->addWidget(btnExportarCsv);
    m_reimpressao = new TReimpressaoEtiquetas(this);
    direita->addWidget(m_reimpressao->btnReimprimir);
    direita->addWidget(new TPreviaEtiqueta(this)); // the last label printed here
    direita->addStretch(1);
    centro->addLayout(direita);
    // The centre has the only stretch factor in the column, so extra window height goes to the
    // grid.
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
        // The code builds both names, such as pnERROR_9999 and lblERROR_9999; RetraduzirTextos
        // finds the caption by the latter.
        q->setObjectName(QStringLiteral("pn") + QLatin1String(codigo));
        q->setFixedSize(18, 18);
        q->setFrameShape(QFrame::Box);
        // The constants hold blue in the high byte: 8454143 is 0x80FFFF, so blue 128, green 255,
        // red 255, a light yellow.
        PintarFundo(q, CorDelphi(cor));
        legenda = new QLabel(pnLegenda);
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
    // Frame and text box are hidden separately because cbMonitorarClick shows and hides both; this
    // matches the check box, which starts unchecked.
    pnlLog->hide();
    mmMonitorar->hide();

    // The setting decides only the initial state; Ctrl+Shift+F12 flips the same four widgets
    // through AlternarControlesOcultos.
    const bool mostrarOcultos = Configuracao(QStringLiteral("Window/ShowHidden"), false).toBool();
    for (QWidget* w : {static_cast<QWidget*>(lblF10), static_cast<QWidget*>(lblF10Texto),
                       static_cast<QWidget*>(chkReiniciaThread), static_cast<QWidget*>(cbMonitorar)})
        w->setVisible(mostrarOcultos);

    // Untranslated on purpose of the comparison in edtprogressoChange, which accepts this literal
    // as well as its translation.
    edtprogresso->setText(QStringLiteral("Parado"));
    // Called by hand because textChanged is not connected yet; without it the first status would
    // not be red.
    edtprogressoChange();
}

// Sets the texts at the end of construction and again on each LanguageChange event. Labels without
// a member are found by object name, so renaming one in CriarControles leaves it without text and
// raises no error.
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
    btnEstatisticas->setToolTip(tr("Mostrar ou ocultar as estatísticas"));
    btnExportarCsv->setText(tr("Exportar CSV"));
    btnExportarCsv->setToolTip(tr("Exportar os registros e as estatísticas do dia em CSV"));
    // MostrarProducao stores this property, so a language change during production keeps the stop
    // caption. Before the first start it is unset and reads as false, giving "Iniciar".
    const bool parar = btnInicio->property("parar").toBool();
    btnInicio->setText(parar ? tr("Parar") : tr("Iniciar"));
    // Only a window without a title gets this one; the title FormShow picks for the session's kind
    // of line is left alone.
    if (windowTitle().isEmpty()) setWindowTitle(tr("Produção Automática - Conexão Balança/Leitor Serial"));
}


}  // namespace vorka
