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
