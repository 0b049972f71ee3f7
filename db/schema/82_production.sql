-- Tables, columns and functions the reading thread needs. Written so that it
-- only adds what the plant schema does not have yet.

CREATE TABLE IF NOT EXISTS vorka_pcp.linha_producao ();
ALTER TABLE vorka_pcp.linha_producao
  ADD COLUMN IF NOT EXISTS id_linha_producao numeric,
  ADD COLUMN IF NOT EXISTS codigo_empresa numeric,
  ADD COLUMN IF NOT EXISTS descricao varchar(200),
  ADD COLUMN IF NOT EXISTS ativa numeric DEFAULT 1,
  ADD COLUMN IF NOT EXISTS utiliza_esteira_automatizada numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS fornecedor_esteira_automat varchar(60),
  ADD COLUMN IF NOT EXISTS tipo_processo varchar(5),
  ADD COLUMN IF NOT EXISTS codigo_fabrica varchar(20),
  ADD COLUMN IF NOT EXISTS codigo_almoxarifado_producao numeric,
  ADD COLUMN IF NOT EXISTS desativar_controle_pc_produz numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS permite_selecionar_op numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS timeout_pesagem numeric,
  ADD COLUMN IF NOT EXISTS imprime_etiqueta_erro numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS id_layout_pre_etq_erro numeric,
  ADD COLUMN IF NOT EXISTS id_layout_pre_etq_produto numeric,
  ADD COLUMN IF NOT EXISTS id_layout_pre_etq_quantidade numeric,
  ADD COLUMN IF NOT EXISTS lote_abate_etiqueta_op_destino numeric,
  ADD COLUMN IF NOT EXISTS informar_qtde_pecas numeric,
  ADD COLUMN IF NOT EXISTS possui_etapas_producao numeric,
  ADD COLUMN IF NOT EXISTS localiza_op_said_prod_codbarra numeric,
  ADD COLUMN IF NOT EXISTS identifica_produto_produzir numeric,
  ADD COLUMN IF NOT EXISTS permite_alt_dt_impres_sd_prd numeric,
  ADD COLUMN IF NOT EXISTS id_layout_etq_entrada_desossa numeric,
  ADD COLUMN IF NOT EXISTS host_automatizacao varchar(100),
  ADD COLUMN IF NOT EXISTS port_automatizacao numeric;

CREATE TABLE IF NOT EXISTS vorka_pcp.usuario_linha_producao ();
ALTER TABLE vorka_pcp.usuario_linha_producao
  ADD COLUMN IF NOT EXISTS id_linha_producao numeric,
  ADD COLUMN IF NOT EXISTS usuario varchar(60);

CREATE TABLE IF NOT EXISTS vorka_pcp.parametros ();
ALTER TABLE vorka_pcp.parametros
  ADD COLUMN IF NOT EXISTS codigo_empresa numeric,
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS utiliza_controle_producao numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS producao varchar(10),
  ADD COLUMN IF NOT EXISTS reprocessamento varchar(10),
  ADD COLUMN IF NOT EXISTS reclassificacao varchar(10),
  ADD COLUMN IF NOT EXISTS miudos varchar(10),
  ADD COLUMN IF NOT EXISTS desossa varchar(10),
  ADD COLUMN IF NOT EXISTS hora_inicio_dia timestamp,
  ADD COLUMN IF NOT EXISTS atualiza_tara_embalagem numeric,
  ADD COLUMN IF NOT EXISTS informar_layout_reprocesso numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS impressao_automatica_producao numeric,
  ADD COLUMN IF NOT EXISTS impressao_automatica_miudos numeric,
  ADD COLUMN IF NOT EXISTS impressao_automatica_tendal numeric,
  ADD COLUMN IF NOT EXISTS sql_carne_com_osso varchar(4000),
  ADD COLUMN IF NOT EXISTS utiliza_estocagem_producao numeric,
  ADD COLUMN IF NOT EXISTS utiliza_estocagem_miudos numeric,
  ADD COLUMN IF NOT EXISTS tipo_mov_industrializado varchar(10),
  ADD COLUMN IF NOT EXISTS tara_carretilha numeric,
  ADD COLUMN IF NOT EXISTS tara_gancheira numeric,
  ADD COLUMN IF NOT EXISTS desmontar_pallet_ler_etq_exp numeric,
  ADD COLUMN IF NOT EXISTS imprime_lote_abate_testeira numeric,
  ADD COLUMN IF NOT EXISTS utiliza_controle_paradas numeric,
  ADD COLUMN IF NOT EXISTS id_motivo_estorno numeric;

