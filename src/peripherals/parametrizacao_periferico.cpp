/*
 * Loads the peripheral settings of one workstation from a single database row into a plain struct.
 * Small conversion helpers turn each column into a number, text, flag or enum value, so a NULL or
 * unreadable value becomes a fixed fallback instead of an error. The loader runs its query with
 * station, company and scale item as parameters and copies the columns one by one. Nothing is
 * cached, so a changed setting is seen only after another load.
 */
#include "peripherals/parametrizacao_periferico.h"

#include "common/banco.h"

#include <cmath>

namespace vorka {

namespace {

// Integer reading of a column: NULL and non-numbers are 0; fractions round.
qint32 inteiro(const QVariant& v) {
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return 0;
    // Limits are applied before narrowing, because a 32-bit integer could not hold the value:
    // 3000000000 becomes 2147483647.
    if (d >= 2147483647.0) return 2147483647;
    // The lowest value is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int literal.
    if (d <= -2147483648.0) return -2147483647 - 1;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return qint32(std::llround(d));
}
// Clamps instead of wrapping, so 40000 becomes 32767 and not a negative number.
qint16 inteiro16(const QVariant& v) { return qint16(qBound<qint32>(-32768, inteiro(v), 32767)); }
// Same fallbacks as inteiro, but the fraction is kept and there is no clamping to an integer
// range.
double real(const QVariant& v) {
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}
QString texto(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
QString maiusculo(const QVariant& v) { return texto(v).toUpper(); }
// Goes through the rounding of inteiro, so 0.6 counts as true, while 2, -1 and NULL count as
// false.
bool um(const QVariant& v) { return inteiro(v) == 1; }

}  // namespace

// After upper-casing, the whole text must match, accent included. A text that matches no case, an
// empty one too, ends as ppEspaco.
TParidadePeriferico ParidadeDeTexto(const QString& t) {
    const QString s = t.toUpper();
    if (s == u"NENHUM") return ppNenhum;
    if (s == u"PAR") return ppPar;
    if (s == u"ÍMPAR") return ppImpar;
    if (s == u"MARCA") return ppMarca;
    return ppEspaco;
}

// Text that is neither of the two known words, an empty one included, means no flow control.
TControleFluxo ControleFluxoDeTexto(const QString& t) {
    const QString s = t.toUpper();
    if (s == u"HARDWARE") return cfHardware;
    if (s == u"SOFTWARE") return cfSoftware;
    return cfNenhum;
}

void CarregarParametrizacaoPeriferico(qint32 codigoEmpresa, const QString& estacao, qint32 itemBalanca,
                                      TParametrizacaoPeriferico& p) {
    // Resetting first keeps values of a previously loaded item out of a reused struct. If opening
    // the query then raises, the caller is left with the defaults.
    p = TParametrizacaoPeriferico();
    Consulta q;
    q.Recurso(QStringLiteral("Q_RotinasBalanca"));
    q.Bind(QStringLiteral("NOME_ESTACAO"), estacao);
    q.Bind(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    q.Bind(QStringLiteral("ITEM_BALANCA"), itemBalanca);
    q.Open();
    // With no matching row, Parametrizado stays false, which tells a missing setup apart from a
    // row full of zeros.
    if (q.Eof()) return;
    // Reads a column of the current row. The query is captured by reference, so this helper must
    // not outlive the function.
    auto c = [&q](const char* nome) { return q.Campo(QString::fromLatin1(nome)); };

    p.Parametrizado = true;
    p.ArmazenaBuffer = um(c("ARMAZENA_BUFFER"));
    p.Balanca = maiusculo(c("NOME_MODELO_BALANCA"));
    p.TipoRotinaBalanca = maiusculo(c("ROTINA"));
    p.PortaComunicacao = maiusculo(c("PORTA"));
    p.TempoEspera = inteiro(c("SLEEP"));
    // Only the first character is kept; an empty column stays empty.
    p.CaracterEstab = texto(c("CARACTER_ESTAB")).left(1);
    p.CaracterOsc = texto(c("CARACTER_ZERADA")).left(1);
    p.MascaraStringPeso = texto(c("MASCARA_STRING_PESO"));
    // The struct's default of 1 survives only when there is no row; a NULL here gives 0. The same
    // holds for the next field.
    p.UtilizaEstabilizacaoBalanca = inteiro(c("UTILIZA_ESTABILIZACAO_BALANCA"));
    p.UtilizaEstabilizacaoBalancao = inteiro(c("UTILIZA_ESTABILIZACAO_BALANCAO"));
    p.TamanhoBuffer = inteiro(c("TAMANHO_BUFFER"));
    p.TamanhoString = inteiro(c("TAMANHO_STRING"));
    p.NumeroDecimais = inteiro(c("NUMERO_DECIMAIS"));
    p.CaracterInicio = inteiro(c("INICIO_STRING"));
    p.CaracterFim = inteiro(c("FIM_STRING"));
    p.PosicoesInicioPeso = inteiro(c("POSICOES_PESO"));
    p.PosicoesInicioEstab = inteiro(c("POSICOES_ESTAB"));
    p.QuantidadeVerificacaoPeso = inteiro(c("QUANTIDADE_VERIFICACAO_PESO"));
    p.VariacaoVerificacaoPeso = inteiro(c("VARIACAO_VERIFICACAO_PESO"));
    p.BitsSegundos = inteiro(c("BITS_SEGUNDOS"));
    p.BitsDados = inteiro(c("BITS_DADOS"));
    // Read as a real number so that 1.5 stop bits are not rounded to 2.
    p.BitsParada = real(c("BITS_PARADA"));
    p.Paridade = ParidadeDeTexto(texto(c("PARIDADE")));
    p.ControleFluxo = ControleFluxoDeTexto(texto(c("CONTROLE_FLUXO")));
    p.IntervaloPeso = inteiro(c("INTERVALO_PESO"));
    // Port names are upper-cased, but the reader's type and its start and stop strings below keep
    // their case, as upper-casing would alter the characters.
    p.PortaComunicacaoLeitor = maiusculo(c("PORTA_LEITOR"));
    p.TipoLeitor = texto(c("TIPO_LEITOR"));
    p.StringInicioLeitor = texto(c("STRING_INICIO_LEITOR"));
    p.StringFimLeitor = texto(c("STRING_FIM_LEITOR"));
    p.BitsSegundosLeitor = inteiro(c("BITS_SEGUNDOS_LEITOR"));
    p.BitsDadosLeitor = inteiro(c("BITS_DADOS_LEITOR"));
    p.BitsParadaLeitor = real(c("BITS_PARADA_LEITOR"));
    p.ParidadeLeitor = ParidadeDeTexto(texto(c("PARIDADE_LEITOR")));
    p.ControleFluxoLeitor = ControleFluxoDeTexto(texto(c("CONTROLE_FLUXO_LEITOR")));
    p.EnviarFeedBackLeitorSerial = inteiro(c("ENVIAR_FEEDBACK_LEITOR_SERIAL"));
    p.FormaEnvioPeso = inteiro(c("FORMA_ENVIO_PESO"));
    p.PosicaoInicioIndicadorPesagem = inteiro(c("POSICAO_INICIO_SEQ_PESAGEM"));
    p.TamanhoIndicadorPesagem = inteiro(c("TAMANHO_SEQ_PESAGEM"));
    p.AtivaLeitor2 = inteiro(c("ATIVA_LEITOR_2"));
    p.PortaComunicacaoLeitor2 = maiusculo(c("PORTA_LEITOR_2"));
    p.TipoLeitor2 = texto(c("TIPO_LEITOR_2"));
    p.StringInicioLeitor2 = texto(c("STRING_INICIO_LEITOR_2"));
    p.StringFimLeitor2 = texto(c("STRING_FIM_LEITOR_2"));
    p.BitsSegundosLeitor2 = inteiro(c("BITS_SEGUNDOS_LEITOR_2"));
    p.BitsDadosLeitor2 = inteiro(c("BITS_DADOS_LEITOR_2"));
    p.BitsParadaLeitor2 = real(c("BITS_PARADA_LEITOR_2"));
    p.ParidadeLeitor2 = ParidadeDeTexto(texto(c("PARIDADE_LEITOR_2")));
    p.ControleFluxoLeitor2 = ControleFluxoDeTexto(texto(c("CONTROLE_FLUXO_LEITOR_2")));
    p.EnviarFeedBackLeitorSerial2 = inteiro(c("ENV_FEEDBACK_LEITOR_SERIAL_2"));
    p.PortaComunicacaoLeitorPH = maiusculo(c("PORTA_LEITOR_PH"));
    p.TipoLeitorPH = texto(c("TIPO_LEITOR_PH"));
    p.BitsSegundosLeitorPH = inteiro(c("BITS_SEGUNDOS_LEITOR_PH"));
    p.BitsDadosLeitorPH = inteiro(c("BITS_DADOS_LEITOR_PH"));
    p.BitsParadaLeitorPH = real(c("BITS_PARADA_LEITOR_PH"));
    p.ParidadeLeitorPH = ParidadeDeTexto(texto(c("PARIDADE_LEITOR_PH")));
    p.ControleFluxoLeitorPH = ControleFluxoDeTexto(texto(c("CONTROLE_FLUXO_LEITOR_PH")));
    p.TerminalPossuiLeitorPH = inteiro(c("UTILIZA_LEITOR_PH"));
    p.StringInicioLeitorPH = texto(c("STRING_INICIO_LEITOR_PH"));
    p.StringFimLeitorPH = texto(c("STRING_FIM_LEITOR_PH"));
    p.TamanhoMedicaoPH = inteiro(c("TAMANHO_MEDICAO_PH"));
    p.PosicaoInicioMedicaoPH = inteiro(c("POSICAO_INICIO_MEDICAO_PH"));
    p.NumeroDecimaisMedicaoPH = inteiro(c("NUMERO_DECIMAIS_MEDICAO_PH"));
    p.UsaSpoolImpressaoEtiqueta = um(c("USA_SPOOL_IMPRESSAO_ETIQUETA"));
    p.TerminalSemPortaSerial = inteiro(c("TERMINAL_SEM_PORTA_SERIAL"));
    p.utilizaRFID = inteiro(c("UTILIZA_RFID"));
    p.EquipClasConfirmacaoAuto = um(c("EQUIP_CLAS_CONFIRMACAO_AUTO"));
    p.EquipClasCarcIniStr = texto(c("EQUIP_CLAS_CARC_INI_STR"));
    p.EquipClasCarcFimStr = texto(c("EQUIP_CLAS_CARC_FIM_STR"));
    p.EquipClasPortaComunicacao = maiusculo(c("EQUIP_CLAS_PORTA"));
    p.EquipClasBitsSegundos = inteiro(c("EQUIP_CLAS_BITS_SEGUNDOS"));
    p.EquipClasBitsDados = inteiro(c("EQUIP_CLAS_BITS_DADOS"));
    p.EquipClasBitsParada = inteiro(c("EQUIP_CLAS_BITS_PARADA"));
    p.EquipClasParidade = ParidadeDeTexto(texto(c("EQUIP_CLAS_PARIDADE")));
    p.EquipClasControleFluxo = ControleFluxoDeTexto(texto(c("EQUIP_CLAS_CONTROLE_FLUXO")));
    p.PosicaoInicialToucinho = inteiro16(c("EQUIP_CLAS_INICIO_TOUCINHO"));
    p.TamanhoToucinho = inteiro16(c("EQUIP_CLAS_TAMANHO_TOUCINHO"));
    p.PosicaoInicialLombo = inteiro16(c("EQUIP_CLAS_INICIO_LOMBO"));
    p.TamanhoLombo = inteiro16(c("EQUIP_CLAS_TAMANHO_LOMBO"));
    p.PosicaoCarneMagra = inteiro16(c("EQUIP_CLAS_INICIO_PCM"));
    p.TamanhoCarneMagra = inteiro16(c("EQUIP_CLAS_TAMANHO_PCM"));
    p.ComandoLeituraPrix = inteiro16(c("COMANDO_LEITURA_BALANCA"));
    p.protocoloBalancaPrix = inteiro16(c("PROTOCOLO_CAPTURA_PESO"));
    p.trocarProdBalancaZerada = inteiro16(c("TROCAR_PROD_BALANCA_ZERADA"));
    // Comes from the same column as protocoloBalancaPrix, so both fields hold the same value after
    // a load.
    p.protocoloCapturaPeso = inteiro16(c("PROTOCOLO_CAPTURA_PESO"));
    p.portaImpressora1 = texto(c("PORTA_IMPRESSORA_1"));
    p.portaImpressora2 = texto(c("PORTA_IMPRESSORA_2"));
    // Kept as stored, without upper-casing. TDispositivosEstacao::BalancaRede compares it with a
    // capital "I", so the case matters.
    p.balancaComunicacao = texto(c("COMUNICACAO"));
    p.balancaIP = texto(c("IP"));
    // Read at 32 bits first, since inteiro16 would stop at 32767. The clamp then fits it to the
    // unsigned field: 70000 becomes 65535 and -1 becomes 0.
    p.balancaIpPorta = quint16(qBound<qint32>(0, inteiro(c("IP_PORTA")), 65535));
    p.terminalDIF = inteiro16(c("TERMINAL_DIF"));
    p.detectar_porta_serial = inteiro16(c("DETECTAR_PORTA_SERIAL"));
    // Read as real because inteiro would clamp an identifier above 2147483647. A double holds
    // whole numbers exactly up to 2^53.
    p.id_parametro_balanca_item = real(c("ID_PARAMETRO_BALANCA_ITEM"));
    p.id_parametro_balanca = real(c("ID_PARAMETRO_BALANCA"));
}

}  // namespace vorka
