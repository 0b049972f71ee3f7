/*
 * Turns one day of production records into CSV text and saves it. ExportarCsvProducao runs the
 * day's query, formats each row column by column through kColunas, asks TEstatisticasLinha for the
 * same day's figures and hands the two lists of lines to Gravar. The line builders only return
 * strings; the separator and decimal mark come from one TFormatoCsv, so both files agree.
 * LinhasResumoEstatisticas stands apart: it gives the same figures as fixed English text with a
 * decimal point.
 */
#include "production/exportacao_csv.h"

#include "common/banco.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlRecord>
#include <QTime>

namespace vorka {

namespace {

// Tr looks its texts up under this context. The QT_TRANSLATE_NOOP calls must repeat the same name
// as a literal, because the extraction tool reads the macro and not this constant; a different
// name would leave the text untranslated.
const char* const kContexto = "vorka::TExportacaoCsv";
QString Tr(const char* texto) { return QCoreApplication::translate(kContexto, texto); }

// The grid's columns (same captions, translated as the grid's), then the label and lot.
struct ColunaCsv {
    // Kept per column because the grid's captions belong to the window's context and the last two
    // to this exporter's own.
    const char* contexto;
    const char* legenda;
    // Name of the field in the query's result. It also picks out the label status, which is turned
    // into a word when a row is written.
    const char* campo;
    // Decides how a value becomes text: DataHora to the second, Peso with three decimals, Inteiro
    // without its fraction, Texto as it comes.
    enum { Texto, DataHora, Peso, Inteiro } tipo;
};
// The order here is the column order of the file: the header and the rows both walk this array, so
// an entry added here appears in both and its field must be in the result of Q_ExportaProducao.
// The captions are only marked for translation here and are translated at export time, in the
// language then in use.
const ColunaCsv kColunas[] = {
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Registro"), "data_criacao", ColunaCsv::DataHora},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Serial"), "id_pre_etiqueta", ColunaCsv::Texto},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Produto"), "codigo_produto", ColunaCsv::Texto},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Descrição"), "descproduto", ColunaCsv::Texto},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Peso Bruto"), "peso", ColunaCsv::Peso},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Tara"), "tara", ColunaCsv::Peso},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Peso Liquido"), "peso_liquido", ColunaCsv::Peso},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Qtd"), "qtd_pecas", ColunaCsv::Inteiro},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "OP"), "op", ColunaCsv::Inteiro},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Número"), "numero_caixa", ColunaCsv::Texto},
    {"vorka::TF_ProducaoAutomatizada", QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Mensagem"), "mensagem", ColunaCsv::Texto},
    {kContexto, QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Etiqueta"), "situacao_etiqueta", ColunaCsv::Texto},
    {kContexto, QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Lote"), "lote", ColunaCsv::Inteiro},
};

// Trimmed before the comparison, so "I " still gives "impressa". An unknown letter gives an empty
// field rather than the raw code.
QString SituacaoEtiqueta(const QVariant& v) {
    const QString s = v.toString().trimmed();
    if (s == QLatin1String("I")) return Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "impressa"));
    if (s == QLatin1String("F")) return Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "falhou"));
    if (s == QLatin1String("P")) return Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "pendente"));
    return {};
}

QString Iso(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

bool Gravar(const QString& nome, const QStringList& linhas, QString* erro) {
    // QSaveFile writes to a temporary file and puts it in place on commit, so an earlier export of
    // the same name stays whole until then, and an early return discards the new one.
    QSaveFile f(nome);
    if (!f.open(QIODevice::WriteOnly)) {
        if (erro) *erro = QStringLiteral("%1: %2").arg(nome, f.errorString());
        return false;
    }
    // The lines bring their own CR LF and the file is not opened in text mode, so the line ends
    // are not converted again on Windows.
    for (const QString& l : linhas) f.write(l.toUtf8());
    // The single writes are not checked because QSaveFile remembers a failed write and then
    // refuses the commit, which is reported here.
    if (!f.commit()) {
        if (erro) *erro = QStringLiteral("%1: %2").arg(nome, f.errorString());
        return false;
    }
    return true;
}

}  // namespace

