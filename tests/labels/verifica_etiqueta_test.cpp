// Labels read back before they are sent: a table of layouts and their
// verdicts, the GS1 rules on their own, and a box whose label fails (recorded
// as failed with the reason, nothing at the printer, printed once the layout
// is fixed).
#include "apoio.h"
#include "banco_etiqueta.h"
#include "labels/layout_etiqueta.h"
#include "labels/situacao_etiqueta.h"
#include "labels/verifica_etiqueta.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

using namespace vorka;
using namespace vorka::teste;

namespace {

// One label and its expected verdict. The dpi turns dots into real size: 800 dots at 203 dpi and
// 1200 at 300 dpi are both labels about four inches wide.
struct CasoLayout {
    const char* nome;
    const char* zpl;
    int dpi;
    // Compared with the weight inside the barcode: (3103)012500 has three decimals and means
    // 12.500 kg, so (3103)012400 is rejected.
    double peso;          // recorded net weight, kg
    const char* falha;    // a piece of the reason; nullptr = passes
};

// A valid GTIN-14 (check digit 5) and a 12.5 kg box throughout.
const CasoLayout kCasos[] = {
    {"code128 certo", "^XA^PW800^LL400^FO40,40^BY2^BCN,100,Y,N,N^FD000777007^FS^XZ", 203, 12.5, nullptr},
    {"code128 girado", "^XA^PW800^LL600^FO100,40^BY2^BCR,100,Y,N,N^FDCX-12345^FS^XZ", 203, 12.5, nullptr},
    {"code128 com a etiqueta invertida (^PO)", "^XA^POI^PW800^LL400^FO40,40^BY2^BCN,100,Y,N,N^FD000777007^FS^XZ", 203, 12.5,
     nullptr},
    {"code39 com verificador", "^XA^PW800^LL400^FO40,40^BY2^B3N,Y,100,Y,N^FDCX7007^FS^XZ", 203, 12.5, nullptr},
    {"interleaved 2 of 5", "^XA^PW800^LL400^FO40,40^BY2^B2N,100,Y,N,N^FD12345678^FS^XZ", 203, 12.5, nullptr},
    {"code128 a 300 dpi", "^XA^PW1200^LL600^FO60,60^BY3^BCN,150,Y,N,N^FD000777007^FS^XZ", 300, 12.5, nullptr},
    {"gs1-128 certo", "^XA^CI28^PW1200^LL400^FO40,40^BY2^BCN,100,Y,N,N,D^FD(01)07891234567895(3103)012500(10)L7^FS^XZ", 203,
     12.5, nullptr},
    {"ean-13 certo", "^XA^PW800^LL400^FO60,40^BY2^BEN,100,Y,N^FD789123456789^FS^XZ", 203, 12.5, nullptr},
    {"qr certo", "^XA^PW800^LL400^FO40,40^BQN,2,4^FDQA,CAIXA 000777007 12,500 kg^FS^XZ", 203, 12.5, nullptr},
    {"datamatrix certo", "^XA^PW800^LL400^FO40,40^BXN,6,200^FD000777007|12.500^FS^XZ", 203, 12.5, nullptr},
    {"campo cortado pela largura", "^XA^PW300^LL400^FO40,40^BY2^BCN,100,Y,N,N^FD000777007000777007^FS^XZ", 203, 12.5,
     "não cabe na etiqueta"},
    {"zona livre sob o texto",
     "^XA^PW800^LL400^FO40,40^BY2^BCN,100,N,N,N^FD000777007^FS^FO4,60^A0N,40,40^FDLOTE^FS^XZ", 203, 12.5,
     "zona livre do código de barras \"000777007\" está ocupada"},
    {"barras cobertas", "^XA^PW800^LL400^FO40,40^BY2^BCN,100,N,N,N^FD000777007^FS^FO80,40^GB120,100,100^FS^XZ", 203, 12.5,
     "não pôde ser lido"},
    {"gtin com verificador errado",
     "^XA^PW1200^LL400^FO40,40^BY2^BCN,100,Y,N,N,D^FD(01)07891234567896(3103)012500^FS^XZ", 203, 12.5,
     "dígito verificador errado no AI (01) 07891234567896"},
    {"peso do AI diferente do registrado",
     "^XA^PW1200^LL400^FO40,40^BY2^BCN,100,Y,N,N,D^FD(01)07891234567895(3103)012400^FS^XZ", 203, 12.5,
     "peso líquido do AI (3103) é 12.400 kg, o registrado é 12.500 kg"},
};

}  // namespace

