SELECT r.ordem AS ordem_registro, l.id_layout_exp_campo, l.id_layout_exp_registro, l.ordem, l.tipo,
       l.formato, l.tamanho, l.conteudo, l.nome, l.elimina_espaco_vazio, r.fixo
  FROM vorka_ven.layout_exp_campo l
  JOIN vorka_ven.layout_exp_registro r ON r.id_layout_exp_registro = l.id_layout_exp_registro
 WHERE r.id_layout_exp = :id_layout_exp
 ORDER BY r.ordem, l.ordem
