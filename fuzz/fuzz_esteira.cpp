// Any conveyor message through the steps the reading thread runs on it: a
// message either gets a coded error or is cut into its fields without any
// exception (an exception there ends the reading loop).
#include "common/erros.h"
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool aplipack = data[0] & 1;
    // Conveyors send Latin-1 or UTF-8; both decodings are tried.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString mensagem = ((data[0] & 2) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes)).trimmed();
    if (aplipack) {
        const TMensagemAplipack m = LerMensagemAplipack(mensagem);
        if (!m.erro.isEmpty()) return 0;
        // The pre-label id comes from the database: digits.
        const QString idPre = QString::number(data[0] >> 2) + QStringLiteral("0012345");
        QString erro;
        const QString leitura = MontarLeituraAplipack(mensagem, m.gramas, idPre, erro);
        if (erro.isEmpty()) Cortar(leitura, QStringLiteral("Aplipack"));
    } else {
        if (!ErroTorfresma(mensagem).isEmpty()) return 0;
        if (ValidarLeituraBruta(mensagem).isEmpty()) Cortar(mensagem, QStringLiteral("Torfresma"));
    }
    return 0;
}
