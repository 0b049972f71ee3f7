/*
 * Reprints box labels for the production window, from the grid's selected row or from a list of
 * boxes without a confirmed label. Both ways end in Reimprimir, which queues the boxes; Proxima
 * starts one and returns, and its completion comes back to the window's thread to start the next.
 * The list dialog is created on demand, deletes itself on closing and is refreshed after each
 * finished reprint.
 */
#include "ui/reimpressao_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/thread_ui.h"
#include "labels/situacao_etiqueta.h"
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorka {

TReimpressaoEtiquetas::TReimpressaoEtiquetas(TF_ProducaoAutomatizada* janela) : QObject(janela), m_janela(janela) {
    setObjectName(QStringLiteral("ReimpressaoEtiquetas"));
    btnReimprimir = new QToolButton(janela);
    btnReimprimir->setObjectName(QStringLiteral("btnReimprimirEtiqueta"));
    btnReimprimir->setIcon(janela->style()->standardIcon(QStyle::SP_DialogSaveButton));
    acReimprimir = new QAction(janela);
    acReimprimir->setObjectName(QStringLiteral("acReimprimirEtiqueta"));
    // With this policy Qt builds the grid's context menu from the actions added to it, so no menu
    // code is needed.
    janela->cxGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    janela->cxGrid1->addAction(acReimprimir);
    // The button and the menu action share this handler and so behave alike.
    auto protegido = [this] { ExecutarProtegido(m_janela, [this] { ReimprimirLinhaSelecionada(); }); };
    connect(btnReimprimir, &QToolButton::clicked, this, protegido);
    connect(acReimprimir, &QAction::triggered, this, protegido);
    RetraduzirTextos();
}

void TReimpressaoEtiquetas::RetraduzirTextos() {
    btnReimprimir->setToolTip(tr("Reimprimir Etiqueta"));
    acReimprimir->setText(tr("Reimprimir Etiqueta"));
}

void TReimpressaoEtiquetas::ReimprimirLinhaSelecionada() {
    // The row is -1 when the grid has no current row; the message below uses that to tell a
    // missing selection from a row that is not a box.
    const int linha = m_janela->cxGrid1->currentIndex().row();
    const QVariant registro = m_janela->MainTable->Valor(linha, QStringLiteral("id_producao_automatica"));
    QVariant entrada;
    if (!registro.isNull() && registro.isValid()) {
        Consulta q(QStringLiteral("Data_Base"));
        q.Recurso(QStringLiteral("Q_EntradaDoRegistro")).Bind(QStringLiteral("id_producao_automatica"), registro.toDouble()).Open();
        // The grid knows only the production record, while reprinting needs the box's entry. No
        // match leaves entrada invalid, which leads to the message.
        if (!q.Eof()) entrada = q.Campo(QStringLiteral("id_lote_entrada"));
    }
    if (entrada.isNull() || !entrada.isValid()) {
        QMessageBox::information(m_janela, tr("Reimprimir Etiqueta"),
                                 linha < 0 ? tr("Selecione na grade o registro da caixa.")
                                           : tr("O registro selecionado não é de uma caixa gravada."));
        return;
    }
    Reimprimir({entrada.toDouble()});
}

// A box already waiting is not queued twice: with 5 and 7 waiting, asking for 7 and 9 gives 5, 7,
// 9. The box being printed has left the queue, so it can be asked for again.
void TReimpressaoEtiquetas::Reimprimir(const QList<double>& entradas) {
    for (double e : entradas)
        if (!m_fila.contains(e)) m_fila << e;
    // While a label is printing, its completion picks up the new entries.
    if (!m_imprimindo) Proxima();
}

// Loops only over boxes whose reprint could not be started. The first one that starts ends the
// loop, and the rest wait for its completion.
void TReimpressaoEtiquetas::Proxima() {
    while (!m_fila.isEmpty()) {
        const double entrada = m_fila.takeFirst();
        try {
            const QString porta = m_janela->Q_ParametrosProducao().Campo(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
            TConclusaoEtiquetaPtr fim = ReimprimirEtiqueta(entrada, porta);
            // Set only after ReimprimirEtiqueta has returned, so an exception there does not leave
            // the queue marked as busy.
            m_imprimindo = true;
            // This object may be destroyed while the label prints; the guarded pointer is then
            // null and the completion does nothing.
            QPointer<TReimpressaoEtiquetas> eu(this);
            fim->AoTerminar([eu, entrada, fim] {
                EnfileirarNaThreadUI([eu, entrada, fim] {
                    if (!eu) return;
                    eu->m_imprimindo = false;
                    emit eu->reimpressa(entrada, fim->Impressa());
                    // Reads the list again before the next box starts, so the operator sees
                    // progress box by box.
                    eu->AtualizarLista();
                    eu->Proxima();
                });
            });
            return;
        } catch (const std::exception& e) {
            // The box is already off the queue, so it is not tried again, and reimpressa is not
            // emitted for it. The loop goes on with the next one.
            QMessageBox::warning(m_janela, tr("Reimprimir Etiqueta"), MensagemExcecao(e));
        }
    }
}

void TReimpressaoEtiquetas::ListarPendentes(const QDate& dia, const QVariant& idLinha) {
    // Kept because AtualizarLista reads the same day and line again after each reprint.
    m_dia = dia;
    m_linha = idLinha;
    // An error in this first read reaches the caller, unlike in AtualizarLista, which swallows it.
    // With no boxes left, a list still open from an earlier choice is closed.
    if (CaixasSemEtiqueta(dia, idLinha).isEmpty()) {
        if (m_lista) m_lista->close();
        return;
    }
    if (!m_lista) {
        auto* d = new QDialog(m_janela);
        d->setObjectName(QStringLiteral("F_CaixasSemEtiqueta"));
        // Closing deletes the dialog and clears m_lista. m_resumo and m_tabela are plain pointers
        // to its children and are then stale, so m_lista must be checked before they are used.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowTitle(tr("Caixas sem etiqueta impressa"));
        auto* v = new QVBoxLayout(d);
        m_resumo = new QLabel(d);
        m_resumo->setObjectName(QStringLiteral("lblResumo"));
        m_resumo->setWordWrap(true);
        v->addWidget(m_resumo);
        m_tabela = new QTableWidget(d);
        m_tabela->setObjectName(QStringLiteral("grdCaixas"));
        m_tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_tabela->setColumnCount(6);
        m_tabela->setHorizontalHeaderLabels({tr("Serial"), tr("Produto"), tr("Descrição"), tr("Peso Liquido"), tr("Número"),
                                             tr("Situação")});
        m_tabela->horizontalHeader()->setStretchLastSection(true);
        m_tabela->verticalHeader()->hide();
        v->addWidget(m_tabela, 1);
        auto* botoes = new QHBoxLayout();
        auto* reimprimir = new QPushButton(tr("Reimprimir"), d);
        reimprimir->setObjectName(QStringLiteral("btnReimprimir"));
        auto* fechar = new QPushButton(tr("Fechar"), d);
        fechar->setObjectName(QStringLiteral("btnFechar"));
        botoes->addStretch(1);
        botoes->addWidget(reimprimir);
        botoes->addWidget(fechar);
        v->addLayout(botoes);
        connect(fechar, &QPushButton::clicked, d, &QDialog::reject);
        connect(reimprimir, &QPushButton::clicked, this, [this] {
            // the selected boxes, or all of them
            QList<double> entradas;
            // Empty when no full row is selected, which the loop takes as all rows. Walking the
            // table by row queues the boxes in the order shown, not in the order they were
            // clicked.
            const auto sel = m_tabela->selectionModel()->selectedRows();
            for (int i = 0; i < m_tabela->rowCount(); ++i)
                if (sel.isEmpty() || m_tabela->selectionModel()->isRowSelected(i, {}))
                    entradas << m_tabela->item(i, 0)->data(Qt::UserRole).toDouble();
            ExecutarProtegido(m_janela, [this, entradas] { Reimprimir(entradas); });
        });
        d->resize(760, 360);
        m_lista = d;
    }
    AtualizarLista();
    m_lista->show();
    m_lista->raise();
}

// Also runs after reprints started from the grid, so without an open list it returns before any
// query.
void TReimpressaoEtiquetas::AtualizarLista() {
    if (!m_lista) return;
    QList<TCaixaSemEtiqueta> caixas;
    try {
        caixas = CaixasSemEtiqueta(m_dia, m_linha);
    } catch (const std::exception&) {
        return;   // the list keeps what it showed
    }
    QStringList series;
    for (const auto& c : std::as_const(caixas)) series << VarToStr(c.idPreEtiqueta);
    m_resumo->setText(caixas.isEmpty() ? tr("Todas as caixas de hoje têm etiqueta impressa.")
                                       : tr("Caixas de hoje sem etiqueta impressa confirmada: %1 (%2)")
                                             .arg(caixas.size())
                                             .arg(series.join(QStringLiteral(", "))));
    m_tabela->setRowCount(int(caixas.size()));
    for (int i = 0; i < caixas.size(); ++i) {
        const auto& c = caixas[i];
        // Any state other than failed is shown as unknown; a stored message follows after a colon.
        const QString situacao = c.situacao == QLatin1Char(kEtiquetaFalhou) ? tr("Falhou") : tr("Desconhecida");
        const QStringList textos = {VarToStr(c.idPreEtiqueta), c.codigoProduto, c.descricao,
                                    TModeloProducao::TextoCelula({"", "", TColunaGrade::Peso}, c.peso), c.numeroCaixa,
                                    c.mensagem.isEmpty() ? situacao : situacao + QStringLiteral(": ") + c.mensagem};
        for (int k = 0; k < textos.size(); ++k) {
            auto* item = new QTableWidgetItem(textos[k]);
            // The first column carries the box's entry id, which the dialog's reprint button reads
            // back. If the columns are rearranged, the id must stay on the item that button reads.
            if (k == 0) item->setData(Qt::UserRole, c.idLoteEntrada);
            m_tabela->setItem(i, k, item);
        }
    }
    m_tabela->resizeColumnsToContents();
}

}  // namespace vorka
