-- Products, sales orders and label layouts.

-- Export (label) layouts. New-format layouts (novo_layout = 1) carry ZPL
-- templates per printer resolution; old-format layouts are described by
-- registers and fields. sql returns the label's data.
CREATE TABLE vorka_ven.layout_exp (
  id_layout_exp            numeric PRIMARY KEY,
  descricao                varchar(200),
  prefixo                  varchar(30),
  extensao                 varchar(10),
  tipo                     varchar(10),
  id_idioma                numeric,
  sql                      text,
  ativo                    smallint NOT NULL DEFAULT 1,
  novo_layout              smallint DEFAULT 0,
  layout_etiqueta          text,          -- ZPL, 203 dpi
  layout_etiqueta_300dpi   text,          -- ZPL, 300 dpi
  layout_etiqueta_600dpi   text,          -- ZPL, 600 dpi
  data_utilizacao          timestamp
);

CREATE FUNCTION vorka_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE sql AS $$
  UPDATE vorka_ven.layout_exp SET data_utilizacao = localtimestamp WHERE id_layout_exp = p_id_layout_exp
$$;

-- Old-format layouts: one register per printed line.
CREATE TABLE vorka_ven.layout_exp_registro (
  id_layout_exp_registro  numeric PRIMARY KEY,
  id_layout_exp           numeric NOT NULL REFERENCES vorka_ven.layout_exp ON DELETE CASCADE,
  ordem                   integer NOT NULL,
  fixo                    smallint NOT NULL DEFAULT 0,
  descricao               varchar(120)
);
CREATE INDEX layout_exp_registro_layout ON vorka_ven.layout_exp_registro (id_layout_exp, ordem);

-- Fields of a register. tipo 'V' = column of the layout's SQL, 'U' = column
-- holding hexadecimal text, anything else = constant text in conteudo.
CREATE TABLE vorka_ven.layout_exp_campo (
  id_layout_exp_campo     numeric PRIMARY KEY,
  id_layout_exp_registro  numeric NOT NULL REFERENCES vorka_ven.layout_exp_registro ON DELETE CASCADE,
  ordem                   integer NOT NULL,
  tipo                    varchar(1) NOT NULL DEFAULT 'C',
  formato                 varchar(60),
  tamanho                 integer,
  conteudo                varchar(4000),
  nome                    varchar(60),
  elimina_espaco_vazio    smallint NOT NULL DEFAULT 0
);
CREATE INDEX layout_exp_campo_registro ON vorka_ven.layout_exp_campo (id_layout_exp_registro, ordem);

-- A material's default label layout.
ALTER TABLE vorka_mat.material
  ADD CONSTRAINT material_layout_exp_fk FOREIGN KEY (id_layout_exp) REFERENCES vorka_ven.layout_exp;

-- Product lines; origem is the origin code of the line's production.
CREATE TABLE vorka_ven.linha (
  codigo_linha  numeric PRIMARY KEY,
  descricao     varchar(120) NOT NULL,
  origem        varchar(1)
);

-- Packaging (outer box) of products.
CREATE TABLE vorka_ven.embalagem (
  codigo_embalagem            numeric PRIMARY KEY,
  descricao                   varchar(120) NOT NULL,
  peso                        numeric(12,3) NOT NULL DEFAULT 0,   -- box tare, kg
  utiliza_embalagem_plastica  smallint NOT NULL DEFAULT 0,
  peso_embalagem_plastica     numeric(12,3) NOT NULL DEFAULT 0    -- inner plastic per piece, kg
);

-- Product groups (traceability of pieces across products of one group).
CREATE TABLE vorka_ven.grupo_produto (
  id_grupo_produto  numeric PRIMARY KEY,
  descricao         varchar(120) NOT NULL
);

CREATE TABLE vorka_ven.produto (
  sequencial_produto           numeric PRIMARY KEY,
  codigo_produto               varchar(20) NOT NULL UNIQUE,
  descricao                    varchar(200) NOT NULL,
  codigo_linha                 numeric REFERENCES vorka_ven.linha,
  codigo_material              numeric REFERENCES vorka_mat.material,
  codigo_embalagem             numeric REFERENCES vorka_ven.embalagem,
  id_grupo_produto             numeric REFERENCES vorka_ven.grupo_produto,
  id_familia                   numeric,                  -- composition family (vorka_pcp.familia_composicao_produto)
  peso_liquido                 numeric(12,3),
  peso_bruto                   numeric(12,3),
  permite_peso_padrao          smallint NOT NULL DEFAULT 0,
  tipo_peso_padrao             varchar(1),               -- 'V' variable weight checked against the standard
  variacao_peso_padrao_minimo  numeric(12,3) DEFAULT 0,
  variacao_peso_padrao_maximo  numeric(12,3) DEFAULT 0,
  limite_minimo_peso           numeric(12,3),
  limite_maximo_peso           numeric(12,3),
  tipo_classificacao           varchar(5),
  utiliza_gancheira            smallint NOT NULL DEFAULT 0,
  tara_gancheira               numeric(12,3) DEFAULT 0,
  tara_carretilha              numeric(12,3) DEFAULT 0,
  tara_producao                numeric(12,3) DEFAULT 0,
  dias_validade                integer,
  calcula_validade_sobre       varchar(1),               -- 'E' label date (or null), else slaughter date
  tipo_unidade_medida          varchar(1),
  ativo                        smallint NOT NULL DEFAULT 1
);
CREATE INDEX produto_material ON vorka_ven.produto (codigo_material);

-- Sales orders; the slaughter destination decides lot and piece rules
-- (its key is tied in 50_vorka_pec.sql).
CREATE TABLE vorka_ven.ordem_venda (
  id_ordem_venda    numeric PRIMARY KEY,
  codigo_empresa    numeric REFERENCES vorka_fis.empresa,
  codigo_cliente    numeric,
  id_destino_abate  numeric,
  data_emissao      timestamp,
  situacao          varchar(1) DEFAULT 'A'
);

-- Gross weight of a product: net weight plus the boxes' tare (p_tara, or the
-- packaging weight when p_tara is 0) plus the inner plastic per piece.
-- With p_peso_liquido 0 the result is the whole tare of the box.
CREATE FUNCTION vorka_ven.peso_bruto_produto(
  p_sequencial_produto numeric, p_peso_liquido numeric, p_quantidade_pecas numeric,
  p_quantidade_caixas numeric, p_tara numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT round(coalesce(p_peso_liquido, 0)
         + coalesce(p_quantidade_caixas, 1)
           * CASE WHEN coalesce(p_tara, 0) <> 0 THEN p_tara ELSE coalesce(e.peso, 0) END
         + CASE WHEN coalesce(e.utiliza_embalagem_plastica, 0) = 1
                THEN coalesce(p_quantidade_pecas, 0) * coalesce(e.peso_embalagem_plastica, 0)
                ELSE 0 END, 3)
    FROM vorka_ven.produto p
    LEFT JOIN vorka_ven.embalagem e ON e.codigo_embalagem = p.codigo_embalagem
   WHERE p.sequencial_produto = p_sequencial_produto
$$;
