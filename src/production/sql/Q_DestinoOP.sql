select da.id_destino_abate, da.sigla, da.utiliza_separacao_lote, da.qtde_maxima_kg_lote, da.formatacao_lote,
       da.tempo_parada_lote, da.coleta_primeira_caixa_lote, da.coleta_ultima_caixa_lote,
       da.coleta_aleatoria_caixa_lote, da.qtde_caixa_coleta_lote, da.utiliza_coleta_lote,
       da.controle_lote_por_op, da.programado_op, p.id_familia,
       case when i.tipo_unidade_medida = 'P' then i.quantidade_produzir
            else i.quantidade_produzir * p.peso_liquido end quantidade_produzir
  from vorka_pec.destino_abate da
  join vorka_ven.ordem_venda ov on ov.id_destino_abate = da.id_destino_abate
  join vorka_pcp.item_tabela_pcp i on i.id_ordem_venda = ov.id_ordem_venda
  join vorka_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp
  join vorka_ven.produto p on p.sequencial_produto = i.sequencial_produto
 where t.id_tabela_pcp = cast(:id_tabela_pcp as numeric)
   and i.sequencial_produto = cast(:sequencial_produto as numeric)
