select coalesce(t.producao, '') producao,
       coalesce(t.reprocessamento, '') reprocessamento,
       coalesce(t.reclassificacao, '') reclassificacao,
       t.miudos, t.desossa,
       to_char(t.hora_inicio_dia, 'HH24:MI') hora_inicio_dia,
       to_char(localtimestamp, 'HH24:MI') hora_transacao,
       statement_timestamp()::timestamp agora_servidor,
       t.atualiza_tara_embalagem, t.informar_layout_reprocesso, t.impressao_automatica_producao,
       t.impressao_automatica_miudos, t.impressao_automatica_tendal, t.sql_carne_com_osso,
       t.utiliza_estocagem_producao, t.utiliza_estocagem_miudos, t.tipo_mov_industrializado,
       t.tara_carretilha, t.tara_gancheira, t.desmontar_pallet_ler_etq_exp,
       coalesce((select po.habilitado_ue from vorka_pec.parametros po
                  where po.codigo_empresa = e.codigo_empresa limit 1), 0) habilitado_ue,
       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas, t.id_motivo_estorno,
       p.imprime_empresa, coalesce(e.sif, 0) sif
  from vorka_pcp.parametros t, vorka_pcp.parametro_numero_etiqueta p, vorka_fis.empresa e
 where t.codigo_empresa = e.codigo_empresa
   and p.codigo_empresa = e.codigo_empresa
   and e.codigo_empresa = :codigo_empresa