CREATE TABLE IF NOT EXISTS vorka_pcp.parametro_numero_etiqueta ();
ALTER TABLE vorka_pcp.parametro_numero_etiqueta
  ADD COLUMN IF NOT EXISTS codigo_empresa numeric,
  ADD COLUMN IF NOT EXISTS formato_numero_caixa varchar(30),
  ADD COLUMN IF NOT EXISTS imprime_empresa numeric DEFAULT 0;

CREATE TABLE IF NOT EXISTS vorka_pec.parametros ();
ALTER TABLE vorka_pec.parametros
  ADD COLUMN IF NOT EXISTS codigo_empresa numeric,
  ADD COLUMN IF NOT EXISTS habilitado_ue numeric;

ALTER TABLE vorka_fis.empresa ADD COLUMN IF NOT EXISTS sif numeric;

CREATE TABLE IF NOT EXISTS vorka_pcp.pre_etiqueta ();
ALTER TABLE vorka_pcp.pre_etiqueta
  ADD COLUMN IF NOT EXISTS id_pre_etiqueta numeric,
  ADD COLUMN IF NOT EXISTS id_linha_producao numeric,
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS sequencial_produto numeric,
  ADD COLUMN IF NOT EXISTS id_lote_separacao numeric,
  ADD COLUMN IF NOT EXISTS peso_liquido numeric,
  ADD COLUMN IF NOT EXISTS tara numeric,
  ADD COLUMN IF NOT EXISTS pecas numeric,
  ADD COLUMN IF NOT EXISTS data_criacao timestamp,
  ADD COLUMN IF NOT EXISTS sequencia_etiqueta numeric,
  ADD COLUMN IF NOT EXISTS amostra varchar(1),
  ADD COLUMN IF NOT EXISTS amostra_automatica numeric,
  ADD COLUMN IF NOT EXISTS user_separacao_amostra varchar(60),
  ADD COLUMN IF NOT EXISTS data_separacao_amostra timestamp,
  ADD COLUMN IF NOT EXISTS data_coleta_amostra timestamp,
  ADD COLUMN IF NOT EXISTS ultima_etiqueta_lote numeric,
  ADD COLUMN IF NOT EXISTS id_alfa varchar(60);

CREATE TABLE IF NOT EXISTS vorka_pcp.producao_automatica ();
ALTER TABLE vorka_pcp.producao_automatica
  ADD COLUMN IF NOT EXISTS id_producao_automatica numeric,
  ADD COLUMN IF NOT EXISTS id_linha_producao numeric,
  ADD COLUMN IF NOT EXISTS id_pre_etiqueta numeric,
  ADD COLUMN IF NOT EXISTS id_lote_entrada numeric,
  ADD COLUMN IF NOT EXISTS data_producao timestamp,
  ADD COLUMN IF NOT EXISTS data_criacao timestamp,
  ADD COLUMN IF NOT EXISTS usuario_criacao varchar(60),
  ADD COLUMN IF NOT EXISTS string_plc varchar(400),
  ADD COLUMN IF NOT EXISTS mensagem_erro varchar(4000),
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS origem_automatica numeric DEFAULT 1;

