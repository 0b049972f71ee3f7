#include "peripherals/rede_esteira.h"

#include "common/configuracao.h"
#include "common/erros.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QThread>
#include <QUdpSocket>

namespace vorka {

namespace {

// A peer's address as one form (IPv4 seen through an IPv6 socket included).
QHostAddress Normalizado(const QHostAddress& a) {
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : a;
}

// Addresses of the line's conveyor: an address as it stands, a name as the
// resolver answers it.
QList<QHostAddress> EnderecosDoHost(const QString& host) {
    const QString h = host.trimmed();
    if (h.isEmpty()) return {};
    QHostAddress a;
    if (a.setAddress(h)) return {Normalizado(a)};
    QList<QHostAddress> r;
    for (const QHostAddress& e : QHostInfo::fromName(h).addresses()) r << Normalizado(e);
    return r;
}

// This station's address on the way to `destino` (no packet is sent).
QHostAddress EnderecoLocalPara(const QHostAddress& destino, quint16 porta) {
    if (destino.isLoopback()) return destino;
    QUdpSocket u;
    u.connectToHost(destino, porta ? porta : 9);
    if (u.state() != QAbstractSocket::ConnectedState && !u.waitForConnected(200)) return {};
    return Normalizado(u.localAddress());
}

constexpr auto kChaveEscuta = "Devices/ConveyorListenAddress";

// Socket events run here, off the UI thread: a failure is logged, never
// handed to the window's error handling.
template <class F>
void Protegido(F&& corpo) {
    try {
        corpo();
    } catch (const std::exception& e) {
        qWarning().noquote() << "vorka: conveyor socket:" << MensagemExcecao(e);
    }
}

}  // namespace

QHostAddress EnderecoEscutaEsteira(const QString& configurado, const QList<QHostAddress>& pares, quint16 porta,
                                   QString& erro) {
    const QString c = configurado.trimmed();
    if (!c.isEmpty()) {
        if (c.compare(QStringLiteral("any"), Qt::CaseInsensitive) == 0 || c == u"*") return QHostAddress::Any;
        QHostAddress a;
        if (!a.setAddress(c)) {
            erro = QStringLiteral("Endereço de escuta da esteira inválido: %1").arg(c);
            return {};
        }
        return a;
    }
    // The interface that faces the named conveyor; loopback when none is named.
    for (const QHostAddress& p : pares)
        if (const QHostAddress local = EnderecoLocalPara(p, porta); !local.isNull()) return local;
    if (!pares.isEmpty()) {
        erro = QStringLiteral("Nenhuma interface desta estação alcança a esteira %1").arg(pares.first().toString());
        return {};
    }
    return QHostAddress(QHostAddress::LocalHost);
}

TRedeEsteira::TRedeEsteira(TFilaEsteira* filaServidor, TFilaEsteira* filaCliente, TLog log)
    : m_filaServidor(filaServidor), m_filaCliente(filaCliente), m_log(std::move(log)) {}

TRedeEsteira::~TRedeEsteira() {
    // The sockets go with this object; their signals find nothing left to do.
    for (auto& [id, l] : m_ligacoes)
        if (l->socket) l->socket->disconnect(this);
    // An answer written and not yet gone still reaches its conveyor.
    FecharServidor();
}

void TRedeEsteira::log(const QString& texto) {
    if (m_log) m_log(texto);
}

QString TRedeEsteira::Escutar(const TConexaoEsteira& esteira) {
    m_servidor = new QTcpServer(this);
    m_servidor->setMaxPendingConnections(kMaxConexoes);
    connect(m_servidor, &QTcpServer::newConnection, this, [this] { Protegido([this] { novoClienteServidor(); }); });
    QThread::msleep(250);
    // The line that names its conveyor hears only it.
    m_pares = EnderecosDoHost(esteira.host);
    const quint16 porta = quint16(qBound(0, esteira.porta, 65535));
    QString motivo;
    m_enderecoEscuta = EnderecoEscutaEsteira(Configuracao(QString::fromLatin1(kChaveEscuta)).toString(), m_pares, porta, motivo);
    if (!esteira.host.trimmed().isEmpty() && m_pares.isEmpty())
        motivo = QStringLiteral("Esteira %1 não encontrada").arg(esteira.host.trimmed());
    if (motivo.isEmpty() && (esteira.porta <= 0 || esteira.porta > 65535))
        motivo = QStringLiteral("Porta %1 inválida.").arg(esteira.porta);
    if (motivo.isEmpty() && !m_servidor->listen(m_enderecoEscuta, porta)) motivo = m_servidor->errorString();
    if (!motivo.isEmpty()) return motivo;
    QStringList pares;
    for (const QHostAddress& p : std::as_const(m_pares)) pares << p.toString();
    log(QStringLiteral("Servidor da esteira em %1:%2, aceitando %3")
            .arg(m_enderecoEscuta.toString())
            .arg(porta)
            .arg(pares.isEmpty() ? QStringLiteral("qualquer origem") : pares.join(QStringLiteral(", "))));
    return {};
}

void TRedeEsteira::Conectar(const QString& host, int porta) {
    m_cliente = new QTcpSocket(this);
    m_ligacaoCliente = novaLigacao(m_cliente, m_filaCliente, false)->id;
    const quint64 id = m_ligacaoCliente;
    connect(m_cliente, &QTcpSocket::readyRead, this, [this, id] { Protegido([&] { ler(id); }); });
    // Conveyor socket errors are not raised; the loop sees the missing data.
    connect(m_cliente, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
    QThread::msleep(250);
    m_cliente->connectToHost(host, quint16(qBound(0, porta, 65535)));
}

void TRedeEsteira::Enviar(quint64 conexao, const QString& texto) {
    const auto it = m_ligacoes.find(conexao);
    QTcpSocket* c = it == m_ligacoes.end() ? nullptr : it->second->socket.data();
    if (!c || c->state() != QAbstractSocket::ConnectedState) {
        log(QStringLiteral("Resposta não entregue (conexão %1 encerrada): %2").arg(conexao).arg(texto));
        return;
    }
    if (c->bytesToWrite() > kMaxRespostaPendente) {
        if (!it->second->semLeitura)
            log(QStringLiteral("Conexão %1 (%2) não lê as respostas; respostas descartadas")
                    .arg(conexao)
                    .arg(c->peerAddress().toString()));
        it->second->semLeitura = true;
        return;
    }
    c->write(texto.toLatin1());
    c->flush();
}

void TRedeEsteira::PararEscuta() {
    if (m_servidor && m_servidor->isListening()) m_servidor->close();
}

void TRedeEsteira::FecharServidor() {
    PararEscuta();
    // Its connections go with it, each once its answers have been written
    // out: a conveyor waiting for the box in hand still gets its answer.
    std::vector<QPointer<QTcpSocket>> conexoes;
    for (auto& [id, l] : m_ligacoes)
        if (id != m_ligacaoCliente && l->socket) conexoes.push_back(l->socket);
    const QDeadlineTimer prazo(kEntregaMs);
    for (auto& s : conexoes) {
        if (!s || s->state() != QAbstractSocket::ConnectedState) continue;
        while (s && s->bytesToWrite() > 0 && !prazo.hasExpired())
            if (!s->waitForBytesWritten(int(qMax<qint64>(1, prazo.remainingTime())))) break;
    }
    for (auto& s : conexoes) {
        if (!s) continue;
        // Graceful when everything left (FIN after the data), else dropped.
        if (s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState) s->disconnectFromHost();
        if (s && s->state() != QAbstractSocket::UnconnectedState) s->abort();
    }
}

void TRedeEsteira::FecharCliente() {
    if (m_cliente && m_cliente->state() != QAbstractSocket::UnconnectedState) {
        m_cliente->abort();
        m_cliente->close();
    }
}

int TRedeEsteira::ConexoesServidor() const {
    int n = 0;
    for (const auto& [id, l] : m_ligacoes)
        if (id != m_ligacaoCliente && l->socket && l->socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

TRedeEsteira::TLigacao* TRedeEsteira::novaLigacao(QTcpSocket* s, TFilaEsteira* fila, bool fimNoPeso) {
    auto l = std::make_unique<TLigacao>();
    l->id = m_proximaLigacao++;
    l->socket = s;
    l->fila = fila;
    l->enquadrador = TEnquadradorEsteira(fimNoPeso);
    l->ultimaAtividade = QDateTime::currentMSecsSinceEpoch();
    // Bounded: past this the socket stops reading and the sender waits.
    s->setReadBufferSize(16 * 1024);
    l->silencio = new QTimer(s);
    l->silencio->setSingleShot(true);
    const quint64 id = l->id;
    connect(l->silencio, &QTimer::timeout, this, [this, id] { Protegido([&] { concluir(id); }); });
    TLigacao* r = l.get();
    m_ligacoes.emplace(id, std::move(l));
    return r;
}

void TRedeEsteira::novoClienteServidor() {
    while (m_servidor && m_servidor->hasPendingConnections()) {
        QTcpSocket* c = m_servidor->nextPendingConnection();
        ++m_recebidas;
        const QHostAddress par = Normalizado(c->peerAddress());
        if (!m_pares.isEmpty() && !m_pares.contains(par)) {
            // Not this line's conveyor: closed at once, said once per peer.
            const QString nome = par.toString();
            if (!m_paresRecusados.contains(nome)) {
                m_paresRecusados.insert(nome);
                const QString texto =
                    QStringLiteral("Conexão recusada de %1: a esteira da linha é %2").arg(nome, m_pares.first().toString());
                log(texto);
                qWarning().noquote() << texto;
            }
            c->abort();
            c->deleteLater();
            continue;
        }
        if (ConexoesServidor() >= kMaxConexoes) {
            // A silent connection makes room first, so a crowd of idle peers
            // never pushes out the conveyor that sends.
            TLigacao* velha = nullptr;
            for (auto& [id, l] : m_ligacoes) {
                if (id == m_ligacaoCliente || !l->socket) continue;
                if (!velha || (velha->enviou && !l->enviou) ||
                    (velha->enviou == l->enviou && l->ultimaAtividade < velha->ultimaAtividade))
                    velha = l.get();
            }
            if (velha) {
                log(QStringLiteral("Conexões demais na esteira: fechada a conexão %1 (%2), a mais ociosa")
                        .arg(velha->id)
                        .arg(velha->socket->peerAddress().toString()));
                velha->socket->abort();
            }
        }
        const quint64 id = novaLigacao(c, m_filaServidor, true)->id;
        connect(c, &QTcpSocket::readyRead, this, [this, id] { Protegido([&] { ler(id); }); });
        connect(c, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
        connect(c, &QTcpSocket::disconnected, this, [this, id] { Protegido([&] { esquecer(id); }); });
        // Bytes that came with the connection.
        if (c->bytesAvailable() > 0) ler(id);
    }
}

void TRedeEsteira::ler(quint64 id) {
    const auto it = m_ligacoes.find(id);
    if (it == m_ligacoes.end()) return;
    TLigacao& l = *it->second;
    if (!l.socket) return;
    l.ultimaAtividade = QDateTime::currentMSecsSinceEpoch();
    if (l.socket->bytesAvailable() > 0) l.enviou = true;
    // While its queue is full the connection is not read; what waits stays
    // in the socket, and the sender is held back by TCP.
    QList<TMensagemEsteira> mensagens;
    while (l.socket->bytesAvailable() > 0) {
        if (!l.fila->Aceita(id)) {
            l.retida = true;
            break;
        }
        l.retida = false;
        l.enquadrador.Acrescentar(l.socket->read(4096), mensagens);
        if (!mensagens.isEmpty()) l.terminou = true;
        for (TMensagemEsteira& m : mensagens) {
            m.conexao = id;
            l.fila->Colocar(std::move(m));
        }
        mensagens.clear();
    }
    if (l.enquadrador.Pendente()) l.silencio->start(l.terminou ? kSilencioTerminadoMs : kSilencioMs);
    else l.silencio->stop();
}

void TRedeEsteira::concluir(quint64 id) {
    const auto it = m_ligacoes.find(id);
    if (it == m_ligacoes.end()) return;
    TLigacao& l = *it->second;
    // A held-back connection still has bytes to read before its message ends.
    if (l.retida) return;
    QList<TMensagemEsteira> mensagens;
    l.enquadrador.Concluir(mensagens);
    for (TMensagemEsteira& m : mensagens) {
        m.conexao = id;
        l.fila->Colocar(std::move(m));
    }
}

void TRedeEsteira::Retomar(quint64 id) {
    const auto it = m_ligacoes.find(id);
    if (it == m_ligacoes.end() || !it->second->retida) return;
    ler(id);
}

void TRedeEsteira::esquecer(quint64 id) {
    const auto it = m_ligacoes.find(id);
    if (it == m_ligacoes.end() || id == m_ligacaoCliente) return;
    // What it sent before it went is still handled; its answers find no one.
    if (it->second->socket && it->second->socket->bytesAvailable() > 0 && !it->second->retida) ler(id);
    if (!it->second->retida) concluir(id);
    if (QTcpSocket* s = it->second->socket) s->deleteLater();
    m_ligacoes.erase(it);
}

}  // namespace vorka
