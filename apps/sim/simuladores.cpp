/*
 * Turns boxes and weights into the exact bytes that a barcode reader, scales and conveyors put on
 * a serial line or TCP socket, and plays a network printer that stores what it receives. The
 * functions near the top build the frames and read the scale layout from the database;
 * FontePreEtiquetas hands out the boxes whose data those builders take. The device classes run on
 * Qt signals and timers, so they need a running event loop. The senders share one rule: while more
 * than kLimiteAtraso bytes wait unsent for a peer, new data is dropped instead of queued. Failures
 * to open or listen come back as false with a reason in erro.
 */
#include "simuladores.h"

#include "labels/zpl_render.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <cmath>
#include <cstdio>

namespace vorka::sim {

void RelatoPadrao(const QString& linha) {
    // The newline joins the text before the single write, and the flush makes a line visible at
    // once even when stdout is a pipe, which would otherwise be buffered in blocks.
    const QByteArray b = linha.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

QByteArray DesfazerEscapes(const QString& texto) {
    const QByteArray t = texto.toUtf8();
    QByteArray r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        // A backslash that ends the text has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= t.size()) {
            r += c;
            continue;
        }
        const char n = t[++i];
        switch (n) {
        case 'r': r += '\r'; break;
        case 'n': r += '\n'; break;
        case 't': r += '\t'; break;
        case '\\': r += '\\'; break;
        case 'x': {
            bool ok = false;
            const int v = t.mid(i + 1, 2).toInt(&ok, 16);
            // Two characters must follow the x. In "\x02" the x is at 1 and the size is 4, so 1 +
            // 2 < 4 holds and byte 2 comes out; "\x2" has only one digit left and stays as typed.
            if (ok && i + 2 < t.size()) {
                r += char(v);
                i += 2;
            } else {
                r += "\\x";
            }
            break;
        }
        // An unknown escape keeps its backslash, so "\q" passes through unchanged.
        default: r += '\\'; r += n; break;
        }
    }
    return r;
}

QByteArray LeituraBalanca(const FormatoBalanca& f, double kg, bool estavel) {
    // The body reaches to the last byte that either field uses, since the positions are 1-based.
    // With the default layout that is max(1, 2 + 6 - 1, 0) = 7 bytes, and whatever no field covers
    // stays a space.
    const int tamanho = std::max({f.posicaoEstab, f.posicaoPeso + f.tamanhoPeso - 1, 0});
    QByteArray corpo(tamanho, ' ');
    if (f.posicaoEstab > 0) corpo[f.posicaoEstab - 1] = estavel ? f.caracterEstavel : f.caracterInstavel;
    if (f.posicaoPeso > 0 && f.tamanhoPeso > 0) {
        // Ten to the 18th still fits a qint64, so the conversion below cannot overflow however
        // wide the field is; a wider field only gets more leading zeros.
        const int largura = std::min(f.tamanhoPeso, 18);
        const double maximo = std::pow(10.0, largura) - 1;
        // The field has no decimal point: 12.345 kg with 3 decimals becomes 12345 units and is
        // sent as 012345. The clamp on the decimals keeps the power of ten within bounds.
        double unidades = std::round(std::max(0.0, kg) * std::pow(10.0, std::clamp(f.decimais, 0, 9)));
        // An infinite or NaN weight also reads as the largest value, because converting it to an
        // integer would be undefined.
        if (!std::isfinite(unidades) || unidades > maximo) unidades = maximo;
        QByteArray campo = QByteArray::number(qint64(unidades)).rightJustified(f.tamanhoPeso, '0');
        corpo.replace(f.posicaoPeso - 1, f.tamanhoPeso, campo);
    }
    QByteArray r;
    // A code of 0 leaves the character out. The default layout thus frames a stable 12.345 kg as
    // byte 2, S, 012345 and byte 13, nine bytes in all.
    if (f.inicio > 0) r += char(f.inicio);
    r += corpo;
    if (f.fim > 0) r += char(f.fim);
    return r;
}