// Quotes only where needed: with ";" as separator, a;b becomes "a;b" in quotes, while 1,500 stays
// bare because the comma separates nothing there.
QString CampoCsv(const QString& texto, QChar separador) {
    if (!texto.contains(separador) && !texto.contains(u'"') && !texto.contains(u'\n') && !texto.contains(u'\r')) return texto;
    QString t = texto;
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// The fields are quoted before they are joined, so a separator inside a field cannot be taken for
// one between fields.
QString LinhaCsv(const QStringList& campos, QChar separador) {
    QStringList c;
    c.reserve(campos.size());
    for (const QString& x : campos) c << CampoCsv(x, separador);
    return c.join(separador) + QStringLiteral("\r\n");
}

QString NumeroCsv(double valor, int casas, const TFormatoCsv& f) {
    QString t = QString::number(valor, 'f', casas);
    if (f.virgulaDecimal) t.replace(u'.', u',');
    return t;
}

QString ArquivoEstatisticasCsv(const QString& arquivo) {
    const QFileInfo i(arquivo);
    const QString sufixo = i.suffix();
    // Only the last extension is cut, with its dot: "dia.01.csv" gives "dia.01-estatisticas.csv",
    // and a name without an extension just gets the ending added.
    const QString base = sufixo.isEmpty() ? arquivo : arquivo.left(arquivo.size() - sufixo.size() - 1);
    return base + QStringLiteral("-estatisticas") + (sufixo.isEmpty() ? QString() : u'.' + sufixo);
}

QStringList LinhasEstatisticasCsv(const TEstatisticas& e, const TFormatoCsv& f) {
    const QChar s = f.Separador();
    QStringList r;
    r << LinhaCsv({Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Indicador")), Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Chave")),
                   Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Descrição")), Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Quantidade")),
                   Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Parte")), Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Kg líquidos")),
                   Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Média")), Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Desvio padrão")),
                   Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Mínimo")), Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Máximo")),
                   Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Excesso kg")), Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Excesso médio kg")),
                   Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Acima da faixa"))},
                  s);
    // Fills the first five fields and pads with empty ones up to the header's 13, so the rows keep
    // the same number of columns. A column added to the header must change this number and the
    // product rows below.
    auto linha = [&](const QString& indicador, const QString& chave, const QString& desc, const QString& qtd,
                     const QString& parte = QString()) {
        QStringList c{indicador, chave, desc, qtd, parte};
        while (c.size() < 13) c << QString();
        r << LinhaCsv(c, s);
    };
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Data")), e.data.toString(Qt::ISODate), QString(), QString());
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Linha")), QString::number(qint64(e.linha)), QString(), QString());
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Leituras")), QString(), QString(), QString::number(e.leituras));
    // Shares go out as fractions with four decimals, 0.9731 for 97.31 %; the text summary
    // multiplies the same value by 100.
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Aceitas")), QString(), QString(), QString::number(e.aceitas),
          NumeroCsv(e.Parte(e.aceitas), 4, f));
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Rejeitadas")), QString(), QString(), QString::number(e.rejeitadas),
          NumeroCsv(e.Parte(e.rejeitadas), 4, f));
    // One row per rejection code under the same indicator as the total above, told apart by the
    // key: code 5 gives ERROR_0005. Adding up every "Rejeitadas" row would count the rejections
    // twice.
    for (auto it = e.porCodigo.cbegin(); it != e.porCodigo.cend(); ++it)
        linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Rejeitadas")), QStringLiteral("ERROR_%1").arg(it.key(), 4, 10, QChar(u'0')),
              QString(), QString::number(it.value()), NumeroCsv(e.Parte(it.value()), 4, f));
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Etiquetas não impressas")), QString(), QString(), QString::number(e.naoImpressas));
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Caixas na última hora")), QString(), QString(), QString::number(e.caixasUltimaHora));
    linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Caixas por hora no dia")), QString(), QString(), NumeroCsv(e.CaixasHoraDia(), 1, f));
    // The index counts quarter hours from midnight: 37 gives hour 37 / 4 = 9 and minute (37 % 4) *
    // 15 = 15, so "09:15". Quarters without boxes get no row, so a gap in the list means zero.
    for (int q = 0; q < TEstatisticas::kQuartos; ++q) {
        if (!e.porQuarto[q]) continue;
        linha(Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Caixas por quarto de hora")), QTime(q / 4, (q % 4) * 15).toString(QStringLiteral("HH:mm")),
              QString(), QString::number(e.porQuarto[q]));
    }
    for (const TEstatisticaProduto& p : e.produtos) {
        QStringList c{Tr(QT_TRANSLATE_NOOP("vorka::TExportacaoCsv", "Produto")), p.codigo, p.descricao, QString::number(p.caixas), QString(),
                      NumeroCsv(p.somaKg, 3, f), NumeroCsv(p.Media(), 3, f), NumeroCsv(p.Desvio(), 3, f), NumeroCsv(p.minimo, 3, f),
                      NumeroCsv(p.maximo, 3, f)};
        // Without p.padrao the three excess fields stay empty instead of zero, and the row still
        // has its 13 fields.
        if (p.padrao) c << NumeroCsv(p.excessoSoma, 3, f) << NumeroCsv(p.ExcessoMedio(), 3, f) << NumeroCsv(p.ParteAcimaFaixa(), 4, f);
        else c << QString() << QString() << QString();
        r << LinhaCsv(c, s);
    }
    return r;
}

