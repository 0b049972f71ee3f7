select i.situacao, i.quantidade_produzida, i.id_processo
  from vorka_pcp.item_tabela_pcp i
  join vorka_ven.produto p on p.sequencial_produto = i.sequencial_produto
 where i.id_item_tabela_pcp = :id_item_tabela_pcp
