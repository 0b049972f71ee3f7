-- Demo plant: one company, one station, four automated lines (serial reader
-- plus scale, "Torfresma", "Aplipack", "Asuan"), products, today's orders and
-- label layouts. Dates are relative to the day the demo is loaded.
BEGIN;

-- Password of VORKA_USER: the station's setting (db/demo/vorka.ini) holds it.
INSERT INTO vorka.papel_senha VALUES ('VORKA_USER', sha256(convert_to('demo-role', 'UTF8')));

INSERT INTO vorka.config_vorka (id, utiliza_rendimento) VALUES (1, 0);

INSERT INTO vorka_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, sif, logotipo) VALUES
 (1, 'Frigorífico Demonstração Ltda', 'Frigo Demo', '12.345.678/0001-90', 1234,
  decode('iVBORw0KGgoAAAANSUhEUgAAAGAAAAAgCAIAAABiouoDAAAAU0lEQVR42u3UwQkAIBADwSvCt7XbqXZw4EcITtgK5pFaY6qpEAACBAgQIECAAOkKaH82QIAAZQClny4gQICygZw0IECAXgAJECBAgAABAgQIkJoO9i7PIqbi3dMAAAAASUVORK5CYII=', 'base64'));

INSERT INTO vorka.empresas_permitidas (usuario, codigo_empresa) VALUES ('vorka', 1);

-- Movement types and production parameters.
INSERT INTO vorka_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie, entrada_saida) VALUES
 ('101', 'Entrada de produção', 'PRD', 'E'),
 ('102', 'Entrada de reprocesso', 'RPR', 'E'),
 ('103', 'Reclassificação', 'RCL', 'E'),
 ('104', 'Entrada de miúdos', 'MIU', 'E'),
 ('105', 'Entrada de desossa', 'DES', 'E');

-- Label layouts.
-- 1: box label, ZPL templates (new format).
INSERT INTO vorka_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES
 (1, 'Etiqueta de caixa (ZPL)', 'ETQ', 1, 1, 1,
$sql$SELECT e.razao_social AS empresa,
       coalesce(e.sif, 0) AS sif,
       p.codigo_produto,
       p.descricao AS descricao_produto,
       :PESO_LIQUIDO AS peso_liquido,
       :PESO_BRUTO AS peso_bruto,
       to_char(:DATA_PRODUCAO, 'DD/MM/YYYY') AS data_producao,
       to_char(:DATA_VALIDADE, 'DD/MM/YYYY') AS data_validade,
       :NUMERO_CAIXA AS numero_caixa,
       lpad(p.codigo_produto, 9, '0') || lpad(:NUMERO_CAIXA, 12, '0') AS codigo_barras
  FROM vorka_ven.produto p
  JOIN vorka_fis.empresa e ON e.codigo_empresa = :CODIGO_EMPRESA
 WHERE p.codigo_produto = :CODIGO_PRODUTO$sql$,
$zpl$^XA
^CI28
^PW800
^LL600
^FO30,30^A0N,36,36^FD<<EMPRESA>>^FS
^FO600,30^A0N,28,28^FDSIF <<SIF>>^FS
^FO30,90^A0N,48,48^FD<<DESCRICAO_PRODUTO>>^FS
^FO30,160^A0N,30,30^FDProduto: <<CODIGO_PRODUTO>>^FS
^FO30,200^A0N,30,30^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO30,240^A0N,30,30^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO30,280^A0N,30,30^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO30,320^A0N,30,30^FDCaixa: <<NUMERO_CAIXA>>^FS
^FO30,380^BY2^BCN,120,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ
$zpl$,
$zpl$^XA
^CI28
^PW1200
^LL900
^FO45,45^A0N,54,54^FD<<EMPRESA>>^FS
^FO900,45^A0N,42,42^FDSIF <<SIF>>^FS
^FO45,135^A0N,72,72^FD<<DESCRICAO_PRODUTO>>^FS
^FO45,240^A0N,45,45^FDProduto: <<CODIGO_PRODUTO>>^FS
^FO45,300^A0N,45,45^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO45,360^A0N,45,45^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO45,420^A0N,45,45^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO45,480^A0N,45,45^FDCaixa: <<NUMERO_CAIXA>>^FS
^FO45,570^BY3^BCN,180,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ
$zpl$,
$zpl$^XA
^CI28
^PW2400
^LL1800
^FO90,90^A0N,108,108^FD<<EMPRESA>>^FS
^FO1800,90^A0N,84,84^FDSIF <<SIF>>^FS
^FO90,270^A0N,144,144^FD<<DESCRICAO_PRODUTO>>^FS
^FO90,480^A0N,90,90^FDProduto: <<CODIGO_PRODUTO>>^FS
^FO90,600^A0N,90,90^FDPeso líquido: <<PESO_LIQUIDO>> kg^FS
^FO90,720^A0N,90,90^FDPeso bruto: <<PESO_BRUTO>> kg^FS
^FO90,840^A0N,90,90^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO90,960^A0N,90,90^FDCaixa: <<NUMERO_CAIXA>>^FS
^FO90,1140^BY6^BCN,360,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ
$zpl$);

