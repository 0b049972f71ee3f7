#pragma once
// Every barcode of a ZPL label read back before the label is sent: the label
// is drawn at the printer's resolution, each barcode is cut out with its
// quiet zone and decoded (libzbar for 1-D and QR, libdmtx for Data Matrix),
// and what is read must be what the field's data gave. GS1-128 element
// strings also obey the GS1 rules (known AIs, lengths, digits, check digits,
// dates, a net weight that is the recorded one). A wrong or unreadable code
// is charged back at the customer's dock; a label that fails is not sent.
//
// Setting Printing/VerifyLabels (default true) turns it off per station.
#include "common/erros.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vorka {

struct OpcoesVerificacao {
    int dpi = 203;
    // The box's recorded net weight (kg); a net-weight AI must agree with it.
    std::optional<double> pesoLiquido;
};

struct CodigoVerificado {
    QByteArray comando;  // "BC", "BE", …
    QString esperado;    // the field's data
    QString lido;        // what the decoder read (empty when nothing)
    QString falha;       // empty when the code passed
};

struct VerificacaoEtiqueta {
    QList<CodigoVerificado> codigos;
    QStringList falhas;  // every reason, in label order
    QStringList avisos;  // codes no decoder here reads (PDF417)
    bool Aprovada() const { return falhas.isEmpty(); }
    // "Etiqueta reprovada na verificação: <reasons>"
    QString Mensagem() const;
};

// Reads back every barcode of every label of `zpl` (the bytes as the
// printer receives them).
VerificacaoEtiqueta VerificarEtiquetaZpl(const QByteArray& zpl, const OpcoesVerificacao& opcoes = {});

// The GS1 rules for an element string written "(AI)value(AI)value…"; the
// first broken rule, or empty.
QString RegrasGs1(const QString& elementos, std::optional<double> pesoLiquido);

// Whether this station verifies its labels (Printing/VerifyLabels).
bool VerificacaoEtiquetaLigada();

// A label that failed its verification: it was not sent.
class EEtiquetaReprovada : public EVorka {
public:
    using EVorka::EVorka;
};

// Raises EEtiquetaReprovada when verification is on and the label fails.
void ExigirEtiquetaVerificada(const QByteArray& zpl, const OpcoesVerificacao& opcoes);

}  // namespace vorka
