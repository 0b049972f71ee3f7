 select max(l.sequencia_lote) sequencia_lote from vorka_pcp.lote_separacao l where l.data_lote = cast(:data_lote as timestamp)