bool AbrirBanco(const QString& url, const QString& nomeConexao, QSqlDatabase& db, QString& erro) {
    const QUrl u(url);
    if (!u.isValid() || u.scheme() != u"postgresql") {
        erro = QStringLiteral("invalid database URL: ") + url;
        return false;
    }
    // The connection is registered under the caller's name and stays registered even when opening
    // fails, so the caller has to remove it; ComBanco does this for its own.
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeConexao);
    // A host given in the query, such as a socket directory, wins over the host part of the URL.
    const QString socket = QUrlQuery(u).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    db.setHostName(socket.isEmpty() ? u.host() : socket);
    if (u.port() > 0) db.setPort(u.port());
    // The URL path starts with a slash that is not part of the database name.
    db.setDatabaseName(u.path().mid(1));
    db.setUserName(u.userName());
    if (qEnvironmentVariableIsSet("PGPASSWORD")) db.setPassword(qEnvironmentVariable("PGPASSWORD"));
    if (!db.open()) {
        erro = db.lastError().text();
        return false;
    }
    return true;
}

namespace {

// Takes the waiting connections, up to the cap; what a client sends is read
// and dropped. Answers the sockets taken.
QList<QTcpSocket*> AceitarClientes(QTcpServer& servidor, QList<QPointer<QTcpSocket>>& clientes, int maximo) {
    QList<QTcpSocket*> novos;
    while (QTcpSocket* s = servidor.nextPendingConnection()) {
        // Sockets delete themselves after disconnecting, which leaves null pointers in the list.
        // They are cleared before the cap is checked, so that departed clients do not use up
        // places.
        clientes.removeIf([](const QPointer<QTcpSocket>& c) { return c.isNull(); });
        if (clientes.size() >= maximo) {
            s->abort();
            s->deleteLater();
            continue;
        }
        // Reading and discarding keeps a talkative client from filling the receive buffer, as
        // nothing else reads these sockets.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        clientes.append(s);
        novos.append(s);
    }
    return novos;
}

// Runs fn with a connection of its own, removed afterwards.
template <class F>
bool ComBanco(const QString& url, const QString& nome, QString& erro, F fn) {
    // The inner block matters: Qt requires that no QSqlDatabase handle or query still uses a
    // connection when removeDatabase is called. The handle dies at the end of the block, and fn
    // must not let a query outlive its own call.
    bool ok = false;
    {
        QSqlDatabase db;
        if (AbrirBanco(url, nome, db, erro)) ok = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return ok;
}

}  // namespace

bool CarregarFormatoBalanca(QSqlDatabase& db, const QString& estacao, int empresa, int item, FormatoBalanca& f,
                            QString& erro) {
    QSqlQuery q(db);
    // Values set on the item win over those of the station, column by column. For item 0 a missing
    // padrao counts as 1, and since the join is a left join, a station without any item row still
    // matches and yields its own values. Several rows may match; the order makes the lowest item
    // id the one that is read.
    q.prepare(QStringLiteral(
        "SELECT coalesce(pbi.inicio_string, p.inicio_string), coalesce(pbi.fim_string, p.fim_string),"
        "       coalesce(pbi.posicoes_estab, p.posicoes_estab), coalesce(pbi.caracter_estab, p.caracter_estab),"
        "       coalesce(pbi.posicoes_peso, p.posicoes_peso), coalesce(pbi.tamanho_string, p.tamanho_string),"
        "       coalesce(pbi.numero_decimais, p.numero_decimais)"
        "  FROM vorka_pcp.parametro_balanca p"
        "  LEFT JOIN vorka_pcp.parametro_balanca_item pbi ON pbi.id_parametro_balanca = p.id_parametro_balanca"
        " WHERE p.estacao = :estacao AND p.codigo_empresa = :empresa"
        "   AND ((:item1 = 0 AND coalesce(pbi.padrao, 1) = 1) OR pbi.id_parametro_balanca_item = :item2)"
        " ORDER BY pbi.id_parametro_balanca_item"));
    q.bindValue(QStringLiteral(":estacao"), estacao);
    q.bindValue(QStringLiteral(":empresa"), empresa);
    // The item number is bound under two names, one for the test for 0 and one for the id
    // comparison.
    q.bindValue(QStringLiteral(":item1"), item);
    q.bindValue(QStringLiteral(":item2"), item);
    if (!q.exec()) {
        erro = q.lastError().text();
        return false;
    }
    if (!q.next()) {
        erro = QStringLiteral("no scale item for station %1, company %2, item %3").arg(estacao).arg(empresa).arg(item);
        return false;
    }
    // A NULL in both tables converts to 0, which for the start, the end and the stability position
    // means that there is none.
    f.inicio = q.value(0).toInt();
    f.fim = q.value(1).toInt();
    f.posicaoEstab = q.value(2).toInt();
    const QString ce = q.value(3).toString();
    // Only the stable character is configured; caracterInstavel keeps the value that f came with.
    f.caracterEstavel = ce.isEmpty() ? ' ' : ce.at(0).toLatin1();
    f.posicaoPeso = q.value(4).toInt();
    f.tamanhoPeso = q.value(5).toInt();
    f.decimais = q.value(6).toInt();
    // Without a position and a width LeituraBalanca would send frames with no weight, so such an
    // item is refused. By then f has already been overwritten, so it should not be used after a
    // false.
    if (f.posicaoPeso <= 0 || f.tamanhoPeso <= 0) {
        erro = QStringLiteral("the scale item has no weight field");
        return false;
    }
    return true;
}

QString CodigoPreEtiqueta(const QString& codigoProduto, qint64 preEtiqueta, int pecas) {
    // Each part is cut from the left and padded with zeros to a fixed width, because the fields
    // are told apart by position alone. Product 1234, pre-label 56789 and 10 pieces give
    // 000001234, 0000056789, 010, 10 and 0, which is 25 characters.
    const QString produto = codigoProduto.trimmed().right(9).rightJustified(9, u'0');
    const QString numero = QString::number(preEtiqueta).right(10).rightJustified(10, u'0');
    const QString qtd = QString::number(std::clamp(pecas, 0, 99)).rightJustified(2, u'0');
    // temperature mark, line-type mark, one unread character, pieces, separator
    return produto + numero + QStringLiteral("010") + qtd + QStringLiteral("0");
}

// This constructor leaves m_url empty, and that is how Proxima knows to cycle the list rather than
// query the database.
FontePreEtiquetas::FontePreEtiquetas(QStringList codigos) : m_codigos(std::move(codigos)) {}

FontePreEtiquetas::FontePreEtiquetas(QString url, int linha, int pecas)
    : m_url(std::move(url)), m_linha(linha), m_pecas(pecas),
      m_conexao(QStringLiteral("sim_") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

FontePreEtiquetas::~FontePreEtiquetas() = default;

// Loads up to 100 free pre-labels with an id above aposId into m_lote, on a connection opened for
// this one query. True with an empty batch means that there was nothing to fetch, which Proxima
// tells apart from a database error.
bool FontePreEtiquetas::buscar(qint64 aposId, QString& erro) {
    m_lote.clear();
    return ComBanco(m_url, m_conexao, erro, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // A sample pre-label is held back until its collection date is set. Paging by id rather
        // than by offset keeps the position right while rows leave the result between batches.
        q.prepare(QStringLiteral(
            "SELECT pe.id_pre_etiqueta, p.codigo_produto, coalesce(p.peso_bruto, 0), coalesce(p.peso_liquido, 0),"
            "       coalesce(pe.id_alfa, '')"
            "  FROM vorka_pcp.pre_etiqueta pe"
            "  JOIN vorka_ven.produto p ON p.sequencial_produto = pe.sequencial_produto"
            " WHERE pe.id_linha_producao = :linha AND pe.id_pre_etiqueta > :apos"
            "   AND NOT (coalesce(pe.amostra, 'N') = 'S' AND pe.data_coleta_amostra IS NULL)"
            "   AND NOT EXISTS (SELECT 1 FROM vorka_pcp.producao_automatica pa"
            "                    WHERE pa.id_pre_etiqueta = pe.id_pre_etiqueta AND pa.id_lote_entrada IS NOT NULL)"
            " ORDER BY pe.id_pre_etiqueta LIMIT 100"));
        q.bindValue(QStringLiteral(":linha"), m_linha);
        q.bindValue(QStringLiteral(":apos"), aposId);
        if (!q.exec()) {
            erro = q.lastError().text();
            return false;
        }
        while (q.next()) {
            Caixa c;
            const qint64 id = q.value(0).toLongLong();
            // The piece count goes into the code and into the box, so both tell the same number.
            c.codigo = CodigoPreEtiqueta(q.value(1).toString(), id, m_pecas);
            c.pesoBruto = q.value(2).toDouble();
            c.pesoLiquido = q.value(3).toDouble();
            c.produto = q.value(1).toString();
            c.idAlfa = q.value(4).toString();
            c.pecas = m_pecas;
            m_lote.append({id, c});
        }
        return true;
    });
}

// Hands out the next box, from the list or from the current batch, and asks the database only when
// that batch is used up. With codes A and B the calls give A, B, A and so on.
bool FontePreEtiquetas::Proxima(Caixa& c, QString& erro) {
    if (m_url.isEmpty()) {
        if (m_codigos.isEmpty()) {
            erro = QStringLiteral("no codes");
            return false;
        }
        c = Caixa{};
        c.codigo = m_codigos.at(m_indice % m_codigos.size());
        m_indice = (m_indice + 1) % m_codigos.size();
        return true;
    }
    if (m_lote.isEmpty()) {
        // The second search runs only when some id has been passed; with m_ultimoId at 0 it would
        // repeat the query that just came back empty.
        if (!buscar(m_ultimoId, erro)) return false;
        // At the end of the line's pre-labels start over with those still free.
        if (m_lote.isEmpty() && m_ultimoId > 0 && !buscar(0, erro)) return false;
        if (m_lote.isEmpty()) {
            erro = QStringLiteral("line %1 has no free pre-labels").arg(m_linha);
            return false;
        }
    }
    const auto [id, caixa] = m_lote.takeFirst();
    // The position moves with each box handed out, so the next batch starts right after the last
    // box taken.
    m_ultimoId = id;
    c = caixa;
    return true;
}

// The weight is rounded to whole grams and not padded: 12.3456 kg adds 12346g to the code. A
// negative weight is sent as 0g.
QString LeituraTorfresma(const Caixa& c, double kg) {
    return c.codigo + QString::number(qint64(std::llround(std::max(0.0, kg) * 1000))) + u'g';
}

QString MensagemAplipack(const Caixa& c, double kgLiquido) {
    // Five characters with the point: 9.875, 24.20, 123.4.
    const double kg = std::clamp(kgLiquido, 0.0, 999.0);
    // The number of decimals shrinks as the integer part grows, so the text keeps five characters.
    // Rounding can add a digit: 9.9999 prints as 10.000, which the cut turns into 10.00. The upper
    // clamp of 999 keeps a fourth integer digit from appearing.
    const QString peso = QString::number(kg, 'f', kg < 10 ? 3 : kg < 100 ? 2 : 1).left(5).rightJustified(5, u'0');
    const QString produto = c.produto.trimmed().right(6).rightJustified(6, u'0');
    const QString pecas = QString::number(std::clamp(c.pecas, 0, 999)).rightJustified(3, u'0');
    // The widths are 2, 7, 1, 6, 3, 1 and 5, in total 25. Cutting and padding each part keeps a
    // long or short value from shifting the fields after it.
    return QStringLiteral("01") + c.idAlfa.left(7).leftJustified(7, u' ') + u' ' + produto + pecas + u' ' + peso;
}

bool AbrirSerial(QSerialPort& porta, const QString& caminho, int baud, QString& erro) {
    // Closing first lets the same object be opened again, perhaps on another path.
    porta.close();
    porta.setPortName(caminho);
    porta.setBaudRate(baud);
    porta.setDataBits(QSerialPort::Data8);
    porta.setParity(QSerialPort::NoParity);
    porta.setStopBits(QSerialPort::OneStop);
    porta.setFlowControl(QSerialPort::NoFlowControl);
    if (!porta.open(QIODevice::ReadWrite)) {
        erro = caminho + QStringLiteral(": ") + porta.errorString();
        return false;
    }
    // The other end gone (a cable pulled, socat ended): the port is closed
    // rather than polled for ever.
    if (!porta.property("vorka_fecha_se_sumir").toBool()) {
        porta.setProperty("vorka_fecha_se_sumir", true);
        QObject::connect(&porta, &QSerialPort::errorOccurred, &porta, [&porta](QSerialPort::SerialPortError e) {
            // Other errors, such as a timeout, leave the port open, and errors on a port that is
            // already closed are ignored.
            if ((e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError) || !porta.isOpen())
                return;
            QTextStream(stderr) << "vorka_sim: " << porta.portName() << ": " << porta.errorString()
                                << "; the other end went away, port closed" << Qt::endl;
            porta.close();
        });
    }
    return true;
}

// ---- reader ---------------------------------------------------------------

LeitorSerial::LeitorSerial(QByteArray prefixo, QByteArray sufixo, Relato relato, QObject* pai)
    : QObject(pai), m_prefixo(std::move(prefixo)), m_sufixo(std::move(sufixo)), m_relato(std::move(relato)) {
    // A reader answers nothing; what the station sends back is dropped.
    connect(&m_porta, &QSerialPort::readyRead, this, [this] { m_porta.readAll(); });
}

bool LeitorSerial::Abrir(const QString& caminho, int baud, QString& erro) {
    return AbrirSerial(m_porta, caminho, baud, erro);
}

// True means that the whole frame was queued on the port, not that the station has read it.
bool LeitorSerial::Enviar(const QString& codigo) {
    // The limit is checked before writing, so a frame always goes out whole or not at all, even if
    // it takes the queue past the limit.
    if (!m_porta.isOpen() || m_porta.bytesToWrite() > kLimiteAtraso) return false;
    const QByteArray dados = m_prefixo + codigo.toLatin1() + m_sufixo;
    if (m_porta.write(dados) != dados.size()) return false;
    ++m_enviados;
    return true;
}

// ---- serial scale -----------------------------------------------------------

BalancaSerial::BalancaSerial(FormatoBalanca f, int intervaloMs, Relato relato, QObject* pai)
    : QObject(pai), m_formato(f), m_relato(std::move(relato)) {
    // The floor of 10 ms matters because a QTimer with interval 0 fires on every pass of the event
    // loop.
    m_timer.setInterval(std::max(10, intervaloMs));
    connect(&m_timer, &QTimer::timeout, this, &BalancaSerial::enviar);
    connect(&m_porta, &QSerialPort::readyRead, this, [this] {
        // The content of a request is not looked at; reading it empties the buffer, and the reply
        // goes out without waiting for the timer.
        m_porta.readAll();
        enviar();
    });
}

bool BalancaSerial::Abrir(const QString& caminho, int baud, QString& erro) {
    if (!AbrirSerial(m_porta, caminho, baud, erro)) return false;
    if (m_timer.interval() > 0) m_timer.start();
    return true;
}

// Only stores the weight; it goes out with the next timer tick or request.
void BalancaSerial::DefinirPeso(double kg, bool estavel) {
    m_peso = kg;
    m_estavel = estavel;
}

void BalancaSerial::enviar() {
    // The timer keeps running after the port has closed, so each tick has to check; sending
    // resumes once Abrir succeeds again.
    if (!m_porta.isOpen() || m_porta.bytesToWrite() > kLimiteAtraso) return;
    m_porta.write(LeituraBalanca(m_formato, m_peso, m_estavel));
}

// ---- network scale ----------------------------------------------------------

BalancaRede::BalancaRede(FormatoBalanca f, int intervaloMs, Relato relato, QObject* pai)
    : QObject(pai), m_formato(f), m_relato(std::move(relato)) {
    m_timer.setInterval(std::max(10, intervaloMs));
    connect(&m_timer, &QTimer::timeout, this, &BalancaRede::enviar);
    connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, &BalancaRede::novoCliente);
}

