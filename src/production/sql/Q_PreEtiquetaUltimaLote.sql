-- One lot, read once its product is locked, in one round trip instead of
-- three: the samples taken in it (Q_PreEtiquetaQtdAmostra), its last
-- pre-label with the totals of the lot (the row Q_PreEtiqueta gives first
-- for a lot, without the columns it shows; nulls when there is none) and the
-- server time of this statement (Q_DataHoraServidor).
-- Few relations, so that planning it again costs little: the totals are read
-- once; the lot and the product of a pre-label always exist (foreign keys
-- on columns that are not null here), so only the order item, its sales
-- order and destination are joined.
select statement_timestamp()::timestamp data_hora_lote,
       tl.qtd_amostras_lote,
       u.*,
       case when u.id_pre_etiqueta is not null then tl.total_peso_liquido end total_peso_liquido,
       case when u.id_pre_etiqueta is not null then tl.ultima_sequencia end ultima_sequencia,
       case when u.id_pre_etiqueta is not null then tl.total_amostra_automatica end total_amostra_automatica,
       case when u.id_pre_etiqueta is not null then tl.media_peso_liquido end media_peso_liquido
  from (select count(*) filter (where x.amostra = 'S') qtd_amostras_lote,
               sum(x.peso_liquido) total_peso_liquido,
               max(x.sequencia_etiqueta) ultima_sequencia,
               sum(coalesce(x.amostra_automatica, 0)) total_amostra_automatica,
               round(sum(x.peso_liquido) / count(*), 2) media_peso_liquido
          from vorka_pcp.pre_etiqueta x
         where x.id_lote_separacao = cast(:id_lote_separacao as numeric)) tl
  left join lateral (
    select pe.*
      -- The pre-labels of the lot first: offset 0 keeps the planner from
      -- reaching them through those of the order (thousands a day) when its
      -- statistics lag behind; a lot holds a few tens.
      from (select p.*
              from vorka_pcp.pre_etiqueta p
             where p.id_lote_separacao = cast(:id_lote_separacao as numeric)
               and (cast(:sequencial_produto as numeric) = 0 or p.sequencial_produto = cast(:sequencial_produto as numeric))
            offset 0) pe
      join vorka_pcp.item_tabela_pcp i on i.id_tabela_pcp = pe.id_tabela_pcp and i.sequencial_produto = pe.sequencial_produto
      join vorka_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda
      join vorka_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
     -- One lot: its number is the same on every row.
     order by pe.sequencia_etiqueta desc
     limit 1) u on true
