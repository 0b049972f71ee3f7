-- Production planning and control.
CREATE SEQUENCE vorka_pcp.sq_numero_caixa;
CREATE SEQUENCE vorka_pcp.sq_producao_automatica;
CREATE SEQUENCE vorka_pcp.sq_lote_entrada;
CREATE SEQUENCE vorka_pcp.sq_lote_separacao;
CREATE SEQUENCE vorka_pcp.sq_pre_etiqueta;
CREATE SEQUENCE vorka_pcp.sq_historico_horas_tabela_pcp;

-- Company production parameters. producao, reprocessamento, ... are the
-- movement types (vorka_mat.tipo_movimentacao) of each kind of entry.
CREATE TABLE vorka_pcp.parametros (
  codigo_empresa                 numeric PRIMARY KEY REFERENCES vorka_fis.empresa,
  producao                       varchar(10),
  reprocessamento                varchar(10),
  reclassificacao                varchar(10),
  miudos                         varchar(10),
  desossa                        varchar(10),
  tipo_mov_industrializado       varchar(10),
  hora_inicio_dia                timestamp,        -- only the time counts: production day starts then
  atualiza_tara_embalagem        smallint DEFAULT 0,
  informar_layout_reprocesso     smallint DEFAULT 0,
  impressao_automatica_producao  smallint DEFAULT 0,
  impressao_automatica_miudos    smallint DEFAULT 0,
  impressao_automatica_tendal    smallint DEFAULT 0,
  sql_carne_com_osso             text,
  utiliza_estocagem_producao     smallint DEFAULT 0,
  utiliza_estocagem_miudos       smallint DEFAULT 0,
  tara_carretilha                numeric(12,3) DEFAULT 0,
  tara_gancheira                 numeric(12,3) DEFAULT 0,
  desmontar_pallet_ler_etq_exp   smallint DEFAULT 0,
  imprime_lote_abate_testeira    smallint DEFAULT 0,
  utiliza_controle_paradas       smallint DEFAULT 0,
  utiliza_controle_producao      smallint DEFAULT 0,  -- orders must be started (history) before producing
  id_motivo_estorno              numeric,
  id_tabela_pcp                  numeric             -- default order of the plant (key tied below)
);

-- Box-number settings per company.
CREATE TABLE vorka_pcp.parametro_numero_etiqueta (
  codigo_empresa        numeric PRIMARY KEY REFERENCES vorka_fis.empresa,
  formato_numero_caixa  varchar(30),     -- number mask, "00000000" when empty
  imprime_empresa       smallint NOT NULL DEFAULT 0  -- append the line's factory code
);

-- Scale models.
CREATE TABLE vorka_pcp.balanca (
  id_balanca                  numeric PRIMARY KEY,
  nome_modelo_balanca         varchar(60) NOT NULL,
  rotina                      varchar(5) DEFAULT 'G',   -- decoding routine, 'G' generic
  forma_envio_peso            integer,
  posicao_inicio_seq_pesagem  integer,
  tamanho_seq_pesagem         integer
);

