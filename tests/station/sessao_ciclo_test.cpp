// A whole production cycle through the session, in this process, with the
// core application alone (no QApplication, no widget): the data module set
// up on the host's connection, line 2 of the demo plant ("Torfresma")
// started, vorka_sim's conveyor sending three boxes, its printer taking the
// labels; then the recorded rows and the bytes the printer got.
#include "conexao.h"
#include "planta.h"
#include "support/invariantes.h"

#include "labels/ultima_etiqueta.h"
#include "production/datamodule.h"
#include "production/sessao_producao.h"

#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

// Printer jobs reported by the simulator: number → file.
QMap<int, QString> Trabalhos(Sim& impressora) {
    static const QRegularExpression re(QStringLiteral("^printer: job (\\d+), \\d+ bytes, (.+)$"), QRegularExpression::MultilineOption);
    QMap<int, QString> r;
    for (auto it = re.globalMatch(impressora.Saida()); it.hasNext();) {
        const auto m = it.next();
        r.insert(m.captured(1).toInt(), m.captured(2));
    }
    return r;
}

QByteArray Ler(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SessaoSemJanela, TorfresmaGravaCaixasEImprimeEtiquetas) {
    ASSERT_FALSE(QCoreApplication::instance()->inherits("QApplication"));
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    p.UsarNesteProcesso();
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();

    // The host's side: its own connection, the session rows, the data module on it.
    const QString nomeHost = QStringLiteral("sessao_host_%1").arg(p.b.nome);
    QSqlDatabase hostDb = AbrirConexao(p.b, nomeHost);
    ASSERT_TRUE(hostDb.isOpen());
    ASSERT_TRUE(host::DeixarParametrosSessao(hostDb, QStringLiteral("1"), QStringLiteral("1")));
    SincronizarDataModule(&hostDb);
    ASSERT_TRUE(DataModule_Library);

    const QString filtro = QStringLiteral(" from vorka_pcp.producao_automatica pa where pa.id_producao_automatica > %1").arg(marca);
    {
        TSessaoProducao sessao;
        int gravadas = 0;
        QList<bool> mudancas;
        QObject::connect(&sessao, &TSessaoProducao::leituraGravada, [&] { ++gravadas; });
        QObject::connect(&sessao, &TSessaoProducao::producaoMudou, [&](bool v) { mudancas << v; });
        sessao.Abrir();
        const int indice = sessao.IndiceDaLinha(2);
        ASSERT_GE(indice, 0);
        EXPECT_EQ(sessao.IndiceDaLinha(99), -1);
        sessao.EscolherLinha(indice);
        ASSERT_TRUE(sessao.PodeIniciar()) << sessao.Status().toStdString();
        sessao.Iniciar();
        ASSERT_TRUE(sessao.Produzindo()) << sessao.Status().toStdString();
        QPointer<QThread> thread = sessao.ThreadAtual();
        ASSERT_TRUE(thread);

        Sim esteira(p.Torfresma(2) + QStringList{QStringLiteral("--count"), QStringLiteral("3")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.Valor(QStringLiteral("select count(*)") + filtro).toInt() >= 3; }, 60000))
            << esteira.Saida().toStdString() << sessao.Status().toStdString();
        // Each box's label printed, one job each.
        ASSERT_TRUE(impressora->Linha(QStringLiteral("^printer: job 3, "), 30000).hasMatch()) << impressora->Saida().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return p.Valor(QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada e where e.id_lote_entrada > %1"
                                          " and e.situacao = 'I'").arg(entradasAntes)).toInt() == 3;
        }, 30000));
        ASSERT_TRUE(esteira.Linha(QStringLiteral(" boxes sent, done"), 30000).hasMatch()) << esteira.Saida().toStdString();

        sessao.Parar();
        EXPECT_FALSE(sessao.Produzindo());
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 20000)) << "the reading thread ends and frees itself";
        EXPECT_GE(gravadas, 3);
        ASSERT_FALSE(mudancas.isEmpty());
        EXPECT_TRUE(mudancas.first());
        EXPECT_FALSE(mudancas.last());

        // The rows: three accepted boxes of line 2, each with its entry, its
        // net weight and a printed label; the pre-labels the conveyor sent.
        EXPECT_EQ(p.Valor(QStringLiteral("select count(*)") + filtro), "3");
        EXPECT_EQ(p.Valor(QStringLiteral("select count(*)") + filtro +
                          QStringLiteral(" and pa.id_linha_producao = 2 and pa.mensagem_erro = 'Gerado Lote Entrada'"
                                         " and pa.id_lote_entrada is not null")),
                  "3");
        EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_entrada le join vorka_pcp.producao_automatica pa"
                                         " on pa.id_lote_entrada = le.id_lote_entrada where pa.id_producao_automatica > %1"
                                         " and le.peso > 0").arg(marca)),
                  "3");
        QStringList enviados;
        static const QRegularExpression reEnviado(QStringLiteral("torfresma: sent \\d{9}(\\d{10})"));
        for (auto it = reEnviado.globalMatch(esteira.Saida()); it.hasNext();) enviados << QString::number(it.next().captured(1).toLongLong());
        QSqlQuery q(p.db);
        ASSERT_TRUE(q.exec(QStringLiteral("select pa.id_pre_etiqueta::bigint, to_char(le.peso, 'FM999990.000')") + filtro.section(QStringLiteral(" where"), 0, 0) +
                           QStringLiteral(" join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada"
                                          " where pa.id_producao_automatica > %1 order by pa.id_producao_automatica").arg(marca)));
        QStringList pesos;
        while (q.next()) {
            EXPECT_TRUE(enviados.contains(q.value(0).toString())) << q.value(0).toString().toStdString() << " " << esteira.Saida().toStdString();
            pesos << q.value(1).toString();
        }
        ASSERT_EQ(pesos.size(), 3);

        // The labels the printer got: one ZPL format per box, with the
        // plant's name and its box's net weight as the plant prints it; the
        // last one byte for byte the label the station sent last.
        const QMap<int, QString> trabalhos = Trabalhos(*impressora);
        ASSERT_EQ(trabalhos.size(), 3) << impressora->Saida().toStdString();
        QStringList impressos;
        static const QRegularExpression rePeso(QStringLiteral("\\^FDPeso líquido: ([0-9,]+) kg\\^FS"));
        for (const QString& arquivo : trabalhos) {
            const QByteArray zpl = Ler(arquivo);
            EXPECT_TRUE(zpl.startsWith("^XA")) << zpl.constData();
            EXPECT_EQ(zpl.count("^XA"), 1) << zpl.constData();
            EXPECT_TRUE(zpl.contains("Frigorífico Demonstração Ltda")) << zpl.constData();
            const auto m = rePeso.match(QString::fromUtf8(zpl));
            EXPECT_TRUE(m.hasMatch()) << zpl.constData();
            impressos << m.captured(1);
        }
        // Comma decimals without trailing zeros.
        QStringList esperados;
        for (QString peso : std::as_const(pesos)) {
            while (peso.endsWith(u'0')) peso.chop(1);
            if (peso.endsWith(u'.')) peso.chop(1);
            esperados << peso.replace(u'.', u',');
        }
        impressos.sort();
        esperados.sort();
        EXPECT_EQ(impressos, esperados);
        const TUltimaEtiqueta::Etiqueta ultima = TUltimaEtiqueta::Instancia().Ultima();
        EXPECT_EQ(Ler(trabalhos.last()), ultima.zpl.toUtf8() + "\r\n");
    }
    EXPECT_TRUE(EncerrarProducao());
    delete DataModule_Library;
    EXPECT_FALSE(DataModule_Library);
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
    hostDb.close();
    hostDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(nomeHost);
}

}  // namespace
