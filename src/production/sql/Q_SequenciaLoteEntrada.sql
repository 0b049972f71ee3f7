 select nextval('vorka_pcp.sq_lote_entrada') id_lote_entrada