-- 2: box label described field by field (old format); each register is one
-- printed line. Column names of its SQL are quoted: fields name them exactly.
INSERT INTO vorka_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql) VALUES
 (2, 'Etiqueta de caixa (campos)', 'ETQ', 1, 1, 0,
$sql$SELECT p.codigo_produto AS "CODIGO",
       p.descricao AS "DESCRICAO",
       :PESO_LIQUIDO AS "PESO",
       :NUMERO_CAIXA AS "CAIXA",
       :DATA_PRODUCAO AS "PRODUCAO",
       :DATA_VALIDADE AS "VALIDADE"
  FROM vorka_ven.produto p
 WHERE p.codigo_produto = :CODIGO_PRODUTO$sql$);

INSERT INTO vorka_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo, descricao) VALUES
 (1, 2, 1, 0, 'Início'),
 (2, 2, 2, 0, 'Produto'),
 (3, 2, 3, 0, 'Peso'),
 (4, 2, 4, 0, 'Datas'),
 (5, 2, 5, 1, 'Código de barras'),
 (6, 2, 6, 0, 'Fim');

INSERT INTO vorka_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, nome, elimina_espaco_vazio) VALUES
 (1, 1, 1, 'C', NULL, NULL, '^XA^CI28', 'inicio', 0),
 (2, 2, 1, 'C', NULL, NULL, '^FO30,30^A0N,40,40^FD', 'abre', 0),
 (3, 2, 2, 'V', NULL, 40, 'DESCRICAO', 'descricao', 1),
 (4, 2, 3, 'C', NULL, NULL, '^FS', 'fecha', 0),
 (5, 3, 1, 'C', NULL, NULL, '^FO30,100^A0N,30,30^FDPeso: ', 'abre', 0),
 (6, 3, 2, 'V', '9990D000', 10, 'PESO', 'peso', 1),
 (7, 3, 3, 'C', NULL, NULL, ' kg^FS', 'fecha', 0),
 (8, 4, 1, 'C', NULL, NULL, '^FO30,150^A0N,30,30^FDProd.: ', 'abre', 0),
 (9, 4, 2, 'V', 'DD/MM/YYYY', 10, 'PRODUCAO', 'producao', 1),
 (10, 4, 3, 'C', NULL, NULL, ' Val.: ', 'meio', 0),
 (11, 4, 4, 'V', 'DD/MM/YYYY', 10, 'VALIDADE', 'validade', 1),
 (12, 4, 5, 'C', NULL, NULL, '^FS', 'fecha', 0),
 (13, 5, 1, 'C', NULL, 29, '^FO30,200^BY2^BCN,80,Y,N,N^FD', 'abre', 0),
 (14, 5, 2, 'V', NULL, 12, 'CAIXA', 'caixa', 0),
 (15, 5, 3, 'C', NULL, 3, '^FS', 'fecha', 0),
 (16, 6, 1, 'C', NULL, NULL, '^XZ', 'fim', 0);

