// libWTClient against a real OPC UA server: the PLC simulator on node-opcua.
#include "opc/ua_cliente.h"
#include "opc/wtclient.h"
#include "support/plc.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace vorka::teste;

namespace {

constexpr int kTimeoutMs = 1000;

WTVariant Texto(const char* t) {
    WTVariant v{};
    v.tipo = WT_VT_BSTR;
    std::strncpy(v.texto, t, WT_TEXTO_MAX - 1);
    v.bytes = int32_t(std::strlen(v.texto));
    return v;
}

class BibliotecaOpc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The default time-out: a loaded machine answers slower than the
        // short one the failure cases use.
        SetOPCOptions(3000, 1);
        s_plc = new PlcSimulado;
        // Text data tags: the values written are read back as they went.
        if (!s_plc->Iniciar({QStringLiteral("--data-type"), QStringLiteral("string")})) s_erro = s_plc->Erro();
    }
    static void TearDownTestSuite() {
        delete s_plc;
        s_plc = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_erro.isEmpty()) << s_erro.toStdString(); }
    static QByteArray Url() { return s_plc->Url().toUtf8(); }

    static PlcSimulado* s_plc;
    static QString s_erro;
};
PlcSimulado* BibliotecaOpc::s_plc = nullptr;
QString BibliotecaOpc::s_erro;

TEST_F(BibliotecaOpc, ConectaListaAcrescentaLeEscreveERemove) {
    const int32_t c = ConnectOPC("", Url().constData(), -1);
    ASSERT_GT(c, 0);
    int32_t taxa = 0;
    float banda = 0;
    const int32_t g = AddOPCGroup(c, "", &taxa, &banda);
    ASSERT_GT(g, 0);

    // The tags of the PLC, as names AddOPCItem takes.
    ASSERT_EQ(NumberOfOPCItems(c), 34);
    QSet<QString> nomes;
    char nome[101];
    for (int i = 0; i < 34; ++i) {
        ASSERT_EQ(GetOPCItemName(c, i, nome, 100), 0);
        nomes << QString::fromUtf8(nome);
    }
    QSet<QString> esperados{QStringLiteral("Esteira.DSR"), QStringLiteral("Esteira.DTR")};
    for (int i = 0; i < 32; ++i) esperados << QStringLiteral("Esteira.Dados[%1]").arg(i);
    EXPECT_EQ(nomes, esperados);
    EXPECT_EQ(GetOPCItemName(c, 34, nome, 100), -1);
    EXPECT_STREQ(nome, "");
    // A short buffer gets the name cut, NUL-terminated.
    ASSERT_EQ(GetOPCItemName(c, 0, nome, 4), 0);
    EXPECT_EQ(std::strlen(nome), 4u);

    const int32_t dsr = AddOPCItem(c, g, "Esteira.DSR");
    const int32_t dtr = AddOPCItem(c, g, "ns=1;s=Esteira.DTR");
    const int32_t dado = AddOPCItem(c, g, "Esteira.Dados[5]");
    EXPECT_GT(dsr, 0);
    EXPECT_GT(dtr, 0);
    EXPECT_GT(dado, 0);
    EXPECT_EQ(AddOPCItem(c, g, "Esteira.Nada"), -1);
    EXPECT_EQ(AddOPCItem(c, g, "ns=1;i=999999"), -1);
    EXPECT_EQ(AddOPCItem(c, g + 100, "Esteira.DSR"), -1);

    // Text to a string tag and to an integer tag, read back.
    WTVariant v = Texto("65");
    ASSERT_EQ(WriteOPCItem(c, g, dado, &v, 0), 0);
    v = Texto("1");
    ASSERT_EQ(WriteOPCItem(c, g, dsr, &v, 0), 0);
    v = Texto("abc");
    EXPECT_EQ(WriteOPCItem(c, g, dsr, &v, 0), -1);
    WTVariant lido{};
    uint64_t arquivo = 0;
    int32_t qualidade = -5;
    ASSERT_EQ(ReadOPCItem(c, g, dado, &lido, &arquivo, &qualidade), 0);
    EXPECT_EQ(lido.tipo, WT_VT_BSTR);
    EXPECT_STREQ(lido.texto, "65");
    EXPECT_EQ(lido.bytes, 2);
    EXPECT_EQ(qualidade, WT_QUALIDADE_BOA);
    ASSERT_EQ(ReadOPCItem(c, g, dsr, &lido, &arquivo, &qualidade), 0);
    EXPECT_EQ(lido.tipo, WT_VT_I8);
    EXPECT_EQ(lido.inteiro, 1);
    // The source time stamp as a Windows file time, and as a VB date.
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    const qint64 msArquivo = qint64(arquivo / 10000) - 11644473600000LL;
    EXPECT_LT(qAbs(msArquivo - agora.toMSecsSinceEpoch()), 60000) << arquivo;
    double data = 0;
    ASSERT_EQ(ConvertFileTimeToVBDate(&arquivo, &data), 0);
    const QDateTime local = QDateTime::currentDateTime();
    const double vbAgora = QDate(1899, 12, 30).daysTo(local.date()) + local.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(data, vbAgora, 60.0 / 86400.0);
    v = Texto("0");
    EXPECT_EQ(WriteOPCItem(c, g, dsr, &v, 0), 0);

    // Removed items and groups are gone; the connection too after the end.
    EXPECT_EQ(RemoveOPCItem(c, g, dado), 0);
    EXPECT_EQ(ReadOPCItem(c, g, dado, &lido, &arquivo, &qualidade), -1);
    EXPECT_EQ(qualidade, WT_QUALIDADE_RUIM);
    EXPECT_EQ(RemoveOPCItem(c, g, dado), -1);
    EXPECT_EQ(RemoveOPCGroup(c, g), 0);
    EXPECT_EQ(ReadOPCItem(c, g, dtr, &lido, &arquivo, &qualidade), -1);
    EXPECT_EQ(DisconnectOPC(c), 0);
    EXPECT_EQ(DisconnectOPC(c), -1);
    EXPECT_EQ(AddOPCGroup(c, "", nullptr, nullptr), -1);
}

