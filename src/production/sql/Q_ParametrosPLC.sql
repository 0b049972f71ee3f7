select plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1
  from vorka_pcp.parametro_balanca
 where codigo_empresa = :codigo_empresa
   and estacao = :estacao
