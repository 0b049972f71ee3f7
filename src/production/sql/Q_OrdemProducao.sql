select t.id_tabela_pcp, t.id_tabela_pcp || ' - ' || t.descricao descricao, t.operacao,
       it.id_item_tabela_pcp, it.situacao, it.codigo_produto, it.prioridade_producao,
       it.id_tabela_pcp id_tabela_pcp_item, it.codigo_almoxarifado, it.imprime_etiqueta_pallet,
       it.id_layout_etiqueta_pallet, it.quantidade_produzida_pallet, it.unidade_produzida_pallet,
       it.enderecar_automaticamente, it.id_endereco_almoxarifado, it.pallet_distinto, it.exige_etiqueta_interna
  from vorka_pcp.tabela_pcp t
  left join (
        select i.id_item_tabela_pcp, i.situacao, pr.codigo_produto, i.prioridade_producao, i.id_tabela_pcp,
               m.codigo_almoxarifado, i.imprime_etiqueta_pallet, i.id_layout_etiqueta_pallet,
               i.quantidade_produzida_pallet,
               case when i.unidade_produzida_pallet = 'C' then 'Cx' else 'Kg' end unidade_produzida_pallet,
               coalesce(i.enderecar_automaticamente, 0) enderecar_automaticamente,
               i.id_endereco_almoxarifado, i.pallet_distinto, i.exige_etiqueta_interna,
               row_number() over (partition by i.id_tabela_pcp order by i.prioridade_producao) ordem_item
          from vorka_pcp.item_tabela_pcp i
          join vorka_ven.produto pr on pr.sequencial_produto = i.sequencial_produto
          left join vorka_mat.material m on m.codigo_material = pr.codigo_material
         where pr.codigo_produto = :codigo_produto
           and i.situacao <> 'C') it on it.id_tabela_pcp = t.id_tabela_pcp
  join vorka_pcp.linha_producao lp on lp.id_linha_producao = t.id_linha_producao
 where t.id_tabela_pcp = any (cast(:ids_ordem as numeric[]))
   and coalesce(vorka_pcp.pkg_linha_producao_visualizaopturno(t.id_tabela_pcp, lp.id_linha_producao, 'I'), 1) = 1
   and (coalesce(lp.permite_selecionar_op, 0) <> 0 or it.ordem_item is null or it.ordem_item = 1)
 order by t.prioridade, it.prioridade_producao
