select t.situacao, t.operacao, coalesce(it.data_abate, localtimestamp) data_abate, it.imprimir_data_abate_reprocesso
  from vorka_pcp.tabela_pcp t
  join vorka_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp
  join vorka_ven.produto p on p.sequencial_produto = it.sequencial_produto
 where t.id_tabela_pcp = cast(:id_tabela_pcp as numeric)
   and p.codigo_produto = cast(:codigo_produto as varchar)
 order by it.prioridade_producao
