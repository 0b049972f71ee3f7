/*
 * Feeds a grid with one production line's records for one day, read from the database in blocks as
 * the view asks for more. Abrir reads the first block and maps the fixed column list to field
 * positions; fetchMore appends later blocks, continuing from the last row held. Painting then
 * works on the loaded rows alone, through those positions. The row's message text decides its
 * background colour.
 */
#include "production/grade_producao.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlField>
#include <QTimer>

#include <exception>

namespace vorka {

// Red sits in the lowest byte, so 7697919 (0x7575FF) gives red 0xFF = 255, green 0x75 = 117 and
// blue 117.
QColor CorDelphi(int valor) { return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF); }

// No value means the message reports no error; 0 means it does, but without a readable number. The
// digits are taken from fixed positions of the trimmed text: "ERROR_0005" has "0005" at positions
// 6 to 9, which gives 5.
std::optional<int> CodigoErroMensagem(const QVariant& mensagem) {
    if (mensagem.isNull() || !mensagem.isValid()) return std::nullopt;
    const QString t = mensagem.toString().trimmed();
    if (!t.contains(QStringLiteral("ERROR"))) return std::nullopt;
    bool ok = false;
    const int codigo = t.mid(6, 4).toInt(&ok);
    return ok ? codigo : 0;
}

std::optional<QColor> CorLinhaProducao(const QVariant& mensagem, const QColor& cor0005, const QColor& cor9999,
                                       const QColor& cor9992) {
    const auto codigo = CodigoErroMensagem(mensagem);
    if (!codigo) return std::nullopt;
    if (*codigo == 5) return cor0005;
    // Must come before the range test, which also covers 9992. Without a valid colour of its own,
    // 9992 falls through and gets cor9999.
    if (*codigo == 9992 && cor9992.isValid()) return cor9992;
    if ((*codigo >= 1 && *codigo <= 4) || (*codigo >= 6 && *codigo <= 9999)) return cor9999;
    return std::nullopt;
}

// The order here is the grid's column order. Field names must be lower case, because they are
// matched against the lowered names from LerBloco.
const QVector<TColunaGrade>& ColunasGradeProducao() {
    static const QVector<TColunaGrade> c = {
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Registro"), "data_criacao", TColunaGrade::DataHora},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Serial"), "id_pre_etiqueta"},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Produto"), "codigo_produto"},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Descrição"), "descproduto"},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Peso Bruto"), "peso", TColunaGrade::Peso},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Tara"), "tara", TColunaGrade::Peso},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Peso Liquido"), "peso_liquido", TColunaGrade::Peso},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Qtd"), "qtd_pecas"},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "OP"), "op"},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Número"), "numero_caixa"},
        {QT_TRANSLATE_NOOP("vorka::TF_ProducaoAutomatizada", "Mensagem"), "mensagem"},
    };
    return c;
}

TModeloProducao::TModeloProducao(QObject* pai) : QAbstractTableModel(pai) {}
TModeloProducao::~TModeloProducao() = default;

void TModeloProducao::Fechar() {
    beginResetModel();
    m_aberta = false;
    m_linhas.clear();
    // Keeps canFetchMore false while nothing is open.
    m_fim = true;
    endResetModel();
}

// Reads up to limite rows using m_data and m_linha, so both must be set first. The field names are
// returned only when campos is given.
QList<QVector<QVariant>> TModeloProducao::LerBloco(const QVariant& antesDe, int limite, QStringList* campos) const {
    Consulta c(QStringLiteral("Data_Base"));
    c.Recurso(QStringLiteral("MainTable"))
        .Bind(QStringLiteral("data_criacao"), m_data)
        .Bind(QStringLiteral("id_linha_producao"), m_linha.toDouble())
        .Bind(QStringLiteral("antes_de"), antesDe)
        .Bind(QStringLiteral("linhas"), limite);
    c.Open();
    const QSqlRecord r = c.Registro();
    if (campos) {
        campos->clear();
        for (int i = 0; i < r.count(); ++i) *campos << r.fieldName(i).toLower();
    }
    QList<QVector<QVariant>> linhas;
    for (; !c.Eof(); c.Next()) {
        QVector<QVariant> linha(r.count());
        for (int i = 0; i < r.count(); ++i) linha[i] = c.Campo(i);
        linhas << linha;
    }
    return linhas;
}

void TModeloProducao::DefinirCampos(const QStringList& campos) {
    m_campos = campos;
    m_indiceCampo.clear();
    // A field the query did not return is stored as -1, and data() then treats its cells as empty.
    for (const auto& col : ColunasGradeProducao()) m_indiceCampo << int(m_campos.indexOf(QString::fromLatin1(col.campo)));
    m_indiceMensagem = int(m_campos.indexOf(QStringLiteral("mensagem")));
}

