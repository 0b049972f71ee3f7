-- Lot totals cover every pre-label of the lot (lots are per product and day,
-- across orders), whatever the filters pick.
select pe.*,
       tl.total_peso_liquido,
       tl.ultima_sequencia,
       tl.total_amostra_automatica,
       tl.media_peso_liquido,
       ls.data_lote,
       case when pe.amostra = 'S' then 'Pesagem Selecionada para Amostra' else '' end descricao_amostra,
       vorka_pcp.pkg_lote_separacao_etiqueta_lote(ls.data_lote, pr.codigo_produto, ls.sequencia_lote, da.formatacao_lote) etiqueta_lote,
       da.qtde_maxima_kg_lote, da.qtde_caixa_coleta_lote, pr.codigo_produto, pr.descricao descricao_produto,
       to_char(pe.data_criacao, 'HH24:MI') hora_criacao,
       lpad(pr.codigo_produto, 9, '0') || lpad(pe.id_pre_etiqueta::text, 10, '0') etiqueta,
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
 where (cast(:sequencial_produto as numeric) = 0 or pe.sequencial_produto = cast(:sequencial_produto as numeric))
   and (cast(:id_pre_etiqueta as numeric) = 0 or pe.id_pre_etiqueta = cast(:id_pre_etiqueta as numeric))
   and (cast(:id_tabela_pcp as numeric) = 0 or pe.id_tabela_pcp = cast(:id_tabela_pcp as numeric))
   -- A lot is a production day already; its pre-labels may be created on
   -- the next calendar day (a day that begins in the morning).
   and (cast(:id_lote_separacao as numeric) = 0 or pe.id_lote_separacao = cast(:id_lote_separacao as numeric))
   and (cast(:id_lote_separacao as numeric) <> 0 or pe.data_criacao::date = cast(:data_producao as date))
 order by ls.sequencia_lote desc, pe.sequencia_etiqueta desc
