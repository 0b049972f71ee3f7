// Pure rules of a reading, the production day, tare, weights, lots, samples
// and box numbers, by tables of cases.
#include "common/erros.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "production/regras_lote.h"

#include <gtest/gtest.h>

using namespace vorka;

// 01:02:03.004 gives 3600000 + 120000 + 3000 + 4 = 3723004. CompletarZeros only fills up to the
// width, so a longer text comes back whole and is never cut.
TEST(RegrasLeitura, MilissegundosECompletarZeros) {
    EXPECT_EQ(MilissegundosDoDia(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59, 999))), 86399999);
    EXPECT_EQ(MilissegundosDoDia(QDateTime(QDate(2026, 1, 1), QTime(1, 2, 3, 4))), 3723004);
    EXPECT_EQ(CompletarZeros("123", 6), "000123");
    EXPECT_EQ(CompletarZeros("1234567", 6), "1234567");
}

// A code must have exactly 25 characters; 24, 26 and none are replaced by the zero text, and the
// error carries what was read. In the last case the length is right but the pre-label digits are
// all zero, so the code itself is kept and only the error is set.
TEST(RegrasLeitura, CodigoDoLeitor) {
    const QString bom = "0000000120000004567AB012%";
    struct Caso { QString codigo, resultado, erro; };
    const Caso casos[] = {
        {bom, bom, ""},
        {bom.left(24), LEITURA_ZERADA, ERROR_0019 + ": " + bom.left(24)},
        {bom + "9", LEITURA_ZERADA, ERROR_0019 + ": " + bom + "9"},
        {"", LEITURA_ZERADA, ERROR_0019 + ": "},
        {"0000000120000000000AB012%", "0000000120000000000AB012%", ERROR_0001},
    };
    for (const auto& c : casos) {
        const auto r = MontarLeituraLeitor(c.codigo);
        EXPECT_EQ(r.resultado, c.resultado) << c.codigo.toStdString();
        EXPECT_EQ(r.erro, c.erro) << c.codigo.toStdString();
    }
    // Weights come in kilograms and are written as whole grams with a "g" behind them.
    EXPECT_EQ(TextoGramas(12.345), "12345g");
    EXPECT_EQ(TextoGramas(0.5), "500g");
}

// The text is cut by position: 9 characters of product, 10 of pre-label, 3 that are skipped here,
// 2 of pieces, the "%", then the weight in grams. Thus "000000012" gives product "12" without its
// zeros, while the pre-label "0000004567" keeps them. The grams may have a decimal comma:
// "1234,5g" is 1.2345 kg.
TEST(RegrasLeitura, CorteEVerificacoes) {
    struct Caso { QString retorno, esteira, erro, codigo, caixa, pecas; double peso; };
    // The expected fields show where the cutting stops. A zero product leaves the pre-label empty,
    // a zero pre-label leaves pieces and weight unset, and a missing or zero weight leaves the
    // pieces empty. ERROR_0010 comes last, so those rows have every field filled. "00" pieces are
    // refused for the belt "Asuan" but accepted when no belt is named, and " 7" counts as a number
    // and keeps its blank.
    const Caso casos[] = {
        {"0000000120000004567AB012%12345g", "", "", "12", "0000004567", "12", 12.345},
        {"0000000010000004567AB012%12345g", "", "", "1", "0000004567", "12", 12.345},
        {"0000000000000004567AB012%12345g", "", ERROR_0001, "0", "", "", 0},
        {"0000000120000000000AB012%12345g", "", ERROR_0001, "12", "0000000000", "", 0},
        {"0000000120000004567AB012%0g", "", ERROR_0002, "12", "0000004567", "", 0},
        {"0000000120000004567AB012%", "", ERROR_0002, "12", "0000004567", "", 0},
        {"0000000120000004567AB000%500g", "Asuan", ERROR_0010, "12", "0000004567", "00", 0.5},
        {"0000000120000004567AB000%500g", "", "", "12", "0000004567", "00", 0.5},
        {"0000000120000004567AB012%1234,5g", "", "", "12", "0000004567", "12", 1.2345},
        // pieces blank or not a number, from any source
        {"0000000120000004567AB0  %12345g", "Torfresma", ERROR_0010, "12", "0000004567", "  ", 12.345},
        {"0000000120000004567R10A2%12345g", "Aplipack", ERROR_0010, "12", "0000004567", "A2", 12.345},
        {"0000000120000004567AB0 x%12345g", "", ERROR_0010, "12", "0000004567", " x", 12.345},
        {"0000000120000004567AB0A2%12345g", "Asuan", ERROR_0010, "12", "0000004567", "A2", 12.345},
        {"0000000120000004567AB0 7%12345g", "Torfresma", "", "12", "0000004567", " 7", 12.345},
    };
    for (const auto& c : casos) {
        TCamposLeitura f;
        // One error text goes through both steps. What CortarCodigos puts there must come out of
        // CortarPesoPecas unchanged, so the first error wins.
        QString erro;
        CortarCodigos(c.retorno, f, erro);
        CortarPesoPecas(c.retorno, c.esteira, f, erro);
        EXPECT_EQ(erro, c.erro) << c.retorno.toStdString();
        EXPECT_EQ(f.codigoProduto, c.codigo) << c.retorno.toStdString();
        EXPECT_EQ(f.numeroCaixa, c.caixa) << c.retorno.toStdString();
        EXPECT_EQ(f.pecas, c.pecas) << c.retorno.toStdString();
        EXPECT_DOUBLE_EQ(f.pesoGravar, c.peso) << c.retorno.toStdString();
    }
    // A garbled product code or weight is a broken reading, not a rejection.
    TCamposLeitura f;
    QString erro;
    EXPECT_THROW(CortarCodigos("00000X0120000004567AB012%1g", f, erro), EVorka);
    // Emptied because CortarPesoPecas sets no weight once an earlier error is present, and here it
    // has to get as far as the garbled weight.
    erro.clear();
    EXPECT_THROW(CortarPesoPecas("0000000120000004567AB012%12a45g", "", f, erro), EVorka);
    EXPECT_EQ(NumeroPreEtiqueta("0000004567"), 4567);
    EXPECT_EQ(NumeroPreEtiqueta(""), 0);
}

