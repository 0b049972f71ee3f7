// The station's metrics and health: the exposition writer's text, the
// endpoints in this process (health's answers, the setting), and
// vorka_station as a program on the demo plant with metrics on: its counters
// against the run's rows, and bad HTTP requests that must not hurt it.
#include "metricas.h"
#include "planta.h"

#include "common/configuracao.h"
#include "common/exposicao.h"
#include "production/sessao_producao.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <csignal>

using namespace vorka;
using namespace vorka::teste;

namespace {

// ------------------------------------------------------------ the text format

// Samples by their name and labels as written ("a{b=\"c\"}"); every line
// checked against the format on the way: HELP and TYPE before a family's
// samples, one TYPE per family, samples of known families only.
struct TAmostras {
    // Keyed by the sample's name plus its label block exactly as written, so the order of the
    // labels counts in a lookup.
    QMap<QString, double> valores;
    QMap<QString, QString> tipos;
    // Format errors are gathered here instead of failing at once, so a test can show them all
    // together with the text.
    QStringList erros;
    // The default of -1 tells a missing sample from one at 0, since the counters and gauges looked
    // up here are not negative.
    double Valor(const QString& chave, double padrao = -1) const { return valores.value(chave, padrao); }
    // The sum of a family's samples whose labels contain `parte`.
    double Soma(const QString& familia, const QString& parte = {}) const {
        // The brace after the family name keeps out longer names with the same beginning; it also
        // leaves out samples without labels, which Valor reads.
        double s = 0;
        for (auto it = valores.cbegin(); it != valores.cend(); ++it)
            if (it.key().startsWith(familia + u'{') && it.key().contains(parte)) s += it.value();
        return s;
    }
};

// Goes through the text line by line with one piece of state, the family named by the latest TYPE
// line, and holds each sample against it.
TAmostras LerExposicao(const QByteArray& texto) {
    // Captures the name, the label block with its braces and the value. Inside a label value a
    // backslash may stand only before a backslash, a quote or n, so a wrongly escaped product code
    // makes the whole line bad. Nothing may follow the value, which rules out a timestamp.
    static const QRegularExpression amostra(QStringLiteral(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*"(?:,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*")*\})? ([-+0-9.eE]+|\+Inf|-Inf|NaN)$)"));
    static const QRegularExpression tipo(QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$"));
    static const QRegularExpression ajuda(QStringLiteral("^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .*$"));
    TAmostras r;
    if (!texto.endsWith('\n')) r.erros << QStringLiteral("no final line feed");
    QString familia;
    for (const QString& l : QString::fromUtf8(texto).split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto m = tipo.match(l); m.hasMatch()) {
            if (r.tipos.contains(m.captured(1))) r.erros << QStringLiteral("TYPE twice: ") + l;
            familia = m.captured(1);
            r.tipos.insert(familia, m.captured(2));
            continue;
        }
        // A HELP line counts by its shape alone; one that is malformed drops to the sample pattern
        // and is reported as a bad line.
        if (ajuda.match(l).hasMatch()) continue;
        const auto m = amostra.match(l);
        if (!m.hasMatch()) {
            r.erros << QStringLiteral("bad line: ") + l;
            continue;
        }
        const QString nome = m.captured(1);
        // Only a histogram may have samples under names other than its own: vorka_cycle_seconds
        // covers vorka_cycle_seconds_bucket, _sum and _count, while a counter with such a suffix
        // is an error.
        const bool daFamilia = nome == familia || (r.tipos.value(familia) == u"histogram" &&
                                                   (nome == familia + QStringLiteral("_bucket") || nome == familia + QStringLiteral("_sum") ||
                                                    nome == familia + QStringLiteral("_count")));
        if (!daFamilia) r.erros << QStringLiteral("sample outside its family: ") + l;
        const QString chave = nome + m.captured(2);
        if (r.valores.contains(chave)) r.erros << QStringLiteral("sample twice: ") + l;
        const QString v = m.captured(3);
        // The format's three special spellings are mapped by hand; the pattern above has already
        // limited the rest to number characters.
        r.valores.insert(chave, v == u"+Inf" ? qInf() : v == u"-Inf" ? -qInf() : v == u"NaN" ? qQNaN() : v.toDouble());
    }
    return r;
}

