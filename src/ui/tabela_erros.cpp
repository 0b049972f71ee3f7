// The error table of the Automated Production window: the PLC/ERP error
// codes (Q_ListError) as a printable report with the company's logo.
#include "ui/f_producao_automatizada.h"

#include "common/banco.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "ui/f_preview.h"

#include <QDateTime>
#include <memory>

namespace vorka {

// Sets up a printable list of error codes and shows it in a preview window. This method stores the
// page size, margins and band callbacks in ppRListError, so it has to run before
// btnTabelaErrosClick hands that report to the preview. The click copies the query's rows into
// m_listaErros, and the body band later builds its HTML from that copy. The logo travels
// separately: the before-print step puts it into the report's images, and the header looks for it
// there.
void TF_ProducaoAutomatizada::PrepararTabelaErros() {
    ppRListError.Nome = QStringLiteral("ppRListError");
    ppRListError.Papel = QPageSize(QPageSize::Letter);
    ppRListError.MargensMm = QMarginsF(6.35, 6.35, 6.35, 6.35);
    ppRListError.BeforePrint = [this] { ppRListErrorBeforePrint(); };
    // The visibility flag and the image are looked up when the band is built, not here, so a logo
    // inserted by BeforePrint already shows in the same rendering. Without one, an empty cell of
    // the same 30% keeps the title in place.
    ppRListError.Cabecalho = [this] {
        QString h = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0'><tr>");
        if (ppImage2Visible && ppRListError.Imagens.contains(QStringLiteral("logo")))
            h += QStringLiteral("<td width='30%' valign='middle'><img src='img:logo' height='60'></td>");
        else
            h += QStringLiteral("<td width='30%'></td>");
        h += QStringLiteral("<td width='70%' align='right' valign='middle' style='font-family:Arial; font-size:18pt; font-weight:bold'>%1</td></tr></table>")
                 .arg(TRelatorio::Escapar(tr("Tabela de Erros do PLC / ERP")));
        // The widths 22, 43 and 35 repeat those of the body rows, so the captions stand over their
        // columns. Change them together.
        h += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='2' style='font-family:Arial; font-size:8pt; font-weight:bold; border-bottom:1px solid black'>"
                            "<tr><td width='22%'>%1</td><td width='43%'>%2</td><td width='35%'></td></tr></table>")
                 .arg(TRelatorio::Escapar(tr("Código DataMatrix")), TRelatorio::Escapar(tr("Descrição do Erro")));
        return h;
    };
    ppRListError.Corpo = [this] { return HtmlTabelaErros(); };
    ppRListError.Rodape = [](int pagina, int total) {
        return QStringLiteral("<table width='100%' style='font-family:Arial; font-size:7pt; border-top:1px solid black'><tr>"
                              "<td width='40%'>%1</td><td width='30%' align='center'>%2</td><td width='30%' align='right'>%3</td></tr></table>")
            .arg(TRelatorio::Escapar(tr("Página %1 de %2").arg(pagina).arg(total)),
                 TRelatorio::Escapar(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), QDateTime::currentDateTime())),
                 TRelatorio::Escapar(tr("VORKA - Produção Automática")));
    };
}

// The tag is set before the load is tried, so while it stays 1 a missing logo or a failed load
// isn't tried again on later renderings. A hidden image leaves the tag at 0.
void TF_ProducaoAutomatizada::ppRListErrorBeforePrint() {
    if (!ppImage2Visible || ppImage2Tag != 0) return;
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
        // The four texts are filled in by one arg call, so a "%1" inside an error description is
        // printed as it is and not taken for a marker. LABEL1 and LABEL2 share the third cell, one
        // above the other.
        h += QStringLiteral("<tr valign='top' style='border-bottom:1px solid #c0c0c0'><td width='22%'>%1</td><td width='43%'>%2</td>"
                            "<td width='35%'>%3<br>%4</td></tr>")
                 .arg(e(VarToStr(l.value(0))), e(VarToStr(l.value(1))), e(VarToStr(l.value(2))), e(VarToStr(l.value(3))));
    }
    return h + QStringLiteral("</table>");
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    Consulta q(QStringLiteral("Data_Base"));
    q.Recurso(QStringLiteral("Q_ListError")).Open();
    // Emptied first, so a second click replaces the rows instead of adding to them.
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
