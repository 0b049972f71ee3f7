-- The weighing log ("alibi" memory): one record per accepted box and one per
-- change of its label status, appended in the same transaction, never
-- changed. Each station's records form a chain: a running number from 1 and
-- a SHA-256 over the previous record's hash and this record's canonical
-- encoding (vorka_pcp.registro_pesagem_canonico, the one definition;
-- vorka_alibi recomputes it on its own). Added beside the plant's tables
-- (none of theirs changes), safe to run again on a database that already has
-- it.
SET client_min_messages = warning;

CREATE TABLE IF NOT EXISTS vorka_pcp.registro_pesagem (
  estacao             varchar(60) NOT NULL,      -- the station's name (its parameter row's ESTACAO, the box's nome_terminal)
  numero              bigint NOT NULL CHECK (numero >= 1),
  tipo                varchar(10) NOT NULL CHECK (tipo IN ('pesagem', 'etiqueta')),
  id_lote_entrada     bigint NOT NULL,           -- no reference: the record outlives the entry
  numero_caixa        varchar(30),
  id_pre_etiqueta     bigint,
  id_linha_producao   bigint,
  sequencial_produto  bigint,
  codigo_produto      varchar(20),
  peso_bruto          numeric(14,3),
  tara                numeric(14,3),
  peso_liquido        numeric(14,3),
  data_hora           timestamptz NOT NULL,      -- the server's clock
  balanca             varchar(200),              -- the scale's identity, when known
  situacao_etiqueta   char(1),                   -- 'P' requested, 'I' printed, 'F' failed
  hash_anterior       bytea NOT NULL,
  hash                bytea NOT NULL,
  PRIMARY KEY (estacao, numero)
);
CREATE INDEX IF NOT EXISTS registro_pesagem_pre_etiqueta ON vorka_pcp.registro_pesagem (id_pre_etiqueta);
CREATE INDEX IF NOT EXISTS registro_pesagem_lote_entrada ON vorka_pcp.registro_pesagem (id_lote_entrada);
CREATE INDEX IF NOT EXISTS registro_pesagem_data ON vorka_pcp.registro_pesagem (estacao, data_hora);

-- One field of the canonical encoding: "name=value\n", the value's
-- backslashes and line breaks escaped ("\\", "\n"); a null value is "name\n".
CREATE OR REPLACE FUNCTION vorka_pcp.registro_pesagem_campo(p_nome text, p_valor text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_nome || coalesce('=' || replace(replace(p_valor, E'\\', E'\\\\'), E'\n', E'\\n'), '') || E'\n'
$$;

-- The canonical encoding of a record, in UTF-8: the line "vorka-pesagem/1"
-- then every field in this order. Numbers are their PostgreSQL text (weights
-- with three decimals), data_hora is whole microseconds since 1970-01-01 UTC.
-- hash_anterior is the previous record's hash (32 zero bytes before a
-- station's first record), in lowercase hex; the record's hash is the SHA-256
-- of this encoding.
CREATE OR REPLACE FUNCTION vorka_pcp.registro_pesagem_canonico(r vorka_pcp.registro_pesagem) RETURNS bytea
LANGUAGE sql IMMUTABLE AS $$
  SELECT convert_to(
    E'vorka-pesagem/1\n' ||
    vorka_pcp.registro_pesagem_campo('estacao', r.estacao) ||
    vorka_pcp.registro_pesagem_campo('numero', r.numero::text) ||
    vorka_pcp.registro_pesagem_campo('tipo', r.tipo) ||
    vorka_pcp.registro_pesagem_campo('id_lote_entrada', r.id_lote_entrada::text) ||
    vorka_pcp.registro_pesagem_campo('numero_caixa', r.numero_caixa) ||
    vorka_pcp.registro_pesagem_campo('id_pre_etiqueta', r.id_pre_etiqueta::text) ||
    vorka_pcp.registro_pesagem_campo('id_linha_producao', r.id_linha_producao::text) ||
    vorka_pcp.registro_pesagem_campo('sequencial_produto', r.sequencial_produto::text) ||
    vorka_pcp.registro_pesagem_campo('codigo_produto', r.codigo_produto) ||
    vorka_pcp.registro_pesagem_campo('peso_bruto', r.peso_bruto::text) ||
    vorka_pcp.registro_pesagem_campo('tara', r.tara::text) ||
    vorka_pcp.registro_pesagem_campo('peso_liquido', r.peso_liquido::text) ||
    vorka_pcp.registro_pesagem_campo('data_hora', (extract(epoch FROM r.data_hora) * 1000000)::bigint::text) ||
    vorka_pcp.registro_pesagem_campo('balanca', r.balanca) ||
    vorka_pcp.registro_pesagem_campo('situacao_etiqueta', r.situacao_etiqueta::text) ||
    vorka_pcp.registro_pesagem_campo('hash_anterior', encode(r.hash_anterior, 'hex')),
    'UTF8')
$$;

-- Appends r (its estacao and fields filled) to its station's chain: numbers
-- it, links and hashes it. The station's lock, held to the end of the
-- transaction, keeps two transactions of one station from forking the chain;
-- it is taken before the last record is read (each statement here sees what
-- committed before it).
CREATE OR REPLACE FUNCTION vorka_pcp.registro_pesagem_anexar(r vorka_pcp.registro_pesagem) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE ultimo record;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended('vorka_pcp.registro_pesagem:' || r.estacao, 0));
  SELECT p.numero, p.hash INTO ultimo FROM vorka_pcp.registro_pesagem p
   WHERE p.estacao = r.estacao ORDER BY p.numero DESC LIMIT 1;
  r.numero := coalesce(ultimo.numero, 0) + 1;
  r.hash_anterior := coalesce(ultimo.hash, '\x0000000000000000000000000000000000000000000000000000000000000000'::bytea);
  r.data_hora := clock_timestamp();
  r.hash := sha256(vorka_pcp.registro_pesagem_canonico(r));
  INSERT INTO vorka_pcp.registro_pesagem SELECT r.*;
  RETURN r.numero;
