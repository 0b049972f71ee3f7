-- The lot a pre-label is in and the weight it counts there. Locked until the
-- transaction of the box ends: the box may move it to another lot.
select pe.id_lote_separacao, pe.peso_liquido
  from vorka_pcp.pre_etiqueta pe
 where pe.id_pre_etiqueta = cast(:id_pre_etiqueta as numeric)
   and pe.id_lote_separacao is not null
   for update
