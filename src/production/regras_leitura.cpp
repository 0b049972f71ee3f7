/*
 * Turns the raw text of one reading, and values the caller has already fetched, into cut fields,
 * dates, a tare, a net weight and an error text. The raw text is a 25-character barcode followed
 * by the grams text, so the cutting functions work on fixed positions. CortarCodigos and
 * CortarPesoPecas fill the same TCamposLeitura and share erro, where a failure in the first makes
 * the second return at once. DecidirPeso needs a finished tare, such as the p_tara summed by
 * CalcularTaraPura.
 */
#include "production/regras_leitura.h"

#include "common/erros.h"
#include "common/formato.h"
#include "production/erros_producao.h"

namespace vorka {

int MilissegundosDoDia(const QDateTime& dt) {
    const QTime t = dt.time();
    return t.hour() * 3600000 + t.minute() * 60000 + t.second() * 1000 + t.msec();
}

QString CompletarZeros(const QString& texto, int largura) {
    if (texto.size() >= largura) return texto;
    return QString(largura - texto.size(), u'0') + texto;
}

TLeituraLeitor MontarLeituraLeitor(const QString& codigoBarras) {
    TLeituraLeitor r;
    if (codigoBarras.size() == 25) {
        r.resultado = codigoBarras;
    } else {
        r.resultado = LEITURA_ZERADA;
        r.erro = ERROR_0019 + QStringLiteral(": ") + codigoBarras;
    }
    // The zero text is skipped here so that its ERROR_0019 is not replaced by ERROR_0001; only a
    // 25-character barcode has its pre-label, characters 10 to 19, checked.
    if (!r.resultado.isEmpty() && r.resultado != LEITURA_ZERADA) {
        const QString pre = r.resultado.mid(9, 10);
        if (pre.isEmpty() || pre == QStringLiteral("0000000000")) r.erro = ERROR_0001;
    }
    return r;
}

QString TextoGramas(double pesoKg) { return FloatToStr(pesoKg * 1000.0) + u'g'; }

double NumeroPreEtiqueta(const QString& numeroCaixa) {
    if (numeroCaixa.trimmed().isEmpty()) return 0;
    return TextoNumerico(numeroCaixa);
}

void CortarCodigos(const QString& retorno, TCamposLeitura& c, QString& erro) {
    if (!erro.isEmpty()) return;
    const QString codigo = retorno.left(9);
    // Going through a number drops the leading zeros: "000001234" becomes "1234" and nine zeros
    // become "0", which the next check refuses. Blank text is not converted and ends as
    // ERROR_0001.
    c.codigoProduto = codigo.trimmed().isEmpty() ? QString() : FloatToStr(TextoNumerico(codigo));
    if (c.codigoProduto.isEmpty() || c.codigoProduto == QStringLiteral("0")) {
        erro = ERROR_0001;
        return;
    }
    c.numeroCaixa = retorno.mid(9, 10);
    if (c.numeroCaixa.isEmpty() || c.numeroCaixa == QStringLiteral("0000000000")) erro = ERROR_0001;
}

void CortarPesoPecas(const QString& retorno, const QString& esteira, TCamposLeitura& c, QString& erro) {
    if (!erro.isEmpty()) return;
    c.temperatura = retorno.mid(19, 1);
    c.tipoLinha = retorno.mid(20, 1);
    // The weight starts right after the 25 barcode characters: "12500g" loses its g and is
    // recorded as 12.5 kg.
    c.peso = retorno.mid(25);
    const qsizetype g = c.peso.indexOf(u'g');
    if (g >= 0) c.peso.remove(g, 1);
    // A reading without any weight is a missing weight, not a broken number.
    c.pesoGravar = c.peso.trimmed().isEmpty() ? 0 : TextoNumerico(c.peso) / 1000.0;
    if (c.pesoGravar <= 0) {
        erro = ERROR_0002;
        return;
    }
    c.pecas = retorno.mid(22, 2);
    // Zero pieces are refused only for "Asuan"; for other conveyors "00" is a valid number and
    // passes.
    if (esteira == QStringLiteral("Asuan") && (c.pecas.isEmpty() || c.pecas == QStringLiteral("00"))) erro = ERROR_0010;
    // Pieces that are blank or not a number are a reading without pieces,
    // refused here rather than failing the tare and ending the loop.
    else if (!StrToFloatOpt(c.pecas.trimmed())) erro = ERROR_0010;
}

bool AmostraPendente(const QVariant& amostra, const QVariant& dataColeta) {
    return amostra.toString() == QStringLiteral("S") && dataColeta.isNull();
}

QString OrigemDoProcesso(const QString& tipoProcesso, const QString& origemAtual) {
    if (tipoProcesso == QStringLiteral("D")) return QStringLiteral("P");
    for (const char* l : {"E", "M", "I", "T"})
        if (tipoProcesso == QLatin1String(l)) return tipoProcesso;
    return origemAtual;
}

QDate DataProducaoDoDia(const QDate& dataServidor, const QString& horaInicioDia, const QString& horaTransacao) {
    // The times are compared as text, so both must be zero-padded to the same width. With a day
    // start of "05:00", "02:30" belongs to the previous day and "05:00" to the current one; an
    // empty start keeps the server's date.
    if (!horaInicioDia.isEmpty() && horaTransacao < horaInicioDia) return dataServidor.addDays(-1);
    return dataServidor;
}

TDatas CalcularDatasPuras(const TEntradaDatas& e) {
    TDatas d;
    QDateTime producao(DataProducaoDoDia(e.servidor.date(), e.horaInicioDia, e.horaTransacao), QTime(0, 0));
    d.data_producao = producao;
    if (e.detalheAberto && !e.detalheDataProducao.isNull()) d.data_producao = e.detalheDataProducao;
    // Without a slaughter date in an open detail this falls back to the server's full date-time,
    // unlike the production date, whose fallback is set to midnight.
    d.data_abate = (e.detalheAberto && !e.detalheDataAbate.isNull()) ? e.detalheDataAbate : QVariant(e.servidor);
    if (e.detalheAberto && !e.detalheDataEtiqueta.isNull()) d.data_impressa = e.detalheDataEtiqueta;
    else if (e.detalheAberto && !e.detalheDataProducao.isNull()) d.data_impressa = e.detalheDataProducao;
    else d.data_impressa = d.data_producao;
    d.p_data = d.data_producao.toDateTime();
    return d;
}

TTara CalcularTaraPura(const TEntradaTara& e) {
    TTara t;
    t.vUtilizaEmbalagemPlastica = e.utiliza_embalagem_plastica;
    t.peso_embalagem_externa = e.peso_embalagem;
    t.tara_embalagem = e.tara_embalagem;
    double deducao = 0;
    if (t.vUtilizaEmbalagemPlastica == 1) {
        t.peso_embalagem_agregado = e.peso_embalagem_plastica;
        t.taraAgregada = t.peso_embalagem_externa;
        deducao = t.peso_embalagem_externa - t.peso_embalagem_agregado;
    }
    // The deduction swaps the external packaging for the plastic one: with a total tare of 1.2,
    // external 0.8 and plastic 0.1, 0.7 is taken off and 0.5 stays. A tara_embalagem_prg above 0
    // replaces tara_total as the base.
    t.p_tara = (e.tara_embalagem_prg > 0 ? e.tara_embalagem_prg : e.tara_total) - deducao;
    if (e.tipo_classificacao == QStringLiteral("CCO")) {
        t.p_pesoCarretilha = e.produto_tara_carretilha > 0 ? e.produto_tara_carretilha : e.parametro_tara_carretilha;
        if (e.utiliza_gancheira == 1)
            t.p_pesoGancheira = e.produto_tara_gancheira > 0 ? e.produto_tara_gancheira : e.parametro_tara_gancheira;
    }
    t.p_tara = t.p_tara + t.p_pesoCarretilha + t.p_pesoGancheira + e.vTaraTotalRecipiente;
    return t;
}

void LimitesPeso(double limiteMinimo, double limiteMaximo, double pesoBruto, double& minimo, double& maximo) {
    maximo = limiteMaximo > 0 ? limiteMaximo : pesoBruto * 1.7;
    minimo = limiteMinimo > 0 ? limiteMinimo : pesoBruto * 0.7;
}

TDecisaoPeso DecidirPeso(const TEntradaPeso& e) {
    TDecisaoPeso d;
    if (e.pecas < e.peca_minima) d.erro = ERROR_0011;
    else if (e.pecas > e.peca_maxima) d.erro = ERROR_0012;
    // The net weight is filled in before a piece error returns, so a refused reading still carries
    // it.
    d.Peso_Gravar = e.pesoLido - e.p_tara;
    if (!d.erro.isEmpty()) return d;
    if (e.permite_peso_padrao == 1 && e.tipo_peso_padrao == QStringLiteral("V")) {
        d.vPesoPadraoReal = d.Peso_Gravar;
        d.pesopadraoMinimo = e.peso_liquido - e.variacao_minima;
        d.pesopadraoMaximo = e.peso_liquido + e.variacao_maxima;
        // Both ends of the band are included. With peso_liquido 20 and variations of 0.5 and 0.3,
        // a net 19.8 lies within 19.5 to 20.3 and is recorded as 20, while vPesoPadraoReal keeps
        // 19.8. This path does not consult peso_minimo or peso_maximo.
        if (d.Peso_Gravar >= d.pesopadraoMinimo && d.Peso_Gravar <= d.pesopadraoMaximo) d.Peso_Gravar = e.peso_liquido;
        else d.erro = ERROR_0015;
    } else if (d.Peso_Gravar < e.peso_minimo) {
        d.erro = ERROR_0008;
    } else if (d.Peso_Gravar > e.peso_maximo) {
        d.erro = ERROR_0009;
    }
    return d;
}

QString IdentidadeBalanca(const TLinhaCopiada& p, const QString& esteira) {
    const auto texto = [&](const char* coluna) { return p.Campo(QLatin1String(coluna)).toString().trimmed(); };
    QStringList partes;
    if (const QString modelo = texto("NOME_MODELO_BALANCA"); !modelo.isEmpty()) partes << QStringLiteral("modelo=") + modelo;
    if (const QVariant item = p.Campo(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")); !item.isNull() && item.toDouble() != 0)
        partes << QStringLiteral("item=") + QString::number(qRound64(item.toDouble()));
    const QString ip = texto("IP");
    // An IP wins over PORTA, and the colon is added only when IP_PORTA has text.
    const QString porta = ip.isEmpty() ? texto("PORTA") : ip + (texto("IP_PORTA").isEmpty() ? QString() : QStringLiteral(":") + texto("IP_PORTA"));
    if (!porta.isEmpty()) partes << QStringLiteral("endereco=") + porta;
    if (!esteira.trimmed().isEmpty()) partes << QStringLiteral("esteira=") + esteira.trimmed();
    return partes.join(QStringLiteral("; "));
}

}  // namespace vorka
