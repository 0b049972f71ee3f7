// Framing of the conveyors' socket streams: what arrives in pieces, or
// several messages at once, or hostile bytes, becomes whole messages.
#include "peripherals/enquadrador_esteira.h"

#include <gtest/gtest.h>

using namespace vorka;

namespace {

// Only texto is kept, in arrival order, so comparisons made through this helper say nothing about
// bytes, cortada or controle.
QStringList Textos(const QList<TMensagemEsteira>& ms) {
    QStringList r;
    for (const auto& m : ms) r << m.texto;
    return r;
}

// This reading is 31 characters long and the next one 30, so a framer that counted on one fixed
// length would fail. In both, the weight starts at index 25, just after the "%".
const QByteArray kLeitura1 = "0000000120000004567AB002%12500g";
const QByteArray kLeitura2 = "0000000120000004568AB001%9870g";

TEST(EnquadradorEsteira, MensagensNosPedacosDoFluxo) {
    struct Caso {
        const char* nome;
        // When true, the "g" that closes a reading's weight ends the message even with no line end
        // after it. When false, only line ends do.
        bool torfresma;
        QList<QByteArray> pedacos;
        QStringList esperado;   // messages complete after the pieces
        QStringList depois;     // taken when the sender goes quiet
    };
    // In the back-to-back case the two final "g" characters release two readings, and the five
    // characters left over come out only through Concluir. The case with a "g" at index 19 shows
    // that a "g" before the weight closes nothing, so the message runs on to the one at index 30.
    // Pieces holding NUL bytes in the middle are built with an explicit length, since a plain C
    // string would stop at the first NUL. Byte 0xE7 is kept as the Latin-1 letter, while 0x01,
    // 0x7F and 0x9F are written as escapes.
    const QList<Caso> casos = {
        {"two in one segment", true, {kLeitura1 + "\r\n" + kLeitura2 + "\r\n"}, {kLeitura1, kLeitura2}, {}},
        {"one split across segments", true, {kLeitura1.left(10), kLeitura1.mid(10, 15), kLeitura1.mid(25) + "\n"},
         {kLeitura1}, {}},
        {"readings back to back, no terminator", true, {kLeitura1 + kLeitura2 + kLeitura1.left(5)},
         {kLeitura1, kLeitura2}, {kLeitura1.left(5)}},
        {"g before the weight is no end", true, {"0000000120000004567gB002%12500g"}, {"0000000120000004567gB002%12500g"}, {}},
        // Framing bytes of gateways at the ends are no part of the message.
        {"stx/etx around readings", true, {"\x02" + kLeitura1 + "\x03\x02" + kLeitura2 + "\x03"}, {kLeitura1, kLeitura2}, {}},
        {"nul after the g", true, {kLeitura1 + QByteArray(1, '\0') + kLeitura2 + QByteArray(2, '\0')}, {kLeitura1, kLeitura2}, {}},
        {"leading soh", true, {"\x01" + kLeitura1}, {kLeitura1}, {}},
        {"stx/etx and cr lf", false, {"\x02 01A004567 000012002 12.34\x03\r\n"}, {"01A004567 000012002 12.34"}, {}},
        {"framing bytes only", true, {QByteArray("\x02\x03\r\n\0\0\x01 ", 9)}, {}, {}},
        // A status text holding a "g" past position 25 is no reading: it stays whole.
        {"status text with a g", true, {"\x02" "ERRO2 falha de leitura no ponto g 12 da linha\x03\r\n"},
         {"ERRO2 falha de leitura no ponto g 12 da linha"}, {}},
        {"status text with a g, no terminator", true, {"Esteira parada aguardando a caixa g de teste"}, {},
         {"Esteira parada aguardando a caixa g de teste"}},
        {"lone message without terminator", true, {"ERRO1 "}, {}, {"ERRO1"}},
        {"blank lines and blanks around", false, {"\r\n\r\n  01A004567 000012002 12.34 \r", "\n\n"},
         {"01A004567 000012002 12.34"}, {}},
        {"aplipack: g is no end", false, {kLeitura1 + kLeitura2}, {}, {kLeitura1 + kLeitura2}},
        {"nul inside escaped", true, {QByteArray("\0ERRO\0" "1\0\r\n", 10)}, {"ERRO\\x001"}, {}},
        {"control and high bytes", false, {QByteArray("A\x01\x7f\x9f\xe7Z\n")}, {QStringLiteral("A\\x01\\x7F\\x9F\u00e7Z")}, {}},
    };
    for (const Caso& c : casos) {
        // A new framer for each case keeps the unfinished text of one case out of the next.
        TEnquadradorEsteira e(c.torfresma);
        QList<TMensagemEsteira> saida;
        for (const QByteArray& p : c.pedacos) e.Acrescentar(p, saida);
        EXPECT_EQ(Textos(saida), c.esperado) << c.nome;
        // Clearing here separates what Concluir releases from what the pieces had already
        // completed.
        saida.clear();
        // The result must be true exactly when something was released: input of framing bytes
        // alone leaves nothing to hand over, so it gives false.
        EXPECT_EQ(e.Concluir(saida), !c.depois.isEmpty()) << c.nome;
        EXPECT_EQ(Textos(saida), c.depois) << c.nome;
        EXPECT_FALSE(e.Pendente()) << c.nome;
    }
}

TEST(EnquadradorEsteira, MensagemLongaCortadaNaColuna) {
    TEnquadradorEsteira e(true);
    QList<TMensagemEsteira> saida;
    const QByteArray mega(1024 * 1024, 'A');
    // Sixteen pieces of 65536 bytes make up the 1048576. With no line end and no "g" among them,
    // nothing may come out before Concluir.
    for (int i = 0; i < 16; ++i) e.Acrescentar(mega.mid(i * 65536, 65536), saida);
    EXPECT_TRUE(saida.isEmpty());
    ASSERT_TRUE(e.Concluir(saida));
    ASSERT_EQ(saida.size(), 1);
    const TMensagemEsteira& m = saida.first();
    EXPECT_TRUE(m.cortada);
    // bytes keeps the length received, not the length of the shortened text.
    EXPECT_EQ(m.bytes, mega.size());
    // The size includes the closing note, so its 25 characters take the place of message text
    // instead of overflowing the column.
    EXPECT_EQ(m.texto.size(), kColunaStringPlc);
    EXPECT_TRUE(m.texto.endsWith(" [cortada: 1048576 bytes]"));
    EXPECT_TRUE(m.texto.startsWith("AAAA"));

    // Escaping that would not fit is cut as well; a short clean message is not.
    const TMensagemEsteira nulos = TextoMensagemEsteira("a" + QByteArray(2000, '\0') + "x", 2002);
    // Each NUL becomes four characters, so 2002 input bytes would need 8002 once escaped. The
    // limit therefore has to be applied to the escaped text, not to the input.
    EXPECT_TRUE(nulos.cortada);
    EXPECT_TRUE(nulos.controle);
    EXPECT_EQ(nulos.texto.size(), kColunaStringPlc);
    const TMensagemEsteira limpa = TextoMensagemEsteira(kLeitura1, kLeitura1.size());
    EXPECT_FALSE(limpa.cortada || limpa.controle);
    EXPECT_EQ(limpa.texto, QString::fromLatin1(kLeitura1));
}

}  // namespace
