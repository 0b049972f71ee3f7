-- The whole day, as the lock of Q_TravaSequenciaLote; lots written by earlier
-- versions carry the time of day.
 select max(l.sequencia_lote) sequencia_lote from vorka_pcp.lote_separacao l
  where l.data_lote >= cast(:data_lote as date) and l.data_lote < cast(:data_lote as date) + 1
