-- Every production record of one day and line, oldest first, with the
-- columns of the grid (as MainTable gives them), the label status of the box and
-- its production entry (lot). For one line the marked place takes its
-- condition; line 0 leaves it empty.
select pa.id_producao_automatica,
       pa.data_criacao,
       pa.id_pre_etiqueta::text id_pre_etiqueta,
       pr.codigo_produto,
       pr.descricao descproduto,
       case when pa.id_pre_etiqueta is not null
            then le.peso + case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end end peso,
       case when pa.id_pre_etiqueta is not null
            then case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end end tara,
       case when pa.id_pre_etiqueta is not null then coalesce(le.peso, pe.peso_liquido) end peso_liquido,
       case when pa.id_pre_etiqueta is not null then le.quantidade end qtd_pecas,
       case when pa.id_pre_etiqueta is not null then coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) end op,
       case when pa.id_pre_etiqueta is not null then le.numero_caixa end numero_caixa,
       pa.mensagem_erro mensagem,
       e.situacao situacao_etiqueta,
       le.id_lote_entrada lote
  from vorka_pcp.producao_automatica pa
  left join vorka_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta
  left join vorka_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto
  left join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada
  left join vorka_pcp.etiqueta_lote_entrada e on e.id_lote_entrada = le.id_lote_entrada
 where pa.data_criacao::date = cast(:data_criacao as date)
   /*linha*/
   and (pa.id_pre_etiqueta is null or (pr.sequencial_produto is not null and pa.origem_automatica = 1))
 order by pa.id_producao_automatica