// Closing first means that a failed query leaves the model empty and closed, not showing the
// previous day's rows.
void TModeloProducao::Abrir(const QDate& dataCriacao, const QVariant& idLinhaProducao) {
    Fechar();
    m_data = dataCriacao;
    m_linha = idLinhaProducao;
    // One row past the block tells whether more follow.
    QStringList campos;
    // A null antes_de stands for the first block, as there is no earlier row to continue from.
    QList<QVector<QVariant>> linhas = LerBloco(QVariant(QMetaType(QMetaType::Double)), kBloco + 1, &campos);
    beginResetModel();
    DefinirCampos(campos);
    m_fim = linhas.size() <= kBloco;
    // The extra row is only a probe; the next fetch continues from the last row kept.
    if (!m_fim) linhas.removeLast();
    m_linhas = std::move(linhas);
    m_aberta = true;
    endResetModel();
}

bool TModeloProducao::canFetchMore(const QModelIndex& pai) const {
    return !pai.isValid() && m_aberta && !m_fim;
}

void TModeloProducao::fetchMore(const QModelIndex& pai) {
    if (!canFetchMore(pai) || m_linhas.isEmpty()) return;
    const int id = int(m_campos.indexOf(QStringLiteral("id_producao_automatica")));
    QList<QVector<QVariant>> novas;
    try {
        novas = LerBloco(m_linhas.constLast().value(id), kBloco + 1, nullptr);
    } catch (...) {
        // The view asks from inside its layout: report from the event loop
        // instead, and stop asking until the grid is opened again.
        m_fim = true;
        // The exception is captured because it is no longer current once the timer fires. With
        // this as context, the call is dropped if the model is destroyed first.
        QTimer::singleShot(0, this, [this, e = std::current_exception()] {
            ExecutarProtegido(this, [e] { std::rethrow_exception(e); });
        });
        return;
    }
    m_fim = novas.size() <= kBloco;
    if (!m_fim) novas.removeLast();
    if (novas.isEmpty()) return;
    // The last index is inclusive: with 100 rows held and 50 new ones, the range is 100 to 149. An
    // empty block must return earlier, as it has no valid range.
    beginInsertRows({}, int(m_linhas.size()), int(m_linhas.size() + novas.size() - 1));
    m_linhas += novas;
    endInsertRows();
}

int TModeloProducao::rowCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : int(m_linhas.size()); }
int TModeloProducao::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(ColunasGradeProducao().size());
}

// Looks up by field name in any case, so it also reaches fields that have no grid column. An
// unknown field or row gives an invalid value.
QVariant TModeloProducao::Valor(int linha, const QString& campo) const {
    const int i = int(m_campos.indexOf(campo.toLower()));
    if (linha < 0 || linha >= m_linhas.size() || i < 0) return {};
    return m_linhas[linha][i];
}

QString TModeloProducao::TextoCelula(const TColunaGrade& c, const QVariant& v) {
    // Without this, a null weight would be shown as zero.
    if (v.isNull() || !v.isValid()) return {};
    switch (c.exibicao) {
    case TColunaGrade::DataHora:
        // Here mm is the month and nn the minutes.
        return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), v.toDateTime());
    case TColunaGrade::Peso:
        return FormatFloat(QStringLiteral(",0.000;-,0.000"), v.toDouble());
    case TColunaGrade::Texto:
        break;
    }
    return VarToStr(v);
}

QVariant TModeloProducao::data(const QModelIndex& i, int papel) const {
    // Columns are checked against m_indiceCampo, which stays empty until the first Abrir.
    if (!i.isValid() || i.row() >= m_linhas.size() || i.column() >= m_indiceCampo.size()) return {};
    const auto& col = ColunasGradeProducao()[i.column()];
    const int campo = m_indiceCampo[i.column()];
    const QVariant v = campo >= 0 ? m_linhas[i.row()][campo] : QVariant();
    switch (papel) {
    case Qt::DisplayRole: return TextoCelula(col, v);
    case Qt::TextAlignmentRole:
        if (col.exibicao == TColunaGrade::Peso) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole: {
        if (m_indiceMensagem < 0) return {};
        // The colours are asked for at each request, so a change shows at the next repaint.
        const QColor c5 = Cor0005 ? Cor0005() : QColor();
        const QColor c9 = Cor9999 ? Cor9999() : QColor();
        const QColor c9992 = Cor9992 ? Cor9992() : QColor();
        // The colour depends on the row's message, not on the cell, so the whole row is painted
        // alike.
        if (auto cor = CorLinhaProducao(m_linhas[i.row()][m_indiceMensagem], c5, c9, c9992)) return *cor;
        return {};
    }
    default: return {};
    }
}

// Captions are translated on request, so they follow the language in use at that moment.
QVariant TModeloProducao::headerData(int secao, Qt::Orientation o, int papel) const {
    if (o != Qt::Horizontal || secao < 0 || secao >= ColunasGradeProducao().size()) return {};
    const auto& col = ColunasGradeProducao()[secao];
    if (papel == Qt::DisplayRole)
        return QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", col.legenda);
    if (papel == Qt::TextAlignmentRole && col.exibicao == TColunaGrade::Peso) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

}  // namespace vorka
