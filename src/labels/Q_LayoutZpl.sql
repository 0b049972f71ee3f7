SELECT sql, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi
  FROM vorka_ven.layout_exp
 WHERE id_layout_exp = :id_layout_exp
   AND novo_layout = 1
