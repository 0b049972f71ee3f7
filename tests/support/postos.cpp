/*
 * Builds extra stations, products and pre-labels in a test database, and composes the conveyor
 * reading that refers to them. The three database helpers each fill one SQL script and hand it to
 * ExecutarSqlAdmin. Stations and products are copied from demo rows through temporary tables, so
 * columns not named here keep the demo's values. The demo plant must therefore be loaded first,
 * because a missing source row copies nothing. LeituraTorfresma touches no database and only
 * formats text.
 */
#include "support/postos.h"

namespace vorka::teste {

// The new ids must still be free in the tables they go to. The temporary tables vanish at commit,
// so the whole script has to run in one transaction. Item ids move up by idParametro * 10: with
// idParametro 2, item 3 becomes 23, which keeps stations apart while the source ids span fewer
// than ten.
void CriarPostoTorfresma(const BancoTeste& b, const PostoTorfresma& p) {
    ExecutarSqlAdmin(b, QStringLiteral(
        "create temp table l on commit drop as select * from vorka_pcp.linha_producao where id_linha_producao = 2;"
        "update l set id_linha_producao = %1, descricao = 'Linha %1 - %2', port_automatizacao = %3;"
        "insert into vorka_pcp.linha_producao select * from l;"
        "insert into vorka_pcp.usuario_linha_producao (usuario, id_linha_producao) values ('vorka', %1);"
        "insert into vorka_pcp.linha_producao_processo (id_linha_producao_processo, id_linha_producao, id_processo, sequencia,"
        "  pesagem_entrada, pesagem_saida, agrupar, imprimir_etiqueta, codigo_almoxarifado) values (%1, %1, 1, 1, 'A', 'M', 1, 1, 0);"
        "create temp table pb on commit drop as select * from vorka_pcp.parametro_balanca where id_parametro_balanca = 1;"
        "update pb set id_parametro_balanca = %4, estacao = '%2', porta_impressora_1 = 'socket://127.0.0.1:%5';"
        "insert into vorka_pcp.parametro_balanca select * from pb;"
        "create temp table pbi on commit drop as select * from vorka_pcp.parametro_balanca_item where id_parametro_balanca = 1;"
        "update pbi set id_parametro_balanca_item = id_parametro_balanca_item + %4 * 10, id_parametro_balanca = %4;"
        "insert into vorka_pcp.parametro_balanca_item select * from pbi;")
                            .arg(p.linha)
                            .arg(p.estacao)
                            .arg(p.portaEsteira)
                            .arg(p.idParametro)
                            .arg(p.portaImpressora));
}

// The same number becomes both the product id and the item id, so it must be free in both tables.
// Sequencial 7 gives code 2007; lpad also cuts to three characters, so numbers above 999 would
// lose digits. The weight is written with three decimals, 12.5 as 12.500.
void CriarProdutoComoContrafile(const BancoTeste& b, int sequencial, double kg) {
    ExecutarSqlAdmin(b, QStringLiteral(
        "create temp table pr on commit drop as select * from vorka_ven.produto where sequencial_produto = 2;"
        "update pr set sequencial_produto = %1, codigo_produto = '2' || lpad('%1', 3, '0'), descricao = descricao || ' %1';"
        "insert into vorka_ven.produto select * from pr;"
        "create temp table it on commit drop as select * from vorka_pcp.item_tabela_pcp where id_item_tabela_pcp = 2;"
        "update it set id_item_tabela_pcp = %1, sequencial_produto = %1, quantidade_produzir = %2;"
        "insert into vorka_pcp.item_tabela_pcp select * from it;")
                            .arg(sequencial)
                            .arg(kg, 0, 'f', 3));
}

// The series starts at 0, so primeira 100 with n 3 gives ids 100, 101 and 102, and n 0 inserts
// nothing.
void CriarPreEtiquetas(const BancoTeste& b, qint64 primeira, int n, int sequencialProduto) {
    ExecutarSqlAdmin(b, QStringLiteral(
        "insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, data_criacao)"
        " select %1 + n, 1, %3, current_date from generate_series(0, %2 - 1) n")
                            .arg(primeira)
                            .arg(n)
                            .arg(sequencialProduto));
}

// The fields have fixed widths, so short values are padded with zeros: product 2007, pre-label 100
// and 12500 grams give 000002007, 0000000100, 010100 and 12500g, joined without gaps.
QString LeituraTorfresma(const QString& codigoProduto, qint64 preEtiqueta, int gramas) {
    // Product (9), pre-label (10), temperature and line-type marks, one unread
    // character, pieces (2), separator; then the weight.
    return codigoProduto.right(9).rightJustified(9, u'0') + QString::number(preEtiqueta).rightJustified(10, u'0') +
           QStringLiteral("010100") + QString::number(gramas) + u'g';
}

}  // namespace vorka::teste
