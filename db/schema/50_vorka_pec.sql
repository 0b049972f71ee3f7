-- Slaughter: destinations, cattle purchase, slaughter lots, carcass and
-- deboning weighings.

-- Company parameters of the slaughter module.
CREATE TABLE vorka_pec.parametros (
  codigo_empresa  numeric PRIMARY KEY REFERENCES vorka_fis.empresa,
  habilitado_ue   smallint NOT NULL DEFAULT 0     -- plant enabled for the European Union
);

-- Slaughter destinations (markets). Lot separation and sampling of the
-- boxes produced for a destination are set here.
CREATE TABLE vorka_pec.destino_abate (
  id_destino_abate             numeric PRIMARY KEY,
  codigo_empresa               numeric REFERENCES vorka_fis.empresa,
  descricao                    varchar(120) NOT NULL,
  sigla                        varchar(10),
  tipo_destino                 varchar(1),            -- 'D' domestic
  mercado_interno              smallint NOT NULL DEFAULT 0,
  modelo_rastreabilidade       varchar(1),            -- 'N', 'S' or 'B'
  utiliza_controle_peca        smallint NOT NULL DEFAULT 0,
  data_producao_data_abate     smallint NOT NULL DEFAULT 0,
  utiliza_separacao_lote       smallint NOT NULL DEFAULT 0,
  qtde_maxima_kg_lote          numeric(14,3),
  formatacao_lote              varchar(60),
  tempo_parada_lote            numeric,               -- days, with fraction
  coleta_primeira_caixa_lote   smallint NOT NULL DEFAULT 0,
  coleta_ultima_caixa_lote     smallint NOT NULL DEFAULT 0,
  coleta_aleatoria_caixa_lote  smallint NOT NULL DEFAULT 0,
  qtde_caixa_coleta_lote       integer NOT NULL DEFAULT 0,
  utiliza_coleta_lote          smallint NOT NULL DEFAULT 0,
  controle_lote_por_op         smallint NOT NULL DEFAULT 0,
  programado_op                smallint NOT NULL DEFAULT 0
);

ALTER TABLE vorka_ven.ordem_venda
  ADD CONSTRAINT ordem_venda_destino_abate_fk FOREIGN KEY (id_destino_abate) REFERENCES vorka_pec.destino_abate;
CREATE INDEX ordem_venda_destino ON vorka_ven.ordem_venda (id_destino_abate);

-- Cattle purchase orders; the slaughter date of the animals.
CREATE TABLE vorka_pec.ordem_compra_gado (
  id_ordem_compra_gado  numeric PRIMARY KEY,
  codigo_empresa        numeric NOT NULL REFERENCES vorka_fis.empresa,
  data_abate            timestamp NOT NULL,
  codigo_fornecedor     numeric,
  quantidade_cabecas    integer
);
CREATE INDEX ordem_compra_gado_data ON vorka_pec.ordem_compra_gado (codigo_empresa, data_abate);

CREATE TABLE vorka_pec.lote_abate (
  id_lote_abate         numeric PRIMARY KEY,
  id_ordem_compra_gado  numeric NOT NULL REFERENCES vorka_pec.ordem_compra_gado,
  numero_lote           varchar(20),
  data_abate            timestamp,
  quantidade_cabecas    integer
);
CREATE INDEX lote_abate_ordem ON vorka_pec.lote_abate (id_ordem_compra_gado);

-- One slaughtered animal.
CREATE TABLE vorka_pec.registro_abate (
  id_registro_abate  numeric PRIMARY KEY,
  id_lote_abate      numeric NOT NULL REFERENCES vorka_pec.lote_abate,
  sequencia          integer,
  cracha             varchar(30),
  sexo               varchar(1),
  data_abate         timestamp
);
CREATE INDEX registro_abate_lote ON vorka_pec.registro_abate (id_lote_abate);

-- Carcass (half) weighings with their classification result ('EX', 'NR', ...).
CREATE TABLE vorka_pec.carcaca_pesagem (
  id_carcaca_pesagem       numeric PRIMARY KEY,
  id_registro_abate        numeric NOT NULL REFERENCES vorka_pec.registro_abate,
  banda                    smallint,
  peso                     numeric(12,3),
  data_pesagem             timestamp,
  resultado_classificacao  varchar(2),
  id_linha_producao        numeric
);
CREATE INDEX carcaca_pesagem_registro ON vorka_pec.carcaca_pesagem (id_registro_abate);

-- Deboning weighings: raw material entering a production order (its key to
-- vorka_pcp.ordem_producao is tied in 60_vorka_pcp.sql).
CREATE TABLE vorka_pec.pesagem_desossa (
  id_pesagem_desossa  numeric PRIMARY KEY,
  id_ordem_producao   numeric NOT NULL,
  sequencial_produto  numeric REFERENCES vorka_ven.produto,
  id_linha_producao   numeric,
  quantidade          numeric(12,3),
  peso                numeric(12,3),
  data_pesagem        timestamp
);
CREATE INDEX pesagem_desossa_ordem ON vorka_pec.pesagem_desossa (id_ordem_producao);
