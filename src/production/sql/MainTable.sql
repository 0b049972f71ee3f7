-- Production records of one day and line (line 0: every line), newest first,
-- one page at a time: the records below a given id (none given: from the
-- newest), at most a given number of rows. Each part reads its own newest
-- rows first, so a page costs its rows, not the whole day.
select *
  from ((select pa.id_producao_automatica,
                pa.id_pre_etiqueta::text id_pre_etiqueta,
                pa.id_linha_producao,
                pa.data_criacao,
                pa.mensagem_erro mensagem,
                le.data_etiqueta,
                coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) op,
                le.numero_caixa,
                le.peso + case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end peso,
                case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end tara,
                coalesce(le.peso, pe.peso_liquido) peso_liquido,
                pr.codigo_produto,
                pr.descricao descproduto,
                le.quantidade qtd_pecas
           from vorka_pcp.producao_automatica pa
           join vorka_pcp.pre_etiqueta pe on pa.id_pre_etiqueta = pe.id_pre_etiqueta
           join vorka_ven.produto pr on pe.sequencial_produto = pr.sequencial_produto
           left join vorka_pcp.lote_entrada le on pa.id_lote_entrada = le.id_lote_entrada
          where pa.id_producao_automatica is not null
            and pa.data_criacao::date = cast(:data_criacao as date)
            and coalesce(pa.id_linha_producao, 0) =
                case when cast(:id_linha_producao as numeric) = 0 then coalesce(pa.id_linha_producao, 0)
                     else cast(:id_linha_producao as numeric) end
            and (cast(:antes_de as numeric) is null or pa.id_producao_automatica < cast(:antes_de as numeric))
            and pa.origem_automatica = 1
          order by pa.id_producao_automatica desc
          limit cast(:linhas as integer))
        union all
        (select pa.id_producao_automatica,
                null::text,
                pa.id_linha_producao,
                pa.data_criacao,
                pa.mensagem_erro,
                null::timestamp, null::numeric, null::varchar, null::numeric, null::numeric, null::numeric,
                null::varchar, null::varchar, null::numeric
           from vorka_pcp.producao_automatica pa
          where pa.id_pre_etiqueta is null
            and pa.data_criacao::date = cast(:data_criacao as date)
            and coalesce(pa.id_linha_producao, 0) =
                case when cast(:id_linha_producao as numeric) = 0 then coalesce(pa.id_linha_producao, 0)
                     else cast(:id_linha_producao as numeric) end
            and (cast(:antes_de as numeric) is null or pa.id_producao_automatica < cast(:antes_de as numeric))
          order by pa.id_producao_automatica desc
          limit cast(:linhas as integer))) r
 order by 1 desc
 limit cast(:linhas as integer)
