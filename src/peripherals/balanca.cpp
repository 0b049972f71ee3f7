/*
 * Decodes the text a weighing scale sends into a weight, FPeso, and a flag saying whether it is
 * stable, FPesoEstavel. geraStringLeitura gathers incoming pieces and cuts out readings of fixed
 * length; processarString decodes one reading and absorbs any exception. Decoding takes one of two
 * ways: a fixed-position field scaled by CasasDecimaisPeso, or protocol 2, a bracketed number that
 * must repeat before it counts. The object keeps the previous weight, stability and repeat
 * counters between calls, so readings must be passed in the order they arrive.
 */
#include "peripherals/balanca.h"

#include "common/formato.h"
#include "peripherals/portas_texto.h"

#include <cmath>

namespace vorka {

namespace {

constexpr qsizetype kLimiteAcumulador = 200;
constexpr qsizetype kTamanhoLeituraRede = 25;

QString semCrLf(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

// Substring by 1-based position, tolerant of positions and lengths out of range.
QString copiar(const QString& s, qsizetype pos, qsizetype tamanho) {
    if (pos < 1) pos = 1;
    if (tamanho <= 0 || pos > s.size()) return {};
    return s.mid(pos - 1, qMin(tamanho, s.size() - pos + 1));
}

void removerPrimeiro(QString& s, QChar c) {
    const qsizetype i = s.indexOf(c);
    if (i >= 0) s.remove(i, 1);
}

// Weight field check shared by the generic and the sequence decoding: after
// the first "," and the first "." are gone, a field of digits and blanks with
// at most one more "." converts; anything else does not.
std::optional<long double> converterCampo(QString campo) {
    // Separators are dropped, not interpreted: "012.50" becomes "01250", and extrairPeso places
    // the decimals afterwards.
    removerPrimeiro(campo, u',');
    removerPrimeiro(campo, u'.');
    QString checagem = campo;
    removerPrimeiro(checagem, u'.');
    checagem.remove(u' ');
    if (SomenteNumeros(campo) != checagem) return std::nullopt;
    return TextoParaReal(campo);
}

}  // namespace

TBalanca::TBalanca() {
    ProtocoloCapturaPeso = 0;
    FPesoAnterior = 0;
    FPesoAnteriorChecagem = 0;
    // Zero switches off the length check in processar and makes geraStringLeitura use
    // kTamanhoLeituraRede.
    TamanhoBuffer = 0;
    StringProcessada = false;
    vSeqPesagemAnterior = 0;
}

QString TBalanca::extrairCaracterEstabilizacao(const QString& leitura) const {
    return copiar(semCrLf(leitura), PosicaoCaracterEstabilizacao, 1);
}

long double TBalanca::fatorCasasDecimais() const { return std::pow(10.0L, (long double)CasasDecimaisPeso); }

// With CasasDecimaisPeso 2, the field "001250" gives 1250 / 100 = 12.5. A field that does not
// convert, or a result that is not finite, yields the previous weight and leaves
// m_pesoDecodificado false.
long double TBalanca::extrairPeso(const QString& leitura) const {
    const auto v = converterCampo(copiar(semCrLf(leitura), PosicaoInicioPeso, TamanhoPeso));
    if (!v) return FPesoAnterior;
    const long double peso = *v / fatorCasasDecimais();
    m_pesoDecodificado = std::isfinite(peso);
    return m_pesoDecodificado ? peso : FPesoAnterior;
}

// Reads the weighing number up to and including the first blank and moves PosicaoInicioPeso just
// past it, so it must run before extrairPeso. For "12 00350" starting at position 1 the length is
// 3, the number 12, and the weight starts at position 4. A number that does not convert returns
// the previous one, so no new weighing is assumed.
long double TBalanca::extrairSequenciaPesagem(const QString& leitura) {
    const QString s = semCrLf(leitura);
    const QString resto = copiar(s, PosicaoInicioIndicadorPesagem, s.size() + 1);
    TamanhoIndicadorPesagem = std::int16_t(resto.indexOf(u' ') + 1);
    PosicaoInicioPeso = std::int16_t(PosicaoInicioIndicadorPesagem + TamanhoIndicadorPesagem);
    const auto v = converterCampo(copiar(s, PosicaoInicioIndicadorPesagem, TamanhoIndicadorPesagem));
    return v ? *v : vSeqPesagemAnterior;
}

long double TBalanca::extrairPesoProtocolo2(const QString& leitura) {
    QString s = semCrLf(leitura);
    removerPrimeiro(s, u'[');
    removerPrimeiro(s, u']');
    s.replace(u'.', FormatSettings().DecimalSeparator);
    // First verdict, from the leading character: a digit or minus sign means stable, "U" does not.
    // The repeat checks below can only withdraw it.
    FPesoEstavel = !s.isEmpty() && (s[0] == u'-' || (s[0] >= u'0' && s[0] <= u'9'));
    if (!s.isEmpty() && s[0] == u'U') s.remove(0, 1);  // "U" marks an unstable weight
    const auto v = TextoParaReal(s);
    if (!v) return FPesoAnterior;
    m_pesoDecodificado = true;
    const long double numero = *v;
    if (numero == FPesoAnterior) ++QuantidadeVezesPesoVerificado;
    else QuantidadeVezesPesoVerificado = 0;
    if (UtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado < QuantidadeVerificacoesPeso)
        FPesoEstavel = false;
    if (QuantidadeVerificacoesPeso == 0 && UtilizaEstabilizacaoBalanca == 0) FPesoEstavel = false;
    // FPeso still holds the weight from before this reading; processar assigns the new one after
    // the return and uses this copy to go back while the new weight is unconfirmed.
    FPesoAnterior = FPeso;
    return numero;
}

// Fallback for a reading that is refused or fails: weight and stability return together to their
// saved values.
void TBalanca::manterPesoAnterior() {
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

void TBalanca::processarString(const QVariant& leitura) {
    processarString(leitura.isNull() ? QString() : leitura.toString());
}

void TBalanca::processarString(const QString& leitura) {
    try {
        processar(leitura);
    } catch (...) {
        manterPesoAnterior();
    }
}

void TBalanca::processar(const QString& leituraRecebida) {
    StringProcessada = false;
    m_pesoDecodificado = false;
    QString leitura = leituraRecebida;

    // Counted before CR and LF are removed. With TamanhoBuffer 10, a reading of 12 characters is
    // cut to 10 and one of 8 is refused.
    if (TamanhoBuffer > 0) {
        if (leitura.size() > TamanhoBuffer) leitura.truncate(TamanhoBuffer);
        else if (leitura.size() < TamanhoBuffer) return manterPesoAnterior();
    }

    if (FormaEnvioPeso == 1) {
        // Needed on each reading, not just for the comparison: it also sets where extrairPeso
        // looks for the weight.
        const long double seq = extrairSequenciaPesagem(leitura);
        if (seq != vSeqPesagemAnterior) {
            // A new weighing begins: its first reading carries no weight yet.
            FPesoAnterior = FPeso;
            FPesoEstavel = true;
            FPeso = 0;
            QuantidadeVezesPesoVerificado = 0;
            StringProcessada = true;
            vSeqPesagemAnterior = seq;
            return;
        }
    }

    const bool protocolo2 = ProtocoloCapturaPeso == 2;
    if (protocolo2) {
        // The checks work on a copy and accept at most one of each bracket, one "." and one
        // leading "U". Two readings run together, such as "[12][13]", still hold a "[" after the
        // first pair is removed and are refused.
        QString copia = leitura;
        removerPrimeiro(copia, u'[');
        removerPrimeiro(copia, u']');
        if (copia.contains(u'[') || copia.contains(u']')) return manterPesoAnterior();
        removerPrimeiro(copia, u'.');
        if (copia.contains(u'.')) return manterPesoAnterior();
        if (copia.indexOf(u'U', 1) >= 0) return manterPesoAnterior();
        removerPrimeiro(copia, u'U');
        if (copia.contains(u'U')) return manterPesoAnterior();
        StringProcessada = true;
    }

    if (protocolo2) {
        FPeso = extrairPesoProtocolo2(leitura);
        // Confirmation: the same weight three readings in a row.
        if (FPeso == FPesoAnteriorChecagem) ++QuantidadeChecagemPeso;
        else QuantidadeChecagemPeso = 0;
        FPesoAnteriorChecagem = FPeso;
        // From weight 0, three readings of 50 take the counter to 0, 1 and 2. The first two put
        // FPeso back to 0; the third lets 50 through.
        if (QuantidadeChecagemPeso >= 2) {
            StringProcessada = true;
        } else {
            FPeso = FPesoAnterior;
            FPesoEstavelAnterior = FPesoEstavel;
            StringProcessada = false;
        }
        return;
    }

    FPeso = extrairPeso(leitura);
    // Compared before FPesoAnterior is overwritten at the end. With QuantidadeVerificacoesPeso 3,
    // a new weight counts 0, 1, 2, 3 and becomes stable on its fourth equal reading.
    if (FPeso == FPesoAnterior) ++QuantidadeVezesPesoVerificado;
    else QuantidadeVezesPesoVerificado = 0;

    if (FormaEnvioPeso == 1)
        FPesoEstavel = true;
    else if (UtilizaEstabilizacaoBalanca == 1 && extrairCaracterEstabilizacao(leitura) == CaracterPesoEstavel)
        FPesoEstavel = true;
    else if (UtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado >= QuantidadeVerificacoesPeso)
        FPesoEstavel = true;
    else
        FPesoEstavel = false;
    // With no repeats required, the count test above would pass at once, so stability is withheld
    // here. This overrides FormaEnvioPeso 1 as well, and UtilizaProtocoloPrt1 on the next line
    // overrides both, so the order matters.
    if (QuantidadeVerificacoesPeso == 0 && UtilizaEstabilizacaoBalanca == 0) FPesoEstavel = false;
    if (UtilizaProtocoloPrt1) FPesoEstavel = true;
    FPesoAnterior = FPeso;
    FPesoEstavelAnterior = FPesoEstavel;
    StringProcessada = true;
}

void TBalanca::geraStringLeitura(const QString& pedaco, QString& leitura) {
    try {
        const qsizetype n = TamanhoBuffer > 0 ? TamanhoBuffer : kTamanhoLeituraRede;
        FStringSerial += pedaco;
        // Too little text so far: `leitura` is left as it came in.
        if (FStringSerial.size() < n) return;  // bounded by n (a 16-bit length)
        const bool codigoValido = CaracterInicioString >= 0 && CaracterInicioString <= 0xFFFF;
        const qsizetype p = codigoValido ? FStringSerial.indexOf(QChar(char16_t(CaracterInicioString))) : -1;
        if (p < 0) {
            leitura.clear();
        } else if (FStringSerial.size() - (p + 1) >= n) {
            // The start character is not part of the reading. With n = 5 and "#" as start,
            // "xx#12345#12" gives "12345" and keeps "#12" for the next call; at most one reading
            // comes out per call.
            leitura = FStringSerial.mid(p + 1, n);
            FStringSerial.remove(0, p + 1 + n);
        } else {
            // Drops what precedes the start character but keeps the character itself, so the rest
            // of the reading can follow in later pieces.
            FStringSerial.remove(0, p);
            leitura.clear();
        }
        // Without a start character nothing above shortens the text, so only the newest 200
        // characters are kept.
        if (FStringSerial.size() > kLimiteAcumulador) FStringSerial = FStringSerial.right(kLimiteAcumulador);
    } catch (...) {
        FStringSerial.clear();
        leitura.clear();
    }
}

}  // namespace vorka
