-- Production planning and control.
CREATE SEQUENCE vorka_pcp.sq_numero_caixa;
CREATE SEQUENCE vorka_pcp.sq_producao_automatica;
CREATE SEQUENCE vorka_pcp.sq_lote_entrada;
CREATE SEQUENCE vorka_pcp.sq_lote_separacao;