// The histogram's buckets rise, end with +Inf and agree with _count.
void ConferirHistograma(const TAmostras& a, const char* familia) {
    // The limits are written with the writer's own Numero, because the lookup needs the label text
    // digit for digit. A missing bucket reads -1 and fails against the running value, which starts
    // at 0.
    const QString f = QString::fromLatin1(familia);
    double anterior = 0;
    for (double le : metricas::kLimitesCiclo) {
        const double v = a.Valor(QStringLiteral("%1_bucket{le=\"%2\"}").arg(f, QString::fromLatin1(TExposicao::Numero(le))));
        EXPECT_GE(v, anterior) << "le " << le;
        anterior = v;
    }
    const double inf = a.Valor(f + QStringLiteral("_bucket{le=\"+Inf\"}"));
    EXPECT_GE(inf, anterior);
    EXPECT_EQ(inf, a.Valor(f + QStringLiteral("_count")));
    EXPECT_GE(a.Valor(f + QStringLiteral("_sum")), 0);
}

// Checks the writer in two ways: exact text for numbers and escapes, then a small exposition read
// back with LerExposicao and compared by value.
TEST(MetricasTexto, EscritorEscapaENumera) {
    struct Caso {
        double v;
        const char* texto;
    };
    // Whole numbers come without a fraction, and 0.005 shows the 17 significant digits that let a
    // double be read back exactly. That same text turns up in the bucket labels below.
    for (const Caso& c : {Caso{0, "0"}, Caso{42, "42"}, Caso{-3, "-3"}, Caso{0.005, "0.0050000000000000001"}, Caso{2.5, "2.5"},
                          Caso{qInf(), "+Inf"}, Caso{-qInf(), "-Inf"}, Caso{qQNaN(), "NaN"}, Caso{1e20, "1e+20"}})
        EXPECT_EQ(TExposicao::Numero(c.v), QByteArray(c.texto)) << c.v;
    EXPECT_EQ(TExposicao::EscaparRotulo(QStringLiteral("a\"b\\c\nd")), QByteArray("a\\\"b\\\\c\\nd"));

    TExposicao e;
    e.Familia("x_total", "counter", QStringLiteral("Help with a \\ and a\nline."));
    e.Amostra("x_total", 3, {{QStringLiteral("line"), QStringLiteral("2")}, {QStringLiteral("product"), QStringLiteral("A\"B")}});
    metricas::TInstantaneo m;
    // One count per bucket, not yet cumulative: 1 + 2 + 1 makes the 4 of contagemCiclos. The last
    // entry lies above the largest limit, so the bucket for 5 s still shows 3.
    m.ciclos = {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1};
    m.contagemCiclos = 4;
    m.somaCiclos = 7.25;
    m.ultimaLeituraMs = 1000;
    // The current time is passed in as 3500 ms, which makes the age exact: (3500 - 1000) / 1000 =
    // 2.5 s since the last reading.
    EscreverMetricasProducao(e, m, 3500);
    const TAmostras a = LerExposicao(e.Texto());
    EXPECT_TRUE(a.erros.isEmpty()) << a.erros.join(u'\n').toStdString() << "\n" << e.Texto().toStdString();
    EXPECT_TRUE(e.Texto().contains("# HELP x_total Help with a \\\\ and a\\nline.\n"));
    EXPECT_EQ(a.Valor(QStringLiteral("x_total{line=\"2\",product=\"A\\\"B\"}")), 3);
    EXPECT_EQ(a.tipos.value(QStringLiteral("vorka_cycle_seconds")), QStringLiteral("histogram"));
    // Cumulative: 1 at 5 ms, 3 from 25 ms on, 4 only at +Inf.
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_cycle_seconds_bucket{le=\"0.0050000000000000001\"}")), 1);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_cycle_seconds_bucket{le=\"0.025000000000000001\"}")), 3);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_cycle_seconds_bucket{le=\"5\"}")), 3);
    ConferirHistograma(a, "vorka_cycle_seconds");
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_cycle_seconds_sum")), 7.25);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_seconds_since_last_reading")), 2.5);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_last_reading_timestamp_seconds")), 1);
}

