// What became of a box's label: the recorded request reads back as it was
// written, a run records printed or failed, a recorded label prints again
// with its own box number, and the day's boxes without a printed label are
// listed.
#include "apoio.h"
#include "banco_etiqueta.h"
#include "labels/situacao_etiqueta.h"

#include <QSqlQuery>

using namespace vorka;
using namespace vorka::teste;

TEST(EtiquetaJson, RegistroVoltaComoFoiGravado) {
    TEtiqueta e;
    e.qtdEtiquetas = 1;
    e.imprimeTesteira = true;
    e.numeroCaixa = QStringLiteral("00001234007");
    e.codigoFabricaCodBar = QStringLiteral("7");
    // The 250 milliseconds are there on purpose: a text format with whole seconds would lose them
    // and fail the comparison below.
    e.dataProducao = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 1, 250));
    e.dataImpressa = QDateTime(QDate(2026, 12, 15), QTime(0, 0));
    e.dataValidade = QDateTime(QDate(2027, 2, 13), QTime(0, 0));
    e.dataAbate = QDateTime(QDate(2026, 12, 14), QTime(0, 0));
    e.numeroLote = 12;
    e.pesoLiquido = 12.345;
    e.pesoBruto = 13.1;
    e.taraEmbalagem = 0.1;
    e.taraCaixa = 0.655;
    e.idIdioma = 1.0;
    e.idLayoutImpressao = 1;
    e.portaImpressora = QStringLiteral("socket://127.0.0.1:9100");
    e.idLinhaProducao = 2;
    e.idTabelaPcp = 3.0;
    // An empty variant must come back null and not as 0, which would look like a real item id.
    e.idItemTabelaPcp = QVariant();
    e.idLoteEntrada = 1001.0;
    e.sequencialProduto = 5;
    e.codigoProduto = QStringLiteral("1001");
    e.codigoEmpresa = 1.0;
    e.nomeTerminal = QStringLiteral("ESTAÇÃO 01");
    // Writes the record to JSON text and reads it straight back, so a field missing on either side
    // shows up as a difference below.
    const TEtiqueta v = EtiquetaDeJson(EtiquetaParaJson(e));
    EXPECT_EQ(v.qtdEtiquetas, 1);
    EXPECT_TRUE(v.imprimeTesteira);
    EXPECT_FALSE(v.usaSpoolImpressora);
    EXPECT_EQ(v.numeroCaixa, e.numeroCaixa);
    EXPECT_EQ(v.codigoFabricaCodBar, e.codigoFabricaCodBar);
    EXPECT_EQ(v.dataProducao, e.dataProducao);
    EXPECT_EQ(v.dataImpressa, e.dataImpressa);
    EXPECT_EQ(v.dataValidade, e.dataValidade);
    EXPECT_EQ(v.dataAbate.toDateTime(), e.dataAbate.toDateTime());
    // JSON has no date type, and a variant holding date text would also pass the toDateTime
    // comparison above. This check makes sure that the variant really holds a QDateTime again.
    EXPECT_EQ(v.dataAbate.metaType().id(), QMetaType::QDateTime);
    EXPECT_DOUBLE_EQ(v.numeroLote, 12);
    EXPECT_DOUBLE_EQ(double(v.pesoLiquido), 12.345);
    EXPECT_DOUBLE_EQ(double(v.pesoBruto), 13.1);
    EXPECT_DOUBLE_EQ(double(v.taraEmbalagem), 0.1);
    EXPECT_DOUBLE_EQ(double(v.taraCaixa), 0.655);
    EXPECT_EQ(v.idIdioma.toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(v.idLayoutImpressao, 1);
    EXPECT_EQ(v.portaImpressora, e.portaImpressora);
    EXPECT_DOUBLE_EQ(double(v.idLinhaProducao), 2);
    EXPECT_EQ(v.idTabelaPcp.toDouble(), 3.0);
    EXPECT_TRUE(v.idItemTabelaPcp.isNull());
    EXPECT_EQ(v.idLoteEntrada.toDouble(), 1001.0);
    EXPECT_DOUBLE_EQ(v.sequencialProduto, 5);
    EXPECT_EQ(v.codigoProduto, e.codigoProduto);
    EXPECT_EQ(v.codigoEmpresa.toDouble(), 1.0);
    EXPECT_EQ(v.nomeTerminal, e.nomeTerminal);
    // Empty text, a cut-off object, an array and a bare word must all throw. A blank record
    // returned instead could be printed as a label.
    for (const char* ruim : {"", "{", "[1,2]", "nada"}) EXPECT_THROW(EtiquetaDeJson(QString::fromLatin1(ruim)), std::exception) << ruim;
}

