// Scale decoding: generic fixed positions, stability rules, bracketed
// protocol, sequence mode and network framing.
#include "common/formato.h"
#include "peripherals/balanca.h"

#include <gtest/gtest.h>

using namespace vorka;

namespace {

// "E", two blanks, weight field of 6 at position 4 with 3 decimals.
TBalanca balancaE() {
    TBalanca b;
    b.PosicaoInicioPeso = 4;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    b.PosicaoCaracterEstabilizacao = 1;
    b.CaracterPesoEstavel = QStringLiteral("E");
    return b;
}

struct Leitura {
    const char* texto;
    long double peso;
    bool estavel;
    bool processada;
};

void aplicar(TBalanca& b, const std::vector<Leitura>& casos) {
    int i = 0;
    for (const Leitura& c : casos) {
        b.processarString(QString::fromLatin1(c.texto));
        EXPECT_EQ(b.Peso(), c.peso) << "reading " << i << " '" << c.texto << "'";
        EXPECT_EQ(b.PesoEstavel(), c.estavel) << "reading " << i << " '" << c.texto << "'";
        EXPECT_EQ(b.StringProcessada, c.processada) << "reading " << i << " '" << c.texto << "'";
        ++i;
    }
}

}  // namespace

TEST(Balanca, PesoGenericoEEstabilidadePorCaracter) {
    TBalanca b = balancaE();
    aplicar(b, {
                   {"E  012345", 12.345L, true, true},
                   {"I  012345\r\n", 12.345L, false, true},   // same weight, no stable mark
                   {"E  -12345", 12.345L, true, true},        // minus sign: previous weight kept
                   {"E  12,345", 12.345L, true, true},        // one "," and one "." tolerated
                   {"E  1 2345", 12.345L, true, true},        // blank inside: check passes, conversion fails
                   {"E  1.2.34", 12.345L, true, true},        // first "." removed, second kept: "12.34" is no number under ","
                   {"E  0007", 0.007L, true, true},           // field shorter than its length
                   {"E", 0.007L, true, true},                 // no weight field: digits-only "" vs "" then no number
               });
}

TEST(Balanca, CampoInvalidoContaComoLeituraIgual) {
    // Stability from repeats: an unusable field repeats the previous weight.
    TBalanca b;
    b.PosicaoInicioPeso = 1;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 0;
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 2;
    aplicar(b, {
                   {"000100", 100, false, true},
                   {"-00100", 100, false, true},  // counts as a repeat (1)
                   {"ABCDEF", 100, true, true},   // second repeat: stable
               });
}

TEST(Balanca, EstabilidadePorRepeticao) {
    TBalanca b;
    b.PosicaoInicioPeso = 1;
    b.TamanhoPeso = 5;
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 3;
    aplicar(b, {
                   {"00500", 500, false, true},
                   {"00500", 500, false, true},
                   {"00500", 500, false, true},
                   {"00500", 500, true, true},  // fourth in a row: three repeats
                   {"00501", 501, false, true},
               });

    TBalanca nunca;  // no repeats asked: never stable...
    nunca.PosicaoInicioPeso = 1;
    nunca.TamanhoPeso = 5;
    for (int i = 0; i < 5; ++i) nunca.processarString(QStringLiteral("00500"));
    EXPECT_FALSE(nunca.PesoEstavel());
    nunca.UtilizaProtocoloPrt1 = true;  // ...unless every weight counts as stable
    nunca.processarString(QStringLiteral("00500"));
    EXPECT_TRUE(nunca.PesoEstavel());

    TBalanca outro = balancaE();  // a flag other than 0 and 1: never stable
    outro.UtilizaEstabilizacaoBalanca = 2;
    outro.processarString(QStringLiteral("E  000100"));
    EXPECT_FALSE(outro.PesoEstavel());
}

TEST(Balanca, TamanhoBufferCortaOuMantem) {
    TBalanca b;
    b.PosicaoInicioPeso = 1;
    b.TamanhoPeso = 10;
    b.UtilizaProtocoloPrt1 = true;
    b.TamanhoBuffer = 10;
    aplicar(b, {
                   {"000000012399", 123, true, true},  // 12 characters: its first 10
                   {"000000456", 123, true, false},    // 9 characters: nothing changes
                   {"0000000789", 789, true, true},    // exactly 10
               });
}

TEST(Balanca, ProtocoloColchetesConfirmaNaTerceiraLeitura) {
    TBalanca b;
    b.ProtocoloCapturaPeso = 2;
    b.UtilizaEstabilizacaoBalanca = 1;
    aplicar(b, {
                   {"[U  1.234]", 0, false, false},
                   {"[U  1.234]", 0, false, false},
                   {"[U  1.234]", 1.234L, false, true},  // third equal reading: taken, not stable ("U")
                   {"[01.234]", 1.234L, true, true},     // same weight again: taken at once, stable mark
                   {"[ 1.234]", 1.234L, false, true},    // a leading blank is no stable mark
                   {"[02.000]", 1.234L, true, false},    // a new weight waits for its confirmation
               });
}

