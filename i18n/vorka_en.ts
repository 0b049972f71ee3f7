<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en">
<context>
    <name>vorka::ExibirProducaoAutomatizada</name>
    <message>
        <source>Aviso</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Data/hora do servidor é muito diferente do computador local.</source>
        <translation>The server's date/time is very different from the local computer.</translation>
    </message>
</context>
<context>
    <name>vorka::TExportacaoCsv</name>
    <message>
        <source>Etiqueta</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Lote</source>
        <translation>Lot</translation>
    </message>
    <message>
        <source>impressa</source>
        <translation>printed</translation>
    </message>
    <message>
        <source>falhou</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>pendente</source>
        <translation>pending</translation>
    </message>
    <message>
        <source>Indicador</source>
        <translation>Figure</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Quantidade</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Parte</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Kg líquidos</source>
        <translation>Net kg</translation>
    </message>
    <message>
        <source>Média</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Desvio padrão</source>
        <translation>Standard deviation</translation>
    </message>
    <message>
        <source>Mínimo</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>Máximo</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Excesso kg</source>
        <translation>Giveaway kg</translation>
    </message>
    <message>
        <source>Excesso médio kg</source>
        <translation>Mean giveaway kg</translation>
    </message>
    <message>
        <source>Acima da faixa</source>
        <translation>Above band</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Linha</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Leituras</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>Aceitas</source>
        <translation>Accepted</translation>
    </message>
    <message>
        <source>Rejeitadas</source>
        <translation>Rejected</translation>
    </message>
    <message>
        <source>Etiquetas não impressas</source>
        <translation>Labels not printed</translation>
    </message>
    <message>
        <source>Caixas na última hora</source>
        <translation>Boxes in the last hour</translation>
    </message>
    <message>
        <source>Caixas por hora no dia</source>
        <translation>Boxes per hour over the day</translation>
    </message>
    <message>
        <source>Caixas por quarto de hora</source>
        <translation>Boxes per quarter-hour</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Erro</name>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copiar informações técnicas</source>
        <translation>Copy technical information</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Global_Form5</name>
    <message>
        <source>&lt;Inserir um Título&gt;</source>
        <translation>&lt;Insert a Title&gt;</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Preview</name>
    <message>
        <source>Visualização</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Fechar a janela</source>
        <translation>Close the window</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Print the report</translation>
    </message>
    <message>
        <source>Primeira página</source>
        <translation>First page</translation>
    </message>
    <message>
        <source>Página anterior</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>Próxima página</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>Última página</source>
        <translation>Last page</translation>
    </message>
    <message>
        <source>Ir para a página ...</source>
        <translation>Go to page ...</translation>
    </message>
    <message>
        <source>Largura da Página</source>
        <translation>Page Width</translation>
    </message>
    <message>
        <source>Página Inteira</source>
        <translation>Whole Page</translation>
    </message>
    <message>
        <source>Tamanho Normal</source>
        <translation>Normal Size</translation>
    </message>
    <message>
        <source>Imprime</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Ir para página ...</source>
        <translation>Go to page ...</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Calculando...</source>
        <translation>Calculating...</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
</context>
<context>
    <name>vorka::TF_ProcessarContabilizacaoInconsistencia</name>
    <message>
        <source>Inconsistências Contábeis</source>
        <translation>Accounting Inconsistencies</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Print the report</translation>
    </message>
    <message>
        <source>Empresa</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Espécie</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Documento</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Relação Inconsistências Contabilização</source>
        <translation>Accounting Inconsistencies Report</translation>
    </message>
    <message>
        <source>Empresa:</source>
        <translation>Company:</translation>
    </message>
    <message>
        <source>Período:</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>Emissão:</source>
        <translation>Issued:</translation>
    </message>
    <message>
        <source>Pag.:</source>
        <translation>Page:</translation>
    </message>
