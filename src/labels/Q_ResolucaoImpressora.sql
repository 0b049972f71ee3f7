SELECT resolucao_impressora_zebra
  FROM vorka_pcp.parametro_balanca
 WHERE codigo_empresa = :codigo_empresa
   AND estacao = :estacao
