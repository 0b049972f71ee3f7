select da.utiliza_controle_peca, da.data_producao_data_abate
  from vorka_ven.ordem_venda ov
  join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
 where ov.id_ordem_venda = cast(:id_ordem_venda as numeric)
union all
select * from (
select da.utiliza_controle_peca, da.data_producao_data_abate
  from vorka_pec.destino_abate da
 where cast(:id_ordem_venda as numeric) is null
   and da.mercado_interno = 1
   and da.tipo_destino = 'D'
 order by da.id_destino_abate
 limit 1) primeiro
