-- What became of the label of each box the station accepted. Added beside
-- the plant's tables (none of theirs changes), safe to run again on a
-- database that already has it.
--
-- situacao: 'P' requested, outcome not recorded (still printing, or the
-- station stopped before it knew: unknown); 'I' printed; 'F' failed.
CREATE TABLE IF NOT EXISTS vorka_pcp.etiqueta_lote_entrada (
  id_lote_entrada    numeric PRIMARY KEY REFERENCES vorka_pcp.lote_entrada ON DELETE CASCADE,
  situacao           char(1) NOT NULL DEFAULT 'P' CHECK (situacao IN ('P', 'I', 'F')),
  etiqueta           text,                 -- the label request, to print it again
  mensagem           varchar(4000),        -- why the last attempt failed
  impressoes         integer NOT NULL DEFAULT 0,
  data_criacao       timestamp NOT NULL DEFAULT localtimestamp,
  data_atualizacao   timestamp
);
CREATE INDEX IF NOT EXISTS etiqueta_lote_entrada_pendente
  ON vorka_pcp.etiqueta_lote_entrada (id_lote_entrada) WHERE situacao <> 'I';

-- Boxes the station recorded before labels were tracked: their outcome is unknown.
INSERT INTO vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, data_criacao)
SELECT DISTINCT pa.id_lote_entrada, 'P', coalesce(le.data_etiqueta, localtimestamp)
  FROM vorka_pcp.producao_automatica pa
  JOIN vorka_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada
 WHERE pa.mensagem_erro = 'Gerado Lote Entrada'
   AND NOT EXISTS (SELECT 1 FROM vorka_pcp.etiqueta_lote_entrada e WHERE e.id_lote_entrada = pa.id_lote_entrada);

GRANT SELECT, INSERT, UPDATE, DELETE ON vorka_pcp.etiqueta_lote_entrada TO vorka_user;
