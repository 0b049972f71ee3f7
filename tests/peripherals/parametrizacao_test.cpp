// Loading a station's peripheral parameters from the database.
#include "peripherals/parametrizacao_periferico.h"
#include "estacao_fixture.h"

using namespace vorka;
using namespace vorka::teste;

using Parametrizacao = EstacaoFixture;

TEST_F(Parametrizacao, ItemSobreEstacaoEItemSobreModelo) {
    Sql(QStringLiteral(
        "insert into vorka_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso,"
        "  posicao_inicio_seq_pesagem, tamanho_seq_pesagem) values (1, 'toledo', 'x', 1, 3, 4);"
        "insert into vorka_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta, paridade,"
        "  controle_fluxo, bits_parada, sleep, caracter_estab, porta_leitor, paridade_leitor, controle_fluxo_leitor,"
        "  bits_segundos_leitor, terminal_sem_porta_serial, variacao_verificacao_peso, utiliza_estabilizacao_balancao)"
        " values (10, 1, 'ESTACAO1', 'com9', 'ímpar', 'xon', 1.5, 40, 'EST', 'com2', 'marca', 'software', 57600, 0, 3, 0);"
        "insert into vorka_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        "  padrao, comunicacao, porta, forma_envio_peso, tamanho_buffer, ip, ip_porta, detectar_porta_serial,"
        "  protocolo_captura_peso)"
        " values (100, 10, 1, 1, 'S', 'com3', null, 30, '10.0.0.5', 40001, 1, 2),"
        "        (101, 10, null, 0, 'I', null, 0, null, null, null, 0, null);"));
    TParametrizacaoPeriferico p;
    // With 0 as the item id, the row loaded is 100, the one marked padrao.
    CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO1"), 0, p);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM3"));  // item wins, upper case
    EXPECT_EQ(p.Paridade, ppImpar);                         // station's, "ímpar" in lower case
    EXPECT_EQ(p.ControleFluxo, cfNenhum);                   // "xon" is no known text
    EXPECT_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.TempoEspera, 40);
    // The column holds "EST", but only its first character is kept.
    EXPECT_EQ(p.CaracterEstab, QStringLiteral("E"));
    EXPECT_EQ(p.FormaEnvioPeso, 1);                         // model's value under a null item value
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 3);
    EXPECT_EQ(p.TamanhoIndicadorPesagem, 4);
    EXPECT_EQ(p.Balanca, QStringLiteral("TOLEDO"));
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("X"));
    EXPECT_EQ(p.TamanhoBuffer, 30);
    EXPECT_EQ(p.PortaComunicacaoLeitor, QStringLiteral("COM2"));
    EXPECT_EQ(p.ParidadeLeitor, ppMarca);
    EXPECT_EQ(p.ControleFluxoLeitor, cfSoftware);
    // Loading keeps the stored speed unfiltered; whether the reader's port accepts it is decided
    // later, in AplicarConfiguracaoLeitor.
    EXPECT_EQ(p.BitsSegundosLeitor, 57600);
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 3.0);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);  // loaded: NULL reads 0, the reset value 1 is gone
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(p.balancaIP, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(p.balancaIpPorta, 40001);
    EXPECT_EQ(p.detectar_porta_serial, 1);
    // This field and the next are both filled from the one column protocolo_captura_peso.
    EXPECT_EQ(p.protocoloBalancaPrix, 2);
    EXPECT_EQ(p.protocoloCapturaPeso, 2);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 100.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 10.0);

    // A given item: the network one, with the model fallback empty.
    CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO1"), 101, p);
    // The same record is loaded again without being reset by the test, so the checks below also
    // prove that nothing of item 100 survives.
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM9"));  // station's port under a null item port
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));    // no model
    // The item's NULL replaces the 30 of the previous load with 0.
    EXPECT_EQ(p.TamanhoBuffer, 0);
    EXPECT_EQ(p.FormaEnvioPeso, 0);
    // An item of another station is not found.
    CarregarParametrizacaoPeriferico(1, QStringLiteral("OUTRA"), 101, p);
    // Item 101 exists, but under ESTACAO1: the item id does not override the station. The flag
    // also has to fall back from true.
    EXPECT_FALSE(p.Parametrizado);
}

TEST_F(Parametrizacao, EstacaoSemItensESemLinha) {
    Sql(QStringLiteral("insert into vorka_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, paridade)"
                       " values (10, 1, 'ESTACAO1', null)"));
    TParametrizacaoPeriferico p;
    // A value planted beforehand shows that loading clears fields for which the database has
    // nothing.
    p.PortaComunicacao = QStringLiteral("lixo");
    CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO1"), 0, p);
    // The station's row alone is enough to count as parametrized; here the item id stays 0 and the
    // communication type empty.
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(p.Paridade, ppEspaco);  // NULL parity
    EXPECT_TRUE(p.PortaComunicacao.isEmpty());
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_TRUE(p.balancaComunicacao.isEmpty());

    CarregarParametrizacaoPeriferico(2, QStringLiteral("ESTACAO1"), 0, p);  // another company: no row
    // When no row is found the record returns to its initial values, which differ from those of a
    // loaded row with NULLs: the routine is empty instead of "G", and parity is ppNenhum instead
    // of ppEspaco. Callers must therefore look at Parametrizado before relying on the rest.
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_TRUE(p.TipoRotinaBalanca.isEmpty());
    EXPECT_EQ(p.Paridade, ppNenhum);
}
