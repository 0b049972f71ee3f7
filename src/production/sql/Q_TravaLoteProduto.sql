-- Serialises lot separation of one product until the transaction of the box
-- ends, so that two stations never read the same lot totals and both write them.
select pg_advisory_xact_lock(hashtext('vorka_pcp.lote_separacao'), cast(:sequencial_produto as integer))