bool BalancaRede::Ouvir(const QHostAddress& endereco, quint16 porta, QString& erro) {
    // Connections wait in the system's queue while the jobs before them are
    // written (as at a busy printer), not refused and asked again a second later.
    m_servidor.setListenBacklogSize(1024);
    if (!m_servidor.listen(endereco, porta)) {
        erro = m_servidor.errorString();
        return false;
    }
    m_timer.start();
    return true;
}

void BalancaRede::DefinirPeso(double kg, bool estavel) {
    m_peso = kg;
    m_estavel = estavel;
}

void BalancaRede::novoCliente() {
    for (QTcpSocket* s : AceitarClientes(m_servidor, m_clientes, kMaxClientes))
        if (m_relato)
            m_relato(QStringLiteral("netscale: client %1:%2").arg(s->peerAddress().toString()).arg(s->peerPort()));
}

void BalancaRede::enviar() {
    const QByteArray leitura = LeituraBalanca(m_formato, m_peso, m_estavel);
    // Each client is judged alone: one that is gone or lags misses this reading, while the others
    // still get it.
    for (const auto& c : std::as_const(m_clientes))
        if (c && c->state() == QAbstractSocket::ConnectedState && c->bytesToWrite() <= kLimiteAtraso) c->write(leitura);
}

