#!/usr/bin/env python3
"""Fills the Spanish and English translations of the .ts files from the table
below (Portuguese source text -> Spanish, English). Run after lupdate:

    lupdate -no-obsolete -locations none src -ts i18n/vorka_es.ts -target-language es
    lupdate -no-obsolete -locations none src -ts i18n/vorka_en.ts -target-language en
    python3 i18n/preencher.py
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

T = {
    "● Estável": ("● Estable", "● Stable"),
    "○ Instável": ("○ Inestable", "○ Unstable"),
    "Última caixa: %1 kg": ("Última caja: %1 kg", "Last box: %1 kg"),
    "&Imprime": ("&Imprime", "&Print"),
    "&OK": ("&OK", "&OK"),
    "&Sair": ("&Salir", "E&xit"),
    "<Inserir um Título>": ("<Insertar un Título>", "<Insert a Title>"),
    "Calculando...": ("Calculando...", "Calculating..."),
    "Chave": ("Clave", "Key"),
    "Copiar informações técnicas": ("Copiar informaciones técnicas", "Copy technical information"),
    "Data": ("Fecha", "Date"),
    "Descrição": ("Descripción", "Description"),
    "Documento": ("Documento", "Document"),
    "Emissão:": ("Emisión:", "Issued:"),
    "Empresa:": ("Empresa:", "Company:"),
    "Empresa": ("Empresa", "Company"),
    "Espécie": ("Especie", "Type"),
    "Fechar a janela": ("Cerrar la ventana", "Close the window"),
    "Fechar a tela": ("Cerrar la pantalla", "Close the screen"),
    "Fechar": ("Cerrar", "Close"),
    "Imprime": ("Imprime", "Print"),
    "Imprimir o relatório": ("Imprimir el informe", "Print the report"),
    "Inconsistências Contábeis": ("Inconsistencias Contables", "Accounting Inconsistencies"),
    "Ir para a página ...": ("Ir a la página ...", "Go to page ..."),
    "Ir para página ...": ("Ir a página ...", "Go to page ..."),
    "Largura da Página": ("Ancho de la Página", "Page Width"),
    "Mensagem": ("Mensaje", "Message"),
    "Pag.:": ("Pág.:", "Page:"),
    "Período:": ("Período:", "Period:"),
    "Primeira página": ("Primera página", "First page"),
    "Próxima página": ("Página siguiente", "Next page"),
    "Página %1 de %2": ("Página %1 de %2", "Page %1 of %2"),
    "Página Inteira": ("Página Entera", "Whole Page"),
    "Página anterior": ("Página anterior", "Previous page"),
    "Relação Inconsistências Contabilização": ("Relación Inconsistencias Contabilización", "Accounting Inconsistencies Report"),
    "Sair": ("Salir", "Exit"),
    "Tamanho Normal": ("Tamaño Normal", "Normal Size"),
    "Visualização": ("Visualización", "Preview"),
    "Zoom": ("Zoom", "Zoom"),
    "Última página": ("Última página", "Last page"),
    # Automated production window
    "Produção Automática - Asuan": ("Producción Automática - Asuan", "Automatic Production - Asuan"),
    "Produção Automática - Conexão Balança/Leitor Serial": (
        "Producción Automática - Conexión Balanza/Lector Serial",
        "Automatic Production - Scale/Serial Reader Connection"),
    "Linha de Produção": ("Línea de Producción", "Production Line"),
    "Data de Produção": ("Fecha de Producción", "Production Date"),
    "Estação de Trabalho": ("Estación de Trabajo", "Workstation"),
    "Iniciar": ("Iniciar", "Start"),
    "Parar": ("Parar", "Stop"),
    "Parado": ("Parado", "Stopped"),
    "Atualiza Informações": ("Actualiza Informaciones", "Refresh Information"),
    "Tabela de Erros PLC/ERP": ("Tabla de Errores PLC/ERP", "PLC/ERP Error Table"),
    "Última etiqueta impressa": ("Última etiqueta impresa", "Last printed label"),
    "Comandos não desenhados: %1": ("Comandos no dibujados: %1", "Commands not drawn: %1"),
    "Legendas:": ("Leyendas:", "Legend:"),
    "Erros gerais": ("Errores generales", "General errors"),
    "Caixa já utilizada": ("Caja ya utilizada", "Box already used"),
    "- Parar Automação Asuan": ("- Parar Automatización Asuan", "- Stop Asuan Automation"),
    "Reiniciar Processo Automaticamente": ("Reiniciar Proceso Automáticamente", "Restart Process Automatically"),
    "Monitorar": ("Monitorear", "Monitor"),
    "Aguardando iniciar o processo...": ("Esperando iniciar el proceso...", "Waiting to start the process..."),
    "Aguardando a pesagem...": ("Esperando el pesaje...", "Waiting for weighing..."),
    "Finalizando Processo": ("Finalizando Proceso", "Finishing Process"),
    "Registro": ("Registro", "Record"),
    "Serial": ("Serial", "Serial"),
    "Produto": ("Producto", "Product"),
    "Peso Bruto": ("Peso Bruto", "Gross Weight"),
    "Tara": ("Tara", "Tare"),
    "Peso Liquido": ("Peso Líquido", "Net Weight"),
    "Qtd": ("Cant", "Qty"),
    "OP": ("OP", "PO"),
    "Número": ("Número", "Number"),
    "Tabela de Erros do PLC / ERP": ("Tabla de Errores del PLC / ERP", "PLC / ERP Error Table"),
    "Código DataMatrix": ("Código DataMatrix", "DataMatrix Code"),
    "Descrição do Erro": ("Descripción del Error", "Error Description"),
    "Página %1 de %2 ": ("Página %1 de %2 ", "Page %1 of %2 "),
    "Data/hora do servidor é muito diferente do computador local.": (
        "La fecha/hora del servidor es muy diferente de la computadora local.",
        "The server's date/time is very different from the local computer."),
    "Produção Automática": ("Producción Automática", "Automatic Production"),
    "VORKA - Produção Automática": ("VORKA - Producción Automática", "VORKA - Automatic Production"),
    "Aviso": ("Aviso", "Warning"),
    "Não foi possível iniciar a impressão do relatório.": (
        "No fue posible iniciar la impresión del informe.", "The report could not be printed."),
    "Nenhuma impressora instalada.": ("Ninguna impresora instalada.", "No printer installed."),
    "Etiqueta não impressa": ("Etiqueta no impresa", "Label not printed"),
    "Etiqueta reprovada na verificação: %1": ("Etiqueta rechazada en la verificación: %1", "Label rejected by verification: %1"),
    "Reimprimir Etiqueta": ("Reimprimir Etiqueta", "Reprint Label"),
    "Reimprimir": ("Reimprimir", "Reprint"),
    "Selecione na grade o registro da caixa.": ("Seleccione en la tabla el registro de la caja.", "Select the box's record in the grid."),
    "O registro selecionado não é de uma caixa gravada.": (
        "El registro seleccionado no es de una caja grabada.", "The selected record is not a recorded box."),
    "Caixas sem etiqueta impressa": ("Cajas sin etiqueta impresa", "Boxes without a printed label"),
    "Todas as caixas de hoje têm etiqueta impressa.": (
        "Todas las cajas de hoy tienen etiqueta impresa.", "Every box of today has its label printed."),
    "Caixas de hoje sem etiqueta impressa confirmada: %1 (%2)": (
        "Cajas de hoy sin etiqueta impresa confirmada: %1 (%2)", "Boxes of today without a confirmed printed label: %1 (%2)"),
    "Situação": ("Situación", "Status"),
    "Falhou": ("Falló", "Failed"),
    "Desconhecida": ("Desconocida", "Unknown"),
    "Aceitas": ("Aceptadas", "Accepted"),
    "Acima da faixa": ("Sobre la banda", "Above band"),
    "Aguardando impressora: %1": ("Esperando la impresora: %1", "Waiting for the printer: %1"),
    "Arquivos CSV (*.csv)": ("Archivos CSV (*.csv)", "CSV files (*.csv)"),
    "Caixas na última hora": ("Cajas en la última hora", "Boxes in the last hour"),
    "Caixas por hora no dia": ("Cajas por hora en el día", "Boxes per hour over the day"),
    "Caixas por quarto de hora": ("Cajas por cuarto de hora", "Boxes per quarter-hour"),
    "Caixas": ("Cajas", "Boxes"),
    "Caixas/hora: última hora %1 · dia %2": ("Cajas/hora: última hora %1 · día %2", "Boxes/hour: last hour %1 · day %2"),
    "Clique ignorado: menos de um segundo depois da última mudança": (
        "Clic ignorado: menos de un segundo después del último cambio", "Click ignored: less than a second after the last change"),
    "Código": ("Código", "Code"),
    "Desvio padrão": ("Desviación estándar", "Standard deviation"),
    "Desvio": ("Desviación", "Std. dev."),
    "Estatísticas do dia": ("Estadísticas del día", "Statistics of the day"),
    "Etiqueta": ("Etiqueta", "Label"),
    "Etiquetas não impressas": ("Etiquetas no impresas", "Labels not printed"),
    "Excesso kg": ("Exceso kg", "Giveaway kg"),
    "Excesso médio kg": ("Exceso medio kg", "Mean giveaway kg"),
    "Excesso médio": ("Exceso medio", "Mean giveaway"),
    "Exportar CSV": ("Exportar CSV", "Export CSV"),
    "Exportar os registros e as estatísticas do dia em CSV": (
        "Exportar los registros y las estadísticas del día en CSV", "Export the day's records and statistics as CSV"),
    "Indicador": ("Indicador", "Figure"),
    "Kg líquidos": ("Kg netos", "Net kg"),
    "Leituras %1 · Aceitas %2 (%3) · Rejeitadas %4 · Etiquetas não impressas %5": (
        "Lecturas %1 · Aceptadas %2 (%3) · Rechazadas %4 · Etiquetas no impresas %5",
        "Readings %1 · Accepted %2 (%3) · Rejected %4 · Labels not printed %5"),
    "Leituras": ("Lecturas", "Readings"),
    "Linha aguardando o Ok da mensagem da impressora": (
        "Línea esperando el Ok del mensaje de la impresora", "Line waiting for the Ok of the printer's message"),
    "Linha": ("Línea", "Line"),
    "Lote": ("Lote", "Lot"),
    "Mostrar ou ocultar as estatísticas": ("Mostrar u ocultar las estadísticas", "Show or hide the statistics"),
    "Máximo": ("Máximo", "Maximum"),
    "Média": ("Media", "Mean"),
    "Mínimo": ("Mínimo", "Minimum"),
    "Parar (aguardando Ok)": ("Parar (esperando Ok)", "Stop (waiting for Ok)"),
    "Parte": ("Proporción", "Share"),
    "Quantidade": ("Cantidad", "Quantity"),
    "Registros gravados em %1 e estatísticas em %2.": (
        "Registros grabados en %1 y estadísticas en %2.", "Records written to %1 and statistics to %2."),
    "Reinício automático em %1 ms": ("Reinicio automático en %1 ms", "Automatic restart in %1 ms"),
    "Rejeitadas": ("Rechazadas", "Rejected"),
    "falhou": ("falló", "failed"),
    "impressa": ("impresa", "printed"),
    "pendente": ("pendiente", "pending"),
}


def preencher(arquivo: Path, indice: int) -> int:
    arvore = ET.parse(arquivo)
    faltando = 0
    for msg in arvore.getroot().iter("message"):
        origem = msg.find("source").text or ""
        trad = msg.find("translation")
        if origem in T:
            trad.text = T[origem][indice]
            trad.attrib.pop("type", None)
        else:
            faltando += 1
            print(f"{arquivo.name}: no translation for {origem!r}", file=sys.stderr)
    arvore.write(arquivo, encoding="utf-8", xml_declaration=True)
    return faltando


if __name__ == "__main__":
    pasta = Path(__file__).resolve().parent
    n = preencher(pasta / "vorka_es.ts", 0) + preencher(pasta / "vorka_en.ts", 1)
    sys.exit(1 if n else 0)
