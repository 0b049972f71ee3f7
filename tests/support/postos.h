#pragma once
// More stations on the demo plant: each like ESTACAO01 (its own
// parametro_balanca row, scale items and printer) on its own "Torfresma"
// line like line 2 (its own conveyor port); and products like 1002 (lots
// per day, samples) each with its own item on the order of line 1.
#include "support/pg.h"

#include <QString>

namespace vorka::teste {

struct PostoTorfresma {
    QString estacao;          // ClientName
    int linha = 0;            // new line id
    quint16 portaEsteira = 0;
    quint16 portaImpressora = 0;
    int idParametro = 0;      // new parametro_balanca id (> 1)
};
void CriarPostoTorfresma(const BancoTeste& b, const PostoTorfresma& p);

// Product `sequencial` (code "2" + 3 digits of it) copied from 1002, with an
// item of the line-1 order (same sales order and lots) planned at `kg`.
void CriarProdutoComoContrafile(const BancoTeste& b, int sequencial, double kg);

// `n` free pre-labels of a product on line 1 (the order's line), ids from `primeira`.
void CriarPreEtiquetas(const BancoTeste& b, qint64 primeira, int n, int sequencialProduto);

// The reading a "Torfresma" conveyor sends for a pre-label (10 pieces), gross grams.
QString LeituraTorfresma(const QString& codigoProduto, qint64 preEtiqueta, int gramas);

}  // namespace vorka::teste