// The wording is not translated and the numbers keep the decimal point, as plain %1 markers ignore
// the locale, so the text is the same in every station language.
QStringList LinhasResumoEstatisticas(const TEstatisticas& e) {
    QStringList r;
    r << QStringLiteral("statistics: %1 line %2").arg(e.data.toString(Qt::ISODate)).arg(qint64(e.linha));
    r << QStringLiteral("  day readings: %1").arg(e.leituras);
    r << QStringLiteral("  day accepted: %1 (%2 %)").arg(e.aceitas).arg(100 * e.Parte(e.aceitas), 0, 'f', 1);
    for (auto it = e.porCodigo.cbegin(); it != e.porCodigo.cend(); ++it)
        r << QStringLiteral("  day rejected ERROR_%1: %2 (%3 %)").arg(it.key(), 4, 10, QChar(u'0')).arg(it.value())
                 .arg(100 * e.Parte(it.value()), 0, 'f', 1);
    r << QStringLiteral("  labels not printed: %1").arg(e.naoImpressas);
    r << QStringLiteral("  boxes per hour (last hour): %1").arg(e.caixasUltimaHora);
    r << QStringLiteral("  boxes per hour (day): %1").arg(e.CaixasHoraDia(), 0, 'f', 1);
    for (const TEstatisticaProduto& p : e.produtos) {
        QString t = QStringLiteral("  product %1: %2 boxes, %3 kg, mean %4, sd %5, min %6, max %7")
                        .arg(p.codigo).arg(p.caixas).arg(p.somaKg, 0, 'f', 3).arg(p.Media(), 0, 'f', 3)
                        .arg(p.Desvio(), 0, 'f', 3).arg(p.minimo, 0, 'f', 3).arg(p.maximo, 0, 'f', 3);
        if (p.padrao)
            t += QStringLiteral(", giveaway %1 kg (mean %2), above band %3 %")
                     .arg(p.excessoSoma, 0, 'f', 3).arg(p.ExcessoMedio(), 0, 'f', 3).arg(100 * p.ParteAcimaFaixa(), 0, 'f', 1);
        r << t;
    }
    return r;
}

bool ExportarCsvProducao(const QString& arquivo, const QDate& data, const QVariant& linha, const TFormatoCsv& f, QString* erro) {
    const bool todas = linha.toDouble() == 0;
    Consulta c(QStringLiteral("Data_Base"));
    c.SQL(SqlDiaDaLinha(QStringLiteral("Q_ExportaProducao"), todas)).Bind(QStringLiteral("data_criacao"), data, TipoBind::Data);
    // Bound only for a single line, in step with the flag given to SqlDiaDaLinha above.
    if (!todas) c.Bind(QStringLiteral("id_linha_producao"), linha.toDouble());
    c.Open();
    const QChar s = f.Separador();
    QStringList linhas;
    QStringList cab;
    for (const ColunaCsv& col : kColunas) cab << QCoreApplication::translate(col.contexto, col.legenda);
    linhas << LinhaCsv(cab, s);
    for (; !c.Eof(); c.Next()) {
        QStringList campos;
        for (const ColunaCsv& col : kColunas) {
            const QVariant v = c.Campo(QString::fromLatin1(col.campo));
            // Tested before any conversion: a null weight would otherwise come out as 0,000, like
            // a real reading.
            if (v.isNull()) {
                campos << QString();
                continue;
            }
            switch (col.tipo) {
            case ColunaCsv::DataHora: campos << Iso(v.toDateTime()); break;
            case ColunaCsv::Peso: campos << NumeroCsv(v.toDouble(), 3, f); break;
            // Printed through qint64 because QString::number would show a double such as 1234567
            // as 1.23457e+06.
            case ColunaCsv::Inteiro: campos << QString::number(qint64(v.toDouble())); break;
            case ColunaCsv::Texto:
                campos << (qstrcmp(col.campo, "situacao_etiqueta") == 0 ? SituacaoEtiqueta(v) : v.toString());
                break;
            }
        }
        linhas << LinhaCsv(campos, s);
    }
    c.Close();
    TEstatisticasLinha est;
    const TEstatisticas& e = est.Atualizar(data, linha);
    // The statistics are tried only after the records are in place. If the second file fails, the
    // first one stays and the reason names the file that could not be written.
    return Gravar(arquivo, linhas, erro) && Gravar(ArquivoEstatisticasCsv(arquivo), LinhasEstatisticasCsv(e, f), erro);
}

}  // namespace vorka
