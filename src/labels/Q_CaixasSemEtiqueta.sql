select e.id_lote_entrada, e.situacao, e.mensagem, e.data_criacao,
       pa.id_pre_etiqueta, pa.id_linha_producao, le.numero_caixa, le.peso,
       pr.codigo_produto, pr.descricao
  from vorka_pcp.etiqueta_lote_entrada e
  join vorka_pcp.lote_entrada le on le.id_lote_entrada = e.id_lote_entrada
  join vorka_pcp.producao_automatica pa
    on pa.id_lote_entrada = e.id_lote_entrada and pa.mensagem_erro = 'Gerado Lote Entrada'
  left join vorka_ven.produto pr on pr.sequencial_produto = le.sequencial_produto
 where e.situacao <> 'I'
   and pa.data_criacao::date = :dia
   and coalesce(pa.id_linha_producao, 0) = case when :id_linha = 0 then coalesce(pa.id_linha_producao, 0) else :id_linha end
 order by e.id_lote_entrada
