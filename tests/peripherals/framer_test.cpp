// Packet framing of serial streams.
#include "peripherals/com_data_packet.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vorka;

TEST(Enquadrador, CasosDeFraming) {
    struct Caso {
        const char* nome;
        QString inicio, fim;
        bool incluir;
        QStringList pedacos;
        QStringList esperado;
        // Characters still held after the last piece, waiting for a stop string.
        qsizetype pendente;
    };
    const QChar stx(2), cr(13);
    // In the first case "lixo" is dropped because it precedes the start, and the packet is joined
    // from "E  00" and "1234". Start and stop strings may themselves be split: "\r" closing one
    // piece and "\n" opening the next still end "AB", and the "E" after the last stop stays
    // pending as 1. A start directly followed by a stop gives an empty packet, not silence.
    const std::vector<Caso> casos = {
        {"start and stop, cut out", QString(stx), QString(cr), false,
         {QStringLiteral("lixo") + stx + "E  00", QStringLiteral("1234") + cr + stx + "X" + cr}, {"E  001234", "X"}, 0},
        {"included strings", QString(stx), QString(cr), true, {stx + QStringLiteral("12") + cr}, {stx + QStringLiteral("12") + cr}, 0},
        {"stop only", {}, QStringLiteral("\r\n"), false, {"AB\r", "\nCD\r\nE"}, {"AB", "CD"}, 1},
        {"no strings: every chunk", {}, {}, false, {"12", "34"}, {"12", "34"}, 0},
        {"start split across chunks", QStringLiteral("<<"), QStringLiteral(">>"), false, {"xx<", "<abc>", ">"}, {"abc"}, 0},
        {"empty packet", QString(stx), QString(cr), false, {stx + QString(cr)}, {""}, 0},
        {"data without start is dropped", QString(stx), QString(cr), false, {"123456789\r"}, {}, 0},
    };
    for (const Caso& c : casos) {
        TEnquadradorPacote e;
        e.StartString = c.inicio;
        e.StopString = c.fim;
        e.IncludeStrings = c.incluir;
        QStringList saida;
        // Packets from all pieces are gathered in one list, so the check covers their order but
        // not which piece completed them.
        for (const QString& p : c.pedacos) saida += e.Alimentar(p);
        EXPECT_EQ(saida, c.esperado) << c.nome;
        EXPECT_EQ(e.Pendente(), c.pendente) << c.nome;
    }
}

TEST(Enquadrador, DadosSemFimNaoCrescemSemLimite) {
    TEnquadradorPacote e;
    e.StartString = QString(QChar(2));
    e.StopString = QStringLiteral("\r");
    e.MaxBufferSize = 64;
    e.Alimentar(QString(QChar(2)));
    // This feeds 50000 characters against a limit of 64, and an overflow must not release a
    // partial packet.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(e.Alimentar(QString(50, u'9')).isEmpty());
    EXPECT_LE(e.Pendente(), 64);
    // Framing recovers at the next start.
    EXPECT_EQ(e.Alimentar(QChar(2) + QStringLiteral("ok\r")), QStringList {QStringLiteral("ok")});

    TEnquadradorPacote semInicio;  // without a start string the overflowed packet's tail is dropped too
    semInicio.StopString = QStringLiteral("\r");
    semInicio.MaxBufferSize = 16;
    semInicio.Alimentar(QString(40, u'1'));
    // The 40 characters exceeded 16, so "22" belongs to the packet already given up and goes with
    // it. The first "\r" marks where framing can resume, which makes "33" the first packet
    // delivered.
    EXPECT_EQ(semInicio.Alimentar(QStringLiteral("22\r33\r")), QStringList {QStringLiteral("33")});
}

TEST(ComDataPacket, EmiteUmSinalPorPacote) {
    TComDataPacket p;
    p.setStartString(QStringLiteral("#"));
    p.setStopString(QStringLiteral(";"));
    QSignalSpy espiao(&p, &TComDataPacket::Packet);
    p.Alimentar(QByteArray("#a;#b;#c", 8));
    // The signal is emitted during Alimentar, so no event loop is needed before counting. "#c" has
    // no stop yet and remains in the buffer.
    ASSERT_EQ(espiao.count(), 2);
    EXPECT_EQ(espiao.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(espiao.at(1).at(0).toString(), QStringLiteral("b"));
    // Bytes above 127 arrive one character each.
    p.Alimentar(QByteArray("\xE9;", 2));
    // The count is cumulative: the two earlier packets plus the one begun as "#c" and closed by
    // this call.
    ASSERT_EQ(espiao.count(), 3);
    EXPECT_EQ(espiao.at(2).at(0).toString(), QStringLiteral("c\u00E9"));
}
