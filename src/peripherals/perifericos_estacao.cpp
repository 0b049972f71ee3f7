/*
 * Sets up, feeds and closes the devices of one production. VerificarPerifericos drops the previous
 * devices and takes one of three paths: a conveyor reached as a client, a conveyor that connects
 * to a listening port, or a scale with a reader. Packet and socket handlers put incoming data into
 * buffers for the reading thread, and scale readings also pass through a second decoder that emits
 * live weights at a limited rate. Conveyor work is handed to an object on its own thread, either
 * waiting for the result or just queued. Parameters must be loaded and the scale list built before
 * the scale port is configured.
 */
#include "peripherals/perifericos_estacao.h"

#include "common/banco.h"
#include "common/avisos.h"
#include "common/erros.h"
#include "common/formato.h"
#include "peripherals/portas.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <cmath>
#include <thread>

namespace vorka {

namespace {

// Blanks and control characters off both ends, as the packet handlers store them.
QString aparar(const QString& s) {
    // i and f bound the part to keep, f exclusive. The second loop stops at i, so a text of blanks
    // alone gives an empty string; a blank, "12" and a carriage return end with i = 1 and f = 3.
    qsizetype i = 0, f = s.size();
    while (i < f && s[i].unicode() <= 32) ++i;
    while (f > i && s[f - 1].unicode() <= 32) --f;
    return s.mid(i, f - i);
}

// Turns a numeric setting into a framing string: 2 gives the single character U+0002, while zero,
// negative values and values above 255 give an empty string.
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

TPerifericosEstacao::TPerifericosEstacao(QObject* pai) : QObject(pai) {
    // The reading thread took messages from a held-back connection: read it again.
    auto retomar = [this](quint64 id) { naRedeSemEsperar([id](TRedeEsteira& r) { r.Retomar(id); }); };
    // The callback queues the resumption and does not wait, so the thread that releases messages
    // is not held up by the network. With no conveyor running it does nothing.
    vRetornossServerAutomatizacao.AoLiberar(retomar);
    vRetornossClientAutomatizacao.AoLiberar(retomar);
}

// The conveyor object holds pointers to the two message queues, which are members here. Its thread
// has to end in this body, before the members are destroyed.
TPerifericosEstacao::~TPerifericosEstacao() { pararRede(); }

// Copies the pointer under the lock and lets the lock go before the caller uses it. Holding it
// through a blocking call would keep pararRede and iniciarRede waiting.
QPointer<TRedeEsteira> TPerifericosEstacao::rede() const {
    std::lock_guard l(m_mutexRede);
    return m_rede;
}

void TPerifericosEstacao::iniciarRede() {
    // Ends a conveyor thread still running, so that m_threadRede never loses track of one.
    pararRede();
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("esteira"));
    // Created without a parent because Qt refuses to move an object that has one to another
    // thread. pararRede therefore has to delete it.
    auto* r = new TRedeEsteira(&vRetornossServerAutomatizacao, &vRetornossClientAutomatizacao, m_log);
    r->moveToThread(t);
    t->start();
    std::lock_guard l(m_mutexRede);
    m_threadRede = t;
    m_rede = r;
}

// Stops the conveyor thread and drops its object; a call with no thread running returns early. It
// must not run on the conveyor thread itself, since the blocking call and the wait would then wait
// for themselves.
void TPerifericosEstacao::pararRede() {
    QThread* t = nullptr;
    QPointer<TRedeEsteira> r;
    {
        std::lock_guard l(m_mutexRede);
        // Taking both pointers out under the lock makes later naRede calls find nothing, and a
        // second pararRede sees a null thread. The lock ends with this block, before the blocking
        // steps.
        std::swap(t, m_threadRede);
        r = m_rede;
        m_rede = nullptr;
    }
    if (!t) return;
    // Answers queued before now are written and delivered (bounded) before
    // the sockets go with their object at the thread's end.
    if (r && t->isRunning())
        QMetaObject::invokeMethod(r, [r] { if (r) r->Encerrar(); }, Qt::BlockingQueuedConnection);
    // Posted before quit so that the object is deleted on its own thread: Qt carries out pending
    // deferred deletions when a thread finishes.
    if (r) r->deleteLater();
    t->quit();
    // Destroying a QThread that still runs ends the program, so after five seconds without an end
    // the thread object is left alone and a warning is logged.
    if (t->wait(5000)) delete t;
    else qWarning() << "vorka: the conveyor thread did not end";
}

void TPerifericosEstacao::naRede(const std::function<void(TRedeEsteira&)>& fn) const {
    const QPointer<TRedeEsteira> r = rede();
    if (!r) return;
    // Capturing fn and the caller's variables by reference is sound because the call blocks until
    // the lambda is done. The inner test covers an object deleted before its turn came.
    QMetaObject::invokeMethod(r, [&, r] { if (r) fn(*r); }, Qt::BlockingQueuedConnection);
}

// Returns before fn runs, so fn is moved into the queued call and must own what it uses. Callers
// capture by value, unlike those of naRede.
void TPerifericosEstacao::naRedeSemEsperar(std::function<void(TRedeEsteira&)> fn) const {
    const QPointer<TRedeEsteira> r = rede();
    if (!r) return;
    QMetaObject::invokeMethod(r, [r, fn = std::move(fn)] { if (r) fn(*r); }, Qt::QueuedConnection);
}

bool TPerifericosEstacao::EsteiraEscutando() const {
    // With no conveyor object naRede does not call the lambda, and this initial value becomes the
    // answer. The other queries below work the same way.
    bool v = false;
    naRede([&](TRedeEsteira& r) { v = r.Escutando(); });
    return v;
}

QAbstractSocket::SocketState TPerifericosEstacao::EstadoClienteEsteira() const {
    auto v = QAbstractSocket::UnconnectedState;
    naRede([&](TRedeEsteira& r) { v = r.EstadoCliente(); });
    return v;
}

QHostAddress TPerifericosEstacao::EnderecoEscuta() const {
    QHostAddress v;
    naRede([&](TRedeEsteira& r) { v = r.EnderecoEscuta(); });
    return v;
}

int TPerifericosEstacao::ConexoesServidor() const {
    int v = 0;
    naRede([&](TRedeEsteira& r) { v = r.ConexoesServidor(); });
    return v;
}

quint64 TPerifericosEstacao::ConexoesRecebidas() const {
    quint64 v = 0;
    naRede([&](TRedeEsteira& r) { v = r.ConexoesRecebidas(); });
    return v;
}

void TPerifericosEstacao::liberarDispositivos() {
    // Closes come first, while the device pointers are still set; the conveyor closes are queued
    // ahead of the shutdown that pararRede requests.
    fecharNaThreadUI(Todos);
    pararRede();
    QList<QObject*> velhos {m_comPortLeitor, m_comPortBalanca, m_dataPacketLeitor, m_dataPacketBalanca,
                            m_ssClientBalanca};
    // A serial scale can appear twice, as m_comPortBalanca and as a list entry. The second pass
    // finds it closed, and Qt deletes an object once however often deleteLater is called.
    velhos += m_listaBalanca;
    for (QObject* o : velhos) {
        if (!o) continue;
        FecharPorta(o);
        // deleteLater acts only when control returns to the event loop; cutting the connections
        // keeps late signals of old devices from reaching the handlers meanwhile.
        o->disconnect(this);
        o->deleteLater();
    }
    m_listaBalanca.clear();
    // Lets CriaListaBalanca read the list again for the next production.
    m_listaCriada = false;
    // Emptied after the conveyor has been stopped, so messages that arrived during the shutdown do
    // not pass into the next production.
    vRetornossServerAutomatizacao.Limpar();
    vRetornossClientAutomatizacao.Limpar();
    m_comPortLeitor = nullptr;
    m_comPortBalanca = nullptr;
    m_dataPacketLeitor = nullptr;
    m_dataPacketBalanca = nullptr;
    m_ssClientBalanca = nullptr;
}

void TPerifericosEstacao::VerificarPerifericos(const TLinhaPerifericos& linha, QString& vEsteira) {
    liberarDispositivos();
    m_codigoEmpresa = linha.codigoEmpresa;
    m_estacao = NomeEstacao();

    // The selected line's own connection is the default. For "TODAS" an Aplipack line wins over a
    // Torfresma line, and with neither present vEsteira and this default stay as they are.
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
        iniciarRede();
        naRedeSemEsperar([h = esteira.host, p = esteira.porta](TRedeEsteira& r) { r.Conectar(h, p); });
        // The connection completes while the window's events go on, as a
        // socket check always did.
        EsperarComEventos(300);
        EsperarComEventos(300);
        // About 600 ms have passed by now. A connection not yet complete gets the warning, but the
        // attempt is not cancelled here and set-up ends normally.
        if (EstadoClienteEsteira() != QAbstractSocket::ConnectedState)
            Advertencia(TextoPortaIndisponivel(QStringLiteral("%1:%2").arg(esteira.host).arg(esteira.porta)));
        return;
    }

