insert into vorka_pcp.lote_entrada
  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento, especie_movimento,
   data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via, reprocessamento, reimpressao,
   producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa, data_etiqueta, usuario_criacao,
   id_idioma, data_impressa, sexo, origem, nome_terminal, id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote,
   id_linha_producao, codigo_sif, utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara,
   id_ordem_venda, data_abate, peso_padrao_real, id_processo)
values
  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento, :especie_movimento,
   :data_validade, :quantidade, :tipo_embalagem, :tara_total, 0, 0, :reprocessamento, :reimpressao,
   1, 0, :codigo_almoxarifado, :tara_embalagem, :tara_caixa, statement_timestamp()::timestamp, session_user,
   :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal, :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote,
   :id_linha_producao, :codigo_sif, 0, 0, 0, 0,
   :id_ordem_venda, cast(:data_abate as date), nullif(cast(:peso_padrao_real as numeric), 0), nullif(cast(:id_processo as numeric), 0))
