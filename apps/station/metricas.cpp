/*
 * Counts production log rows in memory by line, and serves those counters and a health answer
 * through the station's HTTP server. Leituras adds each batch of rows to three maps; the two
 * routes that Ouvir registers read the maps, the session's state and m_erroBanco when a request
 * arrives. m_erroBanco is shared by three sources: a read of the log overwrites it, a lost
 * connection reported by the session sets it, and a start of production clears it. The production
 * layer's own counters are switched on only after the port is bound.
 */
#include "metricas.h"

#include "common/banco.h"
#include "common/configuracao.h"
#include "common/exposicao.h"
#include "common/metricas.h"
#include "production/sessao_producao.h"

#include <QDateTime>

namespace vorka::estacao {

namespace {
// The operator's text of a lost connection starts so (common/banco.h).
bool ConexaoPerdidaNoTexto(const QString& t) {
    // The prefix comes from the message built with an empty detail, so this test follows that
    // text's wording. Trimming drops the blank that would otherwise have to match too.
    static const QString prefixo = TextoConexaoPerdida(QString()).trimmed();
    return t.startsWith(prefixo);
}
}  // namespace

TMetricasEstacao::TMetricasEstacao(TSessaoProducao& sessao, QObject* pai) : QObject(pai), m_sessao(sessao) {
    // A reading thread that failed on a lost connection: the database is
    // taken for gone until a read of the log answers again.
    connect(&m_sessao, &TSessaoProducao::falhou, this, [this](const QString& m) {
        if (ConexaoPerdidaNoTexto(m)) m_erroBanco = m;
    });
    // A start reads the database: it answers again.
    connect(&m_sessao, &TSessaoProducao::producaoMudou, this, [this](bool produzindo) {
        if (produzindo) m_erroBanco.clear();
    });
}

TMetricasEstacao::~TMetricasEstacao() = default;

int TMetricasEstacao::Ouvir(QString* erro) {
    const QString ouvir = Configuracao(QStringLiteral("Metrics/Listen")).toString().trimmed();
    if (ouvir.isEmpty()) return 0;
    QHostAddress endereco;
    quint16 porta = 0;
    if (!TServidorHttp::LerEndereco(ouvir, endereco, porta)) {
        if (erro) *erro = QStringLiteral("Metrics/Listen: \"%1\" is neither PORT nor HOST:PORT").arg(ouvir);
        return 2;
    }
    // The bounds hold for odd settings as well: 50 becomes 100, 120000 becomes 60000, and a text
    // that is no number reads as 0 and so becomes 100.
    const int limiteMs = qBound(100, Configuracao(QStringLiteral("Metrics/TimeoutMs"), 5000).toInt(), 60000);
    QHash<QByteArray, TServidorHttp::TRota> rotas;
    rotas.insert("/metrics", [this] { return TRespostaHttp{200, TExposicao::kTipoConteudo, Exposicao()}; });
    rotas.insert("/healthz", [this] { return Saude(); });
    auto s = std::make_unique<TServidorHttp>(std::move(rotas), limiteMs);
    QString motivo;
    if (!s->Ouvir(endereco, porta, &motivo)) {
        if (erro) *erro = QStringLiteral("metrics: cannot listen on %1: %2").arg(ouvir, motivo);
        return 1;
    }
    // Kept only once it listens, so after a failure Ouvindo stays false and Endereco stays empty.
    m_servidor = std::move(s);
    m_endereco = endereco;
    metricas::Ativar(true);
    return 0;
}

QString TMetricasEstacao::Endereco() const {
    if (!m_servidor) return {};
    // Brackets keep an IPv6 address apart from its port: ::1 on port 9464 reads [::1]:9464.
    const QString h = m_endereco.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + m_endereco.toString() + u']' : m_endereco.toString();
    return h + u':' + QString::number(m_servidor->Porta());
}

quint16 TMetricasEstacao::Porta() const { return m_servidor ? m_servidor->Porta() : 0; }

void TMetricasEstacao::Leituras(const QList<host::TLeitura>& novas, const QString& erro) {
    // A read without an error clears an earlier failure even when it brought no new rows.
    m_erroBanco = erro.isEmpty() ? QString() : QStringLiteral("cannot read the production log: ") + erro;
    for (const host::TLeitura& l : novas) {
        const QString codigo = l.aceita ? kCodigoAceita : (l.codigo.isEmpty() ? kCodigoSemCodigo : l.codigo);
        ++m_leituras[{l.linha, codigo}];
        if (!l.aceita) continue;
        const TChave produto{l.linha, l.produto.isEmpty() ? QStringLiteral("unknown") : l.produto};
        ++m_caixas[produto];
        if (l.temPeso) m_kg[produto] += l.pesoLiquido;
    }
}

QByteArray TMetricasEstacao::Exposicao() const {
    TExposicao e;
    auto porLinha = [&e](const char* nome, const char* rotulo, const auto& mapa) {
        for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
            e.Amostra(nome, double(it.value()),
                      {{QStringLiteral("line"), QString::number(it.key().linha)}, {QString::fromLatin1(rotulo), it.key().valor}});
    };
    e.Familia("vorka_readings_total", "counter",
              QStringLiteral("Readings recorded in the production log, by line and result code (OK: accepted)."));
    porLinha("vorka_readings_total", "code", m_leituras);
    e.Familia("vorka_boxes_accepted_total", "counter", QStringLiteral("Accepted boxes by line and product code."));
    porLinha("vorka_boxes_accepted_total", "product", m_caixas);
    e.Familia("vorka_net_weight_kilograms_total", "counter", QStringLiteral("Net weight of the accepted boxes by line and product code."));
    porLinha("vorka_net_weight_kilograms_total", "product", m_kg);
    e.Familia("vorka_production_running", "gauge", QStringLiteral("1 while production runs."));
    e.Amostra("vorka_production_running", m_sessao.Produzindo() ? 1 : 0);
    e.Familia("vorka_database_up", "gauge", QStringLiteral("0 when the last database outcome the station saw was a failure."));
    e.Amostra("vorka_database_up", m_erroBanco.isEmpty() ? 1 : 0);
    EscreverMetricasProducao(e, metricas::Ler(), QDateTime::currentMSecsSinceEpoch());
    return e.Texto();
}

TRespostaHttp TMetricasEstacao::Saude() const {
    // The database comes first: when it is lost and production has stopped as well, the answer
    // names the database.
    if (!m_erroBanco.isEmpty()) return {503, "text/plain; charset=utf-8", ("database unreachable: " + m_erroBanco + u'\n').toUtf8()};
    if (!m_sessao.Produzindo()) return {503, "text/plain; charset=utf-8", QByteArrayLiteral("production stopped\n")};
    return {200, "text/plain; charset=utf-8", QByteArrayLiteral("ok\n")};
}

}  // namespace vorka::estacao
