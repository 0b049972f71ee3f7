#pragma once
// A fresh database with a company, a line, box numbering and label layouts,
// the library synchronised with it, and every label message collected.
#include "apoio.h"
#include "common/avisos.h"
#include "labels/gera_etiqueta.h"
#include "support/biblioteca.h"

#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vorka::teste {

class BaseEtiqueta : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fixture rows as superuser.
    void Sql(const QString& sql) { ExecutarSqlAdmin(b, sql); }
    // A ZPL layout row.
    void LayoutZpl(int id, const QString& sql, const QString& modelo203, const QString& modelo300 = QString(),
                   int ativo = 1);
    int MarcasDoLayout(int id);
    // A recorded box: product 1 ("000012345"), entry 7 (box "000777007",
    // 12.5 kg) from pre-label 4567 on line 10, production-log row 70.
    void CaixaGravada() {
        Sql(QStringLiteral(
            "insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao) values (1, '000012345', 'Produto');"
            "insert into vorka_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso) values (7, '000777007', 1, 12.5);"
            "insert into vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,"
            " mensagem_erro) values (70, 10, 4567, 7, 'Gerado Lote Entrada');"));
    }
    QVariant Valor(const QString& sql);

    // Runs a label thread to its end, as the reading thread would.
    void Rodar(const TEtiqueta& e) { TGeraEtiquetaTesteira::CriarEtq(e, false)->Aguardar(); }
    TEtiqueta EtiquetaBase(const QString& porta, double layout);

    QList<MensagemPadraoMostrada> Mensagens();

    BancoTeste b;
    std::unique_ptr<HostTeste> host;
    QTemporaryDir cfg, dir;

private:
    QMutex m_mutex;
    QList<MensagemPadraoMostrada> m_mensagens;
};

}  // namespace vorka::teste