-- 3: error label of rejected readings (new format); the box number is the
-- production-log id.
INSERT INTO vorka_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES
 (3, 'Etiqueta de erro da produção automática', 'ERR', 1, 1, 1,
$sql$SELECT pa.id_producao_automatica,
       to_char(pa.data_criacao, 'DD/MM/YYYY HH24:MI:SS') AS data_criacao,
       coalesce(pa.mensagem_erro, '') AS mensagem_erro,
       coalesce(pa.string_plc, '') AS string_plc,
       coalesce(l.descricao, '') AS linha
  FROM vorka_pcp.producao_automatica pa
  LEFT JOIN vorka_pcp.linha_producao l ON l.id_linha_producao = pa.id_linha_producao
 WHERE pa.id_producao_automatica = cast(nullif(trim(cast(:NUMERO_CAIXA AS varchar)), '') AS numeric)$sql$,
$zpl$^XA
^CI28
^PW800
^LL400
^FO30,30^A0N,40,40^FDLEITURA REJEITADA^FS
^FO30,90^A0N,28,28^FD<<LINHA>>  <<DATA_CRIACAO>>^FS
^FO30,140^FB740,4,0,L^A0N,30,30^FD<<MENSAGEM_ERRO>>^FS
^FO30,300^A0N,24,24^FD<<STRING_PLC>>^FS
^XZ
$zpl$,
$zpl$^XA
^CI28
^PW1200
^LL600
^FO45,45^A0N,60,60^FDLEITURA REJEITADA^FS
^FO45,135^A0N,42,42^FD<<LINHA>>  <<DATA_CRIACAO>>^FS
^FO45,210^FB1110,4,0,L^A0N,45,45^FD<<MENSAGEM_ERRO>>^FS
^FO45,450^A0N,36,36^FD<<STRING_PLC>>^FS
^XZ
$zpl$,
$zpl$^XA
^CI28
^PW2400
^LL1200
^FO90,90^A0N,120,120^FDLEITURA REJEITADA^FS
^FO90,270^A0N,84,84^FD<<LINHA>>  <<DATA_CRIACAO>>^FS
^FO90,420^FB2220,4,0,L^A0N,90,90^FD<<MENSAGEM_ERRO>>^FS
^FO90,900^A0N,72,72^FD<<STRING_PLC>>^FS
^XZ
$zpl$);

-- Materials, product lines, packaging and products.
INSERT INTO vorka_mat.material (codigo_material, descricao, unidade, codigo_almoxarifado, id_layout_exp) VALUES
 (1001, 'Picanha bovina resfriada', 'KG', 10, 1),
 (1002, 'Contrafilé bovino resfriado', 'KG', 10, 1),
 (1003, 'Hambúrguer bovino 10 kg', 'CX', 10, 1),
 (1004, 'Linguiça toscana 5 kg', 'CX', 10, 2),
 (1005, 'Costela bovina congelada', 'KG', 11, 1),
 (1006, 'Fraldinha bovina resfriada', 'KG', 10, 1),
 (1007, 'Acém bovino resfriado', 'KG', 10, 1);

INSERT INTO vorka_ven.linha (codigo_linha, descricao, origem) VALUES
 (1, 'Cortes bovinos', 'P'),
 (2, 'Industrializados', 'P');

INSERT INTO vorka_ven.embalagem (codigo_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica) VALUES
 (1, 'Caixa de papelão 20 kg com saco plástico por peça', 0.800, 1, 0.010),
 (2, 'Caixa plástica 10 kg', 0.500, 0, 0),
 (3, 'Caixa de papelão 5 kg', 0.300, 0, 0);

INSERT INTO vorka_ven.grupo_produto (id_grupo_produto, descricao) VALUES
 (1, 'Cortes do traseiro'),
 (2, 'Cortes do dianteiro'),
 (3, 'Industrializados');

INSERT INTO vorka_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material,
    codigo_embalagem, id_grupo_produto, id_familia, peso_liquido, peso_bruto, permite_peso_padrao, tipo_peso_padrao,
    variacao_peso_padrao_minimo, variacao_peso_padrao_maximo, limite_minimo_peso, limite_maximo_peso,
    tipo_classificacao, dias_validade, calcula_validade_sobre, tipo_unidade_medida) VALUES
 -- weight limits of its own
 (1, '1001', 'Picanha bovina resfriada', 1, 1001, 1, 1, 1, 18, 20, 0, NULL, 0, 0, 15, 30, NULL, 60, 'E', 'P'),
 -- no limits: 70 % .. 170 % of the gross weight; lot separation through its sales order
 (2, '1002', 'Contrafilé bovino resfriado', 1, 1002, 1, 1, 1, 22, 25, 0, NULL, 0, 0, NULL, NULL, NULL, 60, 'E', 'P'),
 -- standard weight: 10 kg, -0.2 / +0.3
 (3, '1003', 'Hambúrguer bovino 10 kg', 2, 1003, 2, 3, 2, 10, 10.5, 1, 'V', 0.2, 0.3, NULL, NULL, NULL, 120, 'E', 'U'),
 -- planned in units (boxes)
 (4, '1004', 'Linguiça toscana 5 kg', 2, 1004, 3, 3, 2, 5, 5.3, 0, NULL, 0, 0, 4.5, 5.8, NULL, 90, 'E', 'U'),
 (5, '1005', 'Costela bovina congelada', 1, 1005, 1, 2, 1, 18, 20, 0, NULL, 0, 0, 12, 32, NULL, 365, 'E', 'P'),
 (6, '1006', 'Fraldinha bovina resfriada', 1, 1006, 1, 1, 1, 15, 17, 0, NULL, 0, 0, 10, 25, NULL, 60, 'E', 'P'),
 (7, '1007', 'Acém bovino resfriado', 1, 1007, 1, 2, 1, 20, 22, 0, NULL, 0, 0, 10, 30, NULL, 60, 'E', 'P');

