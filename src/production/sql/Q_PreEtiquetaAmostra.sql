-- What is stored about the sample of one pre-label already in a lot (the
-- row Q_PreEtiqueta gives for it, without the totals of its lot; nulls when
-- it is in none) and the server time of this statement (Q_DataHoraServidor).
select statement_timestamp()::timestamp data_hora_pre_etiqueta,
       u.*
  from (select 1) um
  left join lateral (
    select pe.id_pre_etiqueta, pe.amostra_automatica, pe.data_separacao_amostra, pe.user_separacao_amostra
      from vorka_pcp.pre_etiqueta pe
      join vorka_pcp.lote_separacao ls on ls.id_lote_separacao = pe.id_lote_separacao
      join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = pe.id_tabela_pcp and i.sequencial_produto = pe.sequencial_produto
      join vorka_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda
      join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
      join vorka_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto
     where pe.id_pre_etiqueta = cast(:id_pre_etiqueta as numeric)
       and (cast(:sequencial_produto as numeric) = 0 or pe.sequencial_produto = cast(:sequencial_produto as numeric))
       and pe.data_criacao::date = cast(:data_producao as date)
     limit 1) u on true
