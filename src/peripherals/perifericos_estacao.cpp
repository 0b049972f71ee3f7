#include "peripherals/perifericos_estacao.h"

#include "common/banco.h"
#include "common/configuracao.h"
#include "common/dialogos.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/portas.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <cmath>
#include <thread>

namespace vorka {

namespace {

// Blanks and control characters off both ends, as the packet handlers store them.
QString aparar(const QString& s) {
    qsizetype i = 0, f = s.size();
    while (i < f && s[i].unicode() <= 32) ++i;
    while (f > i && s[f - 1].unicode() <= 32) --f;
    return s.mid(i, f - i);
}

QString caracterDeCodigo(qint32 codigo) {
    if (codigo <= 0 || codigo > 0xFF) return {};  // device bytes are single characters
    return QString(QChar(char16_t(codigo)));
}

qint32 numeroInteiro(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && std::fabs(d) < 2147483647.0 ? qint32(std::llround(d)) : 0;
}

std::int16_t estreitar(qint32 v) { return std::int16_t(v); }  // the decoder's settings are 16-bit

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

TPerifericosEstacao::TPerifericosEstacao(QObject* pai) : QObject(pai) {
    // The reading thread took messages from a held-back connection: read it again.
    QPointer<TPerifericosEstacao> eu(this);
    auto retomar = [eu](quint64 id) {
        if (!eu) return;
        QMetaObject::invokeMethod(
            eu, [eu, id] { if (eu) ExecutarProtegido(eu, [&] { eu->retomarLigacao(id); }); }, Qt::QueuedConnection);
    };
    vRetornossServerAutomatizacao.AoLiberar(retomar);
    vRetornossClientAutomatizacao.AoLiberar(retomar);
}

TPerifericosEstacao::~TPerifericosEstacao() = default;

void TPerifericosEstacao::liberarDispositivos() {
    fecharNaThreadUI(Todos);
    QList<QObject*> velhos {m_comPortLeitor, m_comPortBalanca, m_dataPacketLeitor, m_dataPacketBalanca,
                            m_ssClientBalanca, m_ssClientAutomatizacao, m_ssServerAutomatizacao};
    velhos += m_listaBalanca;
    for (QObject* o : velhos) {
        if (!o) continue;
        FecharPorta(o);
        o->disconnect(this);
        o->deleteLater();
    }
    m_listaBalanca.clear();
    m_listaCriada = false;
    for (auto& [id, l] : m_ligacoes)
        if (l->socket) l->socket->disconnect(this);
    m_ligacoes.clear();
    m_ligacaoCliente = 0;
    m_pares.clear();
    m_paresRecusados.clear();
    vRetornossServerAutomatizacao.Limpar();
    vRetornossClientAutomatizacao.Limpar();
    m_comPortLeitor = nullptr;
    m_comPortBalanca = nullptr;
    m_dataPacketLeitor = nullptr;
    m_dataPacketBalanca = nullptr;
    m_ssClientBalanca = nullptr;
    m_ssClientAutomatizacao = nullptr;
    m_ssServerAutomatizacao = nullptr;
}

void TPerifericosEstacao::VerificarPerifericos(const TLinhaPerifericos& linha, QString& vEsteira) {
    liberarDispositivos();
    m_codigoEmpresa = linha.codigoEmpresa;
    m_estacao = NomeEstacao();

    TConexaoEsteira esteira = linha.linha;
    if (linha.todas) {
        if (linha.todasAplipack.existe) {
            vEsteira = QStringLiteral("Aplipack");
            esteira = linha.todasAplipack;
        } else if (linha.todasTorfresma.existe) {
            vEsteira = QStringLiteral("Torfresma");
            esteira = linha.todasTorfresma;
        }
    }

    if (vEsteira == u"Aplipack") {
        m_ssClientAutomatizacao = new QTcpSocket(this);
        m_ligacaoCliente = novaLigacao(m_ssClientAutomatizacao, &vRetornossClientAutomatizacao, false)->id;
        connect(m_ssClientAutomatizacao, &QTcpSocket::readyRead, this, [this] { ssClientAutomatizacaoRead(); });
        // Conveyor socket errors are not raised; the loop sees the missing data.
        connect(m_ssClientAutomatizacao, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
        if (m_ssClientAutomatizacao->state() == QAbstractSocket::UnconnectedState) {
            try {
                m_ssClientAutomatizacao->abort();
                m_ssClientAutomatizacao->close();
                QThread::msleep(250);
                m_ssClientAutomatizacao->setProperty("vorkaHost", esteira.host);
                m_ssClientAutomatizacao->setProperty("vorkaPorta", esteira.porta);
                m_ssClientAutomatizacao->connectToHost(esteira.host, quint16(qBound(0, esteira.porta, 65535)));
            } catch (const std::exception& e) {
                Advertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + MensagemExcecao(e));
            }
        }
        VerificarConexaoSocket(m_ssClientAutomatizacao);
        return;
    }

    if (vEsteira == u"Torfresma") {
        prepararServidor(esteira);
        return;
    }

    // Scale and reader.
    m_comPortLeitor = NovaPortaSerial(this);
    m_dataPacketLeitor = new TComDataPacket(this);
    connect(m_dataPacketLeitor, &TComDataPacket::Packet, this, &TPerifericosEstacao::DataPacketLeitorPacket);

    {
        Consulta q;
        q.Recurso(QStringLiteral("Q_Balanca"));
        q.Bind(QStringLiteral("NOME_ESTACAO"), m_estacao);
        q.Bind(QStringLiteral("CODIGO_EMPRESA"), m_codigoEmpresa);
        q.Open();
        if (q.Eof()) {
            MensagemAviso(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
            Abort();
        }
        m_idItem = q.Campo(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"));
        m_indice = numeroInteiro(q.Campo(QStringLiteral("INDICE")));
    }

    m_comPortBalanca = NovaPortaSerial(this);
    m_dataPacketBalanca = new TComDataPacket(this);
    connect(m_dataPacketBalanca, &TComDataPacket::Packet, this, &TPerifericosEstacao::DataPacketBalancaPacket);
    m_ssClientBalanca = new QTcpSocket(this);
    connect(m_ssClientBalanca, &QTcpSocket::readyRead, this, [this] { ssClientBalancaRead(); });
    // This socket has no error handler of its own: its errors go to the
    // application's error handling.
    connect(m_ssClientBalanca, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError erro) {
        // The scale closing its side is an ordinary disconnection, not an error.
        if (erro == QAbstractSocket::RemoteHostClosedError) return;
        QTcpSocket* s = m_ssClientBalanca;
        const QString texto = s ? s->errorString() : QString();
        ExecutarProtegido(this, [texto] { throw EVorka(texto); });
    });
    objBalanca = TBalanca();

    parametrizado = true;
    CarregarParametrizacaoPeriferico(m_codigoEmpresa, m_estacao, numeroInteiro(m_idItem), parametroPeriferico);
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        MensagemAviso(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        Abort();
    }
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == u"G") SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void TPerifericosEstacao::prepararServidor(const TConexaoEsteira& esteira) {
    m_ssServerAutomatizacao = new QTcpServer(this);
    m_ssServerAutomatizacao->setMaxPendingConnections(kMaxConexoes);
    connect(m_ssServerAutomatizacao, &QTcpServer::newConnection, this, [this] { novoClienteServidor(); });
    if (m_ssServerAutomatizacao->isListening()) return;
    m_ssServerAutomatizacao->close();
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
    if (motivo.isEmpty() && !m_ssServerAutomatizacao->listen(m_enderecoEscuta, porta))
        motivo = m_ssServerAutomatizacao->errorString();
    if (!motivo.isEmpty()) {
        Advertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + motivo);
        return;
    }
    QStringList pares;
    for (const QHostAddress& p : std::as_const(m_pares)) pares << p.toString();
    log(QStringLiteral("Servidor da esteira em %1:%2, aceitando %3")
            .arg(m_enderecoEscuta.toString())
            .arg(porta)
            .arg(pares.isEmpty() ? QStringLiteral("qualquer origem") : pares.join(QStringLiteral(", "))));
}

void TPerifericosEstacao::CriaListaBalanca() {
    if (m_listaCriada) return;
    m_listaCriada = true;
    Consulta q;
    q.Recurso(QStringLiteral("Q_ListaBalanca"));
    q.Bind(QStringLiteral("CODIGO_EMPRESA"), m_codigoEmpresa);
    q.Bind(QStringLiteral("NOME_ESTACAO"), m_estacao);
    q.Open();
    // Read the list whole first: each item is loaded with a statement of its own.
    QList<qint32> itens;
    for (; !q.Eof(); q.Next()) itens << numeroInteiro(q.Campo(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")));
    q.Close();
    for (qint32 id : itens) {
        TParametrizacaoPeriferico item;
        CarregarParametrizacaoPeriferico(m_codigoEmpresa, m_estacao, id, item);
        if (item.balancaComunicacao == u"S") m_listaBalanca.append(NovaPortaSerial(this));
        else if (item.balancaComunicacao == u"I") m_listaBalanca.append(new QTcpSocket(this));
    }
}

QSerialPort* TPerifericosEstacao::ObterPortaBalanca(int indice) {
    if (indice < 0 || indice >= m_listaBalanca.size()) {
        Advertencia(QStringLiteral("Balança de índice %1 não encontrada entre as balanças da estação.").arg(indice));
        return nullptr;
    }
    auto* porta = qobject_cast<QSerialPort*>(m_listaBalanca.at(indice));
    if (!porta)
        Advertencia(QStringLiteral("A balança de índice %1 da estação não é uma balança serial.").arg(indice));
    return porta;
}

void TPerifericosEstacao::SetarConfiguracaoLeitor() {
    ConfigurarPortaLeitor(m_comPortLeitor, m_dataPacketLeitor, parametroPeriferico);
}

void TPerifericosEstacao::SetarConfiguracaoBalancaGenerica() {
    const TParametrizacaoPeriferico& p = parametroPeriferico;
    objBalanca.PosicaoCaracterEstabilizacao = estreitar(p.PosicoesInicioEstab);
    objBalanca.CaracterPesoEstavel = p.CaracterEstab;
    objBalanca.PosicaoInicioPeso = estreitar(p.PosicoesInicioPeso);
    objBalanca.TamanhoPeso = estreitar(p.TamanhoString);
    objBalanca.CasasDecimaisPeso = estreitar(p.NumeroDecimais);
    objBalanca.UtilizaEstabilizacaoBalanca = estreitar(p.UtilizaEstabilizacaoBalanca);
    objBalanca.QuantidadeVerificacoesPeso = estreitar(p.QuantidadeVerificacaoPeso);
    objBalanca.UtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    objBalanca.TamanhoBuffer = estreitar(p.TamanhoBuffer);
    objBalanca.CaracterInicioString = p.CaracterInicio;
}

void TPerifericosEstacao::SetarConfiguracaoBalanca() {
    if (parametroPeriferico.balancaComunicacao == u"S") {
        FecharPorta(m_ssClientBalanca);
        QSerialPort* porta = ObterPortaBalanca(m_indice);
        if (!porta) return;
        // The port made before the list was read gives way to the list's own.
        if (m_comPortBalanca && m_comPortBalanca != porta && !m_listaBalanca.contains(m_comPortBalanca.data()))
            delete m_comPortBalanca.data();
        m_comPortBalanca = porta;
        if (m_dataPacketBalanca) {
            m_dataPacketBalanca->setComPort(porta);
            m_dataPacketBalanca->setStartString(caracterDeCodigo(parametroPeriferico.CaracterInicio));
            m_dataPacketBalanca->setStopString(caracterDeCodigo(parametroPeriferico.CaracterFim));
        }
        if (porta->isOpen()) porta->close();
        ConfigurarPortaBalanca(porta, parametroPeriferico);
        parametroPeriferico.id_parametro_balanca_item = m_idItem.toDouble();
        DetectarPortaSerialBalanca(parametroPeriferico, porta);
    } else if (parametroPeriferico.balancaComunicacao == u"I") {
        if (!m_ssClientBalanca || m_ssClientBalanca->state() != QAbstractSocket::UnconnectedState) return;
        FecharPorta(m_comPortBalanca);
        ConfigurarPortaBalanca(m_ssClientBalanca, parametroPeriferico);
        VerificarConexaoSocket(m_ssClientBalanca);
    }
}

void TPerifericosEstacao::LeituraGenerica(const QString& leitura, QString& resultado, bool pausar) {
    resultado.clear();
    if (!pesagemAtiva) return;
    try {
        Peso_Gravar = 0.0;
        if (pausar && parametroPeriferico.TempoEspera > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(parametroPeriferico.TempoEspera));
        objBalanca.processarString(leitura);
        Peso_Gravar = double(objBalanca.Peso());
        resultado = FloatToStr(Peso_Gravar);
    } catch (const std::exception& e) {
        resultado.clear();
        MostrarDialogo({TipoDialogo::Erro, QCoreApplication::applicationName(),
                        QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + MensagemExcecao(e),
                        QMessageBox::Ok});
    }
}

void TPerifericosEstacao::fecharNaThreadUI(int quais) {
    if (quais & Leitor) FecharPorta(m_comPortLeitor);
    if (quais & Balanca) FecharPorta(m_comPortBalanca);
    if (quais & SocketBalanca) FecharPorta(m_ssClientBalanca);
    if (quais & ClienteEsteira) FecharPorta(m_ssClientAutomatizacao);
    if (quais & ServidorEsteira) FecharPorta(m_ssServerAutomatizacao);
}

void TPerifericosEstacao::FecharDispositivos(int quais) {
    if (QThread::currentThread() == thread()) {
        fecharNaThreadUI(quais);
        return;
    }
    QPointer<TPerifericosEstacao> eu(this);
    QMetaObject::invokeMethod(
        this, [eu, quais] { if (eu) ExecutarProtegido(eu, [&] { eu->fecharNaThreadUI(quais); }); },
        Qt::QueuedConnection);
}

void TPerifericosEstacao::LimparPortas() {
    auto limpar = [this] {
        for (QSerialPort* p : {m_comPortLeitor.data(), m_comPortBalanca.data()})
            if (p && p->isOpen()) p->clear(QSerialPort::AllDirections);
    };
    if (QThread::currentThread() == thread()) {
        limpar();
        return;
    }
    QPointer<TPerifericosEstacao> eu(this);
    QMetaObject::invokeMethod(
        this, [eu, limpar] { if (eu) ExecutarProtegido(eu, limpar); }, Qt::QueuedConnection);
}

void TPerifericosEstacao::EnviarServidorEsteira(quint64 conexao, const QString& texto) {
    auto enviar = [this, conexao, texto] {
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
    };
    if (QThread::currentThread() == thread()) {
        enviar();
        return;
    }
    QPointer<TPerifericosEstacao> eu(this);
    QMetaObject::invokeMethod(
        this, [eu, enviar] { if (eu) ExecutarProtegido(eu, enviar); }, Qt::QueuedConnection);
}

void TPerifericosEstacao::DefinirLog(std::function<void(const QString&)> fn) {
    m_log = fn ? std::make_shared<std::function<void(const QString&)>>(std::move(fn)) : nullptr;
}

void TPerifericosEstacao::log(const QString& texto) {
    if (auto l = m_log) (*l)(texto);
}

int TPerifericosEstacao::ConexoesServidor() const {
    int n = 0;
    for (const auto& [id, l] : m_ligacoes)
        if (id != m_ligacaoCliente && l->socket && l->socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

TPerifericosEstacao::TLigacao* TPerifericosEstacao::novaLigacao(QTcpSocket* s, TFilaEsteira* fila, bool fimNoPeso) {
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
    connect(l->silencio, &QTimer::timeout, this, [this, id] { ExecutarProtegido(this, [&] { concluirLigacao(id); }); });
    TLigacao* r = l.get();
    m_ligacoes.emplace(id, std::move(l));
    return r;
}

void TPerifericosEstacao::novoClienteServidor() {
    ExecutarProtegido(this, [this] {
        while (m_ssServerAutomatizacao && m_ssServerAutomatizacao->hasPendingConnections()) {
            QTcpSocket* c = m_ssServerAutomatizacao->nextPendingConnection();
            ++m_recebidas;
            const QHostAddress par = Normalizado(c->peerAddress());
            if (!m_pares.isEmpty() && !m_pares.contains(par)) {
                // Not this line's conveyor: closed at once, said once per peer.
                const QString nome = par.toString();
                if (!m_paresRecusados.contains(nome)) {
                    m_paresRecusados.insert(nome);
                    const QString texto = QStringLiteral("Conexão recusada de %1: a esteira da linha é %2")
                                              .arg(nome, m_pares.first().toString());
                    log(texto);
                    qWarning().noquote() << texto;
                }
                c->abort();
                c->deleteLater();
                continue;
            }
            if (ConexoesServidor() >= kMaxConexoes) {
                // A silent connection makes room first, so a crowd of idle
                // peers never pushes out the conveyor that sends.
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
            TLigacao* l = novaLigacao(c, &vRetornossServerAutomatizacao, true);
            const quint64 id = l->id;
            connect(c, &QTcpSocket::readyRead, this, [this, id] { ssServerAutomatizacaoClientRead(id); });
            connect(c, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
            connect(c, &QTcpSocket::disconnected, this, [this, id] { ExecutarProtegido(this, [&] { esquecerLigacao(id); }); });
            // Bytes that came with the connection.
            if (c->bytesAvailable() > 0) ssServerAutomatizacaoClientRead(id);
        }
    });
}

void TPerifericosEstacao::lerLigacao(quint64 id) {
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

void TPerifericosEstacao::concluirLigacao(quint64 id) {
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

void TPerifericosEstacao::retomarLigacao(quint64 id) {
    const auto it = m_ligacoes.find(id);
    if (it == m_ligacoes.end() || !it->second->retida) return;
    lerLigacao(id);
}

void TPerifericosEstacao::esquecerLigacao(quint64 id) {
    const auto it = m_ligacoes.find(id);
    if (it == m_ligacoes.end() || id == m_ligacaoCliente) return;
    // What it sent before it went is still handled; its answers find no one.
    if (it->second->socket && it->second->socket->bytesAvailable() > 0 && !it->second->retida) lerLigacao(id);
    if (!it->second->retida) concluirLigacao(id);
    if (QTcpSocket* s = it->second->socket) s->deleteLater();
    m_ligacoes.erase(it);
}

void TPerifericosEstacao::DataPacketLeitorPacket(const QString& pacote) {
    ExecutarProtegido(this, [&] { vRetornoComPortLeitor.Escrever(aparar(pacote)); });
}

void TPerifericosEstacao::DataPacketBalancaPacket(const QString& pacote) {
    ExecutarProtegido(this, [&] { vRetornoComPortBalanca.Escrever(aparar(pacote)); });
}

void TPerifericosEstacao::ssClientBalancaRead() {
    ExecutarProtegido(this, [this] {
        if (m_ssClientBalanca) vRetornossClientBalanca.Escrever(QString::fromLatin1(m_ssClientBalanca->readAll()));
    });
}

void TPerifericosEstacao::ssClientAutomatizacaoRead() {
    ExecutarProtegido(this, [this] { lerLigacao(m_ligacaoCliente); });
}

void TPerifericosEstacao::ssServerAutomatizacaoClientRead(quint64 conexao) {
    ExecutarProtegido(this, [&] { lerLigacao(conexao); });
}

}  // namespace vorka
