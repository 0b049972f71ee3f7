select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra
  from vorka_pcp.pre_etiqueta
 where id_alfa = :vIdAlfanumerico