-- One pre-label makes at most one production entry, whatever the station.
CREATE UNIQUE INDEX IF NOT EXISTS producao_automatica_entrada_unica
  ON vorka_pcp.producao_automatica (id_pre_etiqueta)
  WHERE id_lote_entrada IS NOT NULL AND mensagem_erro = 'Gerado Lote Entrada';

CREATE TABLE IF NOT EXISTS vorka_pcp.lote_entrada ();
ALTER TABLE vorka_pcp.lote_entrada
  ADD COLUMN IF NOT EXISTS id_lote_entrada numeric,
  ADD COLUMN IF NOT EXISTS numero_caixa varchar(30),
  ADD COLUMN IF NOT EXISTS data_producao timestamp,
  ADD COLUMN IF NOT EXISTS sequencial_produto numeric,
  ADD COLUMN IF NOT EXISTS peso numeric,
  ADD COLUMN IF NOT EXISTS tipo_movimento varchar(10),
  ADD COLUMN IF NOT EXISTS especie_movimento varchar(10),
  ADD COLUMN IF NOT EXISTS data_validade timestamp,
  ADD COLUMN IF NOT EXISTS quantidade numeric,
  ADD COLUMN IF NOT EXISTS tipo_embalagem varchar(5),
  ADD COLUMN IF NOT EXISTS tara_total numeric,
  ADD COLUMN IF NOT EXISTS estorno numeric,
  ADD COLUMN IF NOT EXISTS segunda_via numeric,
  ADD COLUMN IF NOT EXISTS reprocessamento numeric,
  ADD COLUMN IF NOT EXISTS reimpressao numeric,
  ADD COLUMN IF NOT EXISTS producao numeric,
  ADD COLUMN IF NOT EXISTS liberado numeric,
  ADD COLUMN IF NOT EXISTS codigo_almoxarifado numeric,
  ADD COLUMN IF NOT EXISTS tara_embalagem numeric,
  ADD COLUMN IF NOT EXISTS tara_caixa numeric,
  ADD COLUMN IF NOT EXISTS data_etiqueta timestamp,
  ADD COLUMN IF NOT EXISTS usuario_criacao varchar(60),
  ADD COLUMN IF NOT EXISTS id_idioma numeric,
  ADD COLUMN IF NOT EXISTS data_impressa timestamp,
  ADD COLUMN IF NOT EXISTS sexo varchar(5),
  ADD COLUMN IF NOT EXISTS origem varchar(5),
  ADD COLUMN IF NOT EXISTS nome_terminal varchar(60),
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS id_item_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS id_parametro_lote numeric,
  ADD COLUMN IF NOT EXISTS id_linha_producao numeric,
  ADD COLUMN IF NOT EXISTS codigo_sif numeric,
  ADD COLUMN IF NOT EXISTS utiliza_processo_producao numeric,
  ADD COLUMN IF NOT EXISTS peso_recipiente numeric,
  ADD COLUMN IF NOT EXISTS qtde_vara numeric,
  ADD COLUMN IF NOT EXISTS tara_total_vara numeric,
  ADD COLUMN IF NOT EXISTS id_ordem_venda numeric,
  ADD COLUMN IF NOT EXISTS data_abate timestamp,
  ADD COLUMN IF NOT EXISTS peso_padrao_real numeric,
  ADD COLUMN IF NOT EXISTS id_processo numeric;

CREATE TABLE IF NOT EXISTS vorka_pcp.tabela_pcp ();
ALTER TABLE vorka_pcp.tabela_pcp
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS codigo_empresa numeric,
  ADD COLUMN IF NOT EXISTS descricao varchar(200),
  ADD COLUMN IF NOT EXISTS situacao varchar(1),
  ADD COLUMN IF NOT EXISTS operacao varchar(5),
  ADD COLUMN IF NOT EXISTS id_linha_producao numeric,
  ADD COLUMN IF NOT EXISTS data_programacao timestamp,
  ADD COLUMN IF NOT EXISTS prioridade numeric,
  ADD COLUMN IF NOT EXISTS data_fechamento timestamp,
  ADD COLUMN IF NOT EXISTS usuario_fechamento varchar(60),
  ADD COLUMN IF NOT EXISTS data_encerramento timestamp;

