#include "leituras.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vorka::host {

namespace {

// A box's transaction may commit after later rows; it is still found while
// it started less than this before the previous read.
constexpr int kAtrasoMaximoS = 600;

bool Erro(QString* erro, const QSqlQuery& q) {
    if (erro) *erro = q.lastError().text();
    return false;
}

}  // namespace

void Classificar(TLeitura& l, bool temEntrada) {
    const QString t = l.mensagem.trimmed();
    const qsizetype i = t.indexOf(QLatin1String("ERROR"));
    if (i >= 0) {
        // "ERROR_nnnn" as the grid reads the code.
        l.codigo = t.mid(i, 10);
        l.aceita = false;
        return;
    }
    l.codigo.clear();
    l.aceita = temEntrada;
}

QString LinhaLeitura(const TLeitura& l) {
    const QString peso = l.temPeso ? QString::number(l.pesoLiquido, 'f', 3) + QStringLiteral(" kg") : QStringLiteral("- kg");
    QString resultado;
    if (l.aceita) resultado = QStringLiteral("OK");
    else if (l.mensagem.trimmed().isEmpty()) resultado = QStringLiteral("(no message)");
    else resultado = l.mensagem.trimmed();
    return QStringLiteral("%1  line %2  pre-label %3  product %4  %5  %6")
        .arg(l.quando.toString(QStringLiteral("HH:mm:ss")))
        .arg(l.linha)
        .arg(l.preEtiqueta.isEmpty() ? QStringLiteral("-") : l.preEtiqueta, -7)
        .arg(l.produto.isEmpty() ? QStringLiteral("-") : l.produto, -4)
        .arg(peso, 11)
        .arg(resultado);
}

void TResumo::Somar(const TLeitura& l) {
    ++leituras;
    if (l.aceita) {
        ++aceitas;
        if (l.temPeso) kgLiquidos += l.pesoLiquido;
    } else {
        ++rejeitadas[l.codigo];
    }
}

double TResumo::CaixasPorMinuto() const {
    return duracaoMs > 0 ? leituras * 60000.0 / double(duracaoMs) : 0.0;
}

QStringList TResumo::Linhas(const QString& titulo) const {
    QStringList r;
    r << QStringLiteral("summary: %1").arg(titulo);
    r << QStringLiteral("  readings: %1").arg(leituras);
    r << QStringLiteral("  accepted: %1").arg(aceitas);
    int total = 0;
    for (auto it = rejeitadas.cbegin(); it != rejeitadas.cend(); ++it) total += it.value();
    r << QStringLiteral("  rejected: %1").arg(total);
    for (auto it = rejeitadas.cbegin(); it != rejeitadas.cend(); ++it)
        r << QStringLiteral("  rejected %1: %2").arg(it.key().isEmpty() ? QStringLiteral("(no code)") : it.key()).arg(it.value());
    r << QStringLiteral("  net kg: %1").arg(kgLiquidos, 0, 'f', 3);
    r << QStringLiteral("  minutes: %1").arg(duracaoMs / 60000.0, 0, 'f', 2);
    r << QStringLiteral("  boxes per minute: %1").arg(CaixasPorMinuto(), 0, 'f', 1);
    r << QStringLiteral("  labels printed: %1").arg(etiquetas < 0 ? QStringLiteral("unknown") : QString::number(etiquetas));
    return r;
}

TLeitorRegistros::TLeitorRegistros(QSqlDatabase conexao, qint64 linha) : m_db(std::move(conexao)), m_linha(linha) {}

TLeitorRegistros::~TLeitorRegistros() {
    if (m_propria.isEmpty()) return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_propria);
}

