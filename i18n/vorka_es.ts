<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="es">
<context>
    <name>vorka::ExibirProducaoAutomatizada</name>
    <message>
        <source>Aviso</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Data/hora do servidor é muito diferente do computador local.</source>
        <translation>La fecha/hora del servidor es muy diferente de la computadora local.</translation>
    </message>
</context>
<context>
    <name>vorka::TExportacaoCsv</name>
    <message>
        <source>Etiqueta</source>
        <translation>Etiqueta</translation>
    </message>
    <message>
        <source>Lote</source>
        <translation>Lote</translation>
    </message>
    <message>
        <source>impressa</source>
        <translation>impresa</translation>
    </message>
    <message>
        <source>falhou</source>
        <translation>falló</translation>
    </message>
    <message>
        <source>pendente</source>
        <translation>pendiente</translation>
    </message>
    <message>
        <source>Indicador</source>
        <translation>Indicador</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Clave</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Quantidade</source>
        <translation>Cantidad</translation>
    </message>
    <message>
        <source>Parte</source>
        <translation>Proporción</translation>
    </message>
    <message>
        <source>Kg líquidos</source>
        <translation>Kg netos</translation>
    </message>
    <message>
        <source>Média</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Desvio padrão</source>
        <translation>Desviación estándar</translation>
    </message>
    <message>
        <source>Mínimo</source>
        <translation>Mínimo</translation>
    </message>
    <message>
        <source>Máximo</source>
        <translation>Máximo</translation>
    </message>
    <message>
        <source>Excesso kg</source>
        <translation>Exceso kg</translation>
    </message>
    <message>
        <source>Excesso médio kg</source>
        <translation>Exceso medio kg</translation>
    </message>
    <message>
        <source>Acima da faixa</source>
        <translation>Sobre la banda</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Linha</source>
        <translation>Línea</translation>
    </message>
    <message>
        <source>Leituras</source>
        <translation>Lecturas</translation>
    </message>
    <message>
        <source>Aceitas</source>
        <translation>Aceptadas</translation>
    </message>
    <message>
        <source>Rejeitadas</source>
        <translation>Rechazadas</translation>
    </message>
    <message>
        <source>Etiquetas não impressas</source>
        <translation>Etiquetas no impresas</translation>
    </message>
    <message>
        <source>Caixas na última hora</source>
        <translation>Cajas en la última hora</translation>
    </message>
    <message>
        <source>Caixas por hora no dia</source>
        <translation>Cajas por hora en el día</translation>
    </message>
    <message>
        <source>Caixas por quarto de hora</source>
        <translation>Cajas por cuarto de hora</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Erro</name>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copiar informações técnicas</source>
        <translation>Copiar informaciones técnicas</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Global_Form5</name>
    <message>
        <source>&lt;Inserir um Título&gt;</source>
        <translation>&lt;Insertar un Título&gt;</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Preview</name>
    <message>
        <source>Visualização</source>
        <translation>Visualización</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Fechar a janela</source>
        <translation>Cerrar la ventana</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Imprime</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Imprimir el informe</translation>
    </message>
    <message>
        <source>Primeira página</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Página anterior</source>
        <translation>Página anterior</translation>
    </message>
    <message>
        <source>Próxima página</source>
        <translation>Página siguiente</translation>
    </message>
    <message>
        <source>Última página</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Ir para a página ...</source>
        <translation>Ir a la página ...</translation>
    </message>
    <message>
        <source>Largura da Página</source>
        <translation>Ancho de la Página</translation>
    </message>
    <message>
        <source>Página Inteira</source>
        <translation>Página Entera</translation>
    </message>
    <message>
        <source>Tamanho Normal</source>
        <translation>Tamaño Normal</translation>
    </message>
    <message>
        <source>Imprime</source>
        <translation>Imprime</translation>
    </message>
    <message>
        <source>Ir para página ...</source>
        <translation>Ir a página ...</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Calculando...</source>
        <translation>Calculando...</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Página %1 de %2</translation>
    </message>
</context>
<context>
    <name>vorka::TF_ProcessarContabilizacaoInconsistencia</name>
    <message>
        <source>Inconsistências Contábeis</source>
        <translation>Inconsistencias Contables</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Imprime</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Imprimir el informe</translation>
    </message>
    <message>
        <source>Empresa</source>
        <translation>Empresa</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Clave</translation>
    </message>
    <message>
        <source>Espécie</source>
        <translation>Especie</translation>
    </message>
    <message>
        <source>Documento</source>
        <translation>Documento</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Relação Inconsistências Contabilização</source>
        <translation>Relación Inconsistencias Contabilización</translation>
    </message>
    <message>
        <source>Empresa:</source>
        <translation>Empresa:</translation>
    </message>
    <message>
        <source>Período:</source>
        <translation>Período:</translation>
    </message>
    <message>
        <source>Emissão:</source>
        <translation>Emisión:</translation>
    </message>
    <message>
        <source>Pag.:</source>
        <translation>Pág.:</translation>
    </message>