// A bare port means loopback, "*" means every IPv4 interface, an IPv6 host needs brackets, and
// blanks around the text are dropped. Host names are refused, as are ports that are missing,
// negative or above 65535.
TEST(MetricasTexto, EnderecoDoAjuste) {
    struct Caso {
        const char* texto;
        bool ok;
        const char* host;
        quint16 porta;
    };
    for (const Caso& c : {Caso{"9464", true, "127.0.0.1", 9464}, Caso{"0.0.0.0:80", true, "0.0.0.0", 80},
                          Caso{"[::1]:9000", true, "::1", 9000}, Caso{"*:7", true, "0.0.0.0", 7}, Caso{" 0 ", true, "127.0.0.1", 0},
                          Caso{"localhost:9", false, "", 0}, Caso{"70000", false, "", 0}, Caso{"abc", false, "", 0},
                          Caso{"1.2.3.4:", false, "", 0}, Caso{"1.2.3.4:-1", false, "", 0}}) {
        QHostAddress h;
        // Starts at 1 so that the case with port 0 proves the value was really written.
        quint16 p = 1;
        EXPECT_EQ(estacao::TServidorHttp::LerEndereco(QString::fromLatin1(c.texto), h, p), c.ok) << c.texto;
        // For refused text only the return value counts; what h and p hold then is not checked.
        if (!c.ok) continue;
        EXPECT_EQ(h, QHostAddress(QString::fromLatin1(c.host))) << c.texto;
        EXPECT_EQ(p, c.porta) << c.texto;
    }
}

// ------------------------------------------------------------ HTTP client

struct TResposta {
    int status = 0;   // 0: closed without an answer
    // What follows the blank line after the head; stays empty when no complete head came back.
    QByteArray corpo;
    bool fechou = false;   // the server closed the connection
};

// Sends `pedido` (then, after pausaMs, `resto`) and reads until the server
// closes. The waits run the event loop: the server may be in this process.
TResposta Pedir(quint16 porta, const QByteArray& pedido, int limiteMs = 5000, const QByteArray& resto = {}, int pausaMs = 0) {
    // The socket lives in this call, so each request has a connection of its own. If it cannot
    // connect within 5 s the result has status 0 and fechou false, which differs from a server
    // that accepted and then closed.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    TResposta r;
    if (!QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000)) return r;
    QByteArray dados;
    s.write(pedido);
    if (pausaMs > 0) {
        QTest::qWait(pausaMs);
        // The server may have answered and closed during the pause, so the rest is sent only if
        // the connection still stands.
        if (s.state() == QAbstractSocket::ConnectedState) s.write(resto);
    }
    // The end of the answer is the server closing the connection, not a content length. If that
    // does not happen in time fechou stays false, though whatever arrived is still parsed.
    r.fechou = QTest::qWaitFor(
        [&] {
            dados += s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        },
        limiteMs);
    // Takes in any bytes still buffered when the wait ended.
    dados += s.readAll();
    const qsizetype fim = dados.indexOf("\r\n\r\n");
    const QList<QByteArray> linha = dados.left(dados.indexOf("\r\n")).split(' ');
    // An answer that does not begin with an HTTP/1.1 status line leaves the status at 0.
    if (linha.size() >= 2 && linha[0] == "HTTP/1.1") r.status = linha[1].toInt();
    if (fim >= 0) r.corpo = dados.mid(fim + 4);
    return r;
}

// Sends no Connection header, so a server that kept the connection open would make each call last
// the full 5 s.
TResposta Get(quint16 porta, const char* caminho) {
    return Pedir(porta, QByteArray("GET ") + caminho + " HTTP/1.1\r\nHost: x\r\n\r\n");
}

