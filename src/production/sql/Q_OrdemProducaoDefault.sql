select to_char(t.id_tabela_pcp, 'FM000000000') id_tabela_pcp, i.id_item_tabela_pcp,
       case when t.data_programacao is null then 1 else 0 end generica,
       t.id_linha_producao, i.data_etiqueta, t.prioridade, i.prioridade_producao
  from vorka_pcp.parametros p, vorka_pcp.tabela_pcp t, vorka_pcp.item_tabela_pcp i, vorka_ven.produto pr
 where i.id_tabela_pcp = t.id_tabela_pcp
   and pr.sequencial_produto = i.sequencial_produto
   and pr.codigo_produto = case when cast(:codigo_produto as varchar) = '0' then pr.codigo_produto else cast(:codigo_produto as varchar) end
   and i.situacao not in ('C', 'P') and i.situacao = 'A'
   and t.situacao = 'A'
   and t.id_linha_producao = :id_linha_producao
   and p.codigo_empresa = :codigo_empresa
   and p.id_tabela_pcp = t.id_tabela_pcp
   and coalesce(i.id_processo, 0) = case when cast(:id_processo as numeric) = 0 then coalesce(i.id_processo, 0) else cast(:id_processo as numeric) end
   and (p.utiliza_controle_producao = 0
        or (p.utiliza_controle_producao = 1
            and vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
            and vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) = 'S'))
union all
select to_char(t.id_tabela_pcp, 'FM000000000') id_tabela_pcp, i.id_item_tabela_pcp,
       case when t.data_programacao is null then 1 else 0 end generica,
       t.id_linha_producao, i.data_etiqueta, t.prioridade, i.prioridade_producao
  from vorka_pcp.tabela_pcp t
  join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
  join vorka_ven.produto pr on pr.sequencial_produto = i.sequencial_produto
  join vorka_pcp.linha_producao lp on lp.id_linha_producao = t.id_linha_producao
  left join vorka_pcp.parametros p on p.codigo_empresa = lp.codigo_empresa
 where pr.codigo_produto = case when cast(:codigo_produto as varchar) = '0' then pr.codigo_produto else cast(:codigo_produto as varchar) end
   and i.situacao not in ('C', 'P') and i.situacao = 'A'
   and t.situacao = 'A'
   and t.id_linha_producao = :id_linha_producao
   and coalesce(i.id_processo, 0) = case when cast(:id_processo as numeric) = 0 then coalesce(i.id_processo, 0) else cast(:id_processo as numeric) end
   and t.data_programacao = :data
   and (coalesce(p.utiliza_controle_producao, 0) = 0
        or (p.utiliza_controle_producao = 1
            and vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
            and vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) in ('A', 'S')))
 order by 6, 7