</context>
<context>
    <name>vorka::TF_ProducaoAutomatizada</name>
    <message>
        <source>Tabela de Erros do PLC / ERP</source>
        <translation>Tabla de Errores del PLC / ERP</translation>
    </message>
    <message>
        <source>Código DataMatrix</source>
        <translation>Código DataMatrix</translation>
    </message>
    <message>
        <source>Descrição do Erro</source>
        <translation>Descripción del Error</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Página %1 de %2</translation>
    </message>
    <message>
        <source>VORKA - Produção Automática</source>
        <translation>VORKA - Producción Automática</translation>
    </message>
    <message>
        <source>Linha de Produção</source>
        <translation>Línea de Producción</translation>
    </message>
    <message>
        <source>Data de Produção</source>
        <translation>Fecha de Producción</translation>
    </message>
    <message>
        <source>Estação de Trabalho</source>
        <translation>Estación de Trabajo</translation>
    </message>
    <message>
        <source>Legendas:</source>
        <translation>Leyendas:</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>Errores generales</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Caja ya utilizada</translation>
    </message>
    <message>
        <source>- Parar Automação Asuan</source>
        <translation>- Parar Automatización Asuan</translation>
    </message>
    <message>
        <source>Reiniciar Processo Automaticamente</source>
        <translation>Reiniciar Proceso Automáticamente</translation>
    </message>
    <message>
        <source>Monitorar</source>
        <translation>Monitorear</translation>
    </message>
    <message>
        <source>Atualiza Informações</source>
        <translation>Actualiza Informaciones</translation>
    </message>
    <message>
        <source>Tabela de Erros PLC/ERP</source>
        <translation>Tabla de Errores PLC/ERP</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Iniciar</translation>
    </message>
    <message>
        <source>Produção Automática - Conexão Balança/Leitor Serial</source>
        <translation>Producción Automática - Conexión Balanza/Lector Serial</translation>
    </message>
    <message>
        <source>Produção Automática - Asuan</source>
        <translation>Producción Automática - Asuan</translation>
    </message>
    <message>
        <source>Aguardando iniciar o processo...</source>
        <translation>Esperando iniciar el proceso...</translation>
    </message>
    <message>
        <source>Parado</source>
        <translation>Parado</translation>
    </message>
    <message>
        <source>Aguardando a pesagem...</source>
        <translation>Esperando el pesaje...</translation>
    </message>
    <message>
        <source>Finalizando Processo</source>
        <translation>Finalizando Proceso</translation>
    </message>
    <message>
        <source>Registro</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Peso Bruto</source>
        <translation>Peso Bruto</translation>
    </message>
    <message>
        <source>Tara</source>
        <translation>Tara</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Peso Líquido</translation>
    </message>
    <message>
        <source>Qtd</source>
        <translation>Cant</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>OP</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>Etiqueta não impressa</source>
        <translation>Etiqueta no impresa</translation>
    </message>
    <message>
        <source>Linha aguardando o Ok da mensagem da impressora</source>
        <translation>Línea esperando el Ok del mensaje de la impresora</translation>
    </message>
    <message>
        <source>Aguardando impressora: %1</source>
        <translation>Esperando la impresora: %1</translation>
    </message>
    <message>
        <source>Reinício automático em %1 ms</source>
        <translation>Reinicio automático en %1 ms</translation>
    </message>
    <message>
        <source>Parar (aguardando Ok)</source>
        <translation>Parar (esperando Ok)</translation>
    </message>
    <message>
        <source>Clique ignorado: menos de um segundo depois da última mudança</source>
        <translation>Clic ignorado: menos de un segundo después del último cambio</translation>
    </message>
    <message>
        <source>Exportar CSV</source>
        <translation>Exportar CSV</translation>
    </message>
    <message>
        <source>Arquivos CSV (*.csv)</source>
        <translation>Archivos CSV (*.csv)</translation>
    </message>
    <message>
        <source>Registros gravados em %1 e estatísticas em %2.</source>
        <translation>Registros grabados en %1 y estadísticas en %2.</translation>
    </message>
    <message>
        <source>Mostrar ou ocultar as estatísticas</source>
        <translation>Mostrar u ocultar las estadísticas</translation>
    </message>
    <message>
        <source>Exportar os registros e as estatísticas do dia em CSV</source>
        <translation>Exportar los registros y las estadísticas del día en CSV</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Single_Form5</name>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cerrar la pantalla</translation>
    </message>