    if (vEsteira == u"Torfresma") {
        iniciarRede();
        QString motivo;
        // Waits for the conveyor thread, so motivo is filled before it is tested; an empty text
        // means no warning.
        naRede([&](TRedeEsteira& r) { motivo = r.Escutar(esteira); });
        if (!motivo.isEmpty()) Advertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + motivo);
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
        // Without a row there is no item to load, so set-up ends here by exception, after the
        // warning.
        if (q.Eof()) {
            MensagemAviso(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
            Abort();
        }
        m_idItem = q.Campo(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"));
        m_indice = numeroInteiro(q.Campo(QStringLiteral("INDICE")));
    }

    // A provisional port: for a serial scale SetarConfiguracaoBalanca replaces it with the entry
    // of the station's list.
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
        // The error text is read first and then thrown inside ExecutarProtegido, so the exception
        // starts within that call and not directly in Qt's signal delivery.
        QTcpSocket* s = m_ssClientBalanca;
        const QString texto = s ? s->errorString() : QString();
        ExecutarProtegido(this, [texto] { throw EVorka(texto); });
    });
    // A fresh decoder, so nothing accumulated in the previous production affects the new readings.
    objBalanca = TBalanca();

    parametrizado = true;
    // Fills parametroPeriferico, which every step below reads, so it has to come before them.
    CarregarParametrizacaoPeriferico(m_codigoEmpresa, m_estacao, numeroInteiro(m_idItem), parametroPeriferico);
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        MensagemAviso(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        Abort();
    }
    // Must precede SetarConfiguracaoBalanca, which looks up the scale at m_indice in this list.
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == u"G") SetarConfiguracaoBalancaGenerica();
    // Closes the weighing window while the port is set up; LeituraGenerica answers an empty text
    // until it is opened.
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
    // Copied last, so the live decoder starts with the same settings but keeps its own state.
    // Later changes to objBalanca do not reach it.
    m_balancaAoVivo = objBalanca;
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
        // Only one channel to the scale stays in use: the serial branch closes the socket, and the
        // network branch closes the serial port.
        FecharPorta(m_ssClientBalanca);
        QSerialPort* porta = ObterPortaBalanca(m_indice);
        if (!porta) return;
        // The port made before the list was read gives way to the list's own.
        if (m_comPortBalanca && m_comPortBalanca != porta && !m_listaBalanca.contains(m_comPortBalanca.data()))
            delete m_comPortBalanca.data();
        m_comPortBalanca = porta;
        if (m_dataPacketBalanca) {
            // The framer gets its port and delimiters before the port is opened below, so the
            // first bytes are already split correctly.
            m_dataPacketBalanca->setComPort(porta);
            m_dataPacketBalanca->setStartString(caracterDeCodigo(parametroPeriferico.CaracterInicio));
            m_dataPacketBalanca->setStopString(caracterDeCodigo(parametroPeriferico.CaracterFim));
        }
        if (porta->isOpen()) porta->close();
        ConfigurarPortaBalanca(porta, parametroPeriferico);
        // GravarPortaSerialBalanca identifies the row by this id if detection finds the scale on
        // another port, so it is set before detection.
        parametroPeriferico.id_parametro_balanca_item = m_idItem.toDouble();
        DetectarPortaSerialBalanca(parametroPeriferico, porta);
    } else if (parametroPeriferico.balancaComunicacao == u"I") {
        // A socket that is connected or connecting is left alone, so calling this again does not
        // break a working connection.
        if (!m_ssClientBalanca || m_ssClientBalanca->state() != QAbstractSocket::UnconnectedState) return;
        FecharPorta(m_comPortBalanca);
        ConfigurarPortaBalanca(m_ssClientBalanca, parametroPeriferico);
        // The connection has only been started at this point; this waits for it with events
        // running and warns if it is not up.
        VerificarConexaoSocket(m_ssClientBalanca);
    }
}

