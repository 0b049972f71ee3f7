SELECT p.*, e.sif, p.imprime_empresa
  FROM vorka_pcp.parametro_numero_etiqueta p
  JOIN vorka_fis.empresa e ON e.codigo_empresa = p.codigo_empresa
 WHERE p.codigo_empresa = :codigo_empresa