</context>
<context>
    <name>vorka::TPainelEstatisticas</name>
    <message>
        <source>Estatísticas do dia</source>
        <translation>Estadísticas del día</translation>
    </message>
    <message>
        <source>Caixas por quarto de hora</source>
        <translation>Cajas por cuarto de hora</translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Código</translation>
    </message>
    <message>
        <source>Leituras</source>
        <translation>Lecturas</translation>
    </message>
    <message>
        <source>Parte</source>
        <translation>Proporción</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Caixas</source>
        <translation>Cajas</translation>
    </message>
    <message>
        <source>Kg líquidos</source>
        <translation>Kg netos</translation>
    </message>
    <message>
        <source>Média</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Desvio</source>
        <translation>Desviación</translation>
    </message>
    <message>
        <source>Mínimo</source>
        <translation>Mínimo</translation>
    </message>
    <message>
        <source>Máximo</source>
        <translation>Máximo</translation>
    </message>
    <message>
        <source>Excesso kg</source>
        <translation>Exceso kg</translation>
    </message>
    <message>
        <source>Excesso médio</source>
        <translation>Exceso medio</translation>
    </message>
    <message>
        <source>Acima da faixa</source>
        <translation>Sobre la banda</translation>
    </message>
    <message>
        <source>Leituras %1 · Aceitas %2 (%3) · Rejeitadas %4 · Etiquetas não impressas %5</source>
        <translation>Lecturas %1 · Aceptadas %2 (%3) · Rechazadas %4 · Etiquetas no impresas %5</translation>
    </message>
    <message>
        <source>Caixas/hora: última hora %1 · dia %2</source>
        <translation>Cajas/hora: última hora %1 · día %2</translation>
    </message>
</context>
<context>
    <name>vorka::TPainelPeso</name>
    <message>
        <source>● Estável</source>
        <translation>● Estable</translation>
    </message>
    <message>
        <source>○ Instável</source>
        <translation>○ Inestable</translation>
    </message>
    <message>
        <source>Última caixa: %1 kg</source>
        <translation>Última caja: %1 kg</translation>
    </message>
</context>
<context>
    <name>vorka::TPreviaEtiqueta</name>
    <message>
        <source>Comandos não desenhados: %1</source>
        <translation>Comandos no dibujados: %1</translation>
    </message>
    <message>
        <source>Última etiqueta impressa</source>
        <translation>Última etiqueta impresa</translation>
    </message>
</context>
<context>
    <name>vorka::TReimpressaoEtiquetas</name>
    <message>
        <source>Reimprimir Etiqueta</source>
        <translation>Reimprimir Etiqueta</translation>
    </message>
    <message>
        <source>Selecione na grade o registro da caixa.</source>
        <translation>Seleccione en la tabla el registro de la caja.</translation>
    </message>
    <message>
        <source>O registro selecionado não é de uma caixa gravada.</source>
        <translation>El registro seleccionado no es de una caja grabada.</translation>
    </message>
    <message>
        <source>Caixas sem etiqueta impressa</source>
        <translation>Cajas sin etiqueta impresa</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Peso Líquido</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Situação</source>
        <translation>Situación</translation>
    </message>
    <message>
        <source>Reimprimir</source>
        <translation>Reimprimir</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Todas as caixas de hoje têm etiqueta impressa.</source>
        <translation>Todas las cajas de hoy tienen etiqueta impresa.</translation>
    </message>
    <message>
        <source>Caixas de hoje sem etiqueta impressa confirmada: %1 (%2)</source>
        <translation>Cajas de hoy sin etiqueta impresa confirmada: %1 (%2)</translation>
    </message>
    <message>
        <source>Falhou</source>
        <translation>Falló</translation>
    </message>
    <message>
        <source>Desconhecida</source>
        <translation>Desconocida</translation>
    </message>
</context>
<context>
    <name>vorka::TVerificacaoEtiqueta</name>
    <message>
        <source>Etiqueta reprovada na verificação: %1</source>
        <translation>Etiqueta rechazada en la verificación: %1</translation>
    </message>
</context>
</TS>