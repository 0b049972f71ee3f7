select t.id_tabela_pcp, t.id_tabela_pcp op, t.descricao, t.prioridade, t.data_fechamento, t.usuario_fechamento,
       t.data_encerramento, vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) situacao_op, i.quantidade_produzir, da.programado_op, da.qtde_maxima_kg_lote,
       coalesce(pl.peso_liquido, 0) peso_liquido,
       da.qtde_maxima_kg_lote - coalesce(pl.peso_liquido, 0) restante
  from vorka_pcp.tabela_pcp t
  join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
  join vorka_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda
  join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
  left join (select pe.id_tabela_pcp, pe.sequencial_produto, sum(pe.peso_liquido) peso_liquido
               from vorka_pcp.pre_etiqueta pe
              where pe.id_lote_separacao is not null
              group by pe.id_tabela_pcp, pe.sequencial_produto) pl
         on pl.id_tabela_pcp = t.id_tabela_pcp and pl.sequencial_produto = i.sequencial_produto
 where i.sequencial_produto = cast(:sequencial_produto as numeric)
   and t.id_linha_producao = cast(:id_linha_producao as numeric)
   and da.id_destino_abate = cast(:id_destino_abate as numeric)
   and t.data_programacao = cast(:data_producao as timestamp)
   and not exists (select 1 from vorka_pcp.pre_etiqueta u
                    where u.id_tabela_pcp = t.id_tabela_pcp
                      and u.sequencial_produto = i.sequencial_produto
                      and u.ultima_etiqueta_lote = 1)
 order by t.prioridade, t.id_tabela_pcp
