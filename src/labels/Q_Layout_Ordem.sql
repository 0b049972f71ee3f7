SELECT x.id_layout_exp, x.id_idioma, x.id_layout_exp_reprocesso, l.ativo
  FROM (SELECT CASE WHEN :layout_reprocesso = 'S' THEN i.id_layout_exp_reprocesso ELSE i.id_layout_exp END AS id_layout_exp,
               i.id_idioma, i.id_layout_exp_reprocesso
          FROM vorka_pcp.item_tabela_pcp i
          JOIN vorka_ven.produto p ON p.sequencial_produto = i.sequencial_produto
         WHERE p.codigo_produto = :codigo_produto
           AND i.id_tabela_pcp = :id_tabela_pcp) x
  LEFT JOIN vorka_ven.layout_exp l ON l.id_layout_exp = x.id_layout_exp