// With pausaMs above 0 the request goes out in two parts, pedido first and resto after the pause.
struct CasoHttp {
    const char* nome;
    QByteArray pedido;
    int status;   // 0: closed without an answer is right too
    QByteArray resto = {};
    int pausaMs = 0;
};

// Bad or odd requests: each answered with its status, and the connection closed.
const QList<CasoHttp>& CasosHttp() {
    // The binary case gives its length because a plain literal would end at the leading zero byte.
    // Of the two oversized heads one never ends, so the limit has to act before the blank line is
    // seen. The slow clients count on Metrics/TimeoutMs being 800, well inside the 5 s that Pedir
    // waits. A query string, bare line feeds and HTTP/1.0 are all accepted and lead to /healthz.
    static const QList<CasoHttp> c = {
        {"lixo", "garbage\r\n\r\n", 400},
        {"binario", QByteArray("\x00\xff\x16\x03\x01 abc", 10) + "\r\n\r\n", 400},
        {"versao", "GET /metrics HTTP/9.9\r\n\r\n", 400},
        {"alvo_sem_barra", "GET metrics HTTP/1.1\r\n\r\n", 400},
        {"cabecalho_enorme", "GET /metrics HTTP/1.1\r\nX-A: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
        {"cabecalho_sem_fim", "GET /metrics HTTP/1.1\r\n" + QByteArray(9000, 'b'), 431},
        {"post", "POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 405},
        {"delete", "DELETE /healthz HTTP/1.1\r\n\r\n", 405},
        {"caminho_desconhecido", "GET /nothing HTTP/1.1\r\n\r\n", 404},
        {"caminho_parecido", "GET /metricsx HTTP/1.1\r\n\r\n", 404},
        // A client that never ends its head: the time-out answers and closes.
        {"lento", "GET /metr", 408},
        {"lento_gotejando", "G", 408, "ET /metrics HTTP/1.1\r\nX: 1\r\n", 300},
        {"so_lf", "GET /healthz?x=1 HTTP/1.0\n\n", -1},   // -1: /healthz's own status
        {"head", "HEAD /healthz HTTP/1.1\r\n\r\n", -1},
    };
    return c;
}

// ------------------------------------------------------------ in this process

// The station's settings for this test: Metrics/* on an INI of its own.
class Ajustes {
public:
    // Must be created before the metrics object that reads the setting, and outlive it.
    explicit Ajustes(const QString& ouvir) {
        ini = dir.filePath(QStringLiteral("vorka.ini"));
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Metrics/Listen"), ouvir);
        s.setValue(QStringLiteral("Metrics/TimeoutMs"), 800);
        // Writes the INI to disk before its path is announced, so a reader that opens the file
        // finds the values.
        s.sync();
        DefinirArquivoConfiguracao(ini);
    }
    // The path is replaced before the folder goes: a destructor's body runs ahead of its members'
    // destructors, and dir deletes the INI with it.
    ~Ajustes() { DefinirArquivoConfiguracao(QString()); }
    QTemporaryDir dir;
    QString ini;
};

// Feeds the metrics object by hand, with no database and no production, and asks it over real
// sockets. Server and client share this thread, so the answers depend on the event loop that Pedir
// runs. The steps build on each other: a failed read first, then rows that clear it.
TEST(MetricasEstacao, SaudeSemProducaoEComBancoFora) {
    Ajustes ajustes(QStringLiteral("127.0.0.1:0"));
    TSessaoProducao sessao;
    estacao::TMetricasEstacao m(sessao);
    QString erro;
    ASSERT_EQ(m.Ouvir(&erro), 0) << erro.toStdString();
    ASSERT_TRUE(m.Ouvindo());
    // The setting asks for port 0, so the port the system picked has to come from the server.
    const quint16 porta = m.Porta();
    ASSERT_NE(porta, 0);

    TResposta r = Get(porta, "/healthz");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.corpo, "production stopped\n");
    // A read of the log that failed: the database comes first.
    m.Leituras({}, QStringLiteral("server closed the connection unexpectedly"));
    r = Get(porta, "/healthz");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.corpo, "database unreachable: cannot read the production log: server closed the connection unexpectedly\n");
    const TAmostras fora = LerExposicao(Get(porta, "/metrics").corpo);
    EXPECT_EQ(fora.Valor(QStringLiteral("vorka_database_up")), 0);
    // Rows read: the database answers again; the counters take them.
    host::TLeitura aceita;
    // A quote in the product code makes the label escaping count in the lookups below.
    aceita.linha = 2;
    aceita.produto = QStringLiteral("P\"1");
    aceita.pesoLiquido = 10.5;
    aceita.temPeso = true;
    aceita.aceita = true;
    host::TLeitura rejeitada;
    rejeitada.linha = 2;
    rejeitada.codigo = QStringLiteral("ERROR_0008");
    // Neither accepted nor given a code, so it has to appear as UNCODED instead of being dropped.
    host::TLeitura semCodigo;
    semCodigo.linha = 3;
    // The accepted reading is passed twice: 2 boxes and 2 x 10.5 = 21 kg, while the rejected one
    // adds to the readings only.
    m.Leituras({aceita, rejeitada, aceita, semCodigo}, QString());
    r = Get(porta, "/healthz");
    // Back to the lesser reason: the successful read cleared the database error, but nothing is
    // producing.
    EXPECT_EQ(r.corpo, "production stopped\n");
    r = Get(porta, "/metrics");
    EXPECT_EQ(r.status, 200);
    const TAmostras a = LerExposicao(r.corpo);
    EXPECT_TRUE(a.erros.isEmpty()) << a.erros.join(u'\n').toStdString();
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_readings_total{line=\"2\",code=\"OK\"}")), 2);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_readings_total{line=\"2\",code=\"ERROR_0008\"}")), 1);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_readings_total{line=\"3\",code=\"UNCODED\"}")), 1);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_boxes_accepted_total{line=\"2\",product=\"P\\\"1\"}")), 2);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_net_weight_kilograms_total{line=\"2\",product=\"P\\\"1\"}")), 21);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_production_running")), 0);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_database_up")), 1);

    for (const CasoHttp& c : CasosHttp()) {
        const TResposta b = Pedir(porta, c.pedido, 5000, c.resto, c.pausaMs);
        EXPECT_TRUE(b.fechou) << c.nome;
        // A negative status stands for whatever /healthz answers at the time, 503 here because
        // production is stopped.
        EXPECT_EQ(b.status, c.status < 0 ? 503 : c.status) << c.nome;
    }
    // More connections than it keeps: the extra ones are closed, the server goes on.
    {
        // The sockets connect and send nothing. With 8 more than the limit, at least 8 must end up
        // closed by the server; the others are closed when the vector goes at the end of the
        // block.
        std::vector<std::unique_ptr<QTcpSocket>> ociosas;
        for (int i = 0; i < estacao::TServidorHttp::kMaximoConexoes + 8; ++i) {
            ociosas.push_back(std::make_unique<QTcpSocket>());
            ociosas.back()->connectToHost(QHostAddress::LocalHost, porta);
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::count_if(ociosas.begin(), ociosas.end(),
                                     [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }) >= 8;
            },
            5000));
    }
    // Once the idle ones are gone it serves again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Get(porta, "/metrics").status == 200; }, 5000));
}

