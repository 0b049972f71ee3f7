-- Production records of one day and line, newest first, one page at a time:
-- the records between two ids (a null bound: no bound), at most a given
-- number of rows. Records with a pre-label (of an automatic origin, with
-- their pre-label and product) and records without one (their detail
-- columns null) come from one walk of the (date, line, id) index; the key
-- comparisons keep any plan the server keeps for the statement on that
-- index (or on the (date, id) one), so a page costs its rows, not the whole
-- day. For one line the three marked places take its condition, the key
-- line column and the bound line; line 0 ("TODAS") leaves them empty.
select pa.id_producao_automatica,
       pa.id_pre_etiqueta::text id_pre_etiqueta,
       pa.id_linha_producao,
       pa.data_criacao,
       pa.mensagem_erro mensagem,
       case when pa.id_pre_etiqueta is not null then le.data_etiqueta end data_etiqueta,
       case when pa.id_pre_etiqueta is not null then coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) end op,
       case when pa.id_pre_etiqueta is not null then le.numero_caixa end numero_caixa,
       case when pa.id_pre_etiqueta is not null
            then le.peso + case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end end peso,
       case when pa.id_pre_etiqueta is not null
            then case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end end tara,
       case when pa.id_pre_etiqueta is not null then coalesce(le.peso, pe.peso_liquido) end peso_liquido,
       pr.codigo_produto,
       pr.descricao descproduto,
       case when pa.id_pre_etiqueta is not null then le.quantidade end qtd_pecas
  from vorka_pcp.producao_automatica pa
  -- One look-up per record, in the order of the walk (offset 0 keeps each
  -- a look-up): the walk stops at the last row of the page.
  left join lateral (select pe.sequencial_produto, pe.peso_liquido from vorka_pcp.pre_etiqueta pe
                      where pe.id_pre_etiqueta = pa.id_pre_etiqueta offset 0) pe on true
  left join lateral (select pr.sequencial_produto, pr.tara_producao, pr.codigo_produto, pr.descricao from vorka_ven.produto pr
                      where pr.sequencial_produto = pe.sequencial_produto offset 0) pr on true
  left join lateral (select le.data_etiqueta, le.id_tabela_pcp, le.numero_caixa, le.peso, le.tara_total, le.quantidade
                       from vorka_pcp.lote_entrada le where le.id_lote_entrada = pa.id_lote_entrada offset 0) le on true
 where pa.data_criacao::date = cast(:data_criacao as date)
   /*linha*/
   and (pa.data_criacao::date, /*coluna_linha*/ pa.id_producao_automatica)
       < (cast(:data_criacao as date), /*valor_linha*/ coalesce(cast(:antes_de as numeric), 'Infinity'))
   and (pa.data_criacao::date, /*coluna_linha*/ pa.id_producao_automatica)
       > (cast(:data_criacao as date), /*valor_linha*/ coalesce(cast(:depois_de as numeric), '-Infinity'))
   and (pa.id_pre_etiqueta is null or (pr.sequencial_produto is not null and pa.origem_automatica = 1))
 order by pa.id_producao_automatica desc
 limit cast(:linhas as integer)
