select e.id_lote_entrada
  from vorka_pcp.producao_automatica pa
  join vorka_pcp.etiqueta_lote_entrada e on e.id_lote_entrada = pa.id_lote_entrada
 where pa.id_pre_etiqueta = :id_pre_etiqueta
   and pa.mensagem_erro = 'Gerado Lote Entrada'
   and e.situacao <> 'I'
 order by pa.id_producao_automatica desc
 limit 1
