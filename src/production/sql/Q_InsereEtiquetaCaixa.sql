insert into vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, etiqueta)
values (:id_lote_entrada, 'P', :etiqueta)
