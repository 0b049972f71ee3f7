// The production window's first size shows every grid column unclipped.
#include "ui/f_producao_automatizada.h"
#include "ui/grade_producao.h"

#include <QHeaderView>
#include <QLayout>
#include <QTableView>
#include <gtest/gtest.h>

using namespace vorka;

TEST(JanelaTamanho, PrimeiroTamanhoMostraTodasAsColunas) {
    TF_ProducaoAutomatizada j;
    // The first size as laid out, before the window is shown (and maximised).
    j.layout()->activate();
    QHeaderView* h = j.cxGrid1->horizontalHeader();
    const int visivel = j.cxGrid1->width() - 2 * j.cxGrid1->frameWidth();
    int direita = 0;
    for (int i = 0; i < h->count(); ++i) {
        direita += h->sectionSizeHint(i);
        EXPECT_LE(direita, visivel) << "column " << i << " \""
                                    << j.MainTable->headerData(i, Qt::Horizontal).toString().toStdString() << "\" is cut at "
                                    << j.width() << " pixels";
    }
    EXPECT_EQ(h->count(), ColunasGradeProducao().size());
}
