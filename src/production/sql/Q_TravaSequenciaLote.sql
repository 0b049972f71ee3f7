-- Lot numbers count per day over every product: whoever opens a lot holds
-- the number of the day until the transaction of the box ends.
select pg_advisory_xact_lock(hashtext('vorka_pcp.lote_separacao.sequencia_lote'),
                             cast(to_char(cast(:data_lote as date), 'YYYYMMDD') as integer))