// ---- label printer ----------------------------------------------------------

ImpressoraRede::ImpressoraRede(QString pasta, qint64 maxBytes, int ociosoMs, Relato relato, QObject* pai)
    : QObject(pai), m_pasta(std::move(pasta)), m_maxBytes(maxBytes), m_ociosoMs(std::max(100, ociosoMs)),
      m_relato(std::move(relato)) {
    connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, &ImpressoraRede::novaConexao);
    // Numbering goes on after the jobs already in the folder.
    static const QRegularExpression re(QStringLiteral("^job-(\\d+)\\.prn$"));
    // A folder that does not exist yet gives an empty list, and numbering then starts at 1. With
    // job-000007.prn present the next job is 8.
    for (const QString& n : QDir(m_pasta).entryList({QStringLiteral("job-*.prn")}, QDir::Files)) {
        const auto m = re.match(n);
        if (m.hasMatch()) m_numero = std::max(m_numero, m.captured(1).toInt());
    }
}

ImpressoraRede::~ImpressoraRede() {
    // Jobs still open are kept as they stand.
    while (!m_trabalhos.empty()) concluir(m_trabalhos.begin()->first);
}

bool ImpressoraRede::Ouvir(const QHostAddress& endereco, quint16 porta, QString& erro) {
    // The folder must exist before the first connection, since a job's file is opened as soon as
    // it is accepted.
    if (!QDir().mkpath(m_pasta)) {
        erro = QStringLiteral("cannot create ") + m_pasta;
        return false;
    }
    if (!m_servidor.listen(endereco, porta)) {
        erro = m_servidor.errorString();
        return false;
    }
    return true;
}

