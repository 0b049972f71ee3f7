-- Materials and stock movements.

-- Movement types; codigo_especie is the movement species written on entries.
CREATE TABLE vorka_mat.tipo_movimentacao (
  codigo_tipo_movimentacao  varchar(10) PRIMARY KEY,
  descricao                 varchar(120),
  codigo_especie            varchar(10),
  entrada_saida             varchar(1)     -- 'E' entry, 'S' exit
);

-- Materials; every product is a material. The label layout of the material is
-- the product's default layout (its key is tied in 40_vorka_ven.sql).
CREATE TABLE vorka_mat.material (
  codigo_material      numeric PRIMARY KEY,
  descricao            varchar(120) NOT NULL,
  unidade              varchar(6),
  codigo_almoxarifado  numeric,
  id_layout_exp        numeric
);