// Tells the results of Ouvir apart: 2 for a setting that cannot be read, 1 for an address that
// cannot be taken, 0 for success and also for no setting at all.
TEST(MetricasEstacao, AjusteErradoOuEnderecoOcupado) {
    {
        Ajustes ajustes(QStringLiteral("no-port-here"));
        TSessaoProducao sessao;
        estacao::TMetricasEstacao m(sessao);
        QString erro;
        EXPECT_EQ(m.Ouvir(&erro), 2);
        EXPECT_TRUE(erro.contains(QStringLiteral("Metrics/Listen"))) << erro.toStdString();
    }
    {
        QTcpServer ocupado;
        ASSERT_TRUE(ocupado.listen(QHostAddress::LocalHost));
        Ajustes ajustes(QString::number(ocupado.serverPort()));
        TSessaoProducao sessao;
        estacao::TMetricasEstacao m(sessao);
        QString erro;
        EXPECT_EQ(m.Ouvir(&erro), 1);
        EXPECT_FALSE(m.Ouvindo());
    }
    {
        // Absent: nothing listens, nothing fails.
        Ajustes ajustes{QString()};
        TSessaoProducao sessao;
        estacao::TMetricasEstacao m(sessao);
        // The error text is optional, so a null pointer is accepted here.
        EXPECT_EQ(m.Ouvir(nullptr), 0);
        EXPECT_FALSE(m.Ouvindo());
    }
}

