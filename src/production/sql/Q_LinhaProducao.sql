select l.id_linha_producao, l.codigo_empresa, l.descricao, l.tipo_processo, l.codigo_fabrica,
       l.codigo_almoxarifado_producao, l.fornecedor_esteira_automat, l.desativar_controle_pc_produz,
       l.permite_selecionar_op, l.timeout_pesagem, l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro
  from vorka_pcp.linha_producao l
  join vorka_fis.empresa e on e.codigo_empresa = l.codigo_empresa
  join vorka_pcp.usuario_linha_producao u on u.id_linha_producao = l.id_linha_producao
 where l.id_linha_producao = :id_linha_producao
   and e.codigo_empresa in (select ep.codigo_empresa from vorka.empresas_permitidas ep
                             where ep.usuario = trim(session_user))
   and l.ativa = 1
   and l.utiliza_esteira_automatizada = 1
   and u.usuario = trim(session_user)