void ImpressoraRede::novaConexao() {
    // Past the jobs it can take at once, the next ones wait to be accepted
    // (a job ending takes the next one in).
    while (m_trabalhos.size() < kMaxConexoes) {
        QTcpSocket* s = m_servidor.nextPendingConnection();
        if (!s) break;
        Trabalho t;
        // Data goes to a temporary name in the same folder, so anyone watching for job-*.prn sees
        // only finished jobs, and the final rename stays within one directory.
        t.arquivo = std::make_unique<QFile>(
            QDir(m_pasta).filePath(QStringLiteral(".recebendo-%1.part").arg(QUuid::createUuid().toString(QUuid::Id128))));
        if (!t.arquivo->open(QIODevice::WriteOnly)) {
            if (m_relato) m_relato(QStringLiteral("printer: cannot write ") + t.arquivo->fileName());
            s->abort();
            s->deleteLater();
            continue;
        }
        // The timer is a child of the socket and is deleted with it.
        t.ocioso = new QTimer(s);
        t.ocioso->setSingleShot(true);
        t.ocioso->setInterval(m_ociosoMs);
        connect(t.ocioso, &QTimer::timeout, this, [this, s] { concluir(s); });
        t.ocioso->start();
        // The job must be in the map before any data is read, because ler and concluir find it by
        // its socket and ignore unknown ones.
        m_trabalhos.emplace(s, std::move(t));
        connect(s, &QTcpSocket::readyRead, this, [this, s] { ler(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { concluir(s); });
        // Bytes that arrived before the signal was connected will not be announced again, so they
        // are fetched here.
        if (s->bytesAvailable() > 0) ler(s);
    }
}

void ImpressoraRede::ler(QTcpSocket* s) {
    auto it = m_trabalhos.find(s);
    if (it == m_trabalhos.end()) return;
    const QByteArray dados = s->readAll();
    Trabalho& t = it->second;
    // Each arrival restarts the idle time, so a slow job that keeps sending is not ended early.
    t.ocioso->start();
    // With a limit of 100 bytes and 90 stored, an arrival of 30 keeps 10 and marks the job as cut.
    // The rest is still read and dropped, so the sender can finish normally.
    const qint64 cabe = std::max<qint64>(0, m_maxBytes - t.bytes);
    const qint64 n = std::min<qint64>(cabe, dados.size());
    if (n < dados.size()) t.cortado = true;
    if (n > 0 && t.arquivo->write(dados.constData(), n) != n) t.cortado = true;
    t.bytes += std::max<qint64>(0, n);
}

// Ends a job by disconnection, idle timeout or destruction of the printer. Whichever comes first
// removes the map entry, and a later call for the same socket finds nothing and returns.
void ImpressoraRede::concluir(QTcpSocket* s) {
    auto it = m_trabalhos.find(s);
    if (it == m_trabalhos.end()) return;
    // Whatever is still buffered belongs to the job.
    if (s->bytesAvailable() > 0) ler(s);
    Trabalho t = std::move(it->second);
    m_trabalhos.erase(it);
    t.arquivo->close();
    const QString destino = QDir(m_pasta).filePath(QStringLiteral("job-%1.prn").arg(++m_numero, 6, 10, QLatin1Char('0')));
    // QFile::rename does not overwrite, so a file already under that name has to go first.
    QFile::remove(destino);
    // If the rename fails, the data stays under its temporary name, which is the one reported; the
    // number is used up all the same.
    const bool ok = t.arquivo->rename(destino);
    if (m_relato)
        m_relato(QStringLiteral("printer: job %1, %2 bytes%3, %4")
                     .arg(m_numero)
                     .arg(t.bytes)
                     .arg(t.cortado ? QStringLiteral(" (cut at the size limit)") : QString())
                     .arg(ok ? destino : t.arquivo->fileName()));
    if (ok && m_dpi > 0) desenhar(destino, m_numero);
    // Signals to this object are cut before the abort, which would otherwise announce a
    // disconnection for a finished job.
    s->disconnect(this);
    if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
    // Deletion is deferred because this method may be running inside a signal of this very socket.
    s->deleteLater();
    // Connections left waiting at the cap were announced when they came in and will not be again,
    // so the freed place is offered to them here, queued to run after this call has returned.
    if (m_servidor.hasPendingConnections()) QMetaObject::invokeMethod(this, &ImpressoraRede::novaConexao, Qt::QueuedConnection);
}

void ImpressoraRede::desenhar(const QString& job, int numero) {
    QFile f(job);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray dados = f.readAll();
    // Jobs without a ZPL label start are kept as files only.
    if (!dados.contains("^XA") && !dados.contains("^xa")) return;
    const ResultadoZpl r = RenderizarZpl(dados, OpcoesZpl{m_dpi});
    const QString base = QDir(m_pasta).filePath(QStringLiteral("job-%1").arg(numero, 6, 10, QLatin1Char('0')));
    for (int i = 0; i < r.etiquetas.size(); ++i) {
        // The first picture has no suffix and the second gets -2, so job 7 gives job-000007.png
        // and job-000007-2.png.
        const QString png = base + (i ? QStringLiteral("-%1.png").arg(i + 1) : QStringLiteral(".png"));
        const bool salvo = r.etiquetas[i].save(png, "PNG");
        if (m_relato) m_relato(QStringLiteral("printer: job %1 picture %2").arg(numero).arg(salvo ? png : QStringLiteral("not written: ") + png));
    }
    if (m_relato && !r.desconhecidos.isEmpty())
        m_relato(QStringLiteral("printer: job %1 skipped %2").arg(numero).arg(r.desconhecidos.join(QLatin1Char(' '))));
}

// ---- conveyors ----------------------------------------------------------------

EsteiraTorfresma::EsteiraTorfresma(QString host, quint16 porta, Relato relato, QObject* pai)
    : QObject(pai), m_host(std::move(host)), m_porta(porta), m_relato(std::move(relato)) {
    m_reconexao.setInterval(2000);
    m_reconexao.setSingleShot(true);
    connect(&m_reconexao, &QTimer::timeout, this, &EsteiraTorfresma::conectar);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        if (m_relato) m_relato(QStringLiteral("torfresma: connected to %1:%2").arg(m_host).arg(m_porta));
    });
    // A lost connection arrives as disconnected, while a failed attempt only raises an error; both
    // lead to the timer. If both occur, the second start merely restarts it, so one attempt
    // follows.
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_reconexao.start(); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket.state() == QAbstractSocket::UnconnectedState) m_reconexao.start();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        // The station answers in its single-byte code page.
        const QString resposta = QString::fromLatin1(m_socket.readAll()).trimmed();
        // An arrival of nothing but line ends or spaces is trimmed away and does not count.
        if (!resposta.isEmpty()) ++m_respostas;
        if (m_relato && !resposta.isEmpty()) m_relato(QStringLiteral("torfresma: answer ") + resposta);
    });
    conectar();
}

