#pragma once
// List of the accounting inconsistencies recorded for the session, with its
// printed report.
#include "common/banco.h"
#include "ui/f_global_form5.h"
#include "ui/relatorio.h"

#include <QDateTime>
#include <QStandardItemModel>
#include <memory>

class QLabel;
class QTableView;

namespace vorka {

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* pai = nullptr);

    // Closes and reopens Q_Inconsistencia and refills the grid.
    void AbrirInconsistencias();
    bool SemLinhas() const { return m_linhas.isEmpty(); }

    QToolButton* B_Imprime = nullptr;
    QTableView* Grade = nullptr;
    QLabel* RodapeTotal = nullptr;
    Consulta Q_Inconsistencia;
    TRelatorio Relatorio;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    QString HtmlCorpo() const;
    QString HtmlCabecalho() const;
    QString HtmlRodape(int pagina, int total) const;

private:
    struct Linha {
        QVariant empresa, data, chave, especie, documento, descricao, descricaoErro;
    };
    QList<Linha> m_linhas;
    QStandardItemModel m_modelo;
    QDateTime m_emissao;
};

}  // namespace vorka