CREATE TABLE IF NOT EXISTS vorka_pcp.item_tabela_pcp ();
ALTER TABLE vorka_pcp.item_tabela_pcp
  ADD COLUMN IF NOT EXISTS id_item_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS sequencial_produto numeric,
  ADD COLUMN IF NOT EXISTS situacao varchar(1),
  ADD COLUMN IF NOT EXISTS id_processo numeric,
  ADD COLUMN IF NOT EXISTS prioridade_producao numeric,
  ADD COLUMN IF NOT EXISTS data_etiqueta timestamp,
  ADD COLUMN IF NOT EXISTS data_abate timestamp,
  ADD COLUMN IF NOT EXISTS quantidade_produzir numeric,
  ADD COLUMN IF NOT EXISTS percentual_tolerancia numeric,
  ADD COLUMN IF NOT EXISTS quantidade_produzida numeric,
  ADD COLUMN IF NOT EXISTS qtd_minima_pecas numeric,
  ADD COLUMN IF NOT EXISTS qtd_maxima_pecas numeric,
  ADD COLUMN IF NOT EXISTS dias_validade numeric,
  ADD COLUMN IF NOT EXISTS tipo_unidade_medida varchar(1),
  ADD COLUMN IF NOT EXISTS limite_minimo_peso numeric,
  ADD COLUMN IF NOT EXISTS limite_maximo_peso numeric,
  ADD COLUMN IF NOT EXISTS id_parametro_lote numeric,
  ADD COLUMN IF NOT EXISTS id_idioma numeric,
  ADD COLUMN IF NOT EXISTS id_ordem_venda numeric,
  ADD COLUMN IF NOT EXISTS tara_embalagem numeric,
  ADD COLUMN IF NOT EXISTS tara_ordem_producao numeric,
  ADD COLUMN IF NOT EXISTS imprimir_data_abate_reprocesso numeric,
  ADD COLUMN IF NOT EXISTS fator_rastreabilidade_desossa numeric,
  ADD COLUMN IF NOT EXISTS id_layout_exp numeric,
  ADD COLUMN IF NOT EXISTS id_layout_exp_reprocesso numeric,
  ADD COLUMN IF NOT EXISTS imprime_etiqueta_pallet numeric,
  ADD COLUMN IF NOT EXISTS id_layout_etiqueta_pallet numeric,
  ADD COLUMN IF NOT EXISTS quantidade_produzida_pallet numeric,
  ADD COLUMN IF NOT EXISTS unidade_produzida_pallet varchar(1),
  ADD COLUMN IF NOT EXISTS enderecar_automaticamente numeric,
  ADD COLUMN IF NOT EXISTS id_endereco_almoxarifado numeric,
  ADD COLUMN IF NOT EXISTS pallet_distinto numeric,
  ADD COLUMN IF NOT EXISTS exige_etiqueta_interna numeric,
  ADD COLUMN IF NOT EXISTS sexo varchar(5);

CREATE TABLE IF NOT EXISTS vorka_pcp.ordem_producao ();
ALTER TABLE vorka_pcp.ordem_producao
  ADD COLUMN IF NOT EXISTS id_ordem_producao numeric,
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS sif numeric,
  ADD COLUMN IF NOT EXISTS data_producao timestamp,
  ADD COLUMN IF NOT EXISTS operacao varchar(5);

CREATE TABLE IF NOT EXISTS vorka_pcp.parametro_lote ();
ALTER TABLE vorka_pcp.parametro_lote
  ADD COLUMN IF NOT EXISTS id_parametro_lote numeric,
  ADD COLUMN IF NOT EXISTS numero_lote varchar(30),
  ADD COLUMN IF NOT EXISTS operacao_lote varchar(10);

