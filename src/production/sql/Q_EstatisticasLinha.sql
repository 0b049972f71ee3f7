-- The figures of one day and line (line 0: every line). The records above
-- depois_de (null: the whole day) are summed in two groups, those up to ate
-- (parte 0: the caller keeps their sums and asks above ate from then on) and
-- the rest (parte 1), so a refresh reads only the records that arrived since.
-- Each row is one kind of figure, by `tipo`:
--   T per group: n readings; v1 accepted boxes; v2 rejected readings (any
--       error code); v3 the first box (seconds after midnight); v4 highest id
--   E per group: rejected readings of one error code (chave), n of them
--   Q per group: boxes of one quarter-hour of the day (chave 0 to 95)
--   P per group, one product (chave: sequencial_produto): n boxes, v1 sum,
--       v2 sum of squares, v3 min, v4 max of the net weight; for a
--       standard-weight product (padrao 1) v5 the sum of the real net weight
--       less the standard over v6 boxes that carry it, v7 boxes whose real net
--       weight is above the band
--   H the whole day: n boxes in the hour up to the reference instant (v1,
--       seconds after midnight): agora on the day itself, else the last box of the day
--   L the whole day: n boxes whose label is known not printed yet (pending or failed)
with pa as materialized (
  select pa.id_producao_automatica id, pa.data_criacao, pa.id_lote_entrada,
         case when pa.id_producao_automatica <= coalesce(cast(:ate as numeric), '-Infinity') then 0 else 1 end parte,
         pa.mensagem_erro = 'Gerado Lote Entrada' aceita,
         case when strpos(pa.mensagem_erro, 'ERROR') > 0
              then case when substr(btrim(pa.mensagem_erro), 7, 4) ~ '^\s*[+-]?[0-9]+\s*$'
                        then cast(btrim(substr(btrim(pa.mensagem_erro), 7, 4)) as integer) else 0 end
         end codigo
    from vorka_pcp.producao_automatica pa
   where pa.data_criacao::date = cast(:data as date)
     /*linha*/
     and (pa.data_criacao::date, /*coluna_linha*/ pa.id_producao_automatica)
         > (cast(:data as date), /*valor_linha*/ coalesce(cast(:depois_de as numeric), '-Infinity'))
),
caixa as materialized (
  select pa.parte, pa.data_criacao, le.sequencial_produto, le.peso, le.peso_padrao_real
    from pa
    join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada
   where pa.aceita
),
-- The reference instant; the last box of the day by the time index.
ref as (
  select case when cast(:agora as timestamp)::date = cast(:data as date) then cast(:agora as timestamp)
              else (select max(pa.data_criacao) from vorka_pcp.producao_automatica pa
                     where pa.data_criacao >= cast(:data as date) and pa.data_criacao < cast(:data as date) + 1
                       and pa.mensagem_erro = 'Gerado Lote Entrada'
                       /*linha*/) end agora
)
select 'T' tipo, parte, null::numeric chave, null::text codigo, null::text descricao, count(*) n,
       count(*) filter (where aceita)::numeric v1,
       count(*) filter (where codigo is not null)::numeric v2,
       extract(epoch from min(data_criacao) filter (where aceita) - cast(:data as date))::numeric v3,
       max(id) v4, null::numeric v5, null::numeric v6, null::numeric v7, null::integer padrao
  from pa group by parte
union all
select 'E', parte, codigo, null, null, count(*), null, null, null, null, null, null, null, null
  from pa where codigo is not null group by parte, codigo
union all
select 'Q', parte, floor(extract(epoch from data_criacao - cast(:data as date)) / 900), null, null, count(*),
       null, null, null, null, null, null, null, null
  from caixa group by 2, 3
union all
select 'P', c.parte, c.sequencial_produto, min(pr.codigo_produto), min(pr.descricao), count(*),
       sum(c.peso), sum(c.peso * c.peso), min(c.peso), max(c.peso),
       sum(c.peso_padrao_real - c.peso) filter (where pr.padrao = 1),
       count(c.peso_padrao_real) filter (where pr.padrao = 1),
       count(*) filter (where pr.padrao = 1 and c.peso_padrao_real > c.peso + coalesce(pr.variacao_peso_padrao_maximo, 0)),
       min(pr.padrao)
  from caixa c
  join (select p.sequencial_produto, p.codigo_produto, p.descricao, p.variacao_peso_padrao_maximo,
               case when p.permite_peso_padrao = 1 and p.tipo_peso_padrao = 'V' then 1 else 0 end padrao
          from vorka_ven.produto p) pr on pr.sequencial_produto = c.sequencial_produto
 group by c.parte, c.sequencial_produto
union all
select 'H', null, null, null, null,
       (select count(*) from vorka_pcp.producao_automatica pa, ref
         where pa.data_criacao > ref.agora - interval '1 hour' and pa.data_criacao <= ref.agora
           and pa.data_criacao >= cast(:data as date) and pa.mensagem_erro = 'Gerado Lote Entrada'
           /*linha*/),
       (select extract(epoch from agora - cast(:data as date)) from ref), null, null, null, null, null, null, null
union all
-- A label row is written with its box; a day either side covers a box
-- recorded just before midnight whose label row is dated the next day. Each
-- of the few such rows looks its record up (the lateral keeps it a look-up).
select 'L', null, null, null, null, count(*), null, null, null, null, null, null, null, null
  from vorka_pcp.etiqueta_lote_entrada e
  cross join lateral (select 1 from vorka_pcp.producao_automatica pa
                       where pa.id_lote_entrada = e.id_lote_entrada
                         and pa.mensagem_erro = 'Gerado Lote Entrada'
                         and pa.data_criacao::date = cast(:data as date)
                         /*linha*/
                       limit 1) pa
 where e.situacao <> 'I'
   and e.data_criacao >= cast(:data as date) - 1 and e.data_criacao < cast(:data as date) + 2
