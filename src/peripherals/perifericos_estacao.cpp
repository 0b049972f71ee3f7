#include "peripherals/perifericos_estacao.h"

#include "common/banco.h"
#include "common/dialogos.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/portas.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"

#include <QCoreApplication>
#include <QThread>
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

}  // namespace

TPerifericosEstacao::TPerifericosEstacao(QObject* pai) : QObject(pai) {}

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
    m_clientesServidor.clear();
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
        m_ssServerAutomatizacao = new QTcpServer(this);
        connect(m_ssServerAutomatizacao, &QTcpServer::newConnection, this, [this] { novoClienteServidor(); });
        if (!m_ssServerAutomatizacao->isListening()) {
            m_ssServerAutomatizacao->close();
            QThread::msleep(250);
            if (esteira.porta <= 0 || esteira.porta > 65535 ||
                !m_ssServerAutomatizacao->listen(QHostAddress::Any, quint16(esteira.porta))) {
                const QString motivo = m_ssServerAutomatizacao->errorString().isEmpty()
                                           ? QStringLiteral("Porta %1 inválida.").arg(esteira.porta)
                                           : m_ssServerAutomatizacao->errorString();
                Advertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + motivo);
            }
        }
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

void TPerifericosEstacao::EnviarServidorEsteira(const QString& texto) {
    auto enviar = [this, texto] {
        for (const QPointer<QTcpSocket>& c : std::as_const(m_clientesServidor)) {
            if (c && c->state() == QAbstractSocket::ConnectedState) {
                c->write(texto.toLatin1());
                c->flush();
                return;
            }
        }
    };
    if (QThread::currentThread() == thread()) {
        enviar();
        return;
    }
    QPointer<TPerifericosEstacao> eu(this);
    QMetaObject::invokeMethod(
        this, [eu, enviar] { if (eu) ExecutarProtegido(eu, enviar); }, Qt::QueuedConnection);
}

void TPerifericosEstacao::novoClienteServidor() {
    ExecutarProtegido(this, [this] {
        m_clientesServidor.removeAll(nullptr);  // connections that ended
        while (m_ssServerAutomatizacao && m_ssServerAutomatizacao->hasPendingConnections()) {
            QTcpSocket* c = m_ssServerAutomatizacao->nextPendingConnection();
            m_clientesServidor.append(c);
            connect(c, &QTcpSocket::readyRead, this, [this, c] { ssServerAutomatizacaoClientRead(c); });
            connect(c, &QTcpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
            connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
        }
    });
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
    ExecutarProtegido(this, [this] {
        if (m_ssClientAutomatizacao)
            vRetornossClientAutomatizacao.Escrever(aparar(QString::fromLatin1(m_ssClientAutomatizacao->readAll())));
    });
}

void TPerifericosEstacao::ssServerAutomatizacaoClientRead(QTcpSocket* cliente) {
    ExecutarProtegido(this, [&] {
        if (cliente) vRetornossServerAutomatizacao.Escrever(QString::fromLatin1(cliente->readAll()));
    });
}

}  // namespace vorka
