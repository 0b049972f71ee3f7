/*
 * Lists accounting inconsistencies in a grid and prints them as an HTML report.
 * AbrirInconsistencias runs the query and copies each record both into the grid model and into
 * m_linhas. The report callbacks set in the constructor build header, body and footer from
 * m_linhas and the stored company and period, so printing does not read the query again. The
 * constructor does not load the rows, so AbrirInconsistencias has to be called before there is
 * anything to show or print.
 */
#include "ui/f_processar_contabilizacao_inconsistencia.h"

#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorka {

namespace {
// Drops the time of day from date values. Grid and report both use it, so the same value reads
// alike in both.
QString Celula(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) return DateToStr(v.toDate());
    return VarToStr(v);
}
}  // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* pai)
    : TF_Single_Form5(pai), Q_Inconsistencia(QStringLiteral("Data_Base")) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(tr("Inconsistências Contábeis"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    B_Imprime = AdicionarBotao(QStringLiteral("B_Imprime"), tr("&Imprime"), tr("Imprimir o relatório"));

    Grade = new QTableView(Cliente);
    Grade->setObjectName(QStringLiteral("cxGrid1"));
    Grade->setModel(&m_modelo);
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->horizontalHeader()->setStretchLastSection(true);
    RodapeTotal = new QLabel(Cliente);
    RodapeTotal->setObjectName(QStringLiteral("RodapeTotal"));
    LayoutCliente->addWidget(Grade, 1);
    LayoutCliente->addWidget(RodapeTotal);
    // These labels must keep the order of the values that AbrirInconsistencias puts in each grid
    // row.
    m_modelo.setHorizontalHeaderLabels(
        {tr("Empresa"), tr("Data"), tr("Chave"), tr("Espécie"), tr("Documento"), tr("Descrição")});

    const QVariant empresa = EmpresaAtual();
    sEmpresaContabil = NomeEmpresa(empresa.toDouble());
    const QString hoje = DateToStr(DataHoraServidor().date());
    // Both ends of the period are the same day, read once here; a window left open past midnight
    // keeps the old date.
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;

    Relatorio.Nome = tr("Relação Inconsistências Contabilização");
    Relatorio.Papel = QPageSize(QPageSize::A4);
    // The footer prints m_emissao and not the clock, and this is the only place that sets it, so
    // BeforePrint has to run before the footer is built.
    Relatorio.BeforePrint = [this] { m_emissao = QDateTime::currentDateTime(); };
    Relatorio.Cabecalho = [this] { return HtmlCabecalho(); };
    Relatorio.Corpo = [this] { return HtmlCorpo(); };
    Relatorio.Rodape = [this](int p, int t) { return HtmlRodape(p, t); };

    connect(B_Imprime, &QToolButton::clicked, this, [this] {
        ExecutarProtegido(this, [this] { Relatorio.ImprimirNaImpressora(); });
    });
    resize(900, 500);
}

// The query is opened before the old rows are dropped, so an exception from Open leaves the
// previous list in place. An empty result leaves only the headings and a count of 0.
void TF_ProcessarContabilizacaoInconsistencia::AbrirInconsistencias() {
    Q_Inconsistencia.Close();
    Q_Inconsistencia.Recurso(QStringLiteral("Q_Inconsistencia")).Open();
    m_linhas.clear();
    // removeRows keeps the column headings, which clear() on the model would remove as well.
    m_modelo.removeRows(0, m_modelo.rowCount());
    while (!Q_Inconsistencia.Eof()) {
        // Filled by position, so the fields must follow the order of the members of Linha.
        Linha l{Q_Inconsistencia.Campo(QStringLiteral("CODIGO_EMPRESA")), Q_Inconsistencia.Campo(QStringLiteral("DATA")),
                Q_Inconsistencia.Campo(QStringLiteral("CHAVE")), Q_Inconsistencia.Campo(QStringLiteral("ESPECIE")),
                Q_Inconsistencia.Campo(QStringLiteral("DOCUMENTO")), Q_Inconsistencia.Campo(QStringLiteral("DESCRICAO")),
                Q_Inconsistencia.Campo(QStringLiteral("DESCRICAO_ERRO"))};
        m_linhas << l;
        QList<QStandardItem*> itens;
        // descricaoErro is left out on purpose of the six columns: the grid shows descricao, while
        // the report prints descricaoErro in its last column.
        for (const auto& v : {l.empresa, l.data, l.chave, l.especie, l.documento, l.descricao})
            itens << new QStandardItem(Celula(v));
        m_modelo.appendRow(itens);
        Q_Inconsistencia.Next();
    }
    RodapeTotal->setText(FormatFloat(QStringLiteral("Total:,0"), double(m_linhas.size())));
}

QString TF_ProcessarContabilizacaoInconsistencia::HtmlCabecalho() const {
    auto e = &TRelatorio::Escapar;
    QString h = QStringLiteral("<div style='font-family:Arial'>");
    h += QStringLiteral("<p align='center' style='font-size:14pt; font-weight:bold'>%1</p>")
             .arg(e(tr("Relação Inconsistências Contabilização")));
    h += QStringLiteral("<p style='font-size:9pt'><b>%1</b> %2<br><b>%3</b> %4</p>")
             .arg(e(tr("Empresa:")), e(sEmpresaContabil), e(tr("Período:")), e(sPeriodoContabil));
    // The widths add up to 100% and are repeated in HtmlCorpo. Header and rows are separate
    // tables, so a width changed in only one of them puts the columns out of line.
    h += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='2' style='font-size:8pt; font-weight:bold; border-bottom:1px solid black'><tr>"
                        "<td width='8%'>%1</td><td width='10%'>%2</td><td width='14%'>%3</td><td width='10%'>%4</td>"
                        "<td width='14%'>%5</td><td width='44%'>%6</td></tr></table></div>")
             .arg(e(tr("Empresa")), e(tr("Data")), e(tr("Chave")), e(tr("Espécie")), e(tr("Documento")), e(tr("Descrição")));
    return h;
}

