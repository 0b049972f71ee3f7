select pa.id_lote_entrada
  from vorka_pcp.producao_automatica pa
 where pa.id_producao_automatica = :id_producao_automatica
