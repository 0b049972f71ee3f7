/*
 * Accepts connections on the owner's event loop, gathers one request head per connection and
 * answers it from a table of path handlers. NovaConexao gives a socket its entry in m_conexoes and
 * a timer, Ler collects bytes up to the blank line and picks the answer, Responder writes it and
 * starts the close, and Fechar removes the entry and releases the socket. The entry's two flags
 * and its single timer carry the connection through waiting, answering, draining and closing.
 * Handlers run on the same loop, so a slow one holds up the other connections.
 */
#include "servidor_http.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace vorka::estacao {

namespace {
TRespostaHttp Texto(int status, const QByteArray& texto) { return {status, "text/plain; charset=utf-8", texto + '\n'}; }

bool TokenHttp(const QByteArray& t) {
    if (t.isEmpty()) return false;
    for (char c : t)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}
}  // namespace

TServidorHttp::TServidorHttp(QHash<QByteArray, TRota> caminhos, int limiteMs, QObject* pai)
    : QObject(pai), m_caminhos(std::move(caminhos)), m_limiteMs(limiteMs), m_servidor(new QTcpServer(this)) {
    m_servidor->setMaxPendingConnections(kMaximoConexoes);
    connect(m_servidor, &QTcpServer::newConnection, this, [this] { NovaConexao(); });
}

TServidorHttp::~TServidorHttp() {
    // Signals are cut before the abort, because the disconnected signal it raises would call
    // Fechar, which removes entries from the very hash this loop walks.
    for (auto it = m_conexoes.begin(); it != m_conexoes.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
    }
}

bool TServidorHttp::Ouvir(const QHostAddress& endereco, quint16 porta, QString* erro) {
    if (m_servidor->listen(endereco, porta)) return true;
    if (erro) *erro = m_servidor->errorString();
    return false;
}

quint16 TServidorHttp::Porta() const { return m_servidor->serverPort(); }

bool TServidorHttp::LerEndereco(const QString& texto, QHostAddress& endereco, quint16& porta) {
    const QString t = texto.trimmed();
    QString host = QStringLiteral("127.0.0.1"), numero = t;
    const qsizetype dp = t.lastIndexOf(u':');
    if (dp >= 0) {
        host = t.left(dp);
        numero = t.mid(dp + 1);
        if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
        if (host == u"*" || host.isEmpty()) host = QStringLiteral("0.0.0.0");
    }
    bool ok = false;
    const uint p = numero.toUInt(&ok);
    if (!ok || p > 65535 || !endereco.setAddress(host)) return false;
    porta = quint16(p);
    return true;
}

QByteArray TServidorHttp::TextoStatus(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Error";
    }
}

