select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra, l.codigo_empresa
  from vorka_pcp.pre_etiqueta pe
  join vorka_pcp.linha_producao l on l.id_linha_producao = pe.id_linha_producao
 where pe.id_pre_etiqueta = :id_pre_etiqueta
