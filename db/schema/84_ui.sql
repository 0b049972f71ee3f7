-- Objects the common windows read, where the fiscal schema does not have them
-- yet. Accounting inconsistencies are private to the database session, as the
-- host's temporary table is.
DO $$
BEGIN
  IF to_regclass('vorka_fis.inconsistencia_contabilizacao_dados') IS NULL
     AND to_regclass('vorka_fis.inconsistencia_contabilizacao') IS NULL THEN
    CREATE TABLE vorka_fis.inconsistencia_contabilizacao_dados (
      sessao          integer NOT NULL DEFAULT pg_backend_pid(),
      codigo_empresa  numeric,
      data            timestamp,
      chave           varchar(100),
      especie         varchar(30),
      documento       varchar(60),
      descricao_erro  varchar(4000)
    );
    CREATE INDEX inconsistencia_contabilizacao_sessao
      ON vorka_fis.inconsistencia_contabilizacao_dados (sessao);
    CREATE VIEW vorka_fis.inconsistencia_contabilizacao AS
      SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
        FROM vorka_fis.inconsistencia_contabilizacao_dados
       WHERE sessao = pg_backend_pid();
  END IF;

  -- Inconsistencies found by the accounting routines, waiting to be recorded.
  IF to_regclass('vorka_fis.inconsistencia_contabil_pendente') IS NULL THEN
    CREATE TABLE vorka_fis.inconsistencia_contabil_pendente (
      sessao          integer NOT NULL DEFAULT pg_backend_pid(),
      codigo_empresa  numeric,
      data            timestamp,
      chave           varchar(100),
      especie         varchar(30),
      documento       varchar(60),
      descricao_erro  varchar(4000)
    );
  END IF;

  IF to_regprocedure('vorka_fis.pkg_inconsistencia_contabil_grava_inconsistencia()') IS NULL THEN
    CREATE FUNCTION vorka_fis.pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS void
    LANGUAGE sql AS $f$
      INSERT INTO vorka_fis.inconsistencia_contabilizacao
             (codigo_empresa, data, chave, especie, documento, descricao_erro)
      SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
        FROM vorka_fis.inconsistencia_contabil_pendente
       WHERE sessao = pg_backend_pid();
      DELETE FROM vorka_fis.inconsistencia_contabil_pendente WHERE sessao = pg_backend_pid();
    $f$;
  END IF;

  IF to_regprocedure('vorka_fis.pkg_inconsistencia_contabil_zera_inconsistencia()') IS NULL THEN
    CREATE FUNCTION vorka_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void
    LANGUAGE sql AS $f$
      DELETE FROM vorka_fis.inconsistencia_contabil_pendente WHERE sessao = pg_backend_pid();
    $f$;
  END IF;
END $$;
