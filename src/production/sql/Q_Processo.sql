select lp.id_linha_producao_processo, lp.id_linha_producao, lp.id_processo,
       p.descricao descricao_processo, lp.sequencia, lp.pesagem_entrada,
       case when lp.pesagem_entrada = 'A' then 'Automática' else 'Manual' end descricao_entrada,
       lp.pesagem_saida,
       case when lp.pesagem_saida = 'A' then 'Automática' else 'Manual' end descricao_saida,
       lp.agrupar, lp.imprimir_etiqueta, lp.codigo_almoxarifado,
       (select count(*) from vorka_pcp.linha_producao_processo x
         where x.id_linha_producao = lp.id_linha_producao
           and x.agrupar = lp.agrupar) possui_processo_irmao
  from vorka_pcp.processo p
  join vorka_pcp.linha_producao_processo lp on p.id_processo = lp.id_processo
 where lp.id_linha_producao = :id_linha_producao
   and lp.pesagem_saida = 'M'
 order by lp.sequencia