namespace {

class SituacaoEtiqueta : public BaseEtiqueta {
protected:
    void SetUp() override {
        BaseEtiqueta::SetUp();
        if (IsSkipped()) return;
        CaixaGravada();
        // Layout 50 prints the box number and the entry id side by side, so one line of output
        // shows that both came from the recorded request.
        LayoutZpl(50, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS caixa, CAST(:ID_LOTE_ENTRADA AS numeric) AS entrada"),
                  QStringLiteral("^XA^FD<<CAIXA>>|<<ENTRADA>>^FS^XZ"));
    }
    // The box's request recorded as the reading thread records it.
    TEtiqueta Registrada(const QString& porta) {
        // Writes the request to the table as pending ('P') for entry 7 and returns the same
        // record, so a test can print exactly what was stored. The print counter is left out of
        // the insert and starts at 0.
        TEtiqueta e = EtiquetaBase(porta, 50);
        e.numeroCaixa = QStringLiteral("000777007");
        e.idLoteEntrada = 7.0;
        QSqlQuery q(host->Conexao());
        q.prepare(QStringLiteral("insert into vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, etiqueta) values (7, 'P', ?)"));
        q.addBindValue(EtiquetaParaJson(e));
        EXPECT_TRUE(q.exec());
        return e;
    }
    // Packs the state, the print count and, if there is one, the message into one string: "P0" is
    // pending, "I1" printed once, "F1:..." failed after one print.
    QString Situacao() {
        return Valor(QStringLiteral("select situacao || impressoes || coalesce(':' || mensagem, '') from vorka_pcp.etiqueta_lote_entrada"
                                    " where id_lote_entrada = 7")).toString();
    }
};

}  // namespace

TEST_F(SituacaoEtiqueta, RodadaRegistraImpressaOuFalhou) {
    ImpressoraRede rede;
    const TEtiqueta e = Registrada(rede.destino());
    EXPECT_EQ(Situacao(), QStringLiteral("P0"));
    // A pending label counts as not printed, so the box is listed.
    ASSERT_EQ(CaixasSemEtiqueta(QDate::currentDate(), 10).size(), 1);
    // A 0 as second argument lifts the filter; further down 10 finds the box and 11 does not.
    EXPECT_EQ(CaixasSemEtiqueta(QDate::currentDate(), 0).value(0).idPreEtiqueta.toString(), QStringLiteral("4567"));
    // Leads from the pre-label number 4567 to the entry still waiting for a label, 7. Once the
    // label is printed the answer is 0.
    EXPECT_DOUBLE_EQ(EntradaSemEtiqueta(4567), 7);

    TConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e, false);
    // The result and the table row are read after this wait, because CriarEtq returns before the
    // run has to be over.
    fim->Aguardar();
    EXPECT_TRUE(fim->Impressa());
    EXPECT_EQ(rede.Recebido(), QByteArray("^XA^FD000777007|7^FS^XZ\r\n"));
    EXPECT_EQ(Situacao(), QStringLiteral("I1"));
    EXPECT_TRUE(CaixasSemEtiqueta(QDate::currentDate(), 10).isEmpty());
    EXPECT_DOUBLE_EQ(EntradaSemEtiqueta(4567), 0);

    // A printer that is gone: failed, with the message the operator saw.
    TEtiqueta morta = e;
    {
        // The printer lives just for this block. Its address is kept after it is gone, which gives
        // a destination where nobody answers.
        ImpressoraRede fechada;
        morta.portaImpressora = fechada.destino();
    }
    fim = TGeraEtiquetaTesteira::CriarEtq(morta, false);
    fim->Aguardar();
    EXPECT_FALSE(fim->Impressa());
    EXPECT_FALSE(fim->Mensagem().isEmpty());
    // The count stays at 1 because a failed run is not a print, and the message is stored beside
    // the state. The box is listed again although an earlier run had printed it.
    EXPECT_EQ(Situacao(), QStringLiteral("F1:") + fim->Mensagem());
    ASSERT_EQ(CaixasSemEtiqueta(QDate::currentDate(), 10).size(), 1);
    EXPECT_EQ(CaixasSemEtiqueta(QDate::currentDate(), 10).value(0).situacao, QLatin1Char('F'));
    EXPECT_TRUE(CaixasSemEtiqueta(QDate::currentDate(), 11).isEmpty());
    EXPECT_TRUE(CaixasSemEtiqueta(QDate::currentDate().addDays(-1), 10).isEmpty());
}

TEST_F(SituacaoEtiqueta, ReimpressaoUsaORegistroEONumeroDaCaixa) {
    {
        // The request is recorded with the address of a printer that no longer exists, so the
        // reprint below can succeed only on the port it is given.
        ImpressoraRede fechada;
        Registrada(fechada.destino());
    }
    ImpressoraRede rede;
    TConclusaoEtiquetaPtr fim = ReimprimirEtiqueta(7, rede.destino());
    fim->Aguardar();
    EXPECT_TRUE(fim->Impressa());
    EXPECT_EQ(rede.Recebido(), QByteArray("^XA^FD000777007|7^FS^XZ\r\n"));
    // The reprint updates the same row: pending with no prints becomes printed once.
    EXPECT_EQ(Situacao(), QStringLiteral("I1"));
    // A box without a recorded label cannot be reprinted.
    EXPECT_THROW(ReimprimirEtiqueta(8, rede.destino()), std::exception);
}