-- Slaughter: parameters, destinations (one with lot separation and sampling),
-- today's slaughter with its carcasses.
INSERT INTO vorka_pec.parametros (codigo_empresa, habilitado_ue) VALUES (1, 1);

INSERT INTO vorka_pec.destino_abate (id_destino_abate, codigo_empresa, descricao, sigla, tipo_destino, mercado_interno,
    modelo_rastreabilidade, utiliza_controle_peca, data_producao_data_abate, utiliza_separacao_lote, qtde_maxima_kg_lote,
    formatacao_lote, tempo_parada_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
    qtde_caixa_coleta_lote, utiliza_coleta_lote, controle_lote_por_op, programado_op) VALUES
 (1, 1, 'Mercado interno', 'MI', 'D', 1, 'N', 0, 0, 0, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0),
 (2, 1, 'União Europeia', 'UE', 'E', 0, 'S', 0, 0, 1, 500, 'DDMMAA-PPPP-SSS', 0.5, 1, 1, 1, 2, 1, 0, 0);

INSERT INTO vorka_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, id_destino_abate, data_emissao, situacao) VALUES
 (1, 1, 5001, 2, current_date - 2, 'A');

INSERT INTO vorka_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, data_abate, codigo_fornecedor, quantidade_cabecas) VALUES
 (1, 1, current_date, 7001, 10);
INSERT INTO vorka_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, numero_lote, data_abate, quantidade_cabecas) VALUES
 (1, 1, '1', current_date, 10);
INSERT INTO vorka_pec.registro_abate (id_registro_abate, id_lote_abate, sequencia, cracha, sexo, data_abate)
 SELECT n, 1, n, lpad(n::text, 6, '0'), CASE WHEN n % 2 = 0 THEN 'F' ELSE 'M' END, current_date
   FROM generate_series(1, 10) n;
INSERT INTO vorka_pec.carcaca_pesagem (id_carcaca_pesagem, id_registro_abate, banda, peso, data_pesagem, resultado_classificacao)
 SELECT (r - 1) * 2 + b, r, b, 120 + r, current_date + time '07:00' + r * interval '2 minutes',
        CASE WHEN r = 10 THEN 'NR' ELSE 'EX' END
   FROM generate_series(1, 10) r, generate_series(1, 2) b;

-- Production parameters of the company.
INSERT INTO vorka_pcp.parametros (codigo_empresa, producao, reprocessamento, reclassificacao, miudos, desossa,
    tipo_mov_industrializado, hora_inicio_dia, informar_layout_reprocesso, tara_carretilha, tara_gancheira,
    utiliza_controle_producao, imprime_lote_abate_testeira) VALUES
 (1, '101', '102', '103', '104', '105', '101', NULL, 0, 0.5, 1.2, 0, 0);

INSERT INTO vorka_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES
 (1, '00000000', 1);

-- Station ESTACAO01: reader on COM2, default scale on COM3 and a network
-- scale, label printer on a raw TCP port, PLC tags of the "Asuan" conveyor.
-- Scale text: STX, stability "S", 6 digits with 3 decimals, CR.
INSERT INTO vorka_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso, posicao_inicio_seq_pesagem, tamanho_seq_pesagem) VALUES
 (1, 'Toledo 9091', 'G', 0, NULL, NULL),
 (2, 'Balança de rede genérica', 'G', 0, NULL, NULL);