TEST(Balanca, ProtocoloColchetesRejeitaFormatosErrados) {
    TBalanca b;
    b.ProtocoloCapturaPeso = 2;
    b.UtilizaEstabilizacaoBalanca = 1;
    for (int i = 0; i < 4; ++i) b.processarString(QStringLiteral("[02.500]"));
    ASSERT_EQ(b.Peso(), 2.5L);
    ASSERT_TRUE(b.PesoEstavel());
    for (const char* ruim : {"[ 1.000][ 1.000]", "[ 1.0.00]", "[ 1.00U]", "[UU 1.000]", "[ 1,000]]"}) {
        b.processarString(QString::fromLatin1(ruim));
        EXPECT_EQ(b.Peso(), 2.5L) << ruim;
        EXPECT_FALSE(b.StringProcessada) << ruim;
    }
}

TEST(Balanca, ModoSequencia) {
    TBalanca b;
    b.FormaEnvioPeso = 1;
    b.UtilizaEstabilizacaoBalanca = 1;
    b.PosicaoInicioIndicadorPesagem = 1;
    b.CasasDecimaisPeso = 3;
    b.TamanhoPeso = 6;
    aplicar(b, {
                   {"7 012345", 0, true, true},     // new weighing: no weight from this reading
                   {"7 012345", 12.345L, true, true},  // same indicator: weight after "7 "
                   {"7 012500", 12.5L, true, true},
                   {"8 099999", 0, true, true},     // next weighing
               });
    EXPECT_EQ(b.TamanhoIndicadorPesagem, 2);
    EXPECT_EQ(b.PosicaoInicioPeso, 3);
}

TEST(Balanca, SequenciaSemRepeticoesNuncaEstavel) {
    // The no-repeats override also applies to sequence readings.
    TBalanca b;
    b.FormaEnvioPeso = 1;
    b.PosicaoInicioIndicadorPesagem = 1;
    b.TamanhoPeso = 3;
    b.processarString(QStringLiteral("1 100"));
    EXPECT_TRUE(b.PesoEstavel());
    b.processarString(QStringLiteral("1 100"));
    EXPECT_EQ(b.Peso(), 100);
    EXPECT_FALSE(b.PesoEstavel());
}

TEST(Balanca, NuloEVazioMantemPesoAnterior) {
    TBalanca b = balancaE();
    b.processarString(QStringLiteral("E  001000"));
    b.processarString(QVariant());
    EXPECT_EQ(b.Peso(), 1.0L);
    b.processarString(QVariant(QString()));
    EXPECT_EQ(b.Peso(), 1.0L);
    b.processarString(QString::fromLatin1("E  9999999999999999999999999", 27));
    EXPECT_EQ(b.Peso(), 999.999L);
}

TEST(Balanca, GeraStringLeituraComCaracterInicio) {
    TBalanca b;
    b.CaracterInicioString = 2;
    QString leitura = QStringLiteral("anterior");
    const QString corpo24 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
    b.geraStringLeitura(QStringLiteral("xy") + QChar(2) + corpo24, leitura);
    EXPECT_EQ(leitura, QString());  // start found, 24 of 25 follow
    b.geraStringLeitura(QStringLiteral("Y"), leitura);
    EXPECT_EQ(leitura, corpo24 + u'Y');
    // Empty accumulator: a short chunk leaves the caller's text alone.
    b.geraStringLeitura(QStringLiteral("abc"), leitura);
    EXPECT_EQ(leitura, corpo24 + u'Y');
}

TEST(Balanca, GeraStringLeituraLimitaAcumulador) {
    TBalanca b;
    b.CaracterInicioString = 2;
    QString leitura;
    for (int i = 0; i < 100; ++i) b.geraStringLeitura(QString(97, u'z'), leitura);
    EXPECT_TRUE(leitura.isEmpty());
    // Only the last 200 characters survive, so a reading still completes.
    b.geraStringLeitura(QChar(2) + QString(25, u'5'), leitura);
    EXPECT_EQ(leitura, QString(25, u'5'));
}

TEST(Balanca, MesmaLeituraDeRedeRepetidaContaComoIgual) {
    // The loop hands the same last text on every pass.
    TBalanca b;
    b.CaracterInicioString = 2;
    b.TamanhoBuffer = 8;
    b.PosicaoInicioPeso = 1;
    b.TamanhoPeso = 8;
    b.QuantidadeVerificacoesPeso = 1;
    const QString texto = QChar(2) + QStringLiteral("00001500");
    QString leitura;
    b.geraStringLeitura(texto, leitura);
    b.processarString(leitura);
    EXPECT_FALSE(b.PesoEstavel());
    b.geraStringLeitura(texto, leitura);
    b.processarString(leitura);
    EXPECT_EQ(b.Peso(), 1500);
    EXPECT_TRUE(b.PesoEstavel());
}