CREATE TABLE IF NOT EXISTS vorka_pcp.lote_separacao ();
ALTER TABLE vorka_pcp.lote_separacao
  ADD COLUMN IF NOT EXISTS id_lote_separacao numeric,
  ADD COLUMN IF NOT EXISTS codigo_empresa numeric,
  ADD COLUMN IF NOT EXISTS data_lote timestamp,
  ADD COLUMN IF NOT EXISTS sequencial_produto numeric,
  ADD COLUMN IF NOT EXISTS sequencia_lote numeric,
  ADD COLUMN IF NOT EXISTS peso_limite_lote numeric,
  ADD COLUMN IF NOT EXISTS peso_produzido numeric,
  ADD COLUMN IF NOT EXISTS total_amostras numeric,
  ADD COLUMN IF NOT EXISTS situacao varchar(1);

CREATE TABLE IF NOT EXISTS vorka_pcp.historico_horas_tabela_pcp ();
ALTER TABLE vorka_pcp.historico_horas_tabela_pcp
  ADD COLUMN IF NOT EXISTS id_tabela_pcp numeric,
  ADD COLUMN IF NOT EXISTS situacao varchar(1),
  ADD COLUMN IF NOT EXISTS data_hora timestamp;

CREATE TABLE IF NOT EXISTS vorka_ven.produto ();
ALTER TABLE vorka_ven.produto
  ADD COLUMN IF NOT EXISTS sequencial_produto numeric,
  ADD COLUMN IF NOT EXISTS codigo_produto varchar(20),
  ADD COLUMN IF NOT EXISTS descricao varchar(200),
  ADD COLUMN IF NOT EXISTS codigo_linha numeric,
  ADD COLUMN IF NOT EXISTS codigo_material numeric,
  ADD COLUMN IF NOT EXISTS id_embalagem numeric,
  ADD COLUMN IF NOT EXISTS permite_peso_padrao numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS tipo_peso_padrao varchar(1),
  ADD COLUMN IF NOT EXISTS peso_liquido numeric,
  ADD COLUMN IF NOT EXISTS peso_bruto numeric,
  ADD COLUMN IF NOT EXISTS variacao_peso_padrao_minimo numeric,
  ADD COLUMN IF NOT EXISTS variacao_peso_padrao_maximo numeric,
  ADD COLUMN IF NOT EXISTS tipo_classificacao varchar(5),
  ADD COLUMN IF NOT EXISTS utiliza_gancheira numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS tara_gancheira numeric,
  ADD COLUMN IF NOT EXISTS tara_carretilha numeric,
  ADD COLUMN IF NOT EXISTS tara_producao numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS dias_validade numeric,
  ADD COLUMN IF NOT EXISTS calcula_validade_sobre varchar(1);

CREATE TABLE IF NOT EXISTS vorka_ven.linha ();
ALTER TABLE vorka_ven.linha
  ADD COLUMN IF NOT EXISTS codigo_linha numeric,
  ADD COLUMN IF NOT EXISTS descricao varchar(200),
  ADD COLUMN IF NOT EXISTS origem varchar(5);

CREATE TABLE IF NOT EXISTS vorka_mat.material ();
ALTER TABLE vorka_mat.material
  ADD COLUMN IF NOT EXISTS codigo_material numeric,
  ADD COLUMN IF NOT EXISTS codigo_almoxarifado numeric,
  ADD COLUMN IF NOT EXISTS id_layout_exp numeric;

CREATE TABLE IF NOT EXISTS vorka_mat.tipo_movimentacao ();
ALTER TABLE vorka_mat.tipo_movimentacao
  ADD COLUMN IF NOT EXISTS codigo_tipo_movimentacao varchar(10),
  ADD COLUMN IF NOT EXISTS codigo_especie varchar(10);

