select e.id_lote_entrada, e.situacao, e.etiqueta
  from vorka_pcp.etiqueta_lote_entrada e
 where e.id_lote_entrada = :id_lote_entrada