bool TLeitorRegistros::Executar(QSqlQuery& q, const std::function<QString()>& preparar, QString* erro) {
    for (int vez = 0;; ++vez) {
        // Read whole (not row by row): the host's connection is shared with
        // the library's queries on this thread.
        q = QSqlQuery(m_db);
        if (q.exec(preparar())) return true;
        // A statement the server refused is reported as it is; only a
        // connection that no longer answers at all is opened again.
        QSqlQuery viva(m_db);
        if (vez > 0 || (m_db.isOpen() && viva.exec(QStringLiteral("select 1")))) return Erro(erro, q);
        viva = QSqlQuery();
        q = QSqlQuery();
        if (m_propria.isEmpty()) {
            // The host's connection is left to the host (the library may
            // still hold it): the reader goes on with one of its own.
            m_propria = m_db.connectionName() + QStringLiteral("_leituras");
            m_db = QSqlDatabase::cloneDatabase(m_db, m_propria);
        } else {
            m_db.close();
        }
        if (!m_db.open()) {
            if (erro) *erro = m_db.lastError().text();
            return false;
        }
    }
}

bool TLeitorRegistros::Marcar(QString* erro) {
    QSqlQuery q(m_db);
    if (!Executar(q, [] {
            return QStringLiteral("select coalesce(max(id_producao_automatica), 0)::bigint, localtimestamp"
                                  "  from vorka_pcp.producao_automatica");
        }, erro))
        return false;
    if (!q.next()) return Erro(erro, q);
    m_marca = q.value(0).toLongLong();
    // Rows recorded before the mark are not the run's.
    if (m_tomar) m_tomar();
    m_pendentes.clear();
    m_desde = q.value(1).toDateTime().addSecs(-kAtrasoMaximoS);
    m_vistas.clear();
    return true;
}

QList<TLeitura> TLeitorRegistros::Novas(QString* erro) {
    QList<TLeitura> r;
    QSqlQuery q(m_db);
    if (m_tomar) {
        m_pendentes += m_tomar();
        if (m_pendentes.isEmpty()) return r;
    }
    // Values written in (numbers and a time of ours): nothing is prepared on a
    // server session, which a pooler in transaction mode may not keep.
    const auto preparar = [this] {
        // The grid's columns: the entry's net weight, else the pre-label's.
        const QString colunas = QStringLiteral(
            "select pa.id_producao_automatica::bigint, pa.data_criacao, coalesce(pa.id_linha_producao, 0)::bigint,"
            "       pa.id_pre_etiqueta::bigint, pr.codigo_produto, coalesce(le.peso, pe.peso_liquido)::float8,"
            "       pa.mensagem_erro, le.id_lote_entrada is not null, localtimestamp"
            "  from vorka_pcp.producao_automatica pa"
            "  left join vorka_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta"
            "  left join vorka_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto"
            "  left join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada");
        if (m_tomar) {
            // The rows this station recorded, whatever line they carry.
            QStringList ids;
            for (qint64 id : std::as_const(m_pendentes)) ids << QString::number(id);
            return colunas + QStringLiteral(" where pa.id_producao_automatica in (%1)"
                                            " order by pa.id_producao_automatica").arg(ids.join(u','));
        }
        return colunas + QStringLiteral(
            " where pa.id_producao_automatica > %1"
            "   and pa.data_criacao >= %2"
            "   and (%3 = 1 or coalesce(pa.id_linha_producao, 0) = %4)"
            " order by pa.id_producao_automatica")
            .arg(m_marca)
            .arg(m_desde.isValid() ? QStringLiteral("timestamp '%1'").arg(m_desde.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                   : QStringLiteral("null"))
            .arg(m_linha == 0 ? 1 : 0)
            .arg(m_linha);
    };
    if (!Executar(q, preparar, erro)) return r;
    QDateTime agora;
    while (q.next()) {
        agora = q.value(8).toDateTime();
        TLeitura l;
        l.id = q.value(0).toLongLong();
        m_pendentes.removeOne(l.id);
        if (m_vistas.contains(l.id)) continue;
        m_vistas.insert(l.id);
        l.quando = q.value(1).toDateTime();
        l.linha = q.value(2).toLongLong();
        if (!q.value(3).isNull()) l.preEtiqueta = QString::number(q.value(3).toLongLong());
        l.produto = q.value(4).toString().trimmed();
        l.temPeso = !q.value(5).isNull();
        l.pesoLiquido = q.value(5).toDouble();
        l.mensagem = q.value(6).toString();
        Classificar(l, q.value(7).toBool());
        r << l;
    }
    if (agora.isValid()) m_desde = agora.addSecs(-kAtrasoMaximoS);
    return r;
}

}  // namespace vorka::host