INSERT INTO vorka_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca,
    armazena_buffer, bits_dados, bits_parada, bits_segundos, caracter_estab, caracter_zerada, casas_decimais_arredonda_peso,
    controle_fluxo, fim_string, inicio_string, intervalo_peso, mascara_string_peso, numero_decimais, paridade, porta,
    posicoes_estab, posicoes_peso, quantidade_verificacao_peso, sleep, tamanho_string, utiliza_estabilizacao_balanca,
    utiliza_estabilizacao_balancao, variacao_verificacao_peso, trocar_prod_balanca_zerada, terminal_sem_porta_serial, terminal_dif,
    porta_leitor, tipo_leitor, string_inicio_leitor, string_fim_leitor, bits_segundos_leitor, bits_dados_leitor,
    bits_parada_leitor, paridade_leitor, controle_fluxo_leitor, enviar_feedback_leitor_serial, ativa_leitor_2,
    utiliza_leitor_ph, utiliza_rfid, equip_clas_utiliza,
    usa_spool_impressao_etiqueta, porta_impressora_1, porta_impressora_2, resolucao_impressora_zebra,
    plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1) VALUES
 (1, 1, 'ESTACAO01', 'Toledo 9091',
    0, 8, 1, 9600, 'S', 'Z', 3,
    'Nenhum', 13, 2, 0, NULL, 3, 'Nenhum', 'COM3',
    1, 2, 3, 0, 6, 1,
    1, 0, 0, 0, 0,
    'COM2', 'SERIAL', '', E'\r', 9600, 8,
    1, 'Nenhum', 'Nenhum', 0, 0,
    0, 0, 0,
    0, 'socket://127.0.0.1:9100', NULL, '1',
    'OPC UA', 'opc.tcp://127.0.0.1:4840', 'ns=1;s=Esteira.DTR', 'ns=1;s=Esteira.Dados', 'ns=1;s=Esteira.DSR');

INSERT INTO vorka_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, descricao_balanca,
    padrao, comunicacao, ip, ip_porta, detectar_porta_serial, porta, bits_segundos, bits_dados, bits_parada, paridade,
    controle_fluxo, inicio_string, fim_string, posicoes_estab, caracter_estab, posicoes_peso, tamanho_string,
    numero_decimais, utiliza_estabilizacao_balanca, quantidade_verificacao_peso, tamanho_buffer, protocolo_captura_peso,
    forma_envio_peso) VALUES
 (1, 1, 1, 'Balança da linha 01', 1, 'S', NULL, NULL, 0, 'COM3', 9600, 8, 1, 'Nenhum',
    'Nenhum', 2, 13, 1, 'S', 2, 6, 3, 1, 3, 0, 0, 0),
 (2, 1, 2, 'Balança de rede', 0, 'I', '127.0.0.1', 9201, 0, NULL, NULL, NULL, NULL, NULL,
    NULL, 2, 13, 1, 'S', 2, 6, 3, 1, 3, 8, 0, 0);

-- Production lines: the four automated ones and an inactive line.
INSERT INTO vorka_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
    codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem,
    host_automatizacao, port_automatizacao, imprime_etiqueta_erro, id_layout_pre_etq_erro, id_layout_pre_etq_produto,
    desativar_controle_pc_produz, permite_selecionar_op) VALUES
 (1, 1, 'Linha 01 - Leitor e balança', 1, 'D', '7', 10, 1, NULL, 3000, NULL, NULL, 1, 3, 1, 0, 0),
 (2, 1, 'Linha 02 - Esteira Torfresma', 1, 'D', '7', 10, 1, 'Torfresma', 3000, '127.0.0.1', 9302, 1, 3, 1, 0, 0),
 (3, 1, 'Linha 03 - Esteira Aplipack', 1, 'D', '7', 11, 1, 'Aplipack', 3000, '127.0.0.1', 9303, 1, 3, 1, 0, 0),
 (4, 1, 'Linha 04 - Esteira Asuan', 1, 'D', '7', 10, 1, 'Asuan', 3000, NULL, NULL, 0, 3, 1, 0, 0),
 (5, 1, 'Linha 05 - Manual (inativa)', 0, 'D', '7', 10, 0, NULL, 3000, NULL, NULL, 0, NULL, NULL, 0, 0);

INSERT INTO vorka_pcp.usuario_linha_producao (usuario, id_linha_producao)
 SELECT 'vorka', id_linha_producao FROM vorka_pcp.linha_producao;

INSERT INTO vorka_pcp.processo (id_processo, descricao) VALUES (1, 'Desossa'), (2, 'Embalagem secundária');

INSERT INTO vorka_pcp.linha_producao_processo (id_linha_producao_processo, id_linha_producao, id_processo, sequencia,
    pesagem_entrada, pesagem_saida, agrupar, imprimir_etiqueta, codigo_almoxarifado)
 SELECT id_linha_producao, id_linha_producao, 1, 1, 'A', 'M', 1, 1, 0 FROM vorka_pcp.linha_producao;