-- Peripheral parameters of one workstation of one company: station-level
-- scale defaults and all reader, pH-reader, classification-equipment,
-- printer and PLC settings.
CREATE TABLE vorka_pcp.parametro_balanca (
  id_parametro_balanca            numeric PRIMARY KEY,
  codigo_empresa                  numeric NOT NULL REFERENCES vorka_fis.empresa,
  estacao                         varchar(60) NOT NULL,
  balanca                         varchar(60),
  -- scale defaults (an item's own value wins)
  armazena_buffer                 smallint,
  bits_dados                      integer,
  bits_parada                     numeric(3,1),
  bits_segundos                   integer,
  caracter_estab                  varchar(5),
  caracter_zerada                 varchar(5),
  casas_decimais_arredonda_peso   integer,
  controle_fluxo                  varchar(20),
  fim_string                      integer,
  inicio_string                   integer,
  intervalo_peso                  integer,
  mascara_string_peso             varchar(60),
  numero_decimais                 integer,
  paridade                        varchar(20),
  porta                           varchar(60),
  posicoes_estab                  integer,
  posicoes_peso                   integer,
  quantidade_verificacao_peso     integer,
  sleep                           integer,
  tamanho_string                  integer,
  utiliza_estabilizacao_balanca   smallint,
  utiliza_estabilizacao_balancao  smallint,
  variacao_verificacao_peso       numeric,
  trocar_prod_balanca_zerada      smallint,
  terminal_sem_porta_serial       smallint DEFAULT 0,
  terminal_dif                    smallint,
  -- barcode reader
  porta_leitor                    varchar(60),
  tipo_leitor                     varchar(30),
  string_inicio_leitor            varchar(30),
  string_fim_leitor               varchar(30),
  bits_segundos_leitor            integer,
  bits_dados_leitor               integer,
  bits_parada_leitor              numeric(3,1),
  paridade_leitor                 varchar(20),
  controle_fluxo_leitor           varchar(20),
  enviar_feedback_leitor_serial   smallint,
  -- second reader
  ativa_leitor_2                  smallint,
  porta_leitor_2                  varchar(60),
  tipo_leitor_2                   varchar(30),
  string_inicio_leitor_2          varchar(30),
  string_fim_leitor_2             varchar(30),
  bits_segundos_leitor_2          integer,
  bits_dados_leitor_2             integer,
  bits_parada_leitor_2            numeric(3,1),
  paridade_leitor_2               varchar(20),
  controle_fluxo_leitor_2         varchar(20),
  tamanho_string_leitor_2         integer,
  env_feedback_leitor_serial_2    smallint,
  -- pH reader
  utiliza_leitor_ph               smallint,
  porta_leitor_ph                 varchar(60),
  tipo_leitor_ph                  varchar(30),
  string_inicio_leitor_ph         varchar(30),
  string_fim_leitor_ph            varchar(30),
  bits_segundos_leitor_ph         integer,
  bits_dados_leitor_ph            integer,
  bits_parada_leitor_ph           numeric(3,1),
  paridade_leitor_ph              varchar(20),
  controle_fluxo_leitor_ph        varchar(20),
  tamanho_string_leitor_ph        integer,
  tamanho_medicao_ph              integer,
  posicao_inicio_medicao_ph       integer,
  numero_decimais_medicao_ph      integer,
  utiliza_rfid                    smallint,
  -- carcass classification equipment
  equip_clas_utiliza              smallint,
  equip_clas_confirmacao_auto     smallint,
  equip_clas_carc_ini_str         varchar(30),
  equip_clas_carc_fim_str         varchar(30),
  equip_clas_porta                varchar(60),
  equip_clas_bits_segundos        integer,
  equip_clas_bits_dados           integer,
  equip_clas_bits_parada          numeric(3,1),
  equip_clas_paridade             varchar(20),
  equip_clas_controle_fluxo       varchar(20),
  equip_clas_inicio_toucinho      smallint,
  equip_clas_tamanho_toucinho     smallint,
  equip_clas_inicio_lombo         smallint,
  equip_clas_tamanho_lombo        smallint,
  equip_clas_inicio_pcm           smallint,
  equip_clas_tamanho_pcm          smallint,
  -- printers
  usa_spool_impressao_etiqueta    smallint DEFAULT 0,
  porta_impressora_1              varchar(200),
  porta_impressora_2              varchar(200),
  resolucao_impressora_zebra      varchar(1) DEFAULT '1',  -- '1' 203, '2' 300, '3' 600 dpi
  -- PLC (OPC) tag names of an automated conveyor
  plc_comunicacao                 varchar(30),
  plc_tag_server                  varchar(200),
  plc_tag_identificador           varchar(200),
  plc_tag_read_item1              varchar(200),
  plc_tag_write_item1             varchar(200),
  UNIQUE (codigo_empresa, estacao)
);

-- Scale items of a workstation; padrao = 1 marks the default item.
CREATE TABLE vorka_pcp.parametro_balanca_item (
  id_parametro_balanca_item      numeric PRIMARY KEY,
  id_parametro_balanca           numeric NOT NULL REFERENCES vorka_pcp.parametro_balanca ON DELETE CASCADE,
  id_balanca                     numeric REFERENCES vorka_pcp.balanca,
  descricao_balanca              varchar(60),
  padrao                         smallint,
  comunicacao                    varchar(1) DEFAULT 'S',   -- 'S' serial, 'I' network
  ip                             varchar(60),
  ip_porta                       integer,
  detectar_porta_serial          smallint DEFAULT 0,
  armazena_buffer                smallint,
  bits_dados                     integer,
  bits_parada                    numeric(3,1),
  bits_segundos                  integer,
  caracter_estab                 varchar(5),
  caracter_zerada                varchar(5),
  casas_decimais_arredonda_peso  integer,
  controle_fluxo                 varchar(20),
  fim_string                     integer,
  inicio_string                  integer,
  intervalo_peso                 integer,
  mascara_string_peso            varchar(60),
  numero_decimais                integer,
  paridade                       varchar(20),
  porta                          varchar(60),
  posicoes_estab                 integer,
  posicoes_peso                  integer,
  quantidade_verificacao_peso    integer,
  sleep                          integer,
  tamanho_string                 integer,
  utiliza_estabilizacao_balanca  smallint,
  variacao_verificacao_peso      numeric,
  forma_envio_peso               integer,
  posicao_inicio_seq_pesagem     integer,
  tamanho_seq_pesagem            integer,
  tamanho_buffer                 integer,
  comando_leitura_balanca        smallint,
  protocolo_captura_peso         smallint
);
CREATE INDEX parametro_balanca_item_param ON vorka_pcp.parametro_balanca_item (id_parametro_balanca, padrao);

-- Production lines.
CREATE TABLE vorka_pcp.linha_producao (
  id_linha_producao              numeric PRIMARY KEY,
  codigo_empresa                 numeric NOT NULL REFERENCES vorka_fis.empresa,
  descricao                      varchar(120) NOT NULL,
  ativa                          smallint NOT NULL DEFAULT 1,
  tipo_processo                  varchar(2),        -- 'D' deboning, 'M', 'E', 'I', 'T', 'RP', 'RE', ...
  codigo_fabrica                 varchar(10),
  codigo_almoxarifado_producao   numeric,
  utiliza_esteira_automatizada   smallint NOT NULL DEFAULT 0,
  fornecedor_esteira_automat     varchar(30),       -- 'Asuan', 'Aplipack', 'Torfresma' or empty
  timeout_pesagem                integer,           -- weighing window, ms
  host_automatizacao             varchar(100),
  port_automatizacao             integer,
  imprime_etiqueta_erro          smallint NOT NULL DEFAULT 0,
  id_layout_pre_etq_erro         numeric REFERENCES vorka_ven.layout_exp,
  id_layout_pre_etq_produto      numeric REFERENCES vorka_ven.layout_exp,
  id_layout_pre_etq_quantidade   numeric REFERENCES vorka_ven.layout_exp,
  id_layout_etq_entrada_desossa  numeric REFERENCES vorka_ven.layout_exp,
  desativar_controle_pc_produz   smallint NOT NULL DEFAULT 0,
  permite_selecionar_op          smallint NOT NULL DEFAULT 0,
  lote_abate_etiqueta_op_destino smallint DEFAULT 0,
  informar_qtde_pecas            smallint DEFAULT 0,
  possui_etapas_producao         smallint DEFAULT 0,
  localiza_op_said_prod_codbarra smallint DEFAULT 0,
  identifica_produto_produzir    smallint DEFAULT 0,
  permite_alt_dt_impres_sd_prd   smallint DEFAULT 0
);
CREATE INDEX linha_producao_empresa ON vorka_pcp.linha_producao (codigo_empresa, ativa);

-- Database users allowed to run a line.
CREATE TABLE vorka_pcp.usuario_linha_producao (
  usuario            varchar(60) NOT NULL,
  id_linha_producao  numeric NOT NULL REFERENCES vorka_pcp.linha_producao ON DELETE CASCADE,
  PRIMARY KEY (usuario, id_linha_producao)
);
CREATE INDEX usuario_linha_producao_linha ON vorka_pcp.usuario_linha_producao (id_linha_producao);

CREATE TABLE vorka_pcp.processo (
  id_processo  numeric PRIMARY KEY,
  descricao    varchar(120) NOT NULL
);

-- Processes of a line; pesagem_entrada/pesagem_saida 'A' automatic, 'M' manual.
CREATE TABLE vorka_pcp.linha_producao_processo (
  id_linha_producao_processo  numeric PRIMARY KEY,
  id_linha_producao           numeric NOT NULL REFERENCES vorka_pcp.linha_producao ON DELETE CASCADE,
  id_processo                 numeric NOT NULL REFERENCES vorka_pcp.processo,
  sequencia                   integer NOT NULL DEFAULT 1,
  pesagem_entrada             varchar(1) DEFAULT 'M',
  pesagem_saida               varchar(1) DEFAULT 'M',
  agrupar                     integer,
  imprimir_etiqueta           smallint DEFAULT 0,
  codigo_almoxarifado         numeric
);
CREATE INDEX linha_producao_processo_linha ON vorka_pcp.linha_producao_processo (id_linha_producao, sequencia);

-- Work shifts; an order tied to a shift is shown only during it.
CREATE TABLE vorka_pcp.turno (
  id_turno        numeric PRIMARY KEY,
  codigo_empresa  numeric REFERENCES vorka_fis.empresa,
  descricao       varchar(60) NOT NULL,
  hora_inicio     time NOT NULL,
  hora_fim        time NOT NULL
);

-- Production families (groups of product groups that are produced together).
CREATE TABLE vorka_pcp.familia_composicao_produto (
  id_familia_composicao_produto  numeric PRIMARY KEY,
  id_familia                     numeric NOT NULL,
  id_grupo_produto               numeric NOT NULL REFERENCES vorka_ven.grupo_produto,
  descricao                      varchar(120)
);
CREATE INDEX familia_composicao_produto_familia ON vorka_pcp.familia_composicao_produto (id_familia);
CREATE INDEX familia_composicao_produto_grupo ON vorka_pcp.familia_composicao_produto (id_grupo_produto);

-- Raw-material products of a product group (deboning traceability).
CREATE TABLE vorka_pcp.grupo_materia_prima (
  id_grupo_materia_prima  numeric PRIMARY KEY,
  id_grupo_produto        numeric NOT NULL REFERENCES vorka_ven.grupo_produto,
  sequencial_produto      numeric NOT NULL REFERENCES vorka_ven.produto
);
CREATE INDEX grupo_materia_prima_grupo ON vorka_pcp.grupo_materia_prima (id_grupo_produto, sequencial_produto);

-- Lot parameters of order items.
CREATE TABLE vorka_pcp.parametro_lote (
  id_parametro_lote  numeric PRIMARY KEY,
  codigo_empresa     numeric REFERENCES vorka_fis.empresa,
  descricao          varchar(120),
  numero_lote        varchar(20),
  operacao_lote      varchar(10)
);

-- Production orders (planning tables) of a line.
CREATE TABLE vorka_pcp.tabela_pcp (
  id_tabela_pcp       numeric PRIMARY KEY,
  codigo_empresa      numeric NOT NULL REFERENCES vorka_fis.empresa,
  id_linha_producao   numeric NOT NULL REFERENCES vorka_pcp.linha_producao,
  descricao           varchar(200),
  situacao            varchar(1) NOT NULL DEFAULT 'A',   -- 'A' active, 'I', 'C' ...
  operacao            varchar(2),
  data_programacao    timestamp,                         -- null = generic order
  prioridade          integer NOT NULL DEFAULT 1,
  id_turno            numeric REFERENCES vorka_pcp.turno,
  id_familia          numeric,
  data_criacao        timestamp DEFAULT localtimestamp,
  data_fechamento     timestamp,
  usuario_fechamento  varchar(60),
  data_encerramento   timestamp
);
CREATE INDEX tabela_pcp_linha ON vorka_pcp.tabela_pcp (id_linha_producao, situacao, data_programacao);

ALTER TABLE vorka_pcp.parametros
  ADD CONSTRAINT parametros_tabela_pcp_fk FOREIGN KEY (id_tabela_pcp) REFERENCES vorka_pcp.tabela_pcp;

-- The production order proper of a planning table (inspection number,
-- sales order, origin).
CREATE TABLE vorka_pcp.ordem_producao (
  id_ordem_producao  numeric PRIMARY KEY,
  id_tabela_pcp      numeric NOT NULL REFERENCES vorka_pcp.tabela_pcp,
  codigo_empresa     numeric REFERENCES vorka_fis.empresa,
  id_ordem_venda     numeric REFERENCES vorka_ven.ordem_venda,
  sif                numeric,
  origem             varchar(1),
  data_producao      timestamp,
  situacao           varchar(1) DEFAULT 'A'
);
CREATE INDEX ordem_producao_tabela ON vorka_pcp.ordem_producao (id_tabela_pcp);

ALTER TABLE vorka_pec.pesagem_desossa
  ADD CONSTRAINT pesagem_desossa_ordem_producao_fk FOREIGN KEY (id_ordem_producao) REFERENCES vorka_pcp.ordem_producao;

-- Items (products) of a production order.
CREATE TABLE vorka_pcp.item_tabela_pcp (
  id_item_tabela_pcp              numeric PRIMARY KEY,
  id_tabela_pcp                   numeric NOT NULL REFERENCES vorka_pcp.tabela_pcp ON DELETE CASCADE,
  sequencial_produto              numeric NOT NULL REFERENCES vorka_ven.produto,
  situacao                        varchar(1) NOT NULL DEFAULT 'A',  -- 'A' active, 'C' concluded, 'P' ...
  prioridade_producao             integer NOT NULL DEFAULT 1,
  id_processo                     numeric REFERENCES vorka_pcp.processo,
  id_ordem_venda                  numeric REFERENCES vorka_ven.ordem_venda,
  id_parametro_lote               numeric REFERENCES vorka_pcp.parametro_lote,
  origem                          varchar(1),
  quantidade_produzir             numeric(14,3),
  percentual_tolerancia           numeric(7,3) DEFAULT 0,   -- % over the planned quantity
  quantidade_produzida            numeric(14,3) DEFAULT 0,
  tipo_unidade_medida             varchar(1),                -- 'U' units (boxes), 'P' kg, ...
  qtd_minima_pecas                integer,
  qtd_maxima_pecas                integer,
  dias_validade                   integer,
  data_producao                   timestamp,
  data_etiqueta                   timestamp,
  data_abate                      timestamp,
  sexo                            varchar(1),
  id_idioma                       numeric,
  id_layout_exp                   numeric REFERENCES vorka_ven.layout_exp,
  id_layout_exp_reprocesso        numeric REFERENCES vorka_ven.layout_exp,
  tara_embalagem                  numeric(12,3),
  tara_ordem_producao             numeric(12,3),
  imprimir_data_abate_reprocesso  smallint DEFAULT 0,
  fator_rastreabilidade_desossa   numeric(12,4),
  imprime_etiqueta_pallet         smallint DEFAULT 0,
  id_layout_etiqueta_pallet       numeric,
  quantidade_produzida_pallet     numeric(14,3),
  unidade_produzida_pallet        varchar(1),
  enderecar_automaticamente       smallint DEFAULT 0,
  id_endereco_almoxarifado        numeric,
  pallet_distinto                 smallint DEFAULT 0,
  exige_etiqueta_interna          smallint DEFAULT 0
);
CREATE INDEX item_tabela_pcp_tabela ON vorka_pcp.item_tabela_pcp (id_tabela_pcp, sequencial_produto);
CREATE INDEX item_tabela_pcp_produto ON vorka_pcp.item_tabela_pcp (sequencial_produto, situacao);

-- Start/stop history of production orders. situacao: 'I' started,
-- 'P' paused, 'F' finished; data_fim closes a row.
CREATE TABLE vorka_pcp.historico_horas_tabela_pcp (
  id_historico_horas_tabela_pcp  numeric PRIMARY KEY DEFAULT nextval('vorka_pcp.sq_historico_horas_tabela_pcp'),
  id_tabela_pcp                  numeric NOT NULL REFERENCES vorka_pcp.tabela_pcp ON DELETE CASCADE,
  situacao                       varchar(1) NOT NULL,
  data_inicio                    timestamp NOT NULL DEFAULT localtimestamp,
  data_fim                       timestamp,
  usuario                        varchar(60) DEFAULT current_user
);
CREATE INDEX historico_horas_tabela_pcp_tabela ON vorka_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio);

