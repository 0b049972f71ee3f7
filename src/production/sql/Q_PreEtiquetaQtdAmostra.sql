select count(*) qtd_amostras
  from vorka_pcp.pre_etiqueta pe
 where pe.id_lote_separacao = cast(:id_lote_separacao as numeric)
   and pe.amostra = 'S'
