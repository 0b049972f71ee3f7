-- The schema's version. Each change of the schema that stations rely on adds
-- its number here (in the file that makes the change) and the stations built
-- for it check for it (vorka_station --check).
CREATE TABLE IF NOT EXISTS vorka.versao_esquema (
  versao       integer PRIMARY KEY,
  descricao    text NOT NULL,
  aplicada_em  timestamptz NOT NULL DEFAULT now()
);
INSERT INTO vorka.versao_esquema (versao, descricao) VALUES (1, 'automated production station')
  ON CONFLICT (versao) DO NOTHING;
