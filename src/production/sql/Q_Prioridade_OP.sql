select to_char(t.id_tabela_pcp, 'FM000000000') id_tabela_pcp, t.prioridade,
       coalesce(i.data_etiqueta::date, localtimestamp::date) data_ordem,
       i.id_item_tabela_pcp,
       case when t.data_programacao is null then 1 else 0 end generica,
       i.data_etiqueta, t.descricao, i.prioridade_producao
  from vorka_pcp.tabela_pcp t
  join vorka_pcp.linha_producao lp on lp.id_linha_producao = t.id_linha_producao
  join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
  join vorka_ven.produto pr on pr.sequencial_produto = i.sequencial_produto
  left join vorka_pcp.parametros p on p.codigo_empresa = lp.codigo_empresa
 where i.situacao = 'A'
   and t.situacao = 'A'
   and pr.codigo_produto = :codigo_produto
   and t.id_linha_producao = :id_linha_producao
   and coalesce(i.id_processo, 0) = case when cast(:id_processo as numeric) = 0 then coalesce(i.id_processo, 0) else cast(:id_processo as numeric) end
   and coalesce(vorka_pcp.pkg_linha_producao_visualizaopturno(t.id_tabela_pcp, lp.id_linha_producao, 'I'), 1) = 1
   and (coalesce(p.utiliza_controle_producao, 0) = 0
        or (p.utiliza_controle_producao = 1
            and vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
            and vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) in ('A', 'S')))
 order by t.prioridade, i.prioridade_producao, 3
