// ZPL pictures: the demo's labels and every symbology decoded back by real
// decoders, placement of fields at the dots they name, and garbage input.
#include "labels/zpl_render.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zint.h>

using namespace vorka;

namespace {

QImage Uma(const QByteArray& zpl, int dpi = 203) {
    const ResultadoZpl r = RenderizarZpl(zpl, OpcoesZpl{dpi});
    return r.etiquetas.size() == 1 ? r.etiquetas.first() : QImage();
}

bool Tinta(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Bounding box of the dark pixels.
QRect Mancha(const QImage& img) {
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Tinta(img, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// What a decoder program reads from a picture, one symbol per line.
QStringList Decodificar(const QImage& img, const QString& programa, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(programa);
    if (exe.isEmpty()) return {QStringLiteral("(sem %1)").arg(programa)};
    QTemporaryDir dir;
    const QString arq = dir.filePath(QStringLiteral("etiqueta.png"));
    if (!img.save(arq)) return {QStringLiteral("(sem imagem)")};
    QProcess p;
    p.start(exe, args + QStringList{arq});
    p.waitForFinished(60000);
    QStringList linhas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    linhas.sort();
    return linhas;
}
QStringList Zbar(const QImage& img) {
    return Decodificar(img, QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw")});
}

// The ^FD data of every barcode field of a format.
QStringList DadosDeBarras(const QByteArray& zpl) {
    QStringList r;
    static const QRegularExpression campo(QStringLiteral("\\^F[OT][^\\^]*((?:\\^(?!FS)[^\\^]*)*)\\^FS"));
    for (auto it = campo.globalMatch(QString::fromUtf8(zpl)); it.hasNext();) {
        const QString c = it.next().captured(1);
        if (!QRegularExpression(QStringLiteral("\\^B[CE23QX7]")).match(c).hasMatch()) continue;
        const auto fd = QRegularExpression(QStringLiteral("\\^FD([^\\^]*)")).match(c);
        if (fd.hasMatch()) r.append(fd.captured(1));
    }
    r.sort();
    return r;
}

// The demo plant's ZPL templates, filled with a box's values.
QList<QByteArray> ModelosDemo() {
    QFile f(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/10_plant.sql"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString sql = QString::fromUtf8(f.readAll());
    const QHash<QString, QString> valores = {
        {QStringLiteral("EMPRESA"), QStringLiteral("Frigorífico Demonstração")},
        {QStringLiteral("SIF"), QStringLiteral("1234")},
        {QStringLiteral("DESCRICAO_PRODUTO"), QStringLiteral("Picanha bovina resfriada")},
        {QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001")},
        {QStringLiteral("PESO_LIQUIDO"), QStringLiteral("12,345")},
        {QStringLiteral("PESO_BRUTO"), QStringLiteral("12,845")},
        {QStringLiteral("DATA_PRODUCAO"), QStringLiteral("15/12/2026")},
        {QStringLiteral("DATA_VALIDADE"), QStringLiteral("14/01/2027")},
        {QStringLiteral("NUMERO_CAIXA"), QStringLiteral("123")},
        {QStringLiteral("CODIGO_BARRAS"), QStringLiteral("000001001000000000123")},
        {QStringLiteral("LINHA"), QStringLiteral("Linha 1")},
        {QStringLiteral("DATA_CRIACAO"), QStringLiteral("15/12/2026 10:00:00")},
        {QStringLiteral("MENSAGEM_ERRO"), QStringLiteral("ERROR_0003 Peso fora dos limites do produto: muito leve para a caixa")},
        {QStringLiteral("STRING_PLC"), QStringLiteral("0000010010000000001230001")},
    };
    QList<QByteArray> r;
    static const QRegularExpression bloco(QStringLiteral("\\$zpl\\$(.*?)\\$zpl\\$"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = bloco.globalMatch(sql); it.hasNext();) {
        QString m = it.next().captured(1);
        for (auto v = valores.cbegin(); v != valores.cend(); ++v)
            m.replace(QStringLiteral("<<") + v.key() + QStringLiteral(">>"), v.value());
        r.append(m.toUtf8());
    }
    return r;
}

}  // namespace

// Layouts 1 (box) and 3 (error) at 203, 300 and 600 dpi, in that order.
TEST(Zpl, EtiquetasDaDemoDecodificamParaOsDadosEnviados) {
    const QList<QByteArray> modelos = ModelosDemo();
    ASSERT_EQ(modelos.size(), 6);
    const int dpis[] = {203, 300, 600};
    int barras = 0;
    for (int i = 0; i < modelos.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray& zpl = modelos[i];
        EXPECT_FALSE(zpl.contains("<<")) << "placeholder left: " << zpl.constData();
        const ResultadoZpl r = RenderizarZpl(zpl, OpcoesZpl{dpis[i % 3]});
        ASSERT_EQ(r.etiquetas.size(), 1);
        EXPECT_TRUE(r.desconhecidos.isEmpty()) << r.desconhecidos.join(u' ').toStdString();
        EXPECT_TRUE(r.avisos.isEmpty()) << r.avisos.join(u' ').toStdString();
        const QImage& img = r.etiquetas.first();
        // ^PW × ^LL of the template: 4 × 3 inches (2 for the error label).
        EXPECT_EQ(img.width(), 800 * (dpis[i % 3] == 203 ? 2 : dpis[i % 3] == 300 ? 3 : 6) / 2);
        EXPECT_FALSE(Mancha(img).isNull());
        const QStringList esperado = DadosDeBarras(zpl);
        barras += int(esperado.size());
        EXPECT_EQ(Zbar(img), esperado);
    }
    EXPECT_EQ(barras, 3); // one Code 128 on each box label
}

struct CasoSimbolo {
    const char* nome;
    QByteArray campo; // the barcode command and its field data
    QStringList esperado;
    const char* decodificador; // zbarimg, dmtxread
};

// Every symbology at every resolution, decoded by a real reader. Module sizes
// grow with the resolution as a layout designer's would.
TEST(Zpl, CadaSimbologiaDecodificaNasTresResolucoes) {
    const CasoSimbolo casos[] = {
        {"code128", "^BCN,%H,Y,N,N^FD>;7891234567890>6AB^FS", {QStringLiteral("7891234567890AB")}, "zbarimg"},
        {"code128 texto", "^BCN,%H,N^FDCaixa 42/7^FS", {QStringLiteral("Caixa 42/7")}, "zbarimg"},
        {"ean13", "^BEN,%H,Y,N^FD789123456789^FS", {QStringLiteral("7891234567895")}, "zbarimg"},
        {"i2of5", "^B2N,%H,Y,N,N^FD00012345678905^FS", {QStringLiteral("00012345678905")}, "zbarimg"},
        {"code39", "^B3N,N,%H,Y,N^FDLOTE-2026 A^FS", {QStringLiteral("LOTE-2026 A")}, "zbarimg"},
        {"qr", "^BQN,2,%M^FDMA,https://vorka.example/caixa/000001001000000000123^FS",
         {QStringLiteral("https://vorka.example/caixa/000001001000000000123")}, "zbarimg"},
        {"qr hex", "^BQN,2,%M^FH^FDQA,caixa_20123^FS", {QStringLiteral("caixa 123")}, "zbarimg"},
        {"datamatrix", "^BXN,%M,200^FD0100012345678905^FS", {QStringLiteral("0100012345678905")}, "dmtxread"},
    };
    for (const int dpi : {203, 300, 600}) {
        const int esc = dpi == 203 ? 1 : dpi == 300 ? 2 : 3; // module width in dots
        for (const CasoSimbolo& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " " + std::to_string(dpi));
            QByteArray campo = c.campo;
            campo.replace("%H", QByteArray::number(60 * esc)).replace("%M", QByteArray::number(3 * esc + 1));
            const QByteArray zpl = "^XA^PW" + QByteArray::number(dpi * 4) + "^LL" + QByteArray::number(dpi * 2) +
                                   "^BY" + QByteArray::number(esc * 2) + "^FO" + QByteArray::number(dpi / 4) + "," +
                                   QByteArray::number(dpi / 4) + campo + "^XZ";
            const ResultadoZpl r = RenderizarZpl(zpl, OpcoesZpl{dpi});
            ASSERT_EQ(r.etiquetas.size(), 1);
            EXPECT_TRUE(r.avisos.isEmpty()) << r.avisos.join(u' ').toStdString();
            const QString dec = QString::fromLatin1(c.decodificador);
            const QStringList lido = dec == u"zbarimg" ? Zbar(r.etiquetas.first())
                                                       : Decodificar(r.etiquetas.first(), dec, {QStringLiteral("-n")});
            EXPECT_EQ(lido, c.esperado);
        }
    }
}

// No PDF417 reader is packaged: the picture must carry libzint's own module
// pattern, each module ^BY dots wide and one row ^B7 h dots tall.
TEST(Zpl, Pdf417TemOPadraoDeModulosDaLibzint) {
    const QByteArray dados = "LOTE 2026-12-15 CAIXA 000001001000000000123";
    for (const int mw : {2, 3}) {
        const int alturaLinha = 4 * mw;
        const QByteArray zpl = "^XA^PW1200^LL800^BY" + QByteArray::number(mw) + "^FO40,30^B7N," +
                               QByteArray::number(alturaLinha) + ",2,5^FD" + dados + "^FS^XZ";
        const QImage img = Uma(zpl);
        ASSERT_FALSE(img.isNull());
        zint_symbol* s = ZBarcode_Create();
        s->symbology = BARCODE_PDF417;
        s->option_1 = 2;
        s->option_2 = 5;
        ASSERT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(dados.constData()), int(dados.size())), ZINT_ERROR);
        // A module's centre pixel is dark exactly when libzint sets the module.
        int diferentes = 0;
        for (int row = 0; row < s->rows; ++row)
            for (int col = 0; col < s->width; ++col) {
                const bool modulo = (s->encoded_data[row][col >> 3] >> (col & 7)) & 1;
                const int x = 40 + col * mw + mw / 2, y = 30 + row * alturaLinha + alturaLinha / 2;
                diferentes += modulo != Tinta(img, x, y);
            }
        EXPECT_EQ(Mancha(img), QRect(40, 30, s->width * mw, s->rows * alturaLinha));
        ZBarcode_Delete(s);
        EXPECT_EQ(diferentes, 0);
    }
}

struct CasoPosicao {
    const char* nome;
    QByteArray zpl;
    QRect esperado;  // dark pixels' box, from the dots the commands name
    int tolerancia;  // 0 for bars and boxes; text has side bearings
};

// A Code 128 of "1234" is 57 modules: 114 dots at ^BY2.
TEST(Zpl, CamposCaemNosPontosQueOsComandosDao) {
    const CasoPosicao casos[] = {
        {"FO caixa", "^FO100,50^GB200,80,4^FS", QRect(100, 50, 200, 80), 0},
        {"LH soma", "^LH30,20^FO100,50^GB200,80,4^FS", QRect(130, 70, 200, 80), 0},
        {"LS desloca a esquerda", "^LS40^FO100,50^GB20,20,20^FS", QRect(60, 50, 20, 20), 0},
        {"FT canto inferior", "^FT100,200^GB50,60,50^FS", QRect(100, 140, 50, 60), 0},
        {"GB fino vira linha", "^FO10,300^GB400,0,3^FS", QRect(10, 300, 400, 3), 0},
        {"GB largura minima e a borda", "^FO10,300^GB0,40,8^FS", QRect(10, 300, 8, 40), 0},
        {"barras N", "^BY2^FO100,50^BCN,80,N^FD1234^FS", QRect(100, 50, 114, 80), 0},
        {"FW R", "^FWR^BY2^FO100,50^BC,80,N^FD1234^FS", QRect(100, 50, 80, 114), 0},
        {"FW I", "^FWI^BY2^FO100,50^BC,80,N^FD1234^FS", QRect(100, 50, 114, 80), 0},
        {"FW B", "^FWB^BY2^FO100,50^BC,80,N^FD1234^FS", QRect(100, 50, 80, 114), 0},
        {"orientacao vence FW", "^FWR^BY2^FO100,50^BCN,80,N^FD1234^FS", QRect(100, 50, 114, 80), 0},
        {"FT barras base", "^BY2^FT100,300^BCN,80,N^FD1234^FS", QRect(100, 220, 114, 80), 0},
        {"FT barras R", "^BY2^FT100,300^BCR,80,N^FD1234^FS", QRect(100, 300, 80, 114), 0},
        {"LH e FT", "^LH10,10^BY2^FT100,300^BCN,80,N^FD1234^FS", QRect(110, 230, 114, 80), 0},
        // Text: capital H's from the left edge, baseline or block edges.
        {"FB esquerda", "^FO100,100^FB400,1,0,L^A0N,50,50^FDHHHH^FS", QRect(100, 100, 0, 0), 4},
        {"FT texto na linha de base", "^FT100,200^A0N,50,50^FDHHHH^FS", QRect(100, 200, 0, 0), 4},
    };
    for (const CasoPosicao& c : casos) {
        SCOPED_TRACE(c.nome);
        const QImage img = Uma("^XA^PW812^LL600" + c.zpl + "^XZ");
        ASSERT_FALSE(img.isNull());
        const QRect m = Mancha(img);
        if (c.esperado.isEmpty()) {
            // Only the corner the command names: left edge and top (^FO) or baseline (^FT).
            EXPECT_NEAR(m.left(), c.esperado.left(), c.tolerancia);
            if (c.zpl.startsWith("^FT")) EXPECT_NEAR(m.bottom() + 1, c.esperado.top(), 2);
            else EXPECT_GE(m.top(), c.esperado.top());
            continue;
        }
        EXPECT_EQ(m, c.esperado);
    }
}

// ^FB justification inside its block, and rotated text inside its cell.
TEST(Zpl, TextoJustificadoERotacionadoNoBloco) {
    const QRect esq = Mancha(Uma("^XA^PW812^LL300^FO100,100^FB400,1,0,L^A0N,50,50^FDHHHH^FS^XZ"));
    const QRect cen = Mancha(Uma("^XA^PW812^LL300^FO100,100^FB400,1,0,C^A0N,50,50^FDHHHH^FS^XZ"));
    const QRect dir = Mancha(Uma("^XA^PW812^LL300^FO100,100^FB400,1,0,R^A0N,50,50^FDHHHH^FS^XZ"));
    ASSERT_FALSE(esq.isNull());
    EXPECT_EQ(cen.width(), esq.width());
    EXPECT_NEAR(esq.left(), 100, 4);
    EXPECT_NEAR(cen.center().x(), 300, 3);
    EXPECT_NEAR(dir.right() + 1, 500, 4);
    EXPECT_EQ(esq.top(), cen.top());
    // Two lines: the second one is one font height (plus spacing) lower.
    const QRect duas = Mancha(Uma("^XA^PW812^LL300^FO100,100^FB400,2,10,L^A0N,50,50^FDHHHH\\&HHHH^FS^XZ"));
    EXPECT_EQ(duas.height(), esq.height() + 60);
    // A justified line spreads its words over the whole block.
    const QRect just = Mancha(Uma("^XA^PW812^LL300^FO100,100^FB400,2,0,J^A0N,50,50^FDHH HH HH HH HH HH HH^FS^XZ"));
    EXPECT_NEAR(just.right() + 1, 500, 4);

    // Rotated cells: R and B turn the 50-dot cell sideways at the origin.
    for (const char* o : {"R", "I", "B"}) {
        SCOPED_TRACE(o);
        const QByteArray z = QByteArray("^XA^PW812^LL600^FO100,100^A0") + o + ",50,50^FDHHHH^FS^XZ";
        const QRect m = Mancha(Uma(z));
        const bool deitado = o[0] != 'I';
        const QRect celula = deitado ? QRect(100, 100, 50, esq.width() + 12) : QRect(100, 100, esq.width() + 12, 50);
        EXPECT_TRUE(celula.adjusted(-1, -1, 1, 1).contains(m)) << m.x() << "," << m.y() << " " << m.width() << "x" << m.height();
        EXPECT_NEAR(deitado ? m.height() : m.width(), esq.width(), 2);
    }
}

// Whole-label commands: reverse, inverted print, hex data, label size.
TEST(Zpl, ComandosDaEtiquetaInteira) {
    // ^FR: a box printed over a black box leaves a white hole.
    QImage img = Uma("^XA^PW200^LL200^FO10,10^GB100,100,100^FS^FO40,40^FR^GB20,20,20^FS^XZ");
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(Tinta(img, 20, 20));
    EXPECT_FALSE(Tinta(img, 50, 50));
    EXPECT_EQ(Mancha(img), QRect(10, 10, 100, 100));
    // ^LR Y makes every field reverse.
    img = Uma("^XA^PW200^LL200^LRY^FO10,10^GB100,100,100^FS^FO40,40^GB20,20,20^FS^XZ");
    EXPECT_FALSE(Tinta(img, 50, 50));
    EXPECT_TRUE(Tinta(img, 20, 20));
    // ^PO I turns the label around.
    img = Uma("^XA^PW200^LL100^POI^FO0,0^GB10,20,10^FS^XZ");
    EXPECT_EQ(Mancha(img), QRect(190, 80, 10, 20));
    // ^FH decodes hexadecimal bytes; ^CI28 reads UTF-8 and ^CI0 single bytes.
    EXPECT_EQ(Zbar(Uma("^XA^PW600^LL200^BY2^FO40,40^FH^BCN,80,N^FD_31_32_33_34^FS^XZ")), QStringList{QStringLiteral("1234")});
    EXPECT_EQ(Uma("^XA^CI28^FO10,10^A0N,40^FDção^FS^XZ"), Uma("^XA^CI28^FO10,10^A0N,40^FH^FD_C3_A7_C3_A3o^FS^XZ"));
    EXPECT_NE(Uma("^XA^CI28^FO10,10^A0N,40^FDção^FS^XZ"), Uma("^XA^CI0^FO10,10^A0N,40^FDção^FS^XZ"));
    // Size: ^PW × ^LL, else four inches wide and tall enough for what is drawn.
    EXPECT_EQ(Uma("^XA^PW300^LL150^XZ").size(), QSize(300, 150));
    EXPECT_EQ(Uma("^XA^FO0,1000^GB10,10,10^FS^XZ", 300).size(), QSize(1200, 1010));
    EXPECT_EQ(DpiResolucao(QStringLiteral("1")), 203);
    EXPECT_EQ(DpiResolucao(QStringLiteral("2")), 300);
    EXPECT_EQ(DpiResolucao(QStringLiteral("3")), 600);
    EXPECT_EQ(DpiResolucao(QStringLiteral("9")), 203);
}

// ^GF pictures (a designer's logo): plain and compressed hexadecimal and
// base64 give the same bits, 1 is black, placed like any field.
TEST(Zpl, GraficoGfEmTodasAsFormas) {
    const QByteArray linhas = QByteArray::fromHex("FFFF0000F0F0F0F0FFFF");
    QByteArray z = qCompress(linhas).mid(4);
    const QByteArray formas[] = {
        "FFFF0000F0F0F0F0FFFF", "JF,F0F0:!", "JF\n,\nF0F0\n:\nJF", ":B64:" + linhas.toBase64() + ":0000",
        ":Z64:" + z.toBase64() + ":0000",
    };
    for (const QByteArray& f : formas) {
        SCOPED_TRACE(f.toStdString());
        const ResultadoZpl r = RenderizarZpl("^XA^PW100^LL50^FO20,10^GFA,10,10,2," + f + "^FS^XZ");
        ASSERT_EQ(r.etiquetas.size(), 1);
        EXPECT_TRUE(r.avisos.isEmpty()) << r.avisos.join(u' ').toStdString();
        const QImage& img = r.etiquetas.first();
        int erros = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 16; ++x)
                erros += Tinta(img, 20 + x, 10 + y) != bool((uchar(linhas[y * 2 + x / 8]) >> (7 - x % 8)) & 1);
        EXPECT_EQ(erros, 0);
        EXPECT_EQ(Mancha(img), QRect(20, 10, 16, 5));
    }
    EXPECT_EQ(RenderizarZpl("^XA^FO0,0^GFB,4,4,1,abcd^FS^XZ").avisos.size(), 1);
}

// Unknown commands are skipped and listed once; garbage never raises, hangs
// or makes a giant picture.
TEST(Zpl, DesconhecidosListadosEEntradaRuimNaoQuebra) {
    ResultadoZpl r = RenderizarZpl("~JA^XA^FXcomentario ^XGR:LOGO.GRF^FS^ZZ1^FO10,10^GB5,5,5^FS^XZ~JA");
    EXPECT_EQ(r.desconhecidos, (QStringList{QStringLiteral("~JA"), QStringLiteral("^XG"), QStringLiteral("^ZZ")}));
    ASSERT_EQ(r.etiquetas.size(), 1);
    EXPECT_EQ(Mancha(r.etiquetas.first()), QRect(10, 10, 5, 5));
    r = RenderizarZpl("^XA^BY2^FO10,10^BEN,50^FDnot digits^FS^FO10,100^GB5,5,5^FS^XZ");
    EXPECT_EQ(r.avisos.size(), 1);
    EXPECT_TRUE(r.avisos.value(0).startsWith(u"^BE")) << r.avisos.value(0).toStdString();
    EXPECT_FALSE(Mancha(r.etiquetas.value(0)).isNull());
    // Two formats in one job are two pictures.
    EXPECT_EQ(RenderizarZpl("^XA^FO1,1^GB5,5,5^FS^XZ^XA^FO1,1^GB5,5,5^FS^XZ").etiquetas.size(), 2);
    const QByteArray ruins[] = {
        "", "^", "^X", "^XA", "^XA^FO", "^XA^FO^FD^XZ", "^XA^PW99999999^LL-5^FO-99,-99^GB^FS^XZ",
        "^XA^PW32000^LL32000^XZ", "^XA^BQN,2,99^FDQA,^FS^XZ", "^XA^BY999,9,99999^BCN,-5^FD^FS^XZ",
        "^XA^FB-1,-1,-1,Z^A0Z,-9,-9^FD\\&\\&\\&^FS^XZ", "^XA^FH^FD_^FS^FH_^FD_4^FS^XZ", "^XA^BXN,0,0,0,0^FD\xff\xfe^FS^XZ",
        "^XA^B7N,0,9,99,99,Y^FDx^FS^XZ", "^XA^GC99999,99999^FS^GD0,0,0,Q,Q^FS^XZ", "^XA^CI99^FD\xc3^FS^XZ",
        "^XA^A@N,10,10,E:NAO.TTF^FDx^FS^XZ^XZ^XZ", "~~~~^^^^,,,,",
    };
    for (const QByteArray& z : ruins) {
        SCOPED_TRACE(z.toStdString());
        const ResultadoZpl x = RenderizarZpl(z, OpcoesZpl{600});
        for (const QImage& i : x.etiquetas) EXPECT_LE(qint64(i.width()) * i.height(), OpcoesZpl{}.maxPixels);
    }
}
