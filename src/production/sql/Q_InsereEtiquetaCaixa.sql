-- The label status of the box, "requested", and its weighing record (the
-- function of the log reads the entry inserted before it in this transaction).
with etiqueta as (
  insert into vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, etiqueta)
  values (:id_lote_entrada, 'P', :etiqueta)
  returning id_lote_entrada, situacao)
select vorka_pcp.registrar_pesagem(cast(:estacao as text), e.id_lote_entrada, cast(:id_pre_etiqueta as numeric),
                                   cast(:balanca as text), e.situacao::text) numero_registro
  from etiqueta e
