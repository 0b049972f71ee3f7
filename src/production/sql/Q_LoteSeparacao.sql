select * from (
  select l.* from vorka_pcp.lote_separacao l
   where cast(:id_lote_separacao as numeric) = 0
     -- The whole day: lots written by earlier versions carry the time of day.
     and l.data_lote >= cast(:data_producao as date)
     and l.data_lote < cast(:data_producao as date) + 1
     and l.sequencial_produto = cast(:sequencial_produto as numeric)
   order by l.id_lote_separacao desc
   limit 1) ultimo
union all
select l.* from vorka_pcp.lote_separacao l
 where l.id_lote_separacao = cast(:id_lote_separacao as numeric)
