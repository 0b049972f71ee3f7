-- The schema's version. A later schema file that stations rely on inserts
-- its own number into this table, and the stations built for it check for
-- it (vorka_station --check).
CREATE TABLE IF NOT EXISTS vorka.versao_esquema (
  versao       integer PRIMARY KEY,
  descricao    text NOT NULL,
  aplicada_em  timestamptz NOT NULL DEFAULT now()
);
INSERT INTO vorka.versao_esquema (versao, descricao) VALUES (1, 'automated production station')
  ON CONFLICT (versao) DO NOTHING;