ALTER TABLE vorka_ven.layout_exp
  ADD COLUMN IF NOT EXISTS id_idioma numeric,
  ADD COLUMN IF NOT EXISTS ativo numeric DEFAULT 1;

CREATE TABLE IF NOT EXISTS vorka_ven.embalagem ();
ALTER TABLE vorka_ven.embalagem
  ADD COLUMN IF NOT EXISTS id_embalagem numeric,
  ADD COLUMN IF NOT EXISTS peso numeric,
  ADD COLUMN IF NOT EXISTS utiliza_embalagem_plastica numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS peso_embalagem_plastica numeric;

CREATE TABLE IF NOT EXISTS vorka_ven.ordem_venda ();
ALTER TABLE vorka_ven.ordem_venda
  ADD COLUMN IF NOT EXISTS id_ordem_venda numeric,
  ADD COLUMN IF NOT EXISTS id_destino_abate numeric;

CREATE TABLE IF NOT EXISTS vorka_pec.destino_abate ();
ALTER TABLE vorka_pec.destino_abate
  ADD COLUMN IF NOT EXISTS id_destino_abate numeric,
  ADD COLUMN IF NOT EXISTS sigla varchar(20),
  ADD COLUMN IF NOT EXISTS mercado_interno numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS tipo_destino varchar(1),
  ADD COLUMN IF NOT EXISTS modelo_rastreabilidade varchar(1),
  ADD COLUMN IF NOT EXISTS utiliza_controle_peca numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS data_producao_data_abate numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS utiliza_separacao_lote numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS qtde_maxima_kg_lote numeric,
  ADD COLUMN IF NOT EXISTS formatacao_lote varchar(60),
  ADD COLUMN IF NOT EXISTS tempo_parada_lote numeric,
  ADD COLUMN IF NOT EXISTS coleta_primeira_caixa_lote numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS coleta_ultima_caixa_lote numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS coleta_aleatoria_caixa_lote numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS qtde_caixa_coleta_lote numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS utiliza_coleta_lote numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS controle_lote_por_op numeric DEFAULT 0,
  ADD COLUMN IF NOT EXISTS programado_op numeric DEFAULT 0;

ALTER TABLE vorka_ven.produto ADD COLUMN IF NOT EXISTS id_familia numeric;

