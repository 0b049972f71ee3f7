SELECT m.id_layout_exp, l.id_idioma, l.ativo
  FROM vorka_ven.produto p
  JOIN vorka_mat.material m ON m.codigo_material = p.codigo_material
  LEFT JOIN vorka_ven.layout_exp l ON l.id_layout_exp = m.id_layout_exp
 WHERE p.codigo_produto = :codigo_produto
