/*
 * Serves the production records of one day and line to a Qt view as cell texts and row colours,
 * holding them newest first. Abrir reads the first block on the calling thread, and fetchMore adds
 * older blocks as the view scrolls. AtualizarNovas goes through a pacer to PedirNovas, which reads
 * on a worker and posts the answer back to the model's thread, where ReceberNovas merges it. The
 * worker gets copies of the query values and reaches the model through a reader guarded by a
 * mutex. A generation number ties each answer to the state it was asked for.
 */
#include "ui/grade_producao.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "labels/gera_etiqueta.h"
#include "production/estatisticas_linha.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QSqlField>
#include <QTimer>

#include <exception>

namespace vorka {

// The low byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
QColor CorDelphi(int valor) { return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF); }

namespace {
// An exception_ptr can't be inspected directly, so it is thrown again here to sort it by type. The
// pointer must not be null; the caller tests it first.
bool ConexaoPerdidaEm(const std::exception_ptr& erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const EConexaoPerdida&) {
        return true;
    } catch (const ESemConexao&) {
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

// The code is cut at a fixed place in the trimmed text, wherever "ERROR" stands: "ERROR 0005 x"
// yields "0005", thus 5. Text there that is no number yields 0, which CorLinhaProducao leaves
// uncoloured.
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
    // Without a valid colour of its own, 9992 falls through to the range below and takes the
    // general one.
    if (*codigo == 9992 && cor9992.isValid()) return cor9992;
    if ((*codigo >= 1 && *codigo <= 4) || (*codigo >= 6 && *codigo <= 9999)) return cor9999;
    return std::nullopt;
}

// The order here is the order on screen, and m_indiceCampo is filled in the same order. Field
// names must stay in lower case, because DefinirCampos looks them up among lowered names. The
// captions are only marked for translation here; headerData translates them under the same
// context.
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

// The grid's refresh runs on a label worker (its connection, its statements
// kept prepared there): the grid costs the station no connection of its own.
// Answers go to the model only while it exists.
struct TModeloProducao::Leitor {
    QMutex mutex;
    TModeloProducao* modelo = nullptr;  // under mutex; null once the model goes
};

TModeloProducao::TModeloProducao(QObject* pai) : QAbstractTableModel(pai), m_ritmoNovas(kIntervaloNovasMs, [this] { PedirNovas(); }) {}

TModeloProducao::~TModeloProducao() {
    if (!m_leitor) return;
    // A refresh under way keeps the reader; its answer finds no model.
    QMutexLocker l(&m_leitor->mutex);
    m_leitor->modelo = nullptr;
}

// Raising the generation makes an answer still on its way count as stale, so it can't fill a grid
// closed meanwhile.
void TModeloProducao::Fechar() {
    beginResetModel();
    m_aberta = false;
    m_linhas.clear();
    m_fim = true;
    ++m_geracao;
    endResetModel();
}

// Static, and fed by arguments alone, so that a worker can run it without touching the model. A
// null or zero line means all lines, and then no line is bound.
TModeloProducao::Pagina TModeloProducao::LerPagina(const QDate& data, const QVariant& linha, const QVariant& antesDe,
                                                   const QVariant& depoisDe, int limite) {
    const bool todas = linha.toDouble() == 0;
    Consulta c(QStringLiteral("Data_Base"));
    c.SQL(SqlDiaDaLinha(QStringLiteral("MainTable"), todas))
        .Bind(QStringLiteral("data_criacao"), data)
        .Bind(QStringLiteral("antes_de"), antesDe.isNull() ? QVariant(QMetaType(QMetaType::Double)) : antesDe)
        .Bind(QStringLiteral("depois_de"), depoisDe.isNull() ? QVariant(QMetaType(QMetaType::Double)) : depoisDe)
        .Bind(QStringLiteral("linhas"), limite);
    if (!todas) c.Bind(QStringLiteral("id_linha_producao"), linha.toDouble());
    c.Open();
    Pagina p;
    const QSqlRecord r = c.Registro();
    for (int i = 0; i < r.count(); ++i) p.campos << r.fieldName(i).toLower();
    for (; !c.Eof(); c.Next()) {
        QVector<QVariant> linha(r.count());
        for (int i = 0; i < r.count(); ++i) linha[i] = c.Campo(i);
        p.linhas << linha;
    }
    return p;
}

QList<QVector<QVariant>> TModeloProducao::LerBloco(const QVariant& antesDe, int limite, QStringList* campos) const {
    Pagina p = LerPagina(m_data, m_linha, antesDe, QVariant(), limite);
    if (campos) *campos = p.campos;
    return p.linhas;
}

// Finds each column's place in the result once, so drawing a cell needs no search by name. A field
// the query doesn't return gets -1, which data shows as an empty cell.
void TModeloProducao::DefinirCampos(const QStringList& campos) {
    m_campos = campos;
    m_indiceCampo.clear();
    for (const auto& col : ColunasGradeProducao()) m_indiceCampo << int(m_campos.indexOf(QString::fromLatin1(col.campo)));
    m_indiceMensagem = int(m_campos.indexOf(QStringLiteral("mensagem")));
    m_indiceId = int(m_campos.indexOf(QStringLiteral("id_producao_automatica")));
}

// Closing first drops pending answers and means that a failed read, which throws from here, leaves
// the grid closed and empty. With blocks of 28 it asks for 29 rows: 29 back means more follow and
// the extra one is dropped, 28 or fewer means the end.
void TModeloProducao::Abrir(const QDate& dataCriacao, const QVariant& idLinhaProducao) {
    Fechar();
    m_data = dataCriacao;
    m_linha = idLinhaProducao;
    // One row past the block tells whether more follow.
    QStringList campos;
    QList<QVector<QVariant>> linhas = LerBloco(QVariant(QMetaType(QMetaType::Double)), kBloco + 1, &campos);
    beginResetModel();
    DefinirCampos(campos);
    m_fim = linhas.size() <= kBloco;
    if (!m_fim) linhas.removeLast();
    m_linhas = std::move(linhas);
    m_aberta = true;
    m_topos.clear();
    GuardarTopo();
    endResetModel();
}

// Leaves at the front the newest top that is at least the delay old, if there is one. With a delay
// of 10000 and tops at 0, 4000 and 11000, at 15000 the one at 0 goes and 4000 becomes the front.
void TModeloProducao::GuardarTopo() {
    if (!m_relogio.isValid()) m_relogio.start();
    const qint64 agora = m_relogio.elapsed();
    m_topos.append({agora, m_linhas.isEmpty() ? QVariant() : m_linhas.constFirst().value(m_indiceId)});
    // Keep the newest one old enough, and the younger ones.
    while (m_topos.size() > 1 && m_topos[1].ms <= agora - m_atrasoNovasMs) m_topos.removeFirst();
}

QVariant TModeloProducao::LimiteNovas() const {
    // Null (the newest block) until the grid has been open that long.
    if (m_topos.isEmpty() || m_topos.constFirst().ms > m_relogio.elapsed() - m_atrasoNovasMs) return {};
    return m_topos.constFirst().id;
}

double TModeloProducao::Id(int linha) const { return m_linhas[linha].value(m_indiceId).toDouble(); }

// Binary search for the first row whose id is not above the given one, or the row count if there
// is none. Among ids 9, 7, 4, id 7 gives 1 (its own row) and id 5 gives 2 (where it would go). It
// relies on the rows staying in descending order.
qsizetype TModeloProducao::Posicao(double id) const {
    // Rows are newest (highest id) first.
    qsizetype a = 0, b = m_linhas.size();
    while (a < b) {
        const qsizetype m = (a + b) / 2;
        if (Id(int(m)) > id) a = m + 1;
        else b = m;
    }
    return a;
}

void TModeloProducao::Aparar() {
    if (m_linhas.size() <= kMaxLinhas) return;
    beginRemoveRows({}, kMaxLinhas, int(m_linhas.size()) - 1);
    m_linhas.erase(m_linhas.begin() + kMaxLinhas, m_linhas.end());
    // The rows just cut still exist in the table, so scrolling must be able to ask for them again.
    m_fim = false;
    endRemoveRows();
}

void TModeloProducao::AtualizarNovas(const QDate& dataCriacao, const QVariant& idLinhaProducao) {
    m_dataNovas = dataCriacao;
    m_linhaNovas = idLinhaProducao;
    m_ritmoNovas.Pedir();
}

void TModeloProducao::PedirNovas() {
    if (!m_leitor) {
        m_leitor = std::make_shared<Leitor>();
        m_leitor->modelo = this;
    }
    const bool abrir = !m_aberta || m_dataNovas != m_data || m_linhaNovas.toDouble() != m_linha.toDouble();
    const QDate data = m_dataNovas;
    const QVariant linha = m_linhaNovas;
    const QVariant depoisDe = abrir ? QVariant() : LimiteNovas();
    // Abrir or Fechar before the answer arrives changes m_geracao, and the answer is then ignored.
    const quint64 geracao = m_geracao;
    ExecutarEmTrabalhador([l = m_leitor, data, linha, depoisDe, geracao, abrir] {
        Pagina p;
        std::exception_ptr erro;
        try {
            // An exception must not be lost on the worker, so it is carried along and dealt with
            // on the model's thread.
            p = LerPagina(data, linha, QVariant(), depoisDe, kBloco + 1);
        } catch (...) {
            erro = std::current_exception();
        }
        // Held until the call is posted: the destructor waits for this mutex, so the model can't
        // go between the test and the post. A call still queued when the model is destroyed is
        // discarded by Qt.
        QMutexLocker g(&l->mutex);
        if (!l->modelo) return;
        TModeloProducao* m = l->modelo;
        QMetaObject::invokeMethod(m, [m, p = std::move(p), erro, data, linha, geracao, abrir] {
            if (erro) {
                // A connection lost with the server, or none to be had, is
                // the production's to report (once); the next refresh reads again.
                if (!ConexaoPerdidaEm(erro)) ExecutarProtegido(m, [erro] { std::rethrow_exception(erro); });
            } else if (geracao == m->m_geracao) {
                if (abrir) {
                    m->m_data = data;
                    m->m_linha = linha;
                }
                m->ReceberNovas(p, abrir);
            }
            // Reached after a failure or a stale answer too, so that listeners and the pacer learn
            // that the request is over.
            emit m->novasLidas();
            m->m_ritmoNovas.Respondido();
        }, Qt::QueuedConnection);
    });
}

void TModeloProducao::ReceberNovas(const Pagina& p, bool abrir) {
    // Old tops hold ids of another day or line and would set a wrong lower bound for the next
    // refresh.
    if (abrir) m_topos.clear();
    if (abrir || p.linhas.size() > kBloco) {
        // More records than a block above those shown: the grid starts again
        // from the newest; the older ones come by scrolling, as on opening.
        beginResetModel();
        DefinirCampos(p.campos);
        m_linhas = p.linhas;
        m_fim = m_linhas.size() <= kBloco;
        if (!m_fim) m_linhas.removeLast();
        m_aberta = true;
        endResetModel();
    } else {
        // The lower bound lies some time back, so the answer usually repeats rows already shown.
        // Each row is placed by its id, which lets a late record land between two others and keeps
        // the descending order Posicao needs.
        for (const auto& linha : p.linhas) {
            const double id = linha.value(m_indiceId).toDouble();
            const qsizetype pos = Posicao(id);
            if (pos < m_linhas.size() && Id(int(pos)) == id) continue;   // shown already
            if (pos == m_linhas.size() && !m_fim) continue;               // below the rows read: scrolling reads it
            beginInsertRows({}, int(pos), int(pos));
            m_linhas.insert(pos, linha);
            endInsertRows();
        }
        Aparar();
    }
    GuardarTopo();
}

bool TModeloProducao::canFetchMore(const QModelIndex& pai) const {
    return !pai.isValid() && m_aberta && !m_fim;
}

void TModeloProducao::fetchMore(const QModelIndex& pai) {
    if (!canFetchMore(pai) || m_linhas.isEmpty()) return;
    QList<QVector<QVariant>> novas;
    try {
        // The last row held is the upper bound, so rows trimmed by Aparar or dropped as the extra
        // one are read again here.
        novas = LerBloco(m_linhas.constLast().value(m_indiceId), kBloco + 1, nullptr);
    } catch (...) {
        // The view asks from inside its layout: report from the event loop
        // instead, and stop asking until the grid is opened again.
        m_fim = true;
        QTimer::singleShot(0, this, [this, e = std::current_exception()] {
            ExecutarProtegido(this, [e] { std::rethrow_exception(e); });
        });
        return;
    }
    m_fim = novas.size() <= kBloco;
    if (!m_fim) novas.removeLast();
    // beginInsertRows needs a last row not before the first, so an empty block must not reach it.
    if (novas.isEmpty()) return;
    beginInsertRows({}, int(m_linhas.size()), int(m_linhas.size() + novas.size() - 1));
    m_linhas += novas;
    endInsertRows();
}

int TModeloProducao::rowCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : int(m_linhas.size()); }
int TModeloProducao::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : int(ColunasGradeProducao().size());
}

// The name may come in any case. A row out of range or an unknown field gives an invalid QVariant.
QVariant TModeloProducao::Valor(int linha, const QString& campo) const {
    const int i = int(m_campos.indexOf(campo.toLower()));
    if (linha < 0 || linha >= m_linhas.size() || i < 0) return {};
    return m_linhas[linha][i];
}

QString TModeloProducao::TextoCelula(const TColunaGrade& c, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    switch (c.exibicao) {
    case TColunaGrade::DataHora:
        // In this mask mm is the month and nn the minutes.
        return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), v.toDateTime());
    case TColunaGrade::Peso:
        // The part after the semicolon formats negative values.
        return FormatFloat(QStringLiteral(",0.000;-,0.000"), v.toDouble());
    case TColunaGrade::Texto:
        break;
    }
    return VarToStr(v);
}

// m_indiceCampo is empty until the first block has been read, so the column test also covers a
// grid not opened yet.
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
        // The colour is worked out per cell from the row's message, so all cells of a row get the
        // same one.
        const Cores c = CoresLegenda ? CoresLegenda() : Cores{};
        if (auto cor = CorLinhaProducao(m_linhas[i.row()][m_indiceMensagem], c.e0005, c.e9999, c.e9992)) return *cor;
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