EsteiraTorfresma::~EsteiraTorfresma() {
    // The socket closes as it goes, and its goodbye would reach the
    // reconnection timer and the report, which are gone by then.
    m_socket.disconnect(this);
    m_reconexao.stop();
    m_socket.abort();
}

void EsteiraTorfresma::conectar() {
    // An attempt under way or a live connection is left alone.
    if (m_socket.state() != QAbstractSocket::UnconnectedState) return;
    m_socket.connectToHost(m_host, m_porta);
}

bool EsteiraTorfresma::Enviar(const QString& texto) {
    // Text sent while disconnected is not kept for later; the caller learns of it from the false.
    if (m_socket.state() != QAbstractSocket::ConnectedState || m_socket.bytesToWrite() > kLimiteAtraso) return false;
    const QByteArray dados = m_prefixo + texto.toLatin1() + m_sufixo;
    return m_socket.write(dados) == dados.size();
}

EsteiraAplipack::EsteiraAplipack(Relato relato, QObject* pai) : QObject(pai), m_relato(std::move(relato)) {
    connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
        for (QTcpSocket* s : AceitarClientes(m_servidor, m_clientes, kMaxClientes))
            if (m_relato) m_relato(QStringLiteral("aplipack: station %1:%2 connected").arg(s->peerAddress().toString()).arg(s->peerPort()));
    });
}

