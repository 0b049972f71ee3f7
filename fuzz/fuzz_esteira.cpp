// Any conveyor byte stream, in any chunking, through the framer and then the
// steps the reading thread runs on each message: messages fit the log column
// and hold no raw control character, and a message either gets a coded
// error or is cut into its fields without any exception (an exception there
// ends the reading loop).
#include "common/erros.h"
#include "peripherals/enquadrador_esteira.h"
#include "production/regras_esteira.h"
#include "production/regras_leitura.h"

#include <cstdint>
#include <cstdlib>

using namespace vorka;

namespace {
void Cortar(const QString& leitura, const QString& esteira) {
    TCamposLeitura c;
    QString erro;
    try {
        CortarCodigos(leitura, c, erro);
        if (erro.isEmpty()) NumeroPreEtiqueta(c.numeroCaixa);
        CortarPesoPecas(leitura, esteira, c, erro);
    } catch (const EVorka&) {
        std::abort();
    }
}

void Regras(const QString& mensagem, bool aplipack, int idPre) {
    if (aplipack) {
        const TMensagemAplipack m = LerMensagemAplipack(mensagem);
        if (!m.erro.isEmpty()) return;
        // The pre-label id comes from the database: digits.
        QString erro;
        const QString leitura = MontarLeituraAplipack(mensagem, m.gramas, QString::number(idPre), erro);
        if (erro.isEmpty()) Cortar(leitura, QStringLiteral("Aplipack"));
    } else {
        if (!ErroTorfresma(mensagem).isEmpty()) return;
        if (ValidarLeituraBruta(mensagem).isEmpty()) Cortar(mensagem, QStringLiteral("Torfresma"));
    }
}

void Conferir(const TMensagemEsteira& m) {
    if (m.texto.isEmpty() || m.texto.size() > kColunaStringPlc) std::abort();
    for (QChar ch : m.texto)
        if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool aplipack = data[0] & 1;
    TEnquadradorEsteira enquadrador(!aplipack);
    QList<TMensagemEsteira> mensagens;
    // Chunks: a length byte (its top bit repeats the chunk 64 times, to
    // reach past the log column), then the bytes.
    const char* p = reinterpret_cast<const char*>(data + 1);
    const char* fim = reinterpret_cast<const char*>(data + size);
    while (p < fim) {
        const uint8_t cab = uint8_t(*p);
        const qsizetype k = std::min<qsizetype>(cab & 0x3F, fim - p - 1);
        const QByteArray pedaco(p + 1, k);
        for (int i = 0; i < ((cab & 0x80) ? 64 : 1); ++i) enquadrador.Acrescentar(pedaco, mensagens);
        p += k + 1;
    }
    enquadrador.Concluir(mensagens);
    for (const TMensagemEsteira& m : std::as_const(mensagens)) {
        Conferir(m);
        Regras(m.texto, aplipack, data[0] >> 1);
    }
    return 0;
}