TEST(VerificacaoEtiqueta, TabelaDeLayouts) {
    for (const CasoLayout& c : kCasos) {
        SCOPED_TRACE(c.nome);
        const VerificacaoEtiqueta v = VerificarEtiquetaZpl(QByteArray(c.zpl), OpcoesVerificacao{c.dpi, c.peso});
        // A barcode that is cut off, covered or unreadable still counts as one entry, so a failing
        // layout is not mistaken for a label without codes.
        ASSERT_EQ(v.codigos.size(), 1);
        if (!c.falha) {
            EXPECT_TRUE(v.Aprovada()) << v.Mensagem().toStdString();
            // read back, not merely drawn
            const CodigoVerificado& k = v.codigos.first();
            EXPECT_FALSE(k.lido.isEmpty());
            // A GS1-128 field is written with parentheses around its identifiers, but these are
            // not part of the encoded data, so the text read differs from the field text. For the
            // other codes both must be equal.
            if (k.comando != "BC" || !k.esperado.startsWith(u'(')) {
                EXPECT_EQ(k.lido, k.esperado);
            }
            EXPECT_TRUE(v.Mensagem().isEmpty());
        } else {
            ASSERT_FALSE(v.Aprovada());
            EXPECT_TRUE(v.Mensagem().startsWith(QStringLiteral("Etiqueta reprovada na verificação: "))) << v.Mensagem().toStdString();
            // The table holds just a piece of each reason, so the rest of the wording may change
            // without breaking the cases.
            EXPECT_TRUE(v.Mensagem().contains(QString::fromUtf8(c.falha))) << v.Mensagem().toStdString();
        }
    }
}

TEST(VerificacaoEtiqueta, UmaEtiquetaRuimEntreBoasReprovaOTrabalho) {
    const QByteArray boa = "^XA^PW800^LL400^FO40,40^BY2^BCN,100,Y,N,N^FD000777007^FS^XZ";
    // Starting at dot 40 on a label 200 dots wide leaves 160 dots. Nine digits in Code 128 at two
    // dots per module take more than 200, so the symbol is cut.
    const QByteArray ruim = "^XA^PW200^LL400^FO40,40^BY2^BCN,100,Y,N,N^FD000777008^FS^XZ";
    const VerificacaoEtiqueta v = VerificarEtiquetaZpl(boa + ruim + boa);
    // Checking goes on after the bad label: three codes are reported but one failure, which names
    // the content of the bad one.
    EXPECT_EQ(v.codigos.size(), 3);
    ASSERT_EQ(v.falhas.size(), 1);
    EXPECT_TRUE(v.falhas.first().contains(QStringLiteral("000777008")));
    // a label without barcodes has nothing to fail
    EXPECT_TRUE(VerificarEtiquetaZpl("^XA^FO10,10^A0N,30,30^FDSem codigo^FS^XZ").Aprovada());
}

TEST(VerificacaoEtiqueta, MensagemNoIdiomaDaEstacao) {
    const QByteArray cortada = "^XA^PW200^LL400^FO40,40^BY2^BCN,100,Y,N,N^FD000777008^FS^XZ";
    for (const auto& [arquivo, inicio] : {std::pair{"vorka_en", "Label rejected by verification: "},
                                          std::pair{"vorka_es", "Etiqueta rechazada en la verificación: "}}) {
        QTranslator t;
        // The translations come from the program's resources; if one is missing the test stops
        // here instead of comparing untranslated text.
        ASSERT_TRUE(t.load(QString::fromLatin1(arquivo), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&t);
        const QString m = VerificarEtiquetaZpl(cortada).Mensagem();
        // Taken out as soon as the text is built, so the other tests keep getting the Portuguese
        // messages they compare with.
        QCoreApplication::removeTranslator(&t);
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(inicio))) << m.toStdString();
    }
}

