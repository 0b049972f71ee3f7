// The pseudo-terminal pair used by the device tests relays both ways.
#include "support/pty.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vorka::teste;

TEST(ParPty, RelaysBothWaysAndRemovesLinks) {
    // Declared outside the block so the path outlives the pair and can be checked once its
    // destructor has run.
    QString a;
    {
        ParPty par(QStringLiteral("COM7"), QStringLiteral("disp"));
        ASSERT_TRUE(par.Iniciar());
        a = par.A();
        EXPECT_TRUE(a.endsWith(QStringLiteral("/COM7")));
        PontaPty ladoA(par.A()), ladoB(par.B());
        ASSERT_TRUE(ladoA.Aberta());
        ASSERT_TRUE(ladoB.Aberta());
        // Eight bytes: 0x02, a space, five digits and the carriage return. The space also ends the
        // hex escape, which would otherwise take in the digits.
        ASSERT_TRUE(ladoB.Escrever(QByteArray("\x02 12345\r", 8)));
        EXPECT_EQ(ladoA.LerAte("\r", 5000), QByteArray("\x02 12345\r", 8));
        ASSERT_TRUE(ladoA.Escrever("ok"));
        EXPECT_EQ(ladoB.LerAte("ok", 5000), QByteArray("ok"));
    }
    EXPECT_FALSE(QFileInfo::exists(a));
}