TEST(RegrasLeitura, AmostraPendenteEOrigem) {
    EXPECT_TRUE(AmostraPendente("S", QVariant()));
    EXPECT_FALSE(AmostraPendente("S", QDateTime::currentDateTime()));
    EXPECT_FALSE(AmostraPendente("N", QVariant()));
    const char* t[][3] = {{"D", "X", "P"}, {"E", "X", "E"}, {"M", "X", "M"}, {"I", "X", "I"}, {"T", "X", "T"}, {"RE", "X", "X"}};
    for (auto& c : t) EXPECT_EQ(OrigemDoProcesso(c[0], c[1]), c[2]) << c[0];
}

// The production day begins at the given hour, that minute included: with 06:00, a box at 05:59
// belongs to 9 March and one at 06:00 to 10 March. With no starting hour the calendar day is used,
// even just after midnight.
TEST(RegrasLeitura, DiaDeProducao) {
    const QDate hoje(2026, 3, 10);
    struct Caso { QString inicio, agora; QDate esperado; };
    const Caso casos[] = {
        {"06:00", "05:59", hoje.addDays(-1)},
        {"06:00", "06:00", hoje},
        {"06:00", "23:10", hoje},
        {"", "00:10", hoje},
    };
    for (const auto& c : casos)
        EXPECT_EQ(DataProducaoDoDia(hoje, c.inicio, c.agora), c.esperado) << c.inicio.toStdString() << " " << c.agora.toStdString();

    TEntradaDatas e;
    e.servidor = QDateTime(hoje, QTime(5, 59));
    e.horaInicioDia = "06:00";
    e.horaTransacao = "05:59";
    // Without an open detail the dates come from the server's clock. Production moves back a day
    // and loses its time, the printed date follows it, and the slaughter date stays the untouched
    // server time.
    auto d = CalcularDatasPuras(e);
    EXPECT_EQ(d.data_producao.toDateTime(), QDateTime(hoje.addDays(-1), QTime(0, 0)));
    EXPECT_EQ(d.data_impressa.toDateTime(), d.data_producao.toDateTime());
    EXPECT_EQ(d.data_abate.toDateTime(), e.servidor);
    e.detalheAberto = true;
    e.detalheDataProducao = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    e.detalheDataEtiqueta = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
    e.detalheDataAbate = QDateTime(QDate(2026, 2, 28), QTime(0, 0));
    // With an open detail its three dates are taken as they are. The hour is still 05:59, yet 1
    // March is not moved back a day.
    d = CalcularDatasPuras(e);
    EXPECT_EQ(d.data_producao.toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(d.data_impressa.toDate(), QDate(2026, 3, 2));
    EXPECT_EQ(d.data_abate.toDate(), QDate(2026, 2, 28));
    EXPECT_EQ(d.p_data.date(), QDate(2026, 3, 1));
}

// The cases build on one another: fields set earlier in e stay set unless they are changed. The
// first two show that a programmed packaging tare, 0.8, replaces the total tare, 1.2.
TEST(RegrasLeitura, Tara) {
    TEntradaTara e;
    e.tara_total = 1.2;
    EXPECT_DOUBLE_EQ(CalcularTaraPura(e).p_tara, 1.2);
    e.tara_embalagem_prg = 0.8;
    EXPECT_DOUBLE_EQ(CalcularTaraPura(e).p_tara, 0.8);
    // Plastic packaging: the outer packaging minus the plastic is deducted.
    e.utiliza_embalagem_plastica = 1;
    e.peso_embalagem = 0.5;
    e.peso_embalagem_plastica = 0.1;
    auto t = CalcularTaraPura(e);
    // The part deducted is 0.5 - 0.1 = 0.4, so the tare falls from 0.8 to 0.4. taraAgregada
    // reports the whole outer packaging, 0.5.
    EXPECT_DOUBLE_EQ(t.p_tara, 0.8 - 0.4);
    EXPECT_DOUBLE_EQ(t.taraAgregada, 0.5);
    // Carcass with trolley and hanger: product values win over the plant's.
    e.utiliza_embalagem_plastica = 0;
    e.tipo_classificacao = "CCO";
    e.parametro_tara_carretilha = 2;
    e.parametro_tara_gancheira = 3;
    e.utiliza_gancheira = 1;
    e.produto_tara_gancheira = 0.25;
    e.vTaraTotalRecipiente = 0.05;
    t = CalcularTaraPura(e);
    // The product has no trolley tare, so the plant's 2 is used; it does have a hanger tare, so
    // 0.25 beats the plant's 3. With the container's 0.05 the sum is 3.1. The plastic weights are
    // still filled in but no longer count, as their flag is 0.
    EXPECT_DOUBLE_EQ(t.p_pesoCarretilha, 2);
    EXPECT_DOUBLE_EQ(t.p_pesoGancheira, 0.25);
    EXPECT_DOUBLE_EQ(t.p_tara, 0.8 + 2 + 0.25 + 0.05);
}

TEST(RegrasLeitura, DecisoesDePeso) {
    double mn = 0, mx = 0;
    // Without registered limits they are derived from the net weight, here 7 and 17 for 10 kg.
    // Registered limits are used unchanged.
    LimitesPeso(0, 0, 10, mn, mx);
    EXPECT_DOUBLE_EQ(mn, 7);
    EXPECT_DOUBLE_EQ(mx, 17);
    LimitesPeso(5, 20, 10, mn, mx);
    EXPECT_DOUBLE_EQ(mn, 5);
    EXPECT_DOUBLE_EQ(mx, 20);

    struct Caso { double liquido; bool padrao; QString erro; double gravar, real; double pecas = 1, pmin = 0, pmax = 10; };
    // With standard weight the band is 10 - 0.2 to 10 + 0.3, lower edge included. Inside it 10 is
    // recorded and the weight read is kept apart as the real one, so 9.85 gives 10 and 9.85.
    // Outside it the weight read is recorded with ERROR_0015. Without standard weight the limits 7
    // and 17 apply, and the real weight stays 0. The last two rows break the maximum and the
    // minimum of pieces.
    const Caso casos[] = {
        {9.85, true, "", 10, 9.85}, {10.25, true, "", 10, 10.25}, {9.8, true, "", 10, 9.8},
        {9.7, true, ERROR_0015, 9.7, 9.7}, {10.4, true, ERROR_0015, 10.4, 10.4},
        {7.5, false, "", 7.5, 0}, {16.5, false, "", 16.5, 0},
        {6.9, false, ERROR_0008, 6.9, 0}, {17.1, false, ERROR_0009, 17.1, 0},
        {10, false, ERROR_0012, 10, 0, 1, 0, 0},   // null maximum pieces is 0
        {10, false, ERROR_0011, 10, 0, 1, 2, 10},
    };
    for (const auto& c : casos) {
        TEntradaPeso e;
        e.pecas = c.pecas;
        e.peca_minima = c.pmin;
        e.peca_maxima = c.pmax;
        // The tare is added to the net weight wanted, so DecidirPeso has to take it off again.
        // This sum and difference can leave a rounding remainder, hence the tolerance in the
        // checks below.
        e.pesoLido = c.liquido + 0.5;
        e.p_tara = 0.5;
        e.permite_peso_padrao = c.padrao ? 1 : 0;
        e.tipo_peso_padrao = "V";
        e.peso_liquido = 10;
        e.variacao_minima = 0.2;
        e.variacao_maxima = 0.3;
        LimitesPeso(0, 0, 10, e.peso_minimo, e.peso_maximo);
        const auto d = DecidirPeso(e);
        EXPECT_EQ(d.erro, c.erro) << c.liquido;
        EXPECT_NEAR(d.Peso_Gravar, c.gravar, 1e-9) << c.liquido;
        EXPECT_NEAR(d.vPesoPadraoReal, c.real, 1e-9) << c.liquido;
    }
}

TEST(RegrasLote, LotePorOrdem) {
    // Each entry ends with the weight the order still misses: 400 for the first, 10 for the
    // second. With the flag on, the total so far counts: 495 + 10 passes 500. With it off, the
    // order's own entry decides: a box of 11 does not fit in the 10 left, while one of 5 does.
    const QList<TOPAtiva> ativas = {{"000000001", 100, 400}, {"000000002", 50, 10}};
    // Full order.
    EXPECT_EQ(VerificarLotePorOP(true, 495, 10, 500, "000000002", ativas, 20), ERROR_0021);
    EXPECT_EQ(VerificarLotePorOP(false, 0, 11, 500, "000000002", ativas, 20), ERROR_0021);
    // An earlier order still misses more than an average box.
    EXPECT_EQ(VerificarLotePorOP(false, 0, 5, 500, "000000002", ativas, 20),
              "ERROR_0022: Operação não permitida! A O.P ( 000000001 ), falta pesar 400,00 Kg, é necessário concluir a mesma!");
    // The first order has none before it in the list, so the same box passes.
    EXPECT_EQ(VerificarLotePorOP(false, 0, 5, 500, "000000001", ativas, 20), "");
    // The missing weight is written with a point for thousands, a comma and two decimals.
    EXPECT_TRUE(VerificarLotePorOP(false, 0, 5, 500, "000000002", {{"000000001", 100, 1234.5}}, 20).contains("falta pesar 1.234,50 Kg,"));
}

TEST(RegrasLote, NovoLoteOuAtual) {
    const QDateTime agora(QDate(2026, 3, 10), QTime(10, 0));
    EXPECT_TRUE(AbreNovoLote(10, 0, QVariant(), agora, 1));          // no lot yet
    EXPECT_FALSE(AbreNovoLote(990, 1000, agora.addSecs(-60), agora, 1));
    EXPECT_TRUE(AbreNovoLote(1000, 1000, agora.addSecs(-60), agora, 1));   // reaches the limit
    // The last argument is the longest pause in days, so 1/24 is one hour. Two hours open a new
    // lot; exactly one hour does not.
    EXPECT_TRUE(AbreNovoLote(500, 1000, agora.addSecs(-7200), agora, 1.0 / 24));  // stopped too long
    EXPECT_FALSE(AbreNovoLote(500, 1000, agora.addSecs(-3600), agora, 1.0 / 24));
    // The question is whether another average box still fits: 980 + 20 just reaches 1000 and the
    // lot stays "A", while 981 + 20 passes it and gives "F".
    EXPECT_EQ(SituacaoLoteAtual(980, 20, 1000), "A");
    EXPECT_EQ(SituacaoLoteAtual(981, 20, 1000), "F");
    TDestinoLote d;
    d.qtde_maxima_kg_lote = 1000;
    d.quantidade_produzir = 300;
    d.coleta_primeira_caixa_lote = 1;
    d.qtde_caixa_coleta_lote = 2;
    EXPECT_EQ(LimiteNovoLote(d), 1000);
    d.controle_lote_por_op = 1;
    // With lots controlled by order, the order's 300 is the limit instead of the lot's 1000. The
    // samples are one for the first box plus two random ones.
    EXPECT_EQ(LimiteNovoLote(d), 300);
    EXPECT_EQ(TotalAmostrasNovoLote(d), 3);
}

TEST(RegrasLote, Amostras) {
    TDestinoLote d;
    d.utiliza_coleta_lote = 1;
    d.quantidade_produzir = 100000;
    TEntradaAmostra e;
    e.pesoLimiteLote = 1000;
    e.totalAmostrasLote = 4;
    e.media = 20;
    // First box of a lot with first-box sampling.
    d.coleta_primeira_caixa_lote = 1;
    e.sequencia = 1;
    e.pesoProduzidoLote = 20;
    auto r = DecidirAmostra(d, e);
    EXPECT_TRUE(r.amostra);
    EXPECT_EQ(r.erro, ERROR_0020);
    // Neither first nor last, random off.
    e.sequencia = 3;
    r = DecidirAmostra(d, e);
    EXPECT_FALSE(r.amostra);
    EXPECT_EQ(r.erro, ERROR_0018);
    // Last box: the next average box reaches the limit exactly.
    d.coleta_ultima_caixa_lote = 1;
    e.pesoProduzidoLote = 980;
    EXPECT_TRUE(DecidirAmostra(d, e).amostra);
    // Random: limit 1000, 4 boxes → step 250, then 500 after one sample.
    d = TDestinoLote{};
    d.utiliza_coleta_lote = 1;
    d.coleta_aleatoria_caixa_lote = 1;
    d.qtde_caixa_coleta_lote = 4;
    d.quantidade_produzir = 100000;
    struct Caso { double produzido, automaticas; bool amostra; };
    // A sample is due when the rounded weight meets the step times the samples already taken plus
    // one: 250, 500, 750. Rounding is half to even, so 249.5 becomes 250 and is sampled, 248.5
    // becomes 248 and is not, and 250.5 falls back to 250.
    const Caso casos[] = {{249.4, 0, false}, {249.5, 0, true}, {248.5, 0, false}, {250, 0, true}, {250.5, 0, true},
                          {499, 1, false}, {500, 1, true}, {740, 2, false}, {750, 2, true}};
    for (const auto& c : casos) {
        e.pesoProduzidoLote = c.produzido;
        e.amostrasAutomaticas = c.automaticas;
        r = DecidirAmostra(d, e);
        EXPECT_EQ(r.amostra, c.amostra) << c.produzido << " " << c.automaticas;
        // With random sampling on, a box that is not sampled has an empty text, unlike the
        // ERROR_0018 seen above with random sampling off.
        EXPECT_EQ(r.erro, c.amostra ? ERROR_0020 : QString()) << c.produzido;
    }
    // Half to even on the step: 1000 / 8 = 125 exact, 1010 / 4 = 252.5 → 252.
    e.pesoLimiteLote = 1010;
    e.amostrasAutomaticas = 0;
    e.pesoProduzidoLote = 252;
    // Rounding the step half up would give 253, and 252 kg would not reach it.
    EXPECT_TRUE(DecidirAmostra(d, e).amostra);
    EXPECT_EQ(ArredondarPar(2.5), 2);
    EXPECT_EQ(ArredondarPar(3.5), 4);
    // Last label of the lot.
    e = TEntradaAmostra{};
    e.totalAmostrasLote = 2;
    e.amostrasTiradas = 1;
    e.pesoLimiteLote = 1000;
    e.total = 500;
    // One of the two samples is taken and 500 is below the limit, so this is not the last label.
    // Either condition alone makes it the last: all samples taken, or a total past the limit, as
    // the next two checks show.
    EXPECT_EQ(DecidirAmostra(d, e).ultimaEtiquetaLote, 0);
    e.amostrasTiradas = 2;
    EXPECT_EQ(DecidirAmostra(d, e).ultimaEtiquetaLote, 1);
    e.amostrasTiradas = 1;
    e.total = 1000.5;
    EXPECT_EQ(DecidirAmostra(d, e).ultimaEtiquetaLote, 1);
}

TEST(RegrasLote, NumeroCaixaEConclusao) {
    // Without a mask the number has 8 digits, and a mask sets its own width. The company is
    // appended as three digits only when the flag asks for it, and an empty company then throws
    // instead of giving a short number.
    EXPECT_EQ(FormatarNumeroCaixa(123, "", false, "7"), "00000123");
    EXPECT_EQ(FormatarNumeroCaixa(123, "", true, "7"), "00000123007");
    EXPECT_EQ(FormatarNumeroCaixa(123, "000000", false, ""), "000123");
    EXPECT_THROW(FormatarNumeroCaixa(123, "", true, ""), EVorka);
    EXPECT_TRUE(ItemConcluido(10, 10));
    EXPECT_FALSE(ItemConcluido(10, 9));
    // An item with no planned quantity counts as finished, and so does one that has gone past it.
    EXPECT_TRUE(ItemConcluido(QVariant(), 1));
    EXPECT_TRUE(ItemConcluido(100.0, 100.2));
}