void TServidorHttp::NovaConexao() {
    while (QTcpSocket* s = m_servidor->nextPendingConnection()) {
        if (m_conexoes.size() >= kMaximoConexoes) {
            s->abort();
            s->deleteLater();
            continue;
        }
        s->setReadBufferSize(qint64(kMaximoCabecalho) + 4);
        TConexao& c = m_conexoes[s];
        c.prazo = new QTimer(s);
        c.prazo->setSingleShot(true);
        // From the first byte on, not from the last: a client trickling its
        // head byte by byte is cut off all the same.
        connect(c.prazo, &QTimer::timeout, this, [this, s] {
            auto it = m_conexoes.find(s);
            if (it == m_conexoes.end()) return;
            if (!it->respondida) return Responder(s, Texto(408, "request timed out"));
            // After a refusal the timer fires twice. The first time ends the draining and starts
            // the close; the second finds demorando false and drops the socket.
            if (!std::exchange(it->demorando, false)) return Fechar(s);   // the client never took the answer
            // What the client sent meanwhile was read: the close is a clean one.
            s->read(s->bytesAvailable());
            it->prazo->start(m_limiteMs);
            s->disconnectFromHost();
        });
        c.prazo->start(m_limiteMs);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { Ler(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { Fechar(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s] { Fechar(s); });
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are read now.
        if (s->bytesAvailable() > 0) Ler(s);
    }
}

void TServidorHttp::Ler(QTcpSocket* s) {
    auto it = m_conexoes.find(s);
    if (it == m_conexoes.end()) return;
    if (it->respondida) {
        s->read(s->bytesAvailable());   // a body or more requests: not read
        return;
    }
    // A head may come in pieces, which add up here. The bound counts what is already held: with
    // 8000 bytes kept, at most 196 more are taken.
    it->recebido += s->read(qint64(kMaximoCabecalho) + 4 - it->recebido.size());
    const qsizetype fim = it->recebido.indexOf("\r\n\r\n");
    if (fim < 0) {
        // Some clients end lines with a bare LF.
        if (it->recebido.indexOf("\n\n") < 0) {
            if (it->recebido.size() > kMaximoCabecalho) Responder(s, Texto(431, "request head too large"));
            return;
        }
    }
    if (fim > kMaximoCabecalho) return Responder(s, Texto(431, "request head too large"));
    const QByteArray cabeca = it->recebido;
    const qsizetype fimLinha = cabeca.indexOf('\n');
    // Two blanks in a row yield an empty part, so such a line has four parts and is refused.
    const QList<QByteArray> partes = cabeca.left(fimLinha).trimmed().split(' ');
    if (partes.size() != 3 || !TokenHttp(partes[0]) || !partes[1].startsWith('/') ||
        !(partes[2] == "HTTP/1.1" || partes[2] == "HTTP/1.0"))
        return Responder(s, Texto(400, "bad request line"));
    const QByteArray& metodo = partes[0];
    const bool cabecaSo = metodo == "HEAD";
    if (metodo != "GET" && !cabecaSo) {
        TRespostaHttp r = Texto(405, "only GET is served");
        return Responder(s, r);
    }
    QByteArray caminho = partes[1];
    if (const qsizetype q = caminho.indexOf('?'); q >= 0) caminho.truncate(q);
    const auto rota = m_caminhos.constFind(caminho);
    if (rota == m_caminhos.cend()) return Responder(s, Texto(404, "not found"), cabecaSo);
    Responder(s, (*rota)(), cabecaSo);
}

void TServidorHttp::Responder(QTcpSocket* s, const TRespostaHttp& r, bool semCorpo) {
    auto it = m_conexoes.find(s);
    // Only the first answer goes out; a second call for the same socket does nothing.
    if (it == m_conexoes.end() || it->respondida) return;
    it->respondida = true;
    it->recebido.clear();
    QByteArray h = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + TextoStatus(r.status) + "\r\nContent-Type: " + r.tipo +
                   "\r\nContent-Length: " + QByteArray::number(r.corpo.size()) + "\r\nConnection: close\r\n";
    if (r.status == 405) h += "Allow: GET, HEAD\r\n";
    h += "\r\n";
    // The answer to HEAD still carries the Content-Length of the body it leaves out.
    if (!semCorpo) h += r.corpo;
    s->write(h);
    // A refused request may still be arriving (a body, the rest of a huge
    // head): closing with it unread would reset the connection and lose the
    // answer, so it is read and dropped for a moment first.
    if (r.status == 400 || r.status == 405 || r.status == 431) {
        it->demorando = true;
        it->prazo->start(std::min(m_limiteMs, kDemoraFechamentoMs));
        return;
    }
    // The answer leaves, then the connection closes; a client that does not
    // take it is dropped when the time-out comes again.
    it->prazo->start(m_limiteMs);
    s->disconnectFromHost();
}

void TServidorHttp::Fechar(QTcpSocket* s) {
    // The timer, the disconnect and the error signal can all lead here for one socket, and the
    // removal lets only the first through. Deletion is deferred because the call may come from a
    // signal of the socket itself.
    if (!m_conexoes.remove(s)) return;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

}  // namespace vorka::estacao