END $$;

-- The weighing record of an accepted box, from its entry (already inserted in
-- this transaction): gross is net plus tare as the entry records them. A
-- station without a name goes by the entry's terminal: a box is never
-- refused for the log's sake.
CREATE OR REPLACE FUNCTION vorka_pcp.registrar_pesagem(
  p_estacao text, p_id_lote_entrada numeric, p_id_pre_etiqueta numeric, p_balanca text, p_situacao_etiqueta text)
RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE r vorka_pcp.registro_pesagem;
BEGIN
  SELECT coalesce(nullif(p_estacao, ''), le.nome_terminal, ''), NULL, 'pesagem', le.id_lote_entrada, le.numero_caixa, p_id_pre_etiqueta, le.id_linha_producao,
         le.sequencial_produto, pr.codigo_produto,
         coalesce(le.peso, 0) + coalesce(le.tara_total, 0), coalesce(le.tara_total, 0), coalesce(le.peso, 0),
         NULL, nullif(p_balanca, ''), p_situacao_etiqueta
    INTO r.estacao, r.numero, r.tipo, r.id_lote_entrada, r.numero_caixa, r.id_pre_etiqueta, r.id_linha_producao,
         r.sequencial_produto, r.codigo_produto, r.peso_bruto, r.tara, r.peso_liquido,
         r.data_hora, r.balanca, r.situacao_etiqueta
    FROM vorka_pcp.lote_entrada le
    LEFT JOIN vorka_ven.produto pr ON pr.sequencial_produto = le.sequencial_produto
   WHERE le.id_lote_entrada = p_id_lote_entrada;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'registro de pesagem: entrada % não encontrada', p_id_lote_entrada;
  END IF;
  RETURN vorka_pcp.registro_pesagem_anexar(r);
END $$;

-- A change of a box's label status: a new record in the chain of the station
-- that weighed the box, repeating its weighing fields. Boxes weighed before
-- the log existed have no chain to join: nothing is appended (null).
CREATE OR REPLACE FUNCTION vorka_pcp.registrar_etiqueta(p_id_lote_entrada numeric, p_situacao_etiqueta text)
RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE r vorka_pcp.registro_pesagem;
BEGIN
  SELECT p.* INTO r FROM vorka_pcp.registro_pesagem p
   WHERE p.id_lote_entrada = p_id_lote_entrada AND p.tipo = 'pesagem'
   ORDER BY p.data_hora DESC, p.numero DESC LIMIT 1;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  r.tipo := 'etiqueta';
  r.situacao_etiqueta := p_situacao_etiqueta;
  RETURN vorka_pcp.registro_pesagem_anexar(r);
END $$;

-- Records are never changed: only the table's owner (who can rewrite it
-- anyway) gets past this; the application's role has no UPDATE or DELETE
-- either.
CREATE OR REPLACE FUNCTION vorka_pcp.registro_pesagem_imutavel() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_class c JOIN pg_roles o ON o.oid = c.relowner
                  WHERE c.oid = TG_RELID AND o.rolname = current_user) THEN
    RAISE EXCEPTION 'o registro de pesagem não pode ser alterado nem apagado (%)', TG_OP
      USING ERRCODE = '42501';
  END IF;
  IF TG_OP = 'TRUNCATE' THEN
    RETURN NULL;
  END IF;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END $$;

DROP TRIGGER IF EXISTS registro_pesagem_imutavel ON vorka_pcp.registro_pesagem;
CREATE TRIGGER registro_pesagem_imutavel BEFORE UPDATE OR DELETE ON vorka_pcp.registro_pesagem
  FOR EACH ROW EXECUTE FUNCTION vorka_pcp.registro_pesagem_imutavel();
DROP TRIGGER IF EXISTS registro_pesagem_imutavel_truncate ON vorka_pcp.registro_pesagem;
CREATE TRIGGER registro_pesagem_imutavel_truncate BEFORE TRUNCATE ON vorka_pcp.registro_pesagem
  FOR EACH STATEMENT EXECUTE FUNCTION vorka_pcp.registro_pesagem_imutavel();

REVOKE ALL ON vorka_pcp.registro_pesagem FROM PUBLIC;
REVOKE UPDATE, DELETE, TRUNCATE ON vorka_pcp.registro_pesagem FROM vorka_user;
GRANT SELECT, INSERT ON vorka_pcp.registro_pesagem TO vorka_user;
GRANT EXECUTE ON FUNCTION vorka_pcp.registro_pesagem_campo(text, text),
                          vorka_pcp.registro_pesagem_canonico(vorka_pcp.registro_pesagem),
                          vorka_pcp.registro_pesagem_anexar(vorka_pcp.registro_pesagem),
                          vorka_pcp.registrar_pesagem(text, numeric, numeric, text, text),
                          vorka_pcp.registrar_etiqueta(numeric, text) TO vorka_user;

-- Stations that append to the log need it.
INSERT INTO vorka.versao_esquema (versao, descricao) VALUES (2, 'weighing log')
  ON CONFLICT (versao) DO NOTHING;