-- Separation lots: boxes of one product and production day, limited in weight.
CREATE TABLE vorka_pcp.lote_separacao (
  id_lote_separacao   numeric PRIMARY KEY,
  codigo_empresa      numeric REFERENCES vorka_fis.empresa,
  data_lote           timestamp NOT NULL,
  sequencial_produto  numeric NOT NULL REFERENCES vorka_ven.produto,
  sequencia_lote      integer NOT NULL,
  peso_limite_lote    numeric(14,3),
  peso_produzido      numeric(14,3) NOT NULL DEFAULT 0,
  total_amostras      integer NOT NULL DEFAULT 0,
  situacao            varchar(1) NOT NULL DEFAULT 'A'   -- 'A' open, 'F' closed
);
CREATE INDEX lote_separacao_data_produto ON vorka_pcp.lote_separacao (data_lote, sequencial_produto, id_lote_separacao);

-- Pre-labels, printed before production; the box's reading carries the id.
CREATE TABLE vorka_pcp.pre_etiqueta (
  id_pre_etiqueta         numeric PRIMARY KEY,
  id_alfa                 varchar(20),          -- conveyor's alphanumeric code
  id_linha_producao       numeric NOT NULL REFERENCES vorka_pcp.linha_producao,
  sequencial_produto      numeric REFERENCES vorka_ven.produto,
  id_tabela_pcp           numeric REFERENCES vorka_pcp.tabela_pcp,
  id_lote_separacao       numeric REFERENCES vorka_pcp.lote_separacao,
  peso_liquido            numeric(12,3),
  tara                    numeric(12,3),
  pecas                   integer,
  data_criacao            timestamp DEFAULT statement_timestamp()::timestamp,
  sequencia_etiqueta      integer,
  amostra                 varchar(1) NOT NULL DEFAULT 'N',
  amostra_automatica      smallint NOT NULL DEFAULT 0,
  user_separacao_amostra  varchar(60),
  data_separacao_amostra  timestamp,
  data_coleta_amostra     timestamp,
  ultima_etiqueta_lote    smallint NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX pre_etiqueta_id_alfa ON vorka_pcp.pre_etiqueta (id_alfa);
CREATE INDEX pre_etiqueta_lote ON vorka_pcp.pre_etiqueta (id_lote_separacao, sequencia_etiqueta);
CREATE INDEX pre_etiqueta_produto_data ON vorka_pcp.pre_etiqueta (sequencial_produto, (data_criacao::date));
CREATE INDEX pre_etiqueta_tabela ON vorka_pcp.pre_etiqueta (id_tabela_pcp, sequencial_produto);

-- Production entries (one per recorded box).
CREATE TABLE vorka_pcp.lote_entrada (
  id_lote_entrada            numeric PRIMARY KEY,
  numero_caixa               varchar(30),
  data_producao              timestamp,
  sequencial_produto         numeric NOT NULL REFERENCES vorka_ven.produto,
  peso                       numeric(12,3),
  tipo_movimento             varchar(10),
  especie_movimento          varchar(10),
  data_validade              timestamp,
  quantidade                 numeric(12,3),
  tipo_embalagem             varchar(5),
  tara_total                 numeric(12,3),
  estorno                    smallint NOT NULL DEFAULT 0,
  segunda_via                smallint NOT NULL DEFAULT 0,
  reprocessamento            smallint NOT NULL DEFAULT 0,
  reimpressao                smallint NOT NULL DEFAULT 0,
  producao                   smallint NOT NULL DEFAULT 0,
  liberado                   smallint NOT NULL DEFAULT 0,
  codigo_almoxarifado        numeric,
  tara_embalagem             numeric(12,3),
  tara_caixa                 numeric(12,3),
  data_etiqueta              timestamp,
  usuario_criacao            varchar(60),
  data_criacao               timestamp DEFAULT statement_timestamp()::timestamp,
  id_idioma                  numeric,
  data_impressa              timestamp,
  sexo                       varchar(1),
  origem                     varchar(1),
  nome_terminal              varchar(60),
  id_tabela_pcp              numeric REFERENCES vorka_pcp.tabela_pcp,
  id_item_tabela_pcp         numeric REFERENCES vorka_pcp.item_tabela_pcp,
  id_parametro_lote          numeric,        -- the station writes 0 before any item had a lot parameter
  id_linha_producao          numeric REFERENCES vorka_pcp.linha_producao,
  codigo_sif                 numeric,
  utiliza_processo_producao  smallint DEFAULT 0,
  peso_recipiente            numeric(12,3),
  qtde_vara                  numeric(12,3),
  tara_total_vara            numeric(12,3),
  id_ordem_venda             numeric REFERENCES vorka_ven.ordem_venda,
  data_abate                 timestamp,
  peso_padrao_real           numeric(12,3),
  id_processo                numeric REFERENCES vorka_pcp.processo
);
CREATE INDEX lote_entrada_item ON vorka_pcp.lote_entrada (id_item_tabela_pcp, producao);
CREATE INDEX lote_entrada_tabela ON vorka_pcp.lote_entrada (id_tabela_pcp, sequencial_produto);
CREATE INDEX lote_entrada_data_produto ON vorka_pcp.lote_entrada (data_producao, sequencial_produto);

-- Log of every reading of the automated production, accepted or rejected.
-- Rows of rejected readings may name a pre-label, line or entry that does not
-- exist (an entry id is taken before the entry is written), so these columns
-- carry no foreign key.
CREATE TABLE vorka_pcp.producao_automatica (
  id_producao_automatica  numeric PRIMARY KEY,
  id_linha_producao       numeric,
  id_pre_etiqueta         numeric,
  id_lote_entrada         numeric,
  id_tabela_pcp           numeric,
  data_producao           timestamp,
  data_criacao            timestamp NOT NULL DEFAULT statement_timestamp()::timestamp,
  usuario_criacao         varchar(60) DEFAULT current_user,
  string_plc              varchar(4000),
  mensagem_erro           varchar(4000),
  origem_automatica       smallint NOT NULL DEFAULT 1    -- 1 = written by the automated station
);
CREATE INDEX producao_automatica_dia_linha
  ON vorka_pcp.producao_automatica ((data_criacao::date), (coalesce(id_linha_producao, 0)), id_producao_automatica);
CREATE INDEX producao_automatica_data ON vorka_pcp.producao_automatica (data_criacao);
CREATE INDEX producao_automatica_pre_etiqueta
  ON vorka_pcp.producao_automatica (id_pre_etiqueta) WHERE id_lote_entrada IS NOT NULL;
CREATE INDEX producao_automatica_pre_etiqueta_todas ON vorka_pcp.producao_automatica (id_pre_etiqueta);

CREATE INDEX lote_entrada_producao_automatica ON vorka_pcp.producao_automatica (id_lote_entrada);

-- ---------------------------------------------------------------------------
-- Stored routines

-- Situation of an order by its start/stop history: 'Não Iniciada' without
-- history, else after its latest row 'Iniciada' (started, still open),
-- 'Parada' (a closed start or a pause) or 'Finalizada'.
CREATE FUNCTION vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS varchar LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    (SELECT CASE WHEN h.situacao = 'I' AND h.data_fim IS NULL THEN 'Iniciada'
                 WHEN h.situacao IN ('I', 'P') THEN 'Parada'
                 WHEN h.situacao = 'F' THEN 'Finalizada'
                 ELSE 'Não Iniciada' END
       FROM vorka_pcp.historico_horas_tabela_pcp h
      WHERE h.id_tabela_pcp = p_id_tabela_pcp
      ORDER BY h.data_inicio DESC, h.id_historico_horas_tabela_pcp DESC
      LIMIT 1),
    'Não Iniciada')