void TPerifericosEstacao::LeituraGenerica(const QString& leitura, QString& resultado, bool pausar) {
    resultado.clear();
    if (!pesagemAtiva) return;
    try {
        // Cleared before decoding, so a reading that fails to decode leaves 0 and not the previous
        // weight.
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
                        botoes::Ok});
    }
}

// quais is a set of bits: Leitor with Balanca is 0x03 and closes both serial ports. The conveyor
// closes are queued to its own thread, so they may still be pending on return.
void TPerifericosEstacao::fecharNaThreadUI(int quais) {
    if (quais & Leitor) FecharPorta(m_comPortLeitor);
    if (quais & Balanca) FecharPorta(m_comPortBalanca);
    if (quais & SocketBalanca) FecharPorta(m_ssClientBalanca);
    if (quais & ClienteEsteira) naRedeSemEsperar([](TRedeEsteira& r) { r.FecharCliente(); });
    if (quais & ServidorEsteira) naRedeSemEsperar([](TRedeEsteira& r) { r.FecharServidor(); });
}

void TPerifericosEstacao::FecharDispositivos(int quais) {
    if (QThread::currentThread() == thread()) {
        fecharNaThreadUI(quais);
        return;
    }
    // The object may be destroyed before the queued call runs; the guarded pointer then turns the
    // call into nothing.
    QPointer<TPerifericosEstacao> eu(this);
    QMetaObject::invokeMethod(
        this, [eu, quais] { if (eu) ExecutarProtegido(eu, [&] { eu->fecharNaThreadUI(quais); }); },
        Qt::QueuedConnection);
}

