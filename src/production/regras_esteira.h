#pragma once
// Pure rules of the conveyor messages: what an "Aplipack" conveyor sends
// (pre-label code, product, pieces and weight at fixed positions) and what a
// "Torfresma" conveyor sends (a raw reading or an error report). Nothing here
// raises on a message: bad input becomes the coded error.
#include <QString>
#include <optional>

namespace vorka {

// Weight text in kilograms with "." (or ",") as the decimal point, whatever
// the process's number format; nullopt when it is not a number.
std::optional<double> PesoEsteiraKg(const QString& texto);

// "Aplipack" message (positions counted from 1): 3–9 pre-label code
// (pre_etiqueta.id_alfa), 11–16 product code, 17–19 pieces field, 21–25 net
// weight in kg.
struct TMensagemAplipack {
    QString erro;        // ERROR_0023 ("NO LEIDO"), ERROR_0001 or ERROR_0002
    QString codigoAlfa;  // positions 3–9
    QString gramas;      // weight × 1000 as a decimal number (empty when none)
};
TMensagemAplipack LerMensagemAplipack(const QString& mensagem);

// Raw reading of an "Aplipack" message once its pre-label is known: product
// code padded to 9, pre-label padded to 10, "R", "1", the pieces field, "%",
// the grams and "g". A product code that is not a number gives ERROR_0001
// in erro and an empty reading.
QString MontarLeituraAplipack(const QString& mensagem, const QString& gramas, const QString& idPreEtiqueta,
                              QString& erro);

// Error report of a "Torfresma" conveyor: the code of the first of ERRO1 …
// ERRO4 found, or empty for a reading.
QString ErroTorfresma(const QString& mensagem);

// A raw reading taken unchanged from a conveyor: the coded error of the
// first numeric field that would not convert (product code or pre-label:
// ERROR_0001, weight: ERROR_0002, pieces: ERROR_0010), empty when the cycle
// can cut it.
QString ValidarLeituraBruta(const QString& leitura);

}  // namespace vorka