$$;

-- Code of the same situation: 'A' awaiting start (no history), 'S' started and
-- running (latest row 'I' still open), 'P' paused, 'F' finished.
CREATE FUNCTION vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(p_id_tabela_pcp numeric)
RETURNS varchar LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    (SELECT CASE WHEN h.situacao = 'I' AND h.data_fim IS NULL THEN 'S'
                 WHEN h.situacao = 'I' THEN 'P'
                 ELSE h.situacao END
       FROM vorka_pcp.historico_horas_tabela_pcp h
      WHERE h.id_tabela_pcp = p_id_tabela_pcp
      ORDER BY h.data_inicio DESC, h.id_historico_horas_tabela_pcp DESC
      LIMIT 1),
    'A')
$$;

-- Whether an order is shown now: null when the order has no shift (callers
-- take that as shown), 1 when the current time falls in its shift, else 0.
-- A shift may run past midnight. p_tipo is kept for callers; 'I' (inclusion
-- of production) and every other kind use the same rule.
CREATE FUNCTION vorka_pcp.pkg_linha_producao_visualizaopturno(
  p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_tipo varchar)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT CASE
           WHEN tu.id_turno IS NULL THEN NULL
           WHEN tu.hora_inicio <= tu.hora_fim
             THEN CASE WHEN localtime >= tu.hora_inicio AND localtime < tu.hora_fim THEN 1 ELSE 0 END
           ELSE CASE WHEN localtime >= tu.hora_inicio OR localtime < tu.hora_fim THEN 1 ELSE 0 END
         END
    FROM vorka_pcp.tabela_pcp t
    LEFT JOIN vorka_pcp.turno tu ON tu.id_turno = t.id_turno
   WHERE t.id_tabela_pcp = p_id_tabela_pcp
     AND (p_id_linha_producao IS NULL OR p_id_linha_producao = 0 OR t.id_linha_producao = p_id_linha_producao)
