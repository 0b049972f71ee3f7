-- Active automated lines of the user with a conveyor of this maker.
select l.id_linha_producao, l.codigo_empresa, l.descricao, l.timeout_pesagem,
       l.host_automatizacao, l.port_automatizacao
  from vorka_pcp.linha_producao l
  join vorka_fis.empresa e on l.codigo_empresa = e.codigo_empresa
  join vorka_pcp.usuario_linha_producao u on l.id_linha_producao = u.id_linha_producao
 where e.codigo_empresa in (select ep.codigo_empresa from vorka.empresas_permitidas ep
                             where ep.usuario = trim(session_user))
   and l.ativa = 1
   and l.utiliza_esteira_automatizada = 1
   and u.usuario = trim(session_user)
   and l.fornecedor_esteira_automat = 'Torfresma'
