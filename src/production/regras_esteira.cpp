/*
 * Converts conveyor messages to the raw reading the production cycle cuts up, or to a coded error.
 * An Aplipack message is first split by LerMensagemAplipack; once its pre-label is known,
 * MontarLeituraAplipack joins the parts. The offsets there and in ValidarLeituraBruta describe one
 * layout and must change together.
 */
#include "production/regras_esteira.h"

#include "common/formato.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"

#include <QLocale>
#include <cmath>

namespace vorka {

std::optional<double> PesoEsteiraKg(const QString& texto) {
    QString t = texto.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The conveyor writes a point; the first one becomes the decimal comma.
    const qsizetype ponto = t.indexOf(u'.');
    // "12.5" becomes "12,5" and later "12.5" again; "1.234.5" and "1.2,5" are refused for having a
    // second separator.
    if (ponto >= 0) t[ponto] = u',';
    if (t.contains(u'.') || t.count(u',') > 1) return std::nullopt;
    t.replace(u',', u'.');
    for (QChar c : std::as_const(t))
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+')) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

TMensagemAplipack LerMensagemAplipack(const QString& mensagem) {
    TMensagemAplipack m;
    if (mensagem.contains(QStringLiteral("NO LEIDO"))) {
        m.erro = ERROR_0023;
        return m;
    }
    m.codigoAlfa = mensagem.mid(2, 7);
    // "12.50" gives 12500; unreadable text leaves gramas empty, which becomes ERROR_0002 below.
    if (const auto kg = PesoEsteiraKg(mensagem.mid(20, 5))) m.gramas = FloatToStr(*kg * 1000.0);
    if (m.codigoAlfa.isEmpty() || m.codigoAlfa == QStringLiteral("000000")) m.erro = ERROR_0001;
    else if (m.gramas.isEmpty() || m.gramas == QStringLiteral("00000") || m.gramas == QStringLiteral("000000"))
        m.erro = ERROR_0002;
    return m;
}

namespace {
bool Numerico(const QString& texto) { return StrToFloatOpt(texto.trimmed()).has_value(); }
}  // namespace

QString MontarLeituraAplipack(const QString& mensagem, const QString& gramas, const QString& idPreEtiqueta,
                              QString& erro) {
    const QString produto = mensagem.mid(10, 6).trimmed();
    const auto codigo = StrToIntOpt(produto);
    // A minus sign would end up inside the zero padding, so negative codes are refused.
    if (!codigo || *codigo < 0) {
        erro = ERROR_0001;
        return {};
    }
    // The fields take 9 + 10 + 2 + 3 + 1 characters, so the grams start at offset 25.
    return CompletarZeros(QString::number(*codigo), 9) + CompletarZeros(idPreEtiqueta, 10) + QStringLiteral("R1") +
           mensagem.mid(16, 3) + u'%' + gramas + u'g';
}

QString ErroTorfresma(const QString& mensagem) {
    if (mensagem.contains(QStringLiteral("ERRO1"))) return ERROR_0024;
    if (mensagem.contains(QStringLiteral("ERRO2"))) return ERROR_0025;
    if (mensagem.contains(QStringLiteral("ERRO3"))) return ERROR_0026;
    if (mensagem.contains(QStringLiteral("ERRO4"))) return ERROR_0027;
    return {};
}

QString ValidarLeituraBruta(const QString& leitura) {
    const QString codigo = leitura.left(9), caixa = leitura.mid(9, 10);
    // Blank fields pass; only text that is present must be numeric.
    if ((!codigo.trimmed().isEmpty() && !Numerico(codigo)) || (!caixa.trimmed().isEmpty() && !Numerico(caixa)))
        return ERROR_0001;
    QString peso = leitura.mid(25);
    const qsizetype g = peso.indexOf(u'g');
    if (g >= 0) peso.remove(g, 1);
    if (!peso.trimmed().isEmpty() && !Numerico(peso)) return ERROR_0002;
    // Takes the last two characters of the three-character pieces field, which starts at offset
    // 21.
    const QString pecas = leitura.mid(22, 2);
    if (!pecas.trimmed().isEmpty() && !Numerico(pecas)) return ERROR_0010;
    return {};
}

}  // namespace vorka
