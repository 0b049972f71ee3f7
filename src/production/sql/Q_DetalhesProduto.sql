select distinct p.sequencial_produto, p.codigo_produto, p.descricao descricao_produto,
       p.permite_peso_padrao, p.tipo_peso_padrao,
       coalesce(p.peso_liquido, 0) peso_liquido, coalesce(p.peso_bruto, 0) peso_bruto,
       p.variacao_peso_padrao_minimo, p.variacao_peso_padrao_maximo,
       p.tipo_classificacao, p.utiliza_gancheira, p.tara_gancheira, p.tara_carretilha,
       l.origem, op.ordem_producao, op.id_tabela_pcp, op.id_item_tabela_pcp, op.id_ordem_venda,
       op.data_producao, op.operacao,
       coalesce(op.qtd_minima_pecas, 0) qtd_minima_pecas, coalesce(op.qtd_maxima_pecas, 0) qtd_maxima_pecas,
       op.quantidade_produzir, coalesce(op.dias_validade, p.dias_validade) dias_validade,
       coalesce(op.tipo_unidade_medida, 'U') tipo_unidade_medida,
       coalesce(p.limite_minimo_peso, 0) limite_minimo_peso, coalesce(p.limite_maximo_peso, 0) limite_maximo_peso,
       op.numero_lote, op.operacao_lote, op.id_parametro_lote,
       coalesce(op.id_idioma, le.id_idioma) id_idioma,
       case when coalesce(p.calcula_validade_sobre, 'E') = 'E'
            then op.data_etiqueta + coalesce(op.dias_validade, p.dias_validade) * interval '1 day'
            else op.data_abate + coalesce(op.dias_validade, p.dias_validade) * interval '1 day' end data_validade,
       op.data_etiqueta, op.data_abate, op.sexo, op.sif_op, op.id_destino_abate
  from vorka_ven.produto p
  join vorka_ven.linha l on l.codigo_linha = p.codigo_linha
  join vorka_mat.material m on m.codigo_material = p.codigo_material
  left join vorka_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp
  left join (select t.id_tabela_pcp ordem_producao, i.id_tabela_pcp, i.id_item_tabela_pcp, i.sequencial_produto,
                    coalesce(ordp.id_ordem_venda, i.id_ordem_venda) id_ordem_venda,
                    coalesce(i.data_producao, ordp.data_producao) data_producao, t.operacao,
                    coalesce(i.origem, ordp.origem) origem,
                    i.qtd_minima_pecas, i.qtd_maxima_pecas,
                    i.quantidade_produzir * (1 + coalesce(i.percentual_tolerancia, 0) / 100) quantidade_produzir,
                    i.dias_validade, i.tipo_unidade_medida,
                    pl.numero_lote, pl.operacao_lote, i.id_parametro_lote, i.id_idioma,
                    i.data_etiqueta, i.data_abate, i.sexo, ordp.sif sif_op, da.id_destino_abate
               from vorka_pcp.item_tabela_pcp i
               join vorka_pcp.ordem_producao ordp on ordp.id_tabela_pcp = i.id_tabela_pcp
               left join vorka_pcp.parametro_lote pl on pl.id_parametro_lote = i.id_parametro_lote
               left join vorka_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp
               left join vorka_ven.ordem_venda ov on ov.id_ordem_venda = coalesce(ordp.id_ordem_venda, i.id_ordem_venda)
               left join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
              where t.id_tabela_pcp = cast(:ordem_producao as numeric)
                and i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)) op
         on op.sequencial_produto = p.sequencial_produto
 where p.codigo_produto = cast(:codigo_produto as varchar)
   and coalesce(op.origem, l.origem) = cast(:origem as varchar)