// ------------------------------------------------------------ the station program

class Estacao : public Programa {
public:
    Estacao(const Planta& p, const QStringList& args) : Programa(QStringLiteral("vorka_station"), p, args) {}
};

// Runs the station with a conveyor and a printer, sends bad requests while it works, waits for the
// counters to settle, then compares them with the database rows, the printer's jobs and the final
// summary. The comparison has to come before the signal, since the endpoint goes away with the
// process.
TEST(MetricasProcesso, ContadoresConferemComOBanco) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    {
        // In a block of its own so that QSettings writes the file when it is destroyed, before the
        // station starts and reads it.
        QSettings s(p.ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Metrics/Listen"), QStringLiteral("127.0.0.1:0"));
        s.setValue(QStringLiteral("Metrics/TimeoutMs"), 800);
    }
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    // This and marca hold the newest ids before the run; the later queries count only rows above
    // them, so records already in the demo plant do not disturb the totals.
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    constexpr int kCaixas = 5;
    // The conveyor stops after five boxes, so the counters come to rest and can be compared
    // exactly, while the station's 120 s keep it running and able to answer.
    Sim esteira(p.Torfresma(2) + QStringList{QStringLiteral("--count"), QString::number(kCaixas)});
    // Lower bound for the last reading's time, taken before the station starts.
    const qint64 inicio = QDateTime::currentMSecsSinceEpoch();
    Estacao e(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--for"), QStringLiteral("120")});
    ASSERT_TRUE(e.AguardarSaida(QStringLiteral("metrics: listening on 127.0.0.1:"), 30000)) << e.Tudo().toStdString();
    const auto mp = QRegularExpression(QStringLiteral("metrics: listening on 127\\.0\\.0\\.1:(\\d+)")).match(e.Saida());
    ASSERT_TRUE(mp.hasMatch());
    const quint16 porta = quint16(mp.captured(1).toUInt());

    // While producing.
    ASSERT_TRUE(e.AguardarLeituras(2, 60000)) << e.Tudo().toStdString();
    TResposta r = Get(porta, "/healthz");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, "ok\n");
    r = Get(porta, "/metrics");
    ASSERT_EQ(r.status, 200);
    TAmostras a = LerExposicao(r.corpo);
    EXPECT_TRUE(a.erros.isEmpty()) << a.erros.join(u'\n').toStdString();
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_production_running")), 1);
    // Only a lower bound while boxes are still arriving; exact totals are compared once everything
    // has settled.
    EXPECT_GE(a.Soma(QStringLiteral("vorka_readings_total")), 1);
    for (const char* f : {"vorka_readings_total", "vorka_boxes_accepted_total", "vorka_net_weight_kilograms_total",
                          "vorka_labels_printed_total", "vorka_labels_failed_total", "vorka_database_reconnects_total"})
        EXPECT_EQ(a.tipos.value(QString::fromLatin1(f)), QStringLiteral("counter")) << f;
    for (const char* f : {"vorka_production_running", "vorka_conveyor_queue_depth", "vorka_last_reading_timestamp_seconds"})
        EXPECT_EQ(a.tipos.value(QString::fromLatin1(f)), QStringLiteral("gauge")) << f;

    // Bad requests while it produces: answered, and it goes on.
    for (const CasoHttp& c : CasosHttp()) {
        const TResposta b = Pedir(porta, c.pedido, 5000, c.resto, c.pausaMs);
        EXPECT_TRUE(b.fechou) << c.nome;
        // Here the negative status means 200, as the station is producing. Getting it also shows
        // that the bad requests before it did no harm.
        EXPECT_EQ(b.status, c.status < 0 ? 200 : c.status) << c.nome;
    }

    // Every box read: the counters settle on the rows of the run.
    const QString filtro = QStringLiteral(" from vorka_pcp.producao_automatica pa where pa.id_producao_automatica > %1").arg(marca);
    // Waits for both sides: the rows may be in the table before the station has read them back
    // into its counters.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return p.Valor(QStringLiteral("select count(*)") + filtro).toInt() >= kCaixas &&
                   LerExposicao(Get(porta, "/metrics").corpo).Soma(QStringLiteral("vorka_readings_total")) >= kCaixas;
        },
        60000))
        << e.Tudo().toStdString();
    // The last labels reach their status rows.
    const QString etiquetas = QStringLiteral("select count(*) from vorka_pcp.etiqueta_lote_entrada where id_lote_entrada > %1 and situacao = '%2'");
    (void)QTest::qWaitFor(
        [&] {
            const TAmostras x = LerExposicao(Get(porta, "/metrics").corpo);
            return x.Valor(QStringLiteral("vorka_labels_printed_total")) == p.Valor(etiquetas.arg(entradasAntes).arg(QStringLiteral("I"))).toDouble() &&
                   x.Valor(QStringLiteral("vorka_labels_failed_total")) == p.Valor(etiquetas.arg(entradasAntes).arg(QStringLiteral("F"))).toDouble();
        },
        10000);
    r = Get(porta, "/metrics");
    ASSERT_EQ(r.status, 200);
    a = LerExposicao(r.corpo);
    EXPECT_TRUE(a.erros.isEmpty()) << a.erros.join(u'\n').toStdString();

    // Readings by line and code, as the summary classifies the rows.
    QSqlQuery q(p.db);
    // An error text wins over a box, so a row that has both counts under its error. The code is
    // the 10 characters from ERROR on: "ERROR_0008" out of a longer message. Grouping by the first
    // two columns gives one row per line and code, just like the labels.
    ASSERT_TRUE(q.exec(QStringLiteral("select pa.id_linha_producao, case when pa.mensagem_erro like '%ERROR%' then"
                                      " substr(pa.mensagem_erro, strpos(pa.mensagem_erro, 'ERROR'), 10)"
                                      " when pa.id_lote_entrada is not null then 'OK' else 'UNCODED' end, count(*)") +
                       filtro + QStringLiteral(" group by 1, 2")));
    int linhas = 0, total = 0;
    while (q.next()) {
        ++linhas;
        total += q.value(2).toInt();
        // A missing sample reads 0 here and fails, since a group has at least one row.
        EXPECT_EQ(a.Valor(QStringLiteral("vorka_readings_total{line=\"%1\",code=\"%2\"}").arg(q.value(0).toString(), q.value(1).toString()), 0),
                  q.value(2).toDouble())
            << q.value(1).toString().toStdString();
    }
    EXPECT_GT(linhas, 0);
    // The loop looks up only the labels the database knows; the equal sum rules out extra samples
    // under other lines or codes.
    EXPECT_EQ(a.Soma(QStringLiteral("vorka_readings_total")), total);
    // Accepted boxes and net kg by product.
    ASSERT_TRUE(q.exec(QStringLiteral("select pa.id_linha_producao, coalesce(pr.codigo_produto, 'unknown'), count(*), sum(le.peso)::float8") +
                       filtro.section(QStringLiteral(" where"), 0, 0) +
                       QStringLiteral(" join vorka_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada"
                                      " left join vorka_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta"
                                      " left join vorka_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto"
                                      " where pa.id_producao_automatica > %1 and coalesce(pa.mensagem_erro, '') not like '%ERROR%'"
                                      " group by 1, 2")
                           .arg(marca)));
    int aceitas = 0;
    while (q.next()) {
        // The product code is trimmed because the label carries it without surrounding blanks.
        const QString rotulos = QStringLiteral("{line=\"%1\",product=\"%2\"}").arg(q.value(0).toString(), q.value(1).toString().trimmed());
        EXPECT_EQ(a.Valor(QStringLiteral("vorka_boxes_accepted_total") + rotulos, 0), q.value(2).toDouble()) << rotulos.toStdString();
        // Weights are summed as floating point on both sides, possibly in a different order, so
        // half a gram of difference is allowed.
        EXPECT_NEAR(a.Valor(QStringLiteral("vorka_net_weight_kilograms_total") + rotulos, 0), q.value(3).toDouble(), 0.0005)
            << rotulos.toStdString();
        aceitas += q.value(2).toInt();
    }
    EXPECT_GT(aceitas, 0) << "the demo line accepts boxes";
    EXPECT_EQ(a.Soma(QStringLiteral("vorka_boxes_accepted_total")), aceitas);
    // Labels: printed and failed against the boxes' label status rows, and the printer's jobs.
    const double impressas = a.Valor(QStringLiteral("vorka_labels_printed_total"));
    // Three sources must agree on the printed labels: the counter, the status rows and the number
    // of the printer's job, which is awaited for up to 10 s.
    EXPECT_EQ(impressas, p.Valor(etiquetas.arg(entradasAntes).arg(QStringLiteral("I"))).toDouble());
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_labels_failed_total")), p.Valor(etiquetas.arg(entradasAntes).arg(QStringLiteral("F"))).toDouble());
    EXPECT_TRUE(impressora->Linha(QStringLiteral("^printer: job %1,").arg(int(impressas)), 10000).hasMatch()) << impressora->Saida().toStdString();
    // Every reading went through one cycle; nothing left queued; the last reading is of this run.
    ConferirHistograma(a, "vorka_cycle_seconds");
    // Errors go through a cycle as well as accepted boxes, so the histogram's count equals all
    // readings and not only the boxes.
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_cycle_seconds_count")), total);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_conveyor_queue_depth")), 0);
    const double ultima = a.Valor(QStringLiteral("vorka_last_reading_timestamp_seconds"));
    // The gauge is in seconds and the clock values in milliseconds. Being between the start and
    // now shows that the time belongs to this run and not to an older row.
    EXPECT_GE(ultima * 1000, double(inicio));
    EXPECT_LE(ultima * 1000, double(QDateTime::currentMSecsSinceEpoch()));
    EXPECT_GE(a.Valor(QStringLiteral("vorka_seconds_since_last_reading")), 0);
    EXPECT_EQ(a.Valor(QStringLiteral("vorka_database_reconnects_total")), 0);
    EXPECT_EQ(Get(porta, "/healthz").status, 200);

    e.Sinal(SIGTERM);
    ASSERT_TRUE(e.Terminar(60000)) << e.Tudo().toStdString();
    EXPECT_EQ(e.Codigo(), 0) << e.Tudo().toStdString();
    // Its summary and the counters agree.
    EXPECT_EQ(e.Resumo(QStringLiteral("readings")), total);
    EXPECT_EQ(e.Resumo(QStringLiteral("accepted")), aceitas);
}

// A setting that cannot be read must stop the program before production. No conveyor is started,
// so a station that went on regardless would wait for its one box and run into the 30 s limit
// instead of ending with code 2.
TEST(MetricasProcesso, AjusteErradoSaiComCodigo2) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    {
        QSettings s(p.ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Metrics/Listen"), QStringLiteral("127.0.0.1:x"));
    }
    Estacao e(p, {QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("1")});
    ASSERT_TRUE(e.Terminar(30000)) << e.Tudo().toStdString();
    EXPECT_EQ(e.Codigo(), 2) << e.Tudo().toStdString();
    EXPECT_TRUE(e.Erros().contains(QStringLiteral("Metrics/Listen: \"127.0.0.1:x\" is neither PORT nor HOST:PORT"))) << e.Tudo().toStdString();
    EXPECT_FALSE(e.Saida().contains(QStringLiteral("metrics:"))) << e.Tudo().toStdString();
}

}  // namespace
