-- The last pre-label of one lot and the totals of its lot: Q_PreEtiqueta
-- for a lot, without the columns it shows, as one walk back the (lot, sequence)
-- index that stops at the first row, whose plan is kept once prepared.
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
 where pe.id_lote_separacao = cast(:id_lote_separacao as numeric)
   and (cast(:sequencial_produto as numeric) = 0 or pe.sequencial_produto = cast(:sequencial_produto as numeric))
 -- One lot: its number is the same on every row.
 order by pe.sequencia_etiqueta desc
 limit 1
