-- The outcome of the label of a box, and a record of it in the weighing log.
with situacao as (
  update vorka_pcp.etiqueta_lote_entrada
     set situacao = :situacao,
         mensagem = :mensagem,
         impressoes = impressoes + :impressas,
         data_atualizacao = localtimestamp
   where id_lote_entrada = :id_lote_entrada
  returning id_lote_entrada, situacao)
select vorka_pcp.registrar_etiqueta(s.id_lote_entrada, s.situacao::text) numero_registro
  from situacao s