TEST_F(BibliotecaOpc, StatusPorValorLido) {
    // One read of two values: the server's status comes back per value.
    vorka::opc::Cliente cli;
    cli.Conectar(s_plc->Url().toStdString());
    const auto v = cli.Ler({{vorka::opc::NodeId::Str("Esteira.Nada", 1), vorka::opc::kAtributoValor},
                            {vorka::opc::NodeId::Str("Esteira.DTR", 1), vorka::opc::kAtributoValor}});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].status, 0x80340000u);   // BadNodeIdUnknown
    EXPECT_EQ(v[1].status, 0u);
    cli.Fechar();
}

TEST_F(BibliotecaOpc, DuasThreadsNaMesmaConexao) {
    const int32_t c = ConnectOPC("", Url().constData(), -1);
    ASSERT_GT(c, 0);
    const int32_t g = AddOPCGroup(c, "", nullptr, nullptr);
    const int32_t leitura = AddOPCItem(c, g, "Esteira.Dados[30]");
    const int32_t escrita = AddOPCItem(c, g, "Esteira.Dados[31]");
    ASSERT_GT(leitura, 0);
    ASSERT_GT(escrita, 0);
    std::atomic<int> falhas{0};
    // The reading thread reads while the interface thread writes.
    std::thread leitor([&] {
        for (int i = 0; i < 200; ++i) {
            WTVariant v;
            uint64_t t;
            int32_t q;
            if (ReadOPCItem(c, g, leitura, &v, &t, &q) != 0 || q != WT_QUALIDADE_BOA) ++falhas;
        }
    });
    for (int i = 0; i < 200; ++i) {
        const WTVariant v = Texto(std::to_string(i).c_str());
        if (WriteOPCItem(c, g, escrita, &v, 0) != 0) ++falhas;
    }
    leitor.join();
    EXPECT_EQ(falhas, 0);
    WTVariant v;
    uint64_t t;
    int32_t q;
    ASSERT_EQ(ReadOPCItem(c, g, escrita, &v, &t, &q), 0);
    EXPECT_STREQ(v.texto, "199");
    EXPECT_EQ(DisconnectOPC(c), 0);
}

