-- The last pre-label of the product of an order on a day and the totals of its lot:
-- Q_PreEtiqueta for an order, without the columns it shows, first row only.
select pe.*,
       tl.total_peso_liquido,
       tl.ultima_sequencia,
       tl.total_amostra_automatica,
       tl.media_peso_liquido,
       ls.data_lote,
       ls.sequencia_lote
  from vorka_pcp.pre_etiqueta pe
  join vorka_pcp.lote_separacao ls on ls.id_lote_separacao = pe.id_lote_separacao
  join lateral (select sum(x.peso_liquido) total_peso_liquido,
                       max(x.sequencia_etiqueta) ultima_sequencia,
                       sum(coalesce(x.amostra_automatica, 0)) total_amostra_automatica,
                       round(sum(x.peso_liquido) / count(*), 2) media_peso_liquido
                  from vorka_pcp.pre_etiqueta x
                 where x.id_lote_separacao = pe.id_lote_separacao) tl on true
  join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = pe.id_tabela_pcp and i.sequencial_produto = pe.sequencial_produto
  join vorka_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda
  join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
  join vorka_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto
 where pe.id_tabela_pcp = cast(:id_tabela_pcp as numeric)
   and (cast(:sequencial_produto as numeric) = 0 or pe.sequencial_produto = cast(:sequencial_produto as numeric))
   and pe.data_criacao::date = cast(:data_producao as date)
 order by ls.sequencia_lote desc, pe.sequencia_etiqueta desc
 limit 1
