select coalesce(emb.utiliza_embalagem_plastica, 0) utiliza_embalagem_plastica,
       coalesce(emb.peso_embalagem_plastica, 0) peso_embalagem_plastica,
       coalesce(case when coalesce(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao else emb.peso end, 0) peso_embalagem,
       coalesce(i.tara_embalagem, 0) + coalesce(i.tara_ordem_producao, 0) tara_embalagem_prg,
       coalesce(i.tara_embalagem,
                vorka_ven.peso_bruto_produto(p.sequencial_produto, 0, cast(:p_qtd_pc as numeric), 1, i.tara_ordem_producao)
                - coalesce(case when coalesce(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao else emb.peso end, 0)
               ) tara_embalagem,
       vorka_ven.peso_bruto_produto(p.sequencial_produto, 0, cast(:p_qtd_pc as numeric), 1, 0) tara_total
  from vorka_ven.produto p
  left join vorka_ven.embalagem emb on emb.codigo_embalagem = p.codigo_embalagem
  left join vorka_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto
        and i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
 where p.codigo_produto = cast(:codigo_produto as varchar)
