/*PRG #8214*/ select lp.codigo_fabrica from vorka_pcp.linha_producao lp where lp.id_linha_producao = :id_linha_producao
