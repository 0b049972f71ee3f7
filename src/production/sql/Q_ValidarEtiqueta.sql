with item as (
  select i.id_item_tabela_pcp, i.id_tabela_pcp, i.id_ordem_venda,
         coalesce(i.fator_rastreabilidade_desossa, 1) fator,
         t.data_programacao, t.codigo_empresa, t.id_linha_producao,
         p.sequencial_produto, p.id_grupo_produto, p.id_familia
    from vorka_pcp.item_tabela_pcp i
    join vorka_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp
    join vorka_ven.produto p on p.codigo_produto = cast(:CODIGO_PRODUTO as varchar)
   where i.id_item_tabela_pcp = cast(:ID_ITEM_TABELA_PCP as numeric)
),
saida_produto as (
  select coalesce(sum(le.quantidade), 0) q
    from item join vorka_pcp.lote_entrada le
      on le.id_tabela_pcp = item.id_tabela_pcp and le.sequencial_produto = item.sequencial_produto
),
saida_grupo as (
  select coalesce(round(max(item.fator) * sum(le.quantidade
           / case when coalesce(oi.fator_rastreabilidade_desossa, 1) = 0 then 1
                  else coalesce(oi.fator_rastreabilidade_desossa, 1) end), 2), 0) q
    from item
    join vorka_pcp.lote_entrada le on le.id_tabela_pcp = item.id_tabela_pcp
    join vorka_ven.produto op on op.sequencial_produto = le.sequencial_produto
    left join vorka_pcp.item_tabela_pcp oi on oi.id_item_tabela_pcp = le.id_item_tabela_pcp
   where op.id_grupo_produto = item.id_grupo_produto
     and op.sequencial_produto <> item.sequencial_produto
),
composicao_familia as (
  select coalesce(max(s), 0) q
    from (select sum(le.quantidade) s
            from item
            join vorka_pcp.lote_entrada le on le.id_tabela_pcp = item.id_tabela_pcp
            join vorka_ven.produto cp on cp.sequencial_produto = le.sequencial_produto
           where cp.id_grupo_produto in (select f.id_grupo_produto from vorka_pcp.familia_composicao_produto f
                                          where f.id_familia = item.id_familia)
           group by le.sequencial_produto) x
),
composicao_grupo as (
  select coalesce(sum(le.quantidade), 0) q
    from item
    join vorka_pcp.lote_entrada le on le.id_tabela_pcp = item.id_tabela_pcp
    join vorka_ven.produto cp on cp.sequencial_produto = le.sequencial_produto
   where cp.id_familia in (select f.id_familia from vorka_pcp.familia_composicao_produto f
                            where f.id_grupo_produto = item.id_grupo_produto)
),
desossa as (
  -- deboning weighings of the order, raw material of the group or not
  select count(*) n
    from item
    join vorka_pcp.ordem_producao op on op.id_tabela_pcp = item.id_tabela_pcp
    join vorka_pec.pesagem_desossa pd on pd.id_ordem_producao = op.id_ordem_producao
    join vorka_pcp.linha_producao lp on lp.id_linha_producao = coalesce(pd.id_linha_producao, item.id_linha_producao)
   where lp.tipo_processo = 'D'
),
carcaca as (
  select count(*) * case when max(item.id_ordem_venda) is null
                         then (select count(*) from vorka_pec.destino_abate d
                                where d.mercado_interno = 1 and d.tipo_destino = 'D')
                         else 1 end n
    from item
    join vorka_pec.ordem_compra_gado ocg
      on ocg.data_abate = item.data_programacao and ocg.codigo_empresa = item.codigo_empresa
    join vorka_pec.lote_abate la on la.id_ordem_compra_gado = ocg.id_ordem_compra_gado
    join vorka_pec.registro_abate ra on ra.id_lote_abate = la.id_lote_abate
    join vorka_pec.carcaca_pesagem cp on cp.id_registro_abate = ra.id_registro_abate
    join vorka_pcp.linha_producao lp on lp.id_linha_producao = cp.id_linha_producao and lp.tipo_processo = 'M'
    left join vorka_ven.ordem_venda ov on ov.id_ordem_venda = item.id_ordem_venda
    left join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
   where item.id_ordem_venda is null
      or (da.modelo_rastreabilidade = 'N' and cp.resultado_classificacao in ('EX', 'NR'))
      or (da.modelo_rastreabilidade in ('S', 'B') and cp.resultado_classificacao = 'EX')
)
select round((select max(fator) from item) * ((select n from desossa) + (select n from carcaca))
             - ((select q from saida_produto) + (select q from saida_grupo)
                + (select q from composicao_familia) + (select q from composicao_grupo)), 2) quantidade_pc_restante