void TPerifericosEstacao::LimparPortas() {
    // Captures this, so the queued copy may run only after eu has been checked. Closed ports are
    // skipped, since clearing needs an open one.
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

void TPerifericosEstacao::PararEscutaEsteira() {
    naRede([](TRedeEsteira& r) { r.PararEscuta(); });
}

void TPerifericosEstacao::EncerrarEsteira() {
    naRede([](TRedeEsteira& r) { r.Encerrar(); });
}

void TPerifericosEstacao::EnviarServidorEsteira(quint64 conexao, const QString& texto) {
    naRedeSemEsperar([conexao, texto](TRedeEsteira& r) { r.Enviar(conexao, texto); });
}

void TPerifericosEstacao::DefinirLog(std::function<void(const QString&)> fn) { m_log = std::move(fn); }

void TPerifericosEstacao::DataPacketLeitorPacket(const QString& pacote) {
    ExecutarProtegido(this, [&] { vRetornoComPortLeitor.Escrever(aparar(pacote)); });
}

void TPerifericosEstacao::DataPacketBalancaPacket(const QString& pacote) {
    ExecutarProtegido(this, [&] {
        const QString leitura = aparar(pacote);
        // The reading thread gets the reading first; the live weight is an extra that follows.
        vRetornoComPortBalanca.Escrever(leitura);
        pesoRecebido(leitura);
    });
}

void TPerifericosEstacao::ssClientBalancaRead() {
    ExecutarProtegido(this, [this] {
        if (!m_ssClientBalanca) return;
        // Latin-1 maps each byte to one character, so the character positions in the decoder's
        // settings match byte positions.
        const QString pedaco = QString::fromLatin1(m_ssClientBalanca->readAll());
        vRetornossClientBalanca.Escrever(pedaco);
        // Whole readings only, from an accumulator of its own.
        QString leitura;
        // A network piece may hold part of a reading. leitura stays empty until the accumulator
        // has a whole one, while the buffer above receives the raw pieces.
        m_balancaAoVivo.geraStringLeitura(pedaco, leitura);
        if (!leitura.isEmpty()) pesoRecebido(leitura);
    });
}

void TPerifericosEstacao::pesoRecebido(const QString& leitura) {
    if (!parametrizado || leitura.isEmpty()) return;
    m_balancaAoVivo.processarString(leitura);
    if (!m_balancaAoVivo.PesoDecodificado()) return;
    m_kgPendente = double(m_balancaAoVivo.Peso());
    m_estavelPendente = m_balancaAoVivo.PesoEstavel();
    // The first weight goes out at once, as does one arriving 100 ms or more after the last send.
    if (!m_desdeEnvio.isValid() || m_desdeEnvio.elapsed() >= kIntervaloPesoAoVivoMs) return enviarPesoAoVivo();
    // Too soon: the newest weight goes when the interval is over.
    if (!m_timerAoVivo) {
        m_timerAoVivo = new QTimer(this);
        m_timerAoVivo->setSingleShot(true);
        connect(m_timerAoVivo, &QTimer::timeout, this, [this] { enviarPesoAoVivo(); });
    }
    // After a send at 0 ms, a weight at 30 ms starts a 70 ms timer; one at 70 ms just replaces the
    // pending values and goes out at 100 ms. The clock is read again here and may have passed the
    // interval, hence the minimum of 1.
    if (!m_timerAoVivo->isActive()) m_timerAoVivo->start(int(qMax<qint64>(1, kIntervaloPesoAoVivoMs - m_desdeEnvio.elapsed())));
}

void TPerifericosEstacao::enviarPesoAoVivo() {
    // Restarted for direct and timed sends alike, so the interval counts from the last emission.
    m_desdeEnvio.start();
    emit pesoAoVivo(m_kgPendente, m_estavelPendente);
}

}  // namespace vorka
