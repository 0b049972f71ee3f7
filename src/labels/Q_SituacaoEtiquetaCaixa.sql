update vorka_pcp.etiqueta_lote_entrada
   set situacao = :situacao,
       mensagem = :mensagem,
       impressoes = impressoes + :impressas,
       data_atualizacao = localtimestamp
 where id_lote_entrada = :id_lote_entrada