</context>
<context>
    <name>vorka::TF_ProducaoAutomatizada</name>
    <message>
        <source>Tabela de Erros do PLC / ERP</source>
        <translation>PLC / ERP Error Table</translation>
    </message>
    <message>
        <source>Código DataMatrix</source>
        <translation>DataMatrix Code</translation>
    </message>
    <message>
        <source>Descrição do Erro</source>
        <translation>Error Description</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>VORKA - Produção Automática</source>
        <translation>VORKA - Automatic Production</translation>
    </message>
    <message>
        <source>Linha de Produção</source>
        <translation>Production Line</translation>
    </message>
    <message>
        <source>Data de Produção</source>
        <translation>Production Date</translation>
    </message>
    <message>
        <source>Estação de Trabalho</source>
        <translation>Workstation</translation>
    </message>
    <message>
        <source>Legendas:</source>
        <translation>Legend:</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>General errors</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Box already used</translation>
    </message>
    <message>
        <source>- Parar Automação Asuan</source>
        <translation>- Stop Asuan Automation</translation>
    </message>
    <message>
        <source>Reiniciar Processo Automaticamente</source>
        <translation>Restart Process Automatically</translation>
    </message>
    <message>
        <source>Monitorar</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Atualiza Informações</source>
        <translation>Refresh Information</translation>
    </message>
    <message>
        <source>Tabela de Erros PLC/ERP</source>
        <translation>PLC/ERP Error Table</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Produção Automática - Conexão Balança/Leitor Serial</source>
        <translation>Automatic Production - Scale/Serial Reader Connection</translation>
    </message>
    <message>
        <source>Produção Automática - Asuan</source>
        <translation>Automatic Production - Asuan</translation>
    </message>
    <message>
        <source>Aguardando iniciar o processo...</source>
        <translation>Waiting to start the process...</translation>
    </message>
    <message>
        <source>Parado</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Aguardando a pesagem...</source>
        <translation>Waiting for weighing...</translation>
    </message>
    <message>
        <source>Finalizando Processo</source>
        <translation>Finishing Process</translation>
    </message>
    <message>
        <source>Registro</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Peso Bruto</source>
        <translation>Gross Weight</translation>
    </message>
    <message>
        <source>Tara</source>
        <translation>Tare</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Net Weight</translation>
    </message>
    <message>
        <source>Qtd</source>
        <translation>Qty</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>PO</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Etiqueta não impressa</source>
        <translation>Label not printed</translation>
    </message>
    <message>
        <source>Linha aguardando o Ok da mensagem da impressora</source>
        <translation>Line waiting for the Ok of the printer's message</translation>
    </message>
    <message>
        <source>Aguardando impressora: %1</source>
        <translation>Waiting for the printer: %1</translation>
    </message>
    <message>
        <source>Reinício automático em %1 ms</source>
        <translation>Automatic restart in %1 ms</translation>
    </message>
    <message>
        <source>Parar (aguardando Ok)</source>
        <translation>Stop (waiting for Ok)</translation>
    </message>
    <message>
        <source>Clique ignorado: menos de um segundo depois da última mudança</source>
        <translation>Click ignored: less than a second after the last change</translation>
    </message>
    <message>
        <source>Exportar CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>Arquivos CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Registros gravados em %1 e estatísticas em %2.</source>
        <translation>Records written to %1 and statistics to %2.</translation>
    </message>
    <message>
        <source>Mostrar ou ocultar as estatísticas</source>
        <translation>Show or hide the statistics</translation>
    </message>
    <message>
        <source>Exportar os registros e as estatísticas do dia em CSV</source>
        <translation>Export the day's records and statistics as CSV</translation>
    </message>
</context>
<context>
    <name>vorka::TF_Single_Form5</name>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Close the screen</translation>
    </message>
</context>
<context>
    <name>vorka::TPainelEstatisticas</name>
    <message>
        <source>Estatísticas do dia</source>
        <translation>Statistics of the day</translation>
    </message>
    <message>
        <source>Caixas por quarto de hora</source>
        <translation>Boxes per quarter-hour</translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Leituras</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>Parte</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Caixas</source>
        <translation>Boxes</translation>
    </message>
    <message>
        <source>Kg líquidos</source>
        <translation>Net kg</translation>
    </message>
    <message>
        <source>Média</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Desvio</source>
        <translation>Std. dev.</translation>
    </message>
    <message>
        <source>Mínimo</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>Máximo</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Excesso kg</source>
        <translation>Giveaway kg</translation>
    </message>
    <message>
        <source>Excesso médio</source>
        <translation>Mean giveaway</translation>
    </message>
    <message>
        <source>Acima da faixa</source>
        <translation>Above band</translation>
    </message>
    <message>
        <source>Leituras %1 · Aceitas %2 (%3) · Rejeitadas %4 · Etiquetas não impressas %5</source>
        <translation>Readings %1 · Accepted %2 (%3) · Rejected %4 · Labels not printed %5</translation>
    </message>
    <message>
        <source>Caixas/hora: última hora %1 · dia %2</source>
        <translation>Boxes/hour: last hour %1 · day %2</translation>
    </message>
</context>
<context>
    <name>vorka::TPainelPeso</name>
    <message>
        <source>● Estável</source>
        <translation>● Stable</translation>
    </message>
    <message>
        <source>○ Instável</source>
        <translation>○ Unstable</translation>
    </message>
    <message>
        <source>Última caixa: %1 kg</source>
        <translation>Last box: %1 kg</translation>
    </message>
</context>
<context>
    <name>vorka::TPreviaEtiqueta</name>
    <message>
        <source>Comandos não desenhados: %1</source>
        <translation>Commands not drawn: %1</translation>
    </message>
    <message>
        <source>Última etiqueta impressa</source>
        <translation>Last printed label</translation>
    </message>
</context>
<context>
    <name>vorka::TReimpressaoEtiquetas</name>
    <message>
        <source>Reimprimir Etiqueta</source>
        <translation>Reprint Label</translation>
    </message>
    <message>
        <source>Selecione na grade o registro da caixa.</source>
        <translation>Select the box's record in the grid.</translation>
    </message>
    <message>
        <source>O registro selecionado não é de uma caixa gravada.</source>
        <translation>The selected record is not a recorded box.</translation>
    </message>
    <message>
        <source>Caixas sem etiqueta impressa</source>
        <translation>Boxes without a printed label</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Net Weight</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Situação</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Reimprimir</source>
        <translation>Reprint</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Todas as caixas de hoje têm etiqueta impressa.</source>
        <translation>Every box of today has its label printed.</translation>
    </message>
    <message>
        <source>Caixas de hoje sem etiqueta impressa confirmada: %1 (%2)</source>
        <translation>Boxes of today without a confirmed printed label: %1 (%2)</translation>
    </message>
    <message>
        <source>Falhou</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Desconhecida</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>vorka::TVerificacaoEtiqueta</name>
    <message>
        <source>Etiqueta reprovada na verificação: %1</source>
        <translation>Label rejected by verification: %1</translation>
    </message>
</context>
</TS>