-- Stored routines the statements call; created only where the plant schema
-- has none of its own.
DO $$
BEGIN
  IF to_regprocedure('vorka_ven.peso_bruto_produto(varchar,numeric,numeric,numeric,numeric)') IS NULL THEN
    -- Gross weight of a product for a number of pieces: its packaging plus
    -- the given order tare.
    EXECUTE $f$
      CREATE FUNCTION vorka_ven.peso_bruto_produto(p_codigo_produto varchar, p_peso numeric, p_qtd_pc numeric,
                                                   p_qtd_cx numeric, p_tara_ordem numeric) RETURNS numeric
      LANGUAGE sql STABLE AS $b$
        SELECT coalesce(p_peso, 0) + coalesce(nullif(p_tara_ordem, 0), max(e.peso), 0) * coalesce(p_qtd_cx, 1)
          FROM vorka_ven.produto p LEFT JOIN vorka_ven.embalagem e ON e.id_embalagem = p.id_embalagem
         WHERE p.codigo_produto = p_codigo_produto
      $b$ $f$;
  END IF;
  IF to_regprocedure('vorka_pcp.pkg_linha_producao_visualizaopturno(numeric,numeric,varchar)') IS NULL THEN
    EXECUTE $f$
      CREATE FUNCTION vorka_pcp.pkg_linha_producao_visualizaopturno(p_id_tabela_pcp numeric, p_id_linha numeric,
                                                                    p_tipo varchar) RETURNS numeric
      LANGUAGE sql STABLE AS $b$ SELECT 1::numeric $b$ $f$;
  END IF;
  IF to_regprocedure('vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(numeric)') IS NULL THEN
    EXECUTE $f$
      CREATE FUNCTION vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(p_id_tabela_pcp numeric)
      RETURNS varchar LANGUAGE sql STABLE AS $b$
        SELECT CASE (SELECT h.situacao FROM vorka_pcp.historico_horas_tabela_pcp h
                      WHERE h.id_tabela_pcp = p_id_tabela_pcp ORDER BY h.data_hora DESC LIMIT 1)
                 WHEN 'A' THEN 'Iniciada' WHEN 'S' THEN 'Iniciada' WHEN 'P' THEN 'Parada'
                 WHEN 'F' THEN 'Finalizada' ELSE 'Não Iniciada' END
      $b$ $f$;
  END IF;
  IF to_regprocedure('vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(numeric)') IS NULL THEN
    EXECUTE $f$
      CREATE FUNCTION vorka_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(p_id_tabela_pcp numeric)
      RETURNS varchar LANGUAGE sql STABLE AS $b$
        SELECT h.situacao FROM vorka_pcp.historico_horas_tabela_pcp h
         WHERE h.id_tabela_pcp = p_id_tabela_pcp ORDER BY h.data_hora DESC LIMIT 1
      $b$ $f$;
  END IF;
  IF to_regprocedure('vorka_pcp.pkg_lote_separacao_etiqueta_lote(timestamp,varchar,numeric,varchar)') IS NULL THEN
    EXECUTE $f$
      CREATE FUNCTION vorka_pcp.pkg_lote_separacao_etiqueta_lote(p_data timestamp, p_codigo_produto varchar,
                                                                 p_sequencia numeric, p_formatacao varchar)
      RETURNS varchar LANGUAGE sql STABLE AS $b$
        SELECT to_char(p_data, 'YYMMDD') || lpad(p_codigo_produto, 6, '0') || lpad(p_sequencia::text, 3, '0')
      $b$ $f$;
  END IF;
END $$;

ALTER TABLE vorka_pcp.ordem_producao ADD COLUMN IF NOT EXISTS origem varchar(5);

CREATE TABLE IF NOT EXISTS vorka_pec.pesagem_desossa ();
ALTER TABLE vorka_pec.pesagem_desossa
  ADD COLUMN IF NOT EXISTS id_pesagem_desossa numeric,
  ADD COLUMN IF NOT EXISTS id_ordem_producao numeric,
  ADD COLUMN IF NOT EXISTS sequencial_produto numeric;

-- Pieces an order item may still produce against the heads that entered its
-- order (deboning weighings), times the item's traceability factor.
DO $$
BEGIN
  IF to_regprocedure('vorka_pcp.quantidade_pc_restante(numeric,varchar)') IS NULL THEN
    EXECUTE $f$
      CREATE FUNCTION vorka_pcp.quantidade_pc_restante(p_id_item numeric, p_codigo_produto varchar) RETURNS numeric
      LANGUAGE sql STABLE AS $b$
        WITH item AS (
          SELECT i.id_tabela_pcp, coalesce(i.fator_rastreabilidade_desossa, 1) fator
            FROM vorka_pcp.item_tabela_pcp i WHERE i.id_item_tabela_pcp = p_id_item)
        SELECT round(
                 (SELECT item.fator * count(pd.*)
                    FROM vorka_pec.pesagem_desossa pd
                    JOIN vorka_pcp.ordem_producao op ON op.id_ordem_producao = pd.id_ordem_producao
                   WHERE op.id_tabela_pcp = item.id_tabela_pcp)
                 - (SELECT coalesce(sum(le.quantidade), 0)
                      FROM vorka_pcp.lote_entrada le
                      JOIN vorka_ven.produto p ON p.sequencial_produto = le.sequencial_produto
                     WHERE p.codigo_produto = p_codigo_produto AND le.id_tabela_pcp = item.id_tabela_pcp), 2)
          FROM item
      $b$ $f$;
  END IF;
END $$;
