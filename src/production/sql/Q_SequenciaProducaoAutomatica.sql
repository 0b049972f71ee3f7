 select nextval('vorka_pcp.sq_producao_automatica') id_producao_automatica
