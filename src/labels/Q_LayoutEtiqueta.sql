SELECT id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo,
       COALESCE(novo_layout, 0) AS novo_layout
  FROM vorka_ven.layout_exp
 WHERE id_layout_exp = :id_layout_exp
