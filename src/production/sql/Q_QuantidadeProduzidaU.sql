/*PRG# 4902*/ select p.codigo_produto, coalesce(i.quantidade_produzir, 0) quantidade_produzir,
       (select count(*) from vorka_pcp.lote_entrada le
         where le.id_item_tabela_pcp = i.id_item_tabela_pcp and le.producao = 1) quantidade_produzida
  from vorka_pcp.item_tabela_pcp i
  join vorka_ven.produto p on p.sequencial_produto = i.sequencial_produto
 where i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
   and p.codigo_produto = cast(:codigo_produto as varchar)
