#include "apoio.h"

#include "production/regras_leitura.h"

namespace vorka::teste {

void CriarPlanta(const BancoTeste& b) {
    // Every %1 becomes the test's login, which gives it the company and both lines, the inactive
    // 20 included. The SIF differs on purpose between company (0) and production order (99), so
    // the two sources can be told apart. The series includes both ends: 24 pre-labels, 4567 to
    // 4590.
    ExecutarSqlAdmin(b, QStringLiteral(R"SQL(
insert into vorka_fis.empresa (codigo_empresa, razao_social, sif) values (1, 'Frigorífico Teste', 0)
  on conflict (codigo_empresa) do update set sif = 0;
insert into vorka.empresas_permitidas (usuario, codigo_empresa) values ('%1', 1);
insert into vorka_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) values (1, null, 0);
insert into vorka_mat.tipo_movimentacao (codigo_tipo_movimentacao, codigo_especie) values ('PRD', 'ESP');
insert into vorka_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, utiliza_esteira_automatizada,
  fornecedor_esteira_automat, tipo_processo, codigo_fabrica, timeout_pesagem, imprime_etiqueta_erro, desativar_controle_pc_produz)
  values (10, 1, 'Linha 10', 1, 1, null, 'D', '7', 0, 1, 0),
         (20, 1, 'Linha inativa', 0, 1, null, 'D', '8', 0, 1, 0);
insert into vorka_pcp.usuario_linha_producao (id_linha_producao, usuario) values (10, '%1'), (20, '%1');
insert into vorka_ven.linha (codigo_linha, descricao, origem) values (1, 'Cortes', 'P');
insert into vorka_mat.material (codigo_material, descricao, codigo_almoxarifado) values (1, 'Picanha', 3);
insert into vorka_ven.embalagem (codigo_embalagem, descricao, peso) values (1, 'Caixa', 0);
insert into vorka_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, codigo_embalagem,
  permite_peso_padrao, peso_liquido, peso_bruto, dias_validade)
  values (100, '12', 'Picanha', 1, 1, 1, 0, 10, 10, 30);
insert into vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, operacao, id_linha_producao, prioridade)
  values (500, 1, 'Ordem padrão', 'A', 'P', 10, 2);
insert into vorka_pcp.parametros (codigo_empresa, id_tabela_pcp, producao, utiliza_controle_producao) values (1, 500, 'PRD', 0);
insert into vorka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, sif) values (1, 500, 99);
insert into vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao,
  quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas, tipo_unidade_medida)
  values (501, 500, 100, 'A', 1, 1000, 0, 99, 'U');
insert into vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, amostra)
  select n, 10, 100, 'N' from generate_series(4567, 4590) n;
)SQL").arg(b.usuario));
}

TCopiaJanela CopiaPadrao(int imprimeEtiquetaErro) {
    TCopiaJanela c;
    c.linhaSelecionada.Definir(QStringLiteral("id_linha_producao"), 10);
    c.linhaSelecionada.Definir(QStringLiteral("codigo_empresa"), 1);
    c.linhaSelecionada.Definir(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT"), QVariant());
    c.linhaSelecionada.Definir(QStringLiteral("IMPRIME_ETIQUETA_ERRO"), imprimeEtiquetaErro);
    c.linhaSelecionada.Definir(QStringLiteral("codigo_almoxarifado_producao"), QVariant());
    c.nomeEstacao = QStringLiteral("ESTACAO01");
    return c;
}

std::unique_ptr<TThreadLeitura> NovaThread(JanelaTeste& j, std::shared_ptr<DispositivosTeste> d) {
    if (!d) d = std::make_shared<DispositivosTeste>();
    auto t = std::make_unique<TThreadLeitura>(&j, std::make_unique<TAquisicaoLeitorBalanca>(&j, d));
    // The returned unique_ptr owns the thread; one that freed itself on ending would be deleted
    // twice.
    t->FreeOnTerminate = false;
    return t;
}

// The product is its code (12), not its sequencial_produto (100). Pre-label 4567 with 1 piece
// gives 000000012, 0000004567, AB0, 01 and % joined: 25 characters.
QString CodigoBarras(int preEtiqueta, int pecas, int produto) {
    return CompletarZeros(QString::number(produto), 9) + CompletarZeros(QString::number(preEtiqueta), 10) + QStringLiteral("AB0") +
           CompletarZeros(QString::number(pecas), 2) + QStringLiteral("%");
}

}  // namespace vorka::teste