TEST_F(BibliotecaOpc, CanalRenovadoAntesDoFimDoToken) {
    // The server's shortest token (2.5 s); without renewal it drops the
    // channel at 125 % of the lifetime and the reads fail.
    vorka::opc::OpcoesCliente o;
    o.vidaTokenMs = 2500;
    vorka::opc::Cliente cli(o);
    cli.Conectar(s_plc->Url().toStdString());
    const uint32_t primeiro = cli.Token();
    QElapsedTimer t;
    t.start();
    int lidas = 0;
    while (t.elapsed() < 4500) {
        const auto v = cli.Ler({{vorka::opc::NodeId::Str("Esteira.DTR", 1), vorka::opc::kAtributoValor}});
        ASSERT_EQ(v[0].status, 0u);
        ++lidas;
        QThread::msleep(100);
    }
    EXPECT_GE(cli.Renovacoes(), 1);
    EXPECT_NE(cli.Token(), primeiro);
    EXPECT_GT(lidas, 20);
    cli.Fechar();
}

// Every way of not reaching a server gives -1, and within the time-out.
TEST(BibliotecaOpcSemServidor, EnderecoErradoOuServidorAusente) {
    SetOPCOptions(kTimeoutMs, 1);
    QTcpServer calado;   // accepts connections and never answers
    ASSERT_TRUE(calado.listen(QHostAddress::LocalHost));
    quint16 livre = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        livre = s.serverPort();
    }
    const QByteArray casos[] = {
        "",
        "http://127.0.0.1:4840",
        "opc.tcp://",
        "opc.tcp://127.0.0.1:" + QByteArray::number(livre),
        "opc.tcp://127.0.0.1:" + QByteArray::number(calado.serverPort()),
    };
    for (const QByteArray& url : casos) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(ConnectOPC("", url.constData(), -1), -1) << url.constData();
        // Bounded by the time-out (with room for a loaded machine).
        EXPECT_LT(t.elapsed(), 4 * kTimeoutMs) << url.constData();
    }
    EXPECT_EQ(ConnectOPC("", nullptr, -1), -1);
}

TEST(BibliotecaOpcSemServidor, ServidorDerrubadoNoMeioDaSessao) {
    SetOPCOptions(kTimeoutMs, 1);
    PlcSimulado plc;
    ASSERT_TRUE(plc.Iniciar()) << plc.Erro().toStdString();
    const int32_t c = ConnectOPC("", plc.Url().toUtf8().constData(), -1);
    ASSERT_GT(c, 0);
    const int32_t g = AddOPCGroup(c, "", nullptr, nullptr);
    const int32_t dtr = AddOPCItem(c, g, "Esteira.DTR");
    WTVariant v;
    uint64_t t;
    int32_t q;
    ASSERT_EQ(ReadOPCItem(c, g, dtr, &v, &t, &q), 0);
    plc.Matar();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_EQ(ReadOPCItem(c, g, dtr, &v, &t, &q), -1);
        EXPECT_EQ(q, WT_QUALIDADE_RUIM);
        EXPECT_EQ(v.tipo, WT_VT_EMPTY);
        EXPECT_LT(relogio.elapsed(), 4 * kTimeoutMs);
    }
    const WTVariant um = Texto("1");
    EXPECT_EQ(WriteOPCItem(c, g, dtr, &um, 0), -1);

    // The PLC comes back on its address: the same handles work again.
    PlcSimulado devolta;
    devolta.DefinirPorta(quint16(QUrl(plc.Url()).port()));
    ASSERT_TRUE(devolta.Iniciar()) << devolta.Erro().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadOPCItem(c, g, dtr, &v, &t, &q) == 0; }, 5000));
    EXPECT_EQ(q, WT_QUALIDADE_BOA);
    EXPECT_EQ(WriteOPCItem(c, g, dtr, &um, 0), 0);
    EXPECT_EQ(DisconnectOPC(c), 0);
}

}  // namespace