INSERT INTO vorka_pcp.turno (id_turno, codigo_empresa, descricao, hora_inicio, hora_fim) VALUES
 (1, 1, 'Turno A', '06:00', '14:00'),
 (2, 1, 'Turno B', '14:00', '22:00'),
 (3, 1, 'Turno C', '22:00', '06:00');

INSERT INTO vorka_pcp.familia_composicao_produto (id_familia_composicao_produto, id_familia, id_grupo_produto, descricao) VALUES
 (1, 1, 1, 'Cortes bovinos: traseiro'),
 (2, 1, 2, 'Cortes bovinos: dianteiro'),
 (3, 2, 3, 'Industrializados');

INSERT INTO vorka_pcp.grupo_materia_prima (id_grupo_materia_prima, id_grupo_produto, sequencial_produto) VALUES
 (1, 1, 7), (2, 2, 7), (3, 3, 7);

INSERT INTO vorka_pcp.parametro_lote (id_parametro_lote, codigo_empresa, descricao, numero_lote, operacao_lote) VALUES
 (1, 1, 'Lote do dia', '1', 'P');

-- Today's production orders, one per line, with one sales-order item that
-- separates lots (product 1002 on line 1, destination "UE").
INSERT INTO vorka_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, descricao, situacao, operacao,
    data_programacao, prioridade, id_familia, data_criacao) VALUES
 (1, 1, 1, 'Desossa linha 01', 'A', 'P', current_date, 1, 1, current_date),
 (2, 1, 2, 'Desossa linha 02', 'A', 'P', current_date, 1, 1, current_date),
 (3, 1, 3, 'Desossa linha 03', 'A', 'P', current_date, 1, 1, current_date),
 (4, 1, 4, 'Desossa linha 04', 'A', 'P', current_date, 1, 1, current_date);

INSERT INTO vorka_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, codigo_empresa, id_ordem_venda, sif, origem, data_producao, situacao)
 SELECT id_tabela_pcp, id_tabela_pcp, 1, NULL, 1234, NULL, NULL, 'A' FROM vorka_pcp.tabela_pcp;

-- Raw material that entered each order today: 200 deboned quarters.
INSERT INTO vorka_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, id_linha_producao,
    quantidade, peso, data_pesagem)
 SELECT (o - 1) * 200 + n, o, 7, o, 1, 95 + n % 10, current_date + time '06:00' + n * interval '1 minute'
   FROM generate_series(1, 4) o, generate_series(1, 200) n;

INSERT INTO vorka_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_inicio)
 SELECT id_tabela_pcp, 'I', current_date FROM vorka_pcp.tabela_pcp;

INSERT INTO vorka_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao,
    id_processo, id_ordem_venda, id_parametro_lote, quantidade_produzir, percentual_tolerancia, tipo_unidade_medida,
    qtd_minima_pecas, qtd_maxima_pecas, dias_validade, data_etiqueta, data_abate, sexo, id_layout_exp,
    tara_embalagem, tara_ordem_producao, fator_rastreabilidade_desossa) VALUES
 (1, 1, 1, 'A', 1, 1, NULL, 1, 5000, 5, 'P', 0, 50, 60, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (2, 1, 2, 'A', 2, 1, 1,    1, 2000, 0, 'P', 0, 50, 60, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (3, 1, 3, 'A', 3, 1, NULL, 1, 3000, 0, 'P', 0, 50, 120, NULL, NULL, NULL, 1, NULL, NULL, 1),
 (4, 1, 4, 'A', 4, 1, NULL, 1, 200, 0, 'U', 0, 50, 90, NULL, NULL, NULL, 2, NULL, NULL, 1),
 (5, 2, 6, 'A', 1, 1, NULL, 1, 5000, 5, 'P', 0, 50, 60, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (6, 2, 1, 'A', 2, 1, NULL, 1, 5000, 5, 'P', 0, 50, 60, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (7, 3, 5, 'A', 1, 1, NULL, 1, 5000, 5, 'P', 0, 50, 365, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (8, 3, 2, 'A', 2, 1, NULL, 1, 5000, 5, 'P', 0, 50, 60, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (9, 4, 7, 'A', 1, 1, NULL, 1, 5000, 5, 'P', 1, 50, 60, NULL, current_date, 'M', 1, NULL, NULL, 1),
 (10, 4, 3, 'A', 2, 1, NULL, 1, 3000, 0, 'P', 1, 50, 120, NULL, NULL, NULL, 1, NULL, NULL, 1);

COMMIT;
