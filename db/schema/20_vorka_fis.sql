-- Companies and fiscal objects.
CREATE TABLE vorka_fis.empresa (
  codigo_empresa  numeric PRIMARY KEY,
  razao_social    varchar(120) NOT NULL,
  nome_fantasia   varchar(120),
  cnpj            varchar(20),
  logotipo        bytea
);
