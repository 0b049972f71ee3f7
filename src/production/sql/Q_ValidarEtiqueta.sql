select vorka_pcp.quantidade_pc_restante(cast(:ID_ITEM_TABELA_PCP as numeric), cast(:CODIGO_PRODUTO as varchar)) quantidade_pc_restante