TEST(VerificacaoEtiqueta, RegrasGs1) {
    // Check digits weigh the digits 3, 1, 3, 1 and so on from the left. For 0789123456789 the sum
    // is 135, so 5 completes the next ten; for the (00) code it is 76, so 4 is right and 7 is
    // wrong. The fourth figure of 310x gives the decimals: (3102)001250 and (3103)012500 are both
    // 12.5 kg. 29 February passes in 2028, a leap year, and fails in 2027. A recorded 12.3449
    // still agrees with 12.345, the same weight to three decimals.
    const struct {
        const char* elementos;
        double peso;
        const char* falha;  // nullptr = valid
    } casos[] = {
        {"(01)07891234567895(3103)012500(10)L7", 12.5, nullptr},
        {"(00)078912345000000014", 0, nullptr},
        {"(01)07891234567895(3102)001250(15)280229", 12.5, nullptr},
        {"(01)07891234567895(3103)012345", 12.3449, nullptr},
        {"(01)0789123456789", 0, "AI (01) com 13 caracteres, deveria ter 14"},
        {"(01)0789123456789A", 0, "AI (01) não numérico"},
        {"(00)078912345000000017", 0, "dígito verificador errado no AI (00)"},
        {"(15)270229", 0, "data inválida no AI (15) 270229"},
        {"(3103)012500", 12.6, "peso líquido do AI (3103) é 12.500 kg"},
        {"(3106)012500", 0, "AI (3106) desconhecido"},
        {"(10)123456789012345678901", 0, "AI (10) com 21 caracteres, o máximo é 20"},
        {"01)07891234567895", 0, "não começa por um AI"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.elementos);
        // An empty answer means that the rules are met; otherwise it holds the reason.
        const QString r = RegrasGs1(QString::fromLatin1(c.elementos), c.peso);
        if (!c.falha) EXPECT_TRUE(r.isEmpty()) << r.toStdString();
        else EXPECT_TRUE(r.contains(QString::fromUtf8(c.falha))) << r.toStdString();
    }
}

namespace {

// Gives each test a saved box and a layout that is too narrow for its barcode, with helpers to
// record the request, read its state and switch the verification on or off.
class EtiquetaVerificada : public BaseEtiqueta {
protected:
    // Nine zeros after the box number make 18 digits. Even in the densest Code 128 form they take
    // 268 dots, and 230 are left from dot 20 on a label 250 wide.
    static constexpr const char* kCortada = "^XA^PW250^LL300^FO20,20^BY2^BCN,80,Y,N,N^FD<<CAIXA>>000000000^FS^XZ";
    // The box number alone on a label 800 dots wide, with room for the symbol and its quiet zones.
    static constexpr const char* kCerta = "^XA^PW800^LL300^FO40,20^BY2^BCN,80,Y,N,N^FD<<CAIXA>>^FS^XZ";

