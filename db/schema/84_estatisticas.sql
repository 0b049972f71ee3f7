-- The line's statistics count the boxes of a day whose label is not printed
-- yet from the few label rows in that state, by their date.
CREATE INDEX IF NOT EXISTS etiqueta_lote_entrada_pendente_data
  ON vorka_pcp.etiqueta_lote_entrada (data_criacao) WHERE situacao <> 'I';

-- Their boxes in the last hour (and a past day's last box) by line and time,
-- from the index alone.
CREATE INDEX IF NOT EXISTS producao_automatica_caixas_hora
  ON vorka_pcp.producao_automatica ((coalesce(id_linha_producao, 0)), data_criacao)
  WHERE mensagem_erro = 'Gerado Lote Entrada';