QString TF_ProcessarContabilizacaoInconsistencia::HtmlCorpo() const {
    auto e = &TRelatorio::Escapar;
    QString h = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='2' style='font-family:Arial; font-size:8pt'>");
    for (const auto& l : m_linhas) {
        // Text is escaped first and line breaks become <br> afterwards; the other way round the
        // tags would be escaped and printed. Passing all six values in one arg call also keeps a
        // "%1" inside the data from being taken as a marker.
        h += QStringLiteral("<tr valign='top'><td width='8%'>%1</td><td width='10%'>%2</td><td width='14%'>%3</td>"
                            "<td width='10%'>%4</td><td width='14%'>%5</td><td width='44%'>%6</td></tr>")
                 .arg(e(Celula(l.empresa)), e(Celula(l.data)), e(Celula(l.chave)), e(Celula(l.especie)),
                      e(Celula(l.documento)), e(VarToStr(l.descricaoErro)).replace(u'\n', QStringLiteral("<br>")));
    }
    return h + QStringLiteral("</table>");
}

QString TF_ProcessarContabilizacaoInconsistencia::HtmlRodape(int pagina, int total) const {
    Q_UNUSED(total);
    auto e = &TRelatorio::Escapar;
    // The first arg call fills %1 to %3 and the second fills the remaining %4 with the page
    // number, giving "Pag.: 3" on page 3. The total is not printed.
    return QStringLiteral("<table width='100%' style='font-family:Arial; font-size:7pt; border-top:1px solid black'><tr>"
                          "<td width='50%'>Vorka - Sistemas Corporativos - RB</td>"
                          "<td width='35%' align='right'>%1 %2</td><td width='15%' align='right'>%3 %4</td></tr></table>")
        .arg(e(tr("Emissão:")), e(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), m_emissao)), e(tr("Pag.:")))
        .arg(pagina);
}

}  // namespace vorka
