#include "production/grade_producao.h"

#include "common/banco.h"
#include "common/formato.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlField>

namespace vorka {

QColor CorDelphi(int valor) { return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF); }

std::optional<int> CodigoErroMensagem(const QVariant& mensagem) {
    if (mensagem.isNull() || !mensagem.isValid()) return std::nullopt;
    const QString t = mensagem.toString().trimmed();
    if (!t.contains(QStringLiteral("ERROR"))) return std::nullopt;
    bool ok = false;
    const int codigo = t.mid(6, 4).toInt(&ok);
    return ok ? codigo : 0;
}

std::optional<QColor> CorLinhaProducao(const QVariant& mensagem, const QColor& cor0005, const QColor& cor9999) {
    const auto codigo = CodigoErroMensagem(mensagem);
    if (!codigo) return std::nullopt;
    if (*codigo == 5) return cor0005;
    if ((*codigo >= 1 && *codigo <= 4) || (*codigo >= 6 && *codigo <= 9999)) return cor9999;
    return std::nullopt;
}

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
    m_consulta.reset();
    m_linhas.clear();
    m_fim = true;
    endResetModel();
}

void TModeloProducao::Abrir(const QDate& dataCriacao, const QVariant& idLinhaProducao) {
    Fechar();
    auto c = std::make_unique<Consulta>(QStringLiteral("Data_Base"));
    c->Recurso(QStringLiteral("MainTable"))
        .Bind(QStringLiteral("data_criacao"), dataCriacao)
        .Bind(QStringLiteral("id_linha_producao"), idLinhaProducao.toDouble());
    c->Open();
    const QSqlRecord r = c->Registro();
    m_campos.clear();
    for (int i = 0; i < r.count(); ++i) m_campos << r.fieldName(i).toLower();
    m_indiceCampo.clear();
    for (const auto& col : ColunasGradeProducao()) m_indiceCampo << int(m_campos.indexOf(QString::fromLatin1(col.campo)));
    m_indiceMensagem = int(m_campos.indexOf(QStringLiteral("mensagem")));
    beginResetModel();
    m_consulta = std::move(c);
    m_fim = m_consulta->Eof();
    endResetModel();
    if (canFetchMore({})) fetchMore({});
}

bool TModeloProducao::canFetchMore(const QModelIndex& pai) const {
    return !pai.isValid() && m_consulta && !m_fim;
}

void TModeloProducao::fetchMore(const QModelIndex& pai) {
    if (!canFetchMore(pai)) return;
    QList<QVector<QVariant>> novas;
    while (!m_consulta->Eof() && novas.size() < kBloco) {
        QVector<QVariant> linha(m_campos.size());
        for (int i = 0; i < m_campos.size(); ++i) linha[i] = m_consulta->Campo(i);
        novas << linha;
        m_consulta->Next();
    }
    m_fim = m_consulta->Eof();
    if (novas.isEmpty()) return;
    beginInsertRows({}, int(m_linhas.size()), int(m_linhas.size() + novas.size() - 1));
    m_linhas += novas;
    endInsertRows();
}

int TModeloProducao::rowCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : int(m_linhas.size()); }
int TModeloProducao::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(ColunasGradeProducao().size());
}

QVariant TModeloProducao::Valor(int linha, const QString& campo) const {
    const int i = int(m_campos.indexOf(campo.toLower()));
    if (linha < 0 || linha >= m_linhas.size() || i < 0) return {};
    return m_linhas[linha][i];
}

QString TModeloProducao::TextoCelula(const TColunaGrade& c, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    switch (c.exibicao) {
    case TColunaGrade::DataHora:
        return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), v.toDateTime());
    case TColunaGrade::Peso:
        return FormatFloat(QStringLiteral(",0.000;-,0.000"), v.toDouble());
    case TColunaGrade::Texto:
        break;
    }
    return VarToStr(v);
}

QVariant TModeloProducao::data(const QModelIndex& i, int papel) const {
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
        const QColor c5 = Cor0005 ? Cor0005() : QColor();
        const QColor c9 = Cor9999 ? Cor9999() : QColor();
        if (auto cor = CorLinhaProducao(m_linhas[i.row()][m_indiceMensagem], c5, c9)) return *cor;
        return {};
    }
    default: return {};
    }
}

QVariant TModeloProducao::headerData(int secao, Qt::Orientation o, int papel) const {
    if (o != Qt::Horizontal || secao < 0 || secao >= ColunasGradeProducao().size()) return {};
    const auto& col = ColunasGradeProducao()[secao];
    if (papel == Qt::DisplayRole)
        return QCoreApplication::translate("vorka::TF_ProducaoAutomatizada", col.legenda);
    if (papel == Qt::TextAlignmentRole && col.exibicao == TColunaGrade::Peso) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

}  // namespace vorka