$$;

-- Lot label text. The mask formatacao_lote is read in runs of one letter:
-- D day, M month, A or Y year (2 or 4 letters), P product code, S lot
-- sequence (both left-padded with zeros to the run's length, never cut);
-- any other character is copied. Without a mask: DDMMAA-product-SSS.
CREATE FUNCTION vorka_pcp.pkg_lote_separacao_etiqueta_lote(
  p_data_lote timestamp, p_codigo_produto varchar, p_sequencia_lote numeric, p_formatacao_lote varchar)
RETURNS varchar LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  mascara  text := coalesce(nullif(trim(p_formatacao_lote), ''), 'DDMMAA-P-SSS');
  resultado text := '';
  i int := 1;
  n int;
  c text;
  v text;
BEGIN
  WHILE i <= length(mascara) LOOP
    c := substr(mascara, i, 1);
    n := 1;
    WHILE i + n <= length(mascara) AND substr(mascara, i + n, 1) = c LOOP
      n := n + 1;
    END LOOP;
    CASE upper(c)
      WHEN 'D' THEN v := to_char(p_data_lote, 'DD');
      WHEN 'M' THEN v := to_char(p_data_lote, 'MM');
      WHEN 'A', 'Y' THEN v := CASE WHEN n >= 4 THEN to_char(p_data_lote, 'YYYY') ELSE to_char(p_data_lote, 'YY') END;
      WHEN 'P' THEN v := coalesce(p_codigo_produto, '');
                    IF length(v) < n THEN v := lpad(v, n, '0'); END IF;
      WHEN 'S' THEN v := coalesce(trunc(p_sequencia_lote)::text, '');
                    IF length(v) < n THEN v := lpad(v, n, '0'); END IF;
      ELSE v := repeat(c, n);
    END CASE;
    resultado := resultado || coalesce(v, '');
    i := i + n;
  END LOOP;
  RETURN resultado;
END $$;

-- Stores the serial port found by auto-detection on a scale item.
CREATE FUNCTION vorka_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(
  p_id_parametro_balanca_item numeric, p_porta varchar)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF nullif(trim(p_porta), '') IS NULL THEN
    RETURN;
  END IF;
  -- Stored as given: a port may be a device path, where case matters.
  UPDATE vorka_pcp.parametro_balanca_item
     SET porta = p_porta
   WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Item de balança % não cadastrado.', p_id_parametro_balanca_item;
  END IF;
END $$;

-- Pieces an order item may still produce against the raw material that
-- entered its order (piece control of the slaughter destination): the heads
-- that entered, times the item's traceability factor, less the pieces already
-- produced by the product, by the other products of its group (each brought
-- back through its own item's factor) and by its composition family.
CREATE FUNCTION vorka_pcp.quantidade_pc_restante(p_id_item_tabela_pcp numeric, p_codigo_produto varchar)
RETURNS numeric LANGUAGE sql STABLE AS $$
  WITH item AS (
    SELECT i.id_item_tabela_pcp, i.id_tabela_pcp, i.id_ordem_venda,
           coalesce(i.fator_rastreabilidade_desossa, 1) AS fator,
           t.data_programacao, t.codigo_empresa, lp.tipo_processo,
           p.sequencial_produto, p.id_grupo_produto, p.id_familia
      FROM vorka_pcp.item_tabela_pcp i
      JOIN vorka_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp
      JOIN vorka_pcp.linha_producao lp ON lp.id_linha_producao = t.id_linha_producao
      JOIN vorka_ven.produto p ON p.sequencial_produto = i.sequencial_produto
     WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp
       AND p.codigo_produto = p_codigo_produto
  ),
  entradas AS (   -- production entries of the item's order
    SELECT le.sequencial_produto, coalesce(le.quantidade, 0) AS quantidade, pr.id_grupo_produto, pr.id_familia,
           coalesce(i2.fator_rastreabilidade_desossa, 1) AS fator_item
      FROM item
      JOIN vorka_pcp.lote_entrada le ON le.id_tabela_pcp = item.id_tabela_pcp
      JOIN vorka_ven.produto pr ON pr.sequencial_produto = le.sequencial_produto
      LEFT JOIN vorka_pcp.item_tabela_pcp i2 ON i2.id_item_tabela_pcp = le.id_item_tabela_pcp
  ),
  cabecas AS (
    SELECT
      -- deboning weighings of the order on deboning lines, raw material of the
      -- product's group or not
      (SELECT count(*)
         FROM vorka_pec.pesagem_desossa pd
         JOIN vorka_pcp.ordem_producao o ON o.id_ordem_producao = pd.id_ordem_producao
         JOIN vorka_pcp.tabela_pcp t ON t.id_tabela_pcp = o.id_tabela_pcp
         JOIN vorka_pcp.linha_producao l ON l.id_linha_producao = coalesce(pd.id_linha_producao, t.id_linha_producao)
        WHERE o.id_tabela_pcp = item.id_tabela_pcp AND l.tipo_processo = 'D')
      +
      -- carcasses slaughtered on the order's day, on slaughter lines
      CASE WHEN item.tipo_processo <> 'M' THEN 0
           WHEN item.id_ordem_venda IS NOT NULL THEN
             (SELECT count(*)
                FROM vorka_pec.carcaca_pesagem cp
                JOIN vorka_pec.registro_abate ra ON ra.id_registro_abate = cp.id_registro_abate
                JOIN vorka_pec.lote_abate la ON la.id_lote_abate = ra.id_lote_abate
                JOIN vorka_pec.ordem_compra_gado oc ON oc.id_ordem_compra_gado = la.id_ordem_compra_gado
                JOIN vorka_ven.ordem_venda ov ON ov.id_ordem_venda = item.id_ordem_venda
                JOIN vorka_pec.destino_abate da ON da.id_destino_abate = ov.id_destino_abate
               WHERE oc.data_abate::date = item.data_programacao::date
                 AND oc.codigo_empresa = item.codigo_empresa
                 AND ((da.modelo_rastreabilidade = 'N' AND cp.resultado_classificacao IN ('EX', 'NR'))
                   OR (da.modelo_rastreabilidade IN ('S', 'B') AND cp.resultado_classificacao = 'EX')))
           ELSE
             (SELECT count(*)
                FROM vorka_pec.carcaca_pesagem cp
                JOIN vorka_pec.registro_abate ra ON ra.id_registro_abate = cp.id_registro_abate
                JOIN vorka_pec.lote_abate la ON la.id_lote_abate = ra.id_lote_abate
                JOIN vorka_pec.ordem_compra_gado oc ON oc.id_ordem_compra_gado = la.id_ordem_compra_gado
               WHERE oc.data_abate::date = item.data_programacao::date
                 AND oc.codigo_empresa = item.codigo_empresa)
             * (SELECT count(*) FROM vorka_pec.destino_abate d WHERE d.mercado_interno = 1 AND d.tipo_destino = 'D')
      END AS total
      FROM item
  )
  SELECT round(
           item.fator * cabecas.total
           - ( (SELECT coalesce(sum(e.quantidade), 0) FROM entradas e
                 WHERE e.sequencial_produto = item.sequencial_produto)
             + (SELECT coalesce(round(sum(e.quantidade / CASE WHEN e.fator_item = 0 THEN 1 ELSE e.fator_item END)
                                      * item.fator, 2), 0)
                  FROM entradas e
                 WHERE e.id_grupo_produto = item.id_grupo_produto
                   AND e.sequencial_produto <> item.sequencial_produto)
             + (SELECT coalesce(max(s.soma), 0)
                  FROM (SELECT sum(e.quantidade) AS soma FROM entradas e
                         WHERE e.id_grupo_produto IN (SELECT f.id_grupo_produto FROM vorka_pcp.familia_composicao_produto f
                                                       WHERE f.id_familia = item.id_familia)
                         GROUP BY e.sequencial_produto) s)
             + (SELECT coalesce(sum(e.quantidade), 0) FROM entradas e
                 WHERE e.id_familia IN (SELECT f.id_familia FROM vorka_pcp.familia_composicao_produto f
                                         WHERE f.id_grupo_produto = item.id_grupo_produto)) ),
           2)
    FROM item, cabecas
$$;
