#include "common/buffer_recepcao.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vorka;
using namespace std::chrono_literals;

TEST(BufferRecepcao, EsperaAcordaComEscritaEInterrupcao) {
    TBufferRecepcao b;
    EXPECT_FALSE(b.EsperarValor(1ms).has_value());
    std::thread escritor([&] {
        std::this_thread::sleep_for(20ms);
        b.Escrever(QStringLiteral("0123"));
    });
    auto v = b.EsperarValor(10s);
    escritor.join();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, QStringLiteral("0123"));
    EXPECT_EQ(b.Retirar(), QStringLiteral("0123"));
    EXPECT_TRUE(b.Vazio());

    std::thread parador([&] {
        std::this_thread::sleep_for(20ms);
        b.Interromper();
    });
    EXPECT_FALSE(b.EsperarValor().has_value());  // no time-out: only the stop wakes it
    parador.join();
    EXPECT_FALSE(b.EsperarEscrita(10s));
    b.Rearmar();
    b.Escrever(QStringLiteral("x"));
    EXPECT_TRUE(b.EsperarValor(0ms).has_value());
}

TEST(FilaEsteira, OrdemPorConexaoEmTurnosELimitada) {
    TFilaEsteira f;
    auto colocar = [&](quint64 c, const QString& t) {
        TMensagemEsteira m;
        m.conexao = c;
        m.texto = t;
        f.Colocar(m);
    };
    QList<quint64> liberadas;
    f.AoLiberar([&](quint64 c) { liberadas << c; });
    // A busy connection fills its share and is held back; the other still gets turns.
    int n = 0;
    while (f.Aceita(1)) colocar(1, QStringLiteral("r%1").arg(n++));
    EXPECT_EQ(n, TFilaEsteira::kLimitePorConexao);
    ASSERT_TRUE(f.Aceita(2));
    colocar(2, QStringLiteral("a"));
    colocar(2, QStringLiteral("b"));
    QStringList ordem;
    for (int i = 0; i < 4; ++i) ordem << f.Retirar(0ms)->texto;
    EXPECT_EQ(ordem, QStringList({"r0", "a", "r1", "b"}));
    EXPECT_TRUE(liberadas.isEmpty());
    // Taking until half the share is left wakes the held-back connection once.
    while (f.Tamanho() > std::size_t(TFilaEsteira::kLimitePorConexao / 2)) f.Retirar(0ms);
    EXPECT_EQ(liberadas, QList<quint64>({1}));
    EXPECT_TRUE(f.Aceita(1));
    // The rest comes in order; then the wait times out or is interrupted.
    QString anterior = QStringLiteral("r0");
    while (auto m = f.Retirar(0ms)) {
        EXPECT_GT(m->texto.mid(1).toInt(), anterior.mid(1).toInt());
        anterior = m->texto;
    }
    EXPECT_EQ(anterior, QStringLiteral("r%1").arg(n - 1));
    std::thread parador([&] {
        std::this_thread::sleep_for(20ms);
        f.Interromper();
    });
    EXPECT_FALSE(f.Retirar(10s).has_value());
    parador.join();
}
