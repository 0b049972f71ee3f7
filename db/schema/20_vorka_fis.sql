-- Companies and fiscal objects.
CREATE TABLE vorka_fis.empresa (
  codigo_empresa  numeric PRIMARY KEY,
  razao_social    varchar(120) NOT NULL,
  nome_fantasia   varchar(120),
  cnpj            varchar(20),
  sif             numeric,            -- federal inspection number printed on labels
  logotipo        bytea
);

-- Accounting inconsistencies found by the online posting of the session.
-- Like the host's session-private table, each database session sees only its
-- own rows; the list is read by the inconsistency window and then emptied.
CREATE TABLE vorka_fis.inconsistencia_contabilizacao_dados (
  sessao          integer NOT NULL DEFAULT pg_backend_pid(),
  codigo_empresa  numeric,
  data            timestamp,
  chave           varchar(100),
  especie         varchar(60),
  documento       varchar(100),
  descricao_erro  text
);
CREATE INDEX inconsistencia_contabilizacao_dados_sessao
  ON vorka_fis.inconsistencia_contabilizacao_dados (sessao, data);
CREATE VIEW vorka_fis.inconsistencia_contabilizacao AS
  SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
    FROM vorka_fis.inconsistencia_contabilizacao_dados
   WHERE sessao = pg_backend_pid();

-- Inconsistencies the posting routines have found but not yet recorded.
-- Oracle keeps them in package state; here they are session-private rows.
CREATE TABLE vorka_fis.inconsistencia_pendente_dados (
  sessao          integer NOT NULL DEFAULT pg_backend_pid(),
  codigo_empresa  numeric,
  data            timestamp NOT NULL DEFAULT localtimestamp,
  chave           varchar(100),
  especie         varchar(60),
  documento       varchar(100),
  descricao_erro  text
);
CREATE INDEX inconsistencia_pendente_dados_sessao ON vorka_fis.inconsistencia_pendente_dados (sessao);

-- Called by the posting routines for each inconsistency they find.
CREATE FUNCTION vorka_fis.pkg_inconsistencia_contabil_registra_inconsistencia(
  p_codigo_empresa numeric, p_data timestamp, p_chave varchar, p_especie varchar,
  p_documento varchar, p_descricao_erro text) RETURNS void
LANGUAGE sql AS $$
  INSERT INTO vorka_fis.inconsistencia_pendente_dados
         (codigo_empresa, data, chave, especie, documento, descricao_erro)
  VALUES (p_codigo_empresa, coalesce(p_data, localtimestamp), p_chave, p_especie, p_documento, p_descricao_erro)
$$;

-- Records the session's pending inconsistencies in the list the window reads.
CREATE FUNCTION vorka_fis.pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS void
LANGUAGE sql AS $$
  INSERT INTO vorka_fis.inconsistencia_contabilizacao_dados
         (sessao, codigo_empresa, data, chave, especie, documento, descricao_erro)
  SELECT sessao, codigo_empresa, data, chave, especie, documento, descricao_erro
    FROM vorka_fis.inconsistencia_pendente_dados
   WHERE sessao = pg_backend_pid();
  DELETE FROM vorka_fis.inconsistencia_pendente_dados WHERE sessao = pg_backend_pid();
$$;

-- Forgets the session's pending inconsistencies.
CREATE FUNCTION vorka_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void
LANGUAGE sql AS $$
  DELETE FROM vorka_fis.inconsistencia_pendente_dados WHERE sessao = pg_backend_pid();
$$;
