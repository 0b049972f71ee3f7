-- The line's statistics count the boxes of a day whose label is not printed
-- yet from the few label rows in that state, by their date.
CREATE INDEX IF NOT EXISTS etiqueta_lote_entrada_pendente_data
  ON vorka_pcp.etiqueta_lote_entrada (data_criacao) WHERE situacao <> 'I';
