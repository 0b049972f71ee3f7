-- Lines the user may run, plus the pseudo-line "TODAS" (every line).
select 0::numeric id_linha_producao, 1::numeric codigo_empresa, 'TODAS'::varchar descricao,
       null::numeric codigo_almoxarifado_producao, null::varchar fornecedor_esteira_automat,
       1::smallint utiliza_esteira_automatizada, null::numeric id_layout_pre_etq_produto,
       null::numeric layout_pre_etq_quantidade, null::varchar tipo_processo, null::varchar codigo_fabrica,
       null::smallint desativar_controle_pc_produz, null::smallint permite_selecionar_op,
       null::smallint lote_abate_etiqueta_op_destino, null::smallint informar_qtde_pecas,
       null::smallint possui_etapas_producao, null::smallint localiza_op_said_prod_codbarra,
       null::smallint identifica_produto_produzir, null::smallint permite_alt_dt_impres_sd_prd,
       null::numeric id_layout_etq_entrada_desossa, null::numeric id_layout_pre_etq_erro,
       1::smallint imprime_etiqueta_erro, 7000::integer timeout_pesagem,
       null::varchar host_automatizacao, null::integer port_automatizacao
union
select l.id_linha_producao, l.codigo_empresa, l.descricao,
       l.codigo_almoxarifado_producao, l.fornecedor_esteira_automat,
       l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,
       l.id_layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica,
       l.desativar_controle_pc_produz, l.permite_selecionar_op,
       l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,
       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra,
       l.identifica_produto_produzir, l.permite_alt_dt_impres_sd_prd,
       l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,
       l.imprime_etiqueta_erro, l.timeout_pesagem,
       l.host_automatizacao, l.port_automatizacao
  from vorka_pcp.linha_producao l
  join vorka_fis.empresa e on l.codigo_empresa = e.codigo_empresa
  join vorka_pcp.usuario_linha_producao u on l.id_linha_producao = u.id_linha_producao
 where e.codigo_empresa in (select ep.codigo_empresa from vorka.empresas_permitidas ep
                             where ep.usuario = trim(session_user))
   and l.ativa = 1
   and l.utiliza_esteira_automatizada = 1
   and u.usuario = trim(session_user)
 order by descricao
