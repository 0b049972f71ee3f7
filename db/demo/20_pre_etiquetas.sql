-- Pre-labels of the demo lines (2,000 per line, ids line * 1,000,000 + n),
-- each printed for one of the products of the line's order; the "Aplipack"
-- line's pre-labels carry the conveyor's alphanumeric code. Plus a few
-- production records of today so that the grid has something to show.
BEGIN;

INSERT INTO vorka_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, data_criacao)
SELECT l.id * 1000000 + n,
       CASE WHEN l.id = 3 THEN 'A' || lpad(n::text, 6, '0') END,
       l.id,
       l.produtos[1 + (n - 1) % array_length(l.produtos, 1)],
       current_date
  FROM (VALUES (1, ARRAY[1, 2, 3, 4]::numeric[]),
               (2, ARRAY[6, 1]::numeric[]),
               (3, ARRAY[5, 2]::numeric[]),
               (4, ARRAY[7, 3]::numeric[])) AS l(id, produtos),
       generate_series(1, 2000) n;

-- A box whose sample is still to be collected.
UPDATE vorka_pcp.pre_etiqueta SET amostra = 'S', amostra_automatica = 1,
       user_separacao_amostra = 'vorka', data_separacao_amostra = current_date
 WHERE id_pre_etiqueta = 1002000;

-- One box already recorded today (reading it again is refused as used).
INSERT INTO vorka_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,
    especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, producao, codigo_almoxarifado, tara_embalagem,
    tara_caixa, data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem, nome_terminal, id_tabela_pcp,
    id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif, data_abate)
VALUES (1, '00000001007', current_date, 1, 19.500, '101', 'PRD', current_date + 60, 10, '1', 0.900, 1, 10, 0.100,
    0.800, localtimestamp, 'vorka', 1, current_date, 'M', 'P', 'ESTACAO01', 1, 1, 1, 1, 1234, current_date);

INSERT INTO vorka_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
    id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro) VALUES
 (1, 1, 1000001, 1, 1, current_date, localtimestamp - interval '3 minutes', 'vorka',
    '0000010010001000001010100' || '20400g', 'Gerado Lote Entrada'),
 (2, 1, 1000001, NULL, NULL, current_date, localtimestamp - interval '2 minutes', 'vorka',
    '0000010010001000001010100' || '20350g', 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)'),
 (3, 1, NULL, NULL, NULL, current_date, localtimestamp - interval '1 minute', 'vorka',
    '0000010010009999999010100' || '18000g', 'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)');

-- Its label was printed.
INSERT INTO vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, impressoes, data_criacao, data_atualizacao)
VALUES (1, 'I', 1, localtimestamp - interval '3 minutes', localtimestamp - interval '3 minutes');

-- Sequences start after the demo's own ids.
SELECT setval('vorka_pcp.sq_producao_automatica', 1000);
SELECT setval('vorka_pcp.sq_lote_entrada', 1000);
SELECT setval('vorka_pcp.sq_numero_caixa', 1000);
SELECT setval('vorka_pcp.sq_lote_separacao', 1000);
SELECT setval('vorka_pcp.sq_pre_etiqueta', 5000000);

COMMIT;
