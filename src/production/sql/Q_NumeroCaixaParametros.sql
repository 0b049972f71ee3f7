/*PRG #8214*/ select p.*, e.sif, p.imprime_empresa
  from vorka_pcp.parametro_numero_etiqueta p
  join vorka_fis.empresa e on e.codigo_empresa = p.codigo_empresa
 where e.codigo_empresa = :codigo_empresa
