-- What the reading thread adds to the plant schema.

-- One pre-label makes at most one production entry, whatever the station:
-- a second station recording the same box concurrently is refused here.
CREATE UNIQUE INDEX IF NOT EXISTS producao_automatica_entrada_unica
  ON vorka_pcp.producao_automatica (id_pre_etiqueta)
  WHERE id_lote_entrada IS NOT NULL AND mensagem_erro = 'Gerado Lote Entrada';

-- The grid of every line ("TODAS") reads a day's records newest first, a
-- page at a time.
CREATE INDEX IF NOT EXISTS producao_automatica_dia
  ON vorka_pcp.producao_automatica ((data_criacao::date), id_producao_automatica);
