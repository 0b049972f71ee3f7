-- General objects of the VORKA host.

-- Rows the host leaves for the library's session. Each database session sees
-- only its own rows, as with the host's session-private table.
CREATE TABLE vorka.vorka_session_dados (
  sessao   integer NOT NULL DEFAULT pg_backend_pid(),
  name     varchar(200) NOT NULL,
  c_value  varchar(4000),
  n_value  numeric
);
CREATE INDEX vorka_session_dados_sessao ON vorka.vorka_session_dados (sessao, name);
CREATE VIEW vorka.vorka_session AS
  SELECT name, c_value, n_value FROM vorka.vorka_session_dados WHERE sessao = pg_backend_pid();

-- General configuration, one row.
CREATE TABLE vorka.config_vorka (
  id                 smallint PRIMARY KEY DEFAULT 1 CHECK (id = 1),
  utiliza_rendimento smallint NOT NULL DEFAULT 0
);

-- Scratch lists for IN conditions; private to the database session.
CREATE TABLE vorka.clausula_in_dados (
  sessao    integer NOT NULL DEFAULT pg_backend_pid(),
  chave     integer NOT NULL,
  numero    numeric,
  data      timestamp,
  caracter  varchar(4000)
);
CREATE INDEX clausula_in_dados_chave ON vorka.clausula_in_dados (sessao, chave);
CREATE VIEW vorka.clausula_in AS
  SELECT chave, numero, data, caracter FROM vorka.clausula_in_dados WHERE sessao = pg_backend_pid();

-- Companies a user may see.
CREATE TABLE vorka.empresas_permitidas (
  usuario        varchar(60) NOT NULL,
  codigo_empresa numeric NOT NULL,
  PRIMARY KEY (usuario, codigo_empresa)
);

-- Current company of the database session.
CREATE FUNCTION vorka.pkg_vorka_set_empresa(p_empresa numeric) RETURNS void
LANGUAGE sql AS $$ SELECT set_config('vorka.empresa', p_empresa::text, false) $$;

CREATE FUNCTION vorka.pkg_vorka_get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT nullif(current_setting('vorka.empresa', true), '')::numeric $$;

-- Session formats the library relies on: day/month dates.
CREATE FUNCTION vorka.set_nls_parameters() RETURNS void
LANGUAGE sql AS $$ SELECT set_config('DateStyle', 'ISO, DMY', false) $$;

-- The role password is checked against a stored hash; no row means the role
-- has no password.
CREATE TABLE vorka.papel_senha (
  papel       varchar(60) PRIMARY KEY,
  hash_senha  bytea NOT NULL
);
REVOKE ALL ON vorka.papel_senha FROM PUBLIC;

CREATE FUNCTION vorka.habilitar_papel(p_senha text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE h bytea;
BEGIN
  SELECT hash_senha INTO h FROM vorka.papel_senha WHERE papel = 'VORKA_USER';
  IF FOUND AND (p_senha IS NULL OR sha256(convert_to(p_senha, 'UTF8')) <> h) THEN
    RAISE EXCEPTION 'senha inválida para o papel VORKA_USER' USING ERRCODE = '28P01';
  END IF;
END $$;

-- Translation of raw database errors into the operator's words. The first
-- pattern (lowest prioridade) that matches the raw text wins.
CREATE TABLE vorka.erro_traducao (
  id          serial PRIMARY KEY,
  prioridade  integer NOT NULL DEFAULT 100,
  padrao      text NOT NULL,      -- POSIX regular expression, case-insensitive
  mensagem    text NOT NULL       -- may use \1.. for captured groups
);

CREATE FUNCTION vorka.pkg_erro_mensagem_erro(p_mensagem text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE r record;
BEGIN
  IF p_mensagem IS NULL THEN RETURN NULL; END IF;
  FOR r IN SELECT padrao, mensagem FROM vorka.erro_traducao ORDER BY prioridade, id LOOP
    IF p_mensagem ~* r.padrao THEN
      RETURN regexp_replace(p_mensagem, '^.*?(?:' || r.padrao || ').*$', r.mensagem, 'i');
    END IF;
  END LOOP;
  RETURN p_mensagem;
END $$;

INSERT INTO vorka.erro_traducao (prioridade, padrao, mensagem) VALUES
 (10, 'duplicate key value violates unique constraint "([^"]+)"', 'Registro já cadastrado (restrição \1).'),
 (10, 'violates foreign key constraint "([^"]+)".*is still referenced', 'Registro não pode ser excluído: existem registros dependentes (restrição \1).'),
 (11, 'violates foreign key constraint "([^"]+)"', 'Registro relacionado não encontrado (restrição \1).'),
 (10, 'null value in column "([^"]+)"', 'Campo obrigatório não informado: \1.'),
 (10, 'value too long for type', 'Valor maior que o tamanho permitido para o campo.'),
 (10, 'violates check constraint "([^"]+)"', 'Valor não permitido (restrição \1).'),
 (10, 'deadlock detected', 'Registro bloqueado por outro usuário. Tente novamente.'),
 (10, 'could not obtain lock', 'Registro bloqueado por outro usuário. Tente novamente.'),
 (10, 'permission denied for ([a-z]+) ([A-Za-z_0-9.]+)', 'Usuário sem permissão de acesso a \2.'),
 (20, 'could not connect to server|connection to server .* failed|server closed the connection|no connection to the server', 'Sem conexão com o banco de dados. Verifique a rede e tente novamente.'),
 (20, 'division by zero', 'Divisão por zero.'),
 (20, 'invalid input syntax for type ([a-z ]+)', 'Valor inválido para o tipo \1.');