    void SetUp() override {
        BaseEtiqueta::SetUp();
        if (IsSkipped()) return;
        CaixaGravada();
        LayoutZpl(60, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS caixa"), QString::fromLatin1(kCortada));
    }
    TEtiqueta Registrada(const QString& porta) {
        TEtiqueta e = EtiquetaBase(porta, 60);
        e.numeroCaixa = QStringLiteral("000777007");
        e.idLoteEntrada = 7.0;
        e.pesoLiquido = 12.5;
        // The statement goes to Sql as finished text with no bound values, so LiteralSql has to
        // turn the JSON into a quoted literal.
        Sql(QStringLiteral("insert into vorka_pcp.etiqueta_lote_entrada (id_lote_entrada, situacao, etiqueta) values (7, 'P', %1)")
                .arg(LiteralSql(EtiquetaParaJson(e))));
        return e;
    }
    // The state plus the message, if any, without the print count: "I" means printed and with no
    // message left in the row.
    QString Situacao() {
        return Valor(QStringLiteral("select situacao || coalesce(':' || mensagem, '') from vorka_pcp.etiqueta_lote_entrada"
                                    " where id_lote_entrada = 7")).toString();
    }
    // Writes the setting to the station's ini file. The sync puts it on disk at once, so code that
    // opens the file through another QSettings finds the new value.
    void Verificar(bool ligada) {
        QSettings s(cfg.filePath(QStringLiteral("vorka.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Printing/VerifyLabels"), ligada);
        s.sync();
    }
};

}  // namespace

TEST_F(EtiquetaVerificada, ReprovadaNaoChegaAImpressoraEFicaRegistrada) {
    ImpressoraRede rede;
    const TEtiqueta e = Registrada(rede.destino());
    // Verification is not switched on here: without a call to Verificar, the label is already
    // checked.
    TConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e, false);
    fim->Aguardar();
    EXPECT_FALSE(fim->Impressa());
    const QString motivo = fim->Mensagem();
    // The message quotes the content after the markers are filled, the box number followed by the
    // nine zeros, so the check works on the final label and not on the layout.
    EXPECT_EQ(motivo, QStringLiteral("Etiqueta reprovada na verificação: o código de barras \"000777007000000000\" não cabe na etiqueta"));
    // the box: failed with the reason, in the grid of boxes without a label
    EXPECT_EQ(Situacao(), QStringLiteral("F:") + motivo);
    const QList<TCaixaSemEtiqueta> grade = CaixasSemEtiqueta(QDate::currentDate(), 10);
    ASSERT_EQ(grade.size(), 1);
    EXPECT_EQ(grade.first().situacao, QLatin1Char('F'));
    EXPECT_EQ(grade.first().mensagem, motivo);
    // the operator saw it
    bool vista = false;
    // Looks through all the messages caught, since others may have been shown besides this one.
    for (const MensagemPadraoMostrada& m : Mensagens()) vista = vista || m.texto == motivo;
    EXPECT_TRUE(vista);
    // nothing went to the printer
    EXPECT_TRUE(rede.Recebido(500).isEmpty());
    // No finished connection either, so the printer was not even contacted with an empty job.
    EXPECT_EQ(rede.Fechadas(), 0);

    // The layout fixed, the operator prints it again.
    Sql(QStringLiteral("update vorka_ven.layout_exp set layout_etiqueta = %1 where id_layout_exp = 60").arg(LiteralSql(QString::fromLatin1(kCerta))));
    // The stored request names layout 60 by id, and its text is read again for the reprint. That
    // is why correcting the layout is enough and the request need not be recorded again.
    fim = ReimprimirEtiqueta(7, rede.destino());
    fim->Aguardar();
    EXPECT_TRUE(fim->Impressa()) << fim->Mensagem().toStdString();
    EXPECT_EQ(rede.Recebido(), QByteArray("^XA^PW800^LL300^FO40,20^BY2^BCN,80,Y,N,N^FD000777007^FS^XZ\r\n"));
    // The successful run also clears the earlier reason; otherwise the text would still have a
    // colon and the message after the I.
    EXPECT_EQ(Situacao(), QStringLiteral("I"));
}

TEST_F(EtiquetaVerificada, DesligadaAEtiquetaSaiComoEsta) {
    // Must be written before CriarEtq, so that the run finds the verification off.
    Verificar(false);
    ImpressoraRede rede;
    TConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(Registrada(rede.destino()), false);
    fim->Aguardar();
    // Switched back on after the wait, because a run still in progress could otherwise pick up the
    // new value.
    Verificar(true);
    EXPECT_TRUE(fim->Impressa()) << fim->Mensagem().toStdString();
    // The same label that the verification rejects arrives complete, box number and nine zeros
    // included, and is recorded as printed.
    EXPECT_EQ(rede.Recebido(), QByteArray("^XA^PW250^LL300^FO20,20^BY2^BCN,80,Y,N,N^FD000777007000000000^FS^XZ\r\n"));
    EXPECT_EQ(Situacao(), QStringLiteral("I"));
}
