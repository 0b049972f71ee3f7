/*
 * Moves the test process itself onto a plant's settings and back, and checks a program's printed
 * report against the rows its run left in the log. The switch lasts at most as long as the plant,
 * whose destructor undoes it. ConferirResumo counts from a log id, so the test must take that id
 * before it starts the program.
 */
#include "planta.h"

#include "common/configuracao.h"

#include <QTcpServer>

namespace vorka::teste {

quint16 PortaLivre() {
    QTcpServer s;
    // The port number is read before s is destroyed and lets go of the port; 0 means listening
    // failed.
    return s.listen(QHostAddress::LocalHost) ? s.serverPort() : 0;
}

void Planta::UsarNesteProcesso() {
    // Only the first call saves TMPDIR: a second would save the plant's own folder as the value to
    // restore.
    if (!m_nesteProcesso) m_tmpAntes = qgetenv("TMPDIR");
    m_nesteProcesso = true;
    DefinirArquivoConfiguracao(ini);
    qputenv("ClientName", "ESTACAO01");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
}

void Planta::RestaurarProcesso() {
    if (!m_nesteProcesso) return;
    m_nesteProcesso = false;
    DefinirArquivoConfiguracao(QString());
    if (m_tmpAntes.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_tmpAntes);
}

void ConferirResumo(Planta& p, const Programa& h, int linha, const QString& marca) {
    // Starts at "from" so that each query can put its own select list in front. The row with id
    // marca itself is left out.
    const QString filtro = QStringLiteral(" from vorka_pcp.producao_automatica pa where pa.id_linha_producao = %1"
                                          " and pa.id_producao_automatica > %2").arg(linha).arg(marca);
    EXPECT_EQ(h.Resumo(QStringLiteral("readings")), p.Valor(QStringLiteral("select count(*)") + filtro).toInt()) << h.Tudo().toStdString();
    EXPECT_EQ(h.Leituras().size(), p.Valor(QStringLiteral("select count(*)") + filtro).toInt());
    // The coalesce keeps rows with a null message, which "not like" alone would drop.
    EXPECT_EQ(h.Resumo(QStringLiteral("accepted")),
              p.Valor(QStringLiteral("select count(*)") + filtro +
                      QStringLiteral(" and pa.id_lote_entrada is not null and coalesce(pa.mensagem_erro, '') not like '%ERROR%'"))
                  .toInt());
    QSqlQuery q(p.db);
    // Ten characters from "ERROR" on, wherever it stands in the message, give the code, such as
    // ERROR_0008.
    ASSERT_TRUE(q.exec(QStringLiteral("select substr(mensagem_erro, strpos(mensagem_erro, 'ERROR'), 10), count(*)") + filtro +
                       QStringLiteral(" and mensagem_erro like '%ERROR%' group by 1")));
    int rejeitadas = 0;
    while (q.next()) {
        EXPECT_EQ(h.Resumo(QStringLiteral("rejected ") + q.value(0).toString()), q.value(1).toInt()) << q.value(0).toString().toStdString();
        rejeitadas += q.value(1).toInt();
    }
    // With no rejections the report must still print 0, since Resumo gives -1 for an absent line.
    EXPECT_EQ(h.Resumo(QStringLiteral("rejected")), rejeitadas);
    // section() cuts the filter before " where", so the join can follow the table name.
    EXPECT_NEAR(h.Resumo(QStringLiteral("net kg")),
                p.Valor(QStringLiteral("select coalesce(sum(le.peso), 0)") + filtro.section(QStringLiteral(" where"), 0, 0) +
                        QStringLiteral(" join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada where pa.id_linha_producao = %1"
                                       " and pa.id_producao_automatica > %2 and coalesce(pa.mensagem_erro, '') not like '%ERROR%'")
                            .arg(linha)
                            .arg(marca))
                    .toDouble(),
                0.0005);
}

void ConferirInvariantes(Planta& p, const QString& entradasAntes) {
    // Counts distinct entries because one pre-label may have several log rows for the same entry.
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from (select pa.id_pre_etiqueta from vorka_pcp.producao_automatica pa"
                                     " where pa.id_lote_entrada is not null group by 1 having count(distinct pa.id_lote_entrada) > 1) x")),
              "0");
    EXPECT_EQ(p.Valor(QStringLiteral("select count(*) from vorka_pcp.lote_entrada le where le.id_lote_entrada > %1 and not exists"
                                     " (select 1 from vorka_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada)")
                          .arg(entradasAntes)),
              "0");
}

}  // namespace vorka::teste