bool EsteiraAplipack::Ouvir(const QHostAddress& endereco, quint16 porta, QString& erro) {
    if (!m_servidor.listen(endereco, porta)) {
        erro = m_servidor.errorString();
        return false;
    }
    return true;
}

int EsteiraAplipack::Enviar(const QString& texto) {
    // One message per line (or frame), so messages sent close together stay apart.
    const QByteArray dados = m_prefixo + texto.toLatin1() + m_sufixo;
    int n = 0;
    // The count covers stations that took the whole message into their queue. With two connected
    // and one lagging beyond the limit, the result is 1.
    for (const auto& c : std::as_const(m_clientes))
        if (c && c->state() == QAbstractSocket::ConnectedState && c->bytesToWrite() <= kLimiteAtraso && c->write(dados) == dados.size())
            ++n;
    return n;
}

bool LerEndereco(const QString& texto, QHostAddress& endereco, quint16& porta) {
    // The last colon separates the port, so ::1:9100 gives host ::1 and port 9100, and a plain
    // 9100 is a port on loopback.
    const int i = texto.lastIndexOf(u':');
    const QString host = i < 0 ? QString() : texto.left(i);
    bool ok = false;
    const uint p = (i < 0 ? texto : texto.mid(i + 1)).toUInt(&ok);
    // Port 0 is accepted; when listening, the system then picks a free port, which Porta reports.
    if (!ok || p > 65535) return false;
    porta = quint16(p);
    if (host.isEmpty() || host == u"localhost") {
        endereco = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    // Only numeric addresses are understood here: apart from localhost, a host name is not
    // resolved and gives false, with porta already set.
    return endereco.setAddress(host);
}

}  // namespace vorka::sim
