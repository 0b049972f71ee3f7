/*
 * Turns configured port names into device paths and opens, checks, probes and closes the serial
 * ports and sockets of scale and reader. A configuring call closes the device, takes its settings
 * from the station's parameters or an INI file, tests that a serial port is available and then
 * opens it. FecharPorta writes an open serial port's settings back to that INI file. For network
 * scales the connection is only started, and VerificarConexaoSocket later waits for it. The name
 * or address as configured travels with each device as a dynamic property, so warnings and the INI
 * file show it instead of the path.
 */
#include "peripherals/portas.h"

#include "common/banco.h"
#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/erros.h"
#include "peripherals/com_data_packet.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/file.h>

namespace vorka {

namespace {

// Dynamic property keys: the first keeps a serial port's configured name, the others the host and
// port a socket was asked to reach.
const char* const kPropNome = "vorkaNomePorta";
const char* const kPropHost = "vorkaHost";
const char* const kPropPorta = "vorkaPorta";
const QString kArquivoPortas = QStringLiteral("PORT.INI");


// Applies the settings shared by scale and reader. Data bits outside 5 to 8 and unlisted parity or
// flow values leave the port as it was, but any stop-bit value other than 1 or 1.5 selects two
// stop bits.
void aplicarComuns(QSerialPort& porta, qint32 dados, double parada, TParidadePeriferico paridade,
                   TControleFluxo fluxo) {
    if (dados >= 5 && dados <= 8) porta.setDataBits(QSerialPort::DataBits(dados));
    if (parada == 1.0) porta.setStopBits(QSerialPort::OneStop);
    else if (parada == 1.5) porta.setStopBits(QSerialPort::OneAndHalfStop);
    else porta.setStopBits(QSerialPort::TwoStop);
    switch (paridade) {
    case ppNenhum: porta.setParity(QSerialPort::NoParity); break;
    case ppPar: porta.setParity(QSerialPort::EvenParity); break;
    case ppImpar: porta.setParity(QSerialPort::OddParity); break;
    case ppMarca: porta.setParity(QSerialPort::MarkParity); break;
    case ppEspaco: porta.setParity(QSerialPort::SpaceParity); break;
    }
    switch (fluxo) {
    case cfNenhum: porta.setFlowControl(QSerialPort::NoFlowControl); break;
    case cfHardware: porta.setFlowControl(QSerialPort::HardwareControl); break;
    case cfSoftware: porta.setFlowControl(QSerialPort::SoftwareControl); break;
    }
}

// Accepted speeds. A rate outside the list leaves the port's current one in force: a reader set to
// 115200 keeps the 9600 given by NovaPortaSerial if nothing else changed it. The scale list also
// decides which rates the INI file stores as "Custom".
const QList<qint32> kBaudBalanca {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
const QList<qint32> kBaudLeitor {2400, 4800, 9600, 14400, 19200, 38400};

bool abrirPorta(QSerialPort& porta) {
    if (!porta.open(QIODevice::ReadWrite)) return false;
    // Clearing works only on an open port; it discards bytes that were waiting, so reading starts
    // with fresh data.
    porta.clear(QSerialPort::AllDirections);
    return true;
}

}  // namespace

// Creates the folder if needed and answers its path ending in a slash. The second location is used
// when there is no temporary path or the folder cannot be made there.
QString PastaTemporaria() {
    const QString base = QDir::tempPath();
    if (!base.isEmpty()) {
        const QString pasta = QDir::cleanPath(base + QStringLiteral("/PARVELLO")) + u'/';
        if (QDir().mkpath(pasta)) return pasta;
    }
    const QString reserva = QStringLiteral("/tmp/VORKA/");
    QDir().mkpath(reserva);
    return reserva;
}

// Maps a configured name to a device path. An absolute path is kept, a COM name is translated, and
// any other name goes under /dev, so ttyUSB0 becomes /dev/ttyUSB0.
QString CaminhoPortaSerial(const QString& nome) {
    const QString n = nome.trimmed();
    if (n.startsWith(u'/')) return n;
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(n);
    if (m.hasMatch()) {
        const QString pasta = Configuracao(QStringLiteral("Devices/SerialFolder")).toString().trimmed();
        // With a folder configured the number is kept and the prefix put in capitals: com3 becomes
        // COM3 in that folder.
        if (!pasta.isEmpty()) return QDir(pasta).filePath(QStringLiteral("COM") + m.captured(1));
        // COM names count from 1 and ttyS devices from 0, so COM3 becomes /dev/ttyS2. The lower
        // bound maps COM0 to ttyS0 as well.
        return QStringLiteral("/dev/ttyS%1").arg(qMax(0, m.captured(1).toInt() - 1));
    }
    return QStringLiteral("/dev/") + n;
}

// Sets name and path together. Calling setPortName directly would leave the stored name behind,
// and NomePorta would go on answering the old one.
void DefinirNomePorta(QSerialPort& porta, const QString& nome) {
    porta.setProperty(kPropNome, nome);
    porta.setPortName(CaminhoPortaSerial(nome));
}

// Answers the name as configured, such as COM3, and falls back to Qt's port name for a port that
// never went through DefinirNomePorta.
QString NomePorta(const QSerialPort& porta) {
    const QVariant v = porta.property(kPropNome);
    return v.isValid() ? v.toString() : porta.portName();
}

// These defaults remain in force wherever a later configuration has no accepted value. The port is
// not opened here, and dono owns it.
QSerialPort* NovaPortaSerial(QObject* dono) {
    auto* p = new QSerialPort(dono);
    DefinirNomePorta(*p, QStringLiteral("COM1"));
    p->setBaudRate(9600);
    p->setDataBits(QSerialPort::Data8);
    p->setStopBits(QSerialPort::OneStop);
    p->setParity(QSerialPort::NoParity);
    p->setFlowControl(QSerialPort::NoFlowControl);
    return p;
}

void AplicarConfiguracaoBalanca(QSerialPort& porta, const TParametrizacaoPeriferico& p) {
    if (kBaudBalanca.contains(p.BitsSegundos)) porta.setBaudRate(p.BitsSegundos);
    aplicarComuns(porta, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo);
}

void AplicarConfiguracaoLeitor(QSerialPort& porta, const TParametrizacaoPeriferico& p) {
    if (kBaudLeitor.contains(p.BitsSegundosLeitor)) porta.setBaudRate(p.BitsSegundosLeitor);
    aplicarComuns(porta, p.BitsDadosLeitor, p.BitsParadaLeitor, p.ParidadeLeitor, p.ControleFluxoLeitor);
}

// Closes the scale device and sets it up again. For a serial port the result tells whether it
// opened; for a socket it is false even when the connection was started, so callers must ask
// VerificarConexaoSocket.
bool ConfigurarPortaBalanca(QObject* dispositivo, const TParametrizacaoPeriferico& p) {
    PastaTemporaria();
    FecharPorta(dispositivo);
    if (auto* porta = qobject_cast<QSerialPort*>(dispositivo)) {
        if (p.Parametrizado) {
            DefinirNomePorta(*porta, p.PortaComunicacao);
            AplicarConfiguracaoBalanca(*porta, p);
        } else {
            CarregarConfiguracaoPorta(*porta, QString(), kArquivoPortas);
        }
        if (p.PortaComunicacao.isEmpty()) return false;
        // The check opens and closes the device itself, so it has to run while this port is
        // closed; FecharPorta above saw to that.
        if (!PortaSerialExiste(p.PortaComunicacao)) {
            Advertencia(TextoPortaIndisponivel(p.PortaComunicacao));
            return false;
        }
        return abrirPorta(*porta);
    }
    if (auto* socket = qobject_cast<QTcpSocket*>(dispositivo)) {
        try {
            // Brings the socket back to the unconnected state, which connectToHost needs to start
            // a new attempt.
            socket->abort();
            socket->close();
            // Blocks the calling thread for a quarter of a second without handling events.
            QThread::msleep(250);
            // Kept for VerificarConexaoSocket, which names this address in its warning if the
            // connection does not come up.
            socket->setProperty(kPropHost, p.balancaIP);
            socket->setProperty(kPropPorta, int(p.balancaIpPorta));
            // Returns at once; the connection completes later through the event loop.
            socket->connectToHost(p.balancaIP, p.balancaIpPorta);
        } catch (const std::exception& e) {
            Advertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"%1:%2\r%3")
                            .arg(p.balancaIP)
                            .arg(p.balancaIpPorta)
                            .arg(MensagemExcecao(e)));
        }
        return false;
    }
    // Reached for any other kind of device and for null, since qobject_cast gives null for both.
    Advertencia(QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
    return false;
}

// Closes the reader port and sets it up again, answering whether it opened. The name comes from
// the parameters, or from the INI file when the station has none.
bool ConfigurarPortaLeitor(QSerialPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p) {
    PastaTemporaria();
    FecharPorta(porta);
    if (!porta) {
        Advertencia(QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
        return false;
    }
    QString nome = p.PortaComunicacaoLeitor;
    if (!p.Parametrizado) {
        CarregarConfiguracaoPorta(*porta, QString(), kArquivoPortas);
        nome = NomePorta(*porta);
    }
    // Tested before parameters and framer are applied, so an unavailable port leaves both as they
    // were.
    if (!PortaSerialExiste(nome)) {
        Advertencia(TextoPortaIndisponivel(nome));
        return false;
    }
    if (p.Parametrizado) {
        DefinirNomePorta(*porta, p.PortaComunicacaoLeitor);
        AplicarConfiguracaoLeitor(*porta, p);
    }
    if (pacote) {
        // The framer is attached and given its delimiters before the port opens, so no early bytes
        // pass unframed.
        pacote->setComPort(porta);
        pacote->setStartString(p.StringInicioLeitor);
        pacote->setStopString(p.StringFimLeitor);
    }
    return abrirPorta(*porta);
}

// Writes the port's current settings to the group named after its object name, where
// CarregarConfiguracaoPorta looks for them. Devices that are not serial ports are ignored, and a
// blank folder means the temporary one.
void GravarConfiguracaoPorta(QObject* dispositivo, const QString& pasta, const QString& arquivo) {
    auto* porta = qobject_cast<QSerialPort*>(dispositivo);
    if (!porta) return;
    try {
        const QString dir = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
        QSettings ini(QDir(dir).filePath(arquivo), QSettings::IniFormat);
        ini.beginGroup(porta->objectName());
        ini.setValue(QStringLiteral("Port"), NomePorta(*porta));
        const qint32 baud = porta->baudRate();
        // A listed rate is stored as its number; another, such as 250000, as "Custom" with the
        // number in CustomBaudRate. That key is removed for listed rates so that no stale number
        // stays behind.
        if (kBaudBalanca.contains(baud)) {
            ini.setValue(QStringLiteral("BaudRate"), QString::number(baud));
            ini.remove(QStringLiteral("CustomBaudRate"));
        } else {
            ini.setValue(QStringLiteral("BaudRate"), QStringLiteral("Custom"));
            ini.setValue(QStringLiteral("CustomBaudRate"), baud);
        }
        QString parada = QStringLiteral("1");
        if (porta->stopBits() == QSerialPort::OneAndHalfStop) parada = QStringLiteral("1.5");
        else if (porta->stopBits() == QSerialPort::TwoStop) parada = QStringLiteral("2");
        ini.setValue(QStringLiteral("StopBits"), parada);
        ini.setValue(QStringLiteral("DataBits"), QString::number(int(porta->dataBits())));
        QString paridade = QStringLiteral("None");
        switch (porta->parity()) {
        case QSerialPort::OddParity: paridade = QStringLiteral("Odd"); break;
        case QSerialPort::EvenParity: paridade = QStringLiteral("Even"); break;
        case QSerialPort::MarkParity: paridade = QStringLiteral("Mark"); break;
        case QSerialPort::SpaceParity: paridade = QStringLiteral("Space"); break;
        default: break;
        }
        ini.setValue(QStringLiteral("Parity"), paridade);
        QString fluxo = QStringLiteral("None");
        if (porta->flowControl() == QSerialPort::HardwareControl) fluxo = QStringLiteral("Hardware");
        else if (porta->flowControl() == QSerialPort::SoftwareControl) fluxo = QStringLiteral("Software");
        ini.setValue(QStringLiteral("FlowControl"), fluxo);
        ini.endGroup();
        ini.sync();
    } catch (...) {
        // A settings file that cannot be written must not keep a port open.
    }
}

// Reads back what GravarConfiguracaoPorta writes. Each setting changes only if its stored text is
// recognised, so a missing file or key leaves the port's current value.
void CarregarConfiguracaoPorta(QSerialPort& porta, const QString& pasta, const QString& arquivo) {
    try {
        const QString dir = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
        QSettings ini(QDir(dir).filePath(arquivo), QSettings::IniFormat);
        ini.beginGroup(porta.objectName());
        const QString nome = ini.value(QStringLiteral("Port")).toString();
        if (!nome.isEmpty()) DefinirNomePorta(porta, nome);
        const QString baud = ini.value(QStringLiteral("BaudRate")).toString();
        if (baud.compare(QStringLiteral("Custom"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int b = ini.value(QStringLiteral("CustomBaudRate")).toInt(&ok);
            // A custom rate must be a positive number; otherwise the current rate stays.
            if (ok && b > 0) porta.setBaudRate(b);
        } else if (kBaudBalanca.contains(baud.toInt())) {
            porta.setBaudRate(baud.toInt());
        }
        const QString parada = ini.value(QStringLiteral("StopBits")).toString();
        if (parada == u"1") porta.setStopBits(QSerialPort::OneStop);
        else if (parada == u"1.5") porta.setStopBits(QSerialPort::OneAndHalfStop);
        else if (parada == u"2") porta.setStopBits(QSerialPort::TwoStop);
        // A missing key reads as 0, which the range test below refuses.
        const int dados = ini.value(QStringLiteral("DataBits")).toInt();
        if (dados >= 5 && dados <= 8) porta.setDataBits(QSerialPort::DataBits(dados));
        const QString paridade = ini.value(QStringLiteral("Parity")).toString();
        if (paridade == u"None") porta.setParity(QSerialPort::NoParity);
        else if (paridade == u"Odd") porta.setParity(QSerialPort::OddParity);
        else if (paridade == u"Even") porta.setParity(QSerialPort::EvenParity);
        else if (paridade == u"Mark") porta.setParity(QSerialPort::MarkParity);
        else if (paridade == u"Space") porta.setParity(QSerialPort::SpaceParity);
        const QString fluxo = ini.value(QStringLiteral("FlowControl")).toString();
        if (fluxo == u"None") porta.setFlowControl(QSerialPort::NoFlowControl);
        else if (fluxo == u"Hardware") porta.setFlowControl(QSerialPort::HardwareControl);
        else if (fluxo == u"Software") porta.setFlowControl(QSerialPort::SoftwareControl);
        ini.endGroup();
    } catch (...) {
    }
}

// Closes a serial port, socket or server according to its real type. Null and devices already
// closed are ignored, so calling it repeatedly does no harm.
void FecharPorta(QObject* dispositivo) {
    if (!dispositivo) return;
    if (auto* porta = qobject_cast<QSerialPort*>(dispositivo)) {
        if (!porta->isOpen()) return;
        // The order matters: the settings are saved first, then the buffers are cleared while the
        // port is still open, as clearing requires. A closed port returned earlier, so it does not
        // rewrite the file.
        GravarConfiguracaoPorta(porta, QString(), kArquivoPortas);
        porta->clear(QSerialPort::AllDirections);
        porta->close();
        return;
    }
    if (auto* socket = qobject_cast<QTcpSocket*>(dispositivo)) {
        if (socket->state() == QAbstractSocket::UnconnectedState) return;
        // abort drops the connection at once and discards data not yet written; it does not wait
        // for pending output.
        socket->abort();
        socket->close();
        return;
    }
    if (auto* servidor = qobject_cast<QTcpServer*>(dispositivo)) {
        if (!servidor->isListening()) return;
        // Its connections go with it.
        for (QTcpSocket* cliente : servidor->findChildren<QTcpSocket*>()) cliente->abort();
        servidor->close();
    }
}

// Answers whether the port can be taken right now, by opening it with a temporary object. A port
// this program itself holds open fails too, so callers close theirs first. Nothing stays reserved
// afterwards, and the real open can still fail.
bool PortaSerialExiste(const QString& nome) {
    if (nome.trimmed().isEmpty()) return false;
    QSerialPort porta;
    porta.setPortName(CaminhoPortaSerial(nome));
    // Opening takes the port's lock and exclusive use; a port another
    // program holds (lock file, exclusive mode or flock) fails here.
    if (!porta.open(QIODevice::ReadWrite)) return false;
    // Asks for an exclusive lock without waiting, so a port locked by another program gives false
    // at once. Closing the port releases the lock.
    const bool livre = ::flock(int(porta.handle()), LOCK_EX | LOCK_NB) == 0;
    porta.close();
    return livre;
}

// Waits about 600 ms for a connection started earlier and answers whether it is up, warning if
// not. Other events are handled during the wait, so handlers may run before it returns.
bool VerificarConexaoSocket(QTcpSocket* socket) {
    if (!socket) return false;
    // The connection completes through the event queue.
    EsperarComEventos(300);
    EsperarComEventos(300);
    const bool ativo = socket->state() == QAbstractSocket::ConnectedState;
    if (!ativo) {
        // Prefers the address stored when the connection was requested and falls back to the
        // socket's own peer data for one configured elsewhere.
        const QString host = socket->property(kPropHost).isValid() ? socket->property(kPropHost).toString() : socket->peerName();
        const int porta = socket->property(kPropPorta).isValid() ? socket->property(kPropPorta).toInt() : socket->peerPort();
        Advertencia(TextoPortaIndisponivel(QStringLiteral("%1:%2").arg(host).arg(porta)));
    }
    return ativo;
}

// Stores the detected port name for the scale item in p through a database function called in a
// SELECT. A blank name is ignored, and p.id_parametro_balanca_item must already be set.
void GravarPortaSerialBalanca(const TParametrizacaoPeriferico& p, const QString& porta) {
    if (porta.trimmed().isEmpty()) return;
    Consulta q;
    q.SQL(QStringLiteral("SELECT vorka_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca("
                         ":p_id_parametro_balanca_item, :p_porta)"));
    q.Bind(QStringLiteral("p_id_parametro_balanca_item"), p.id_parametro_balanca_item.toDouble());
    q.Bind(QStringLiteral("p_porta"), porta);
    q.ExecSQL();
}

// Opens the port under the given name and answers the first data received, or an empty text if it
// cannot open, fails or stays silent. Once opened, the port is left open, so a port that answers
// is ready for use.
QString TestarPortaSerial(QSerialPort* porta, const QString& nome) {
    if (!porta) return {};
    // Closed directly and not through FecharPorta, which would write each name tried to the INI
    // file.
    porta->close();
    DefinirNomePorta(*porta, nome);
    if (!porta->open(QIODevice::ReadWrite)) return {};
    // The probe reads the data itself; the packet framer must not take it.
    const QSignalBlocker bloqueio(porta);
    // 31 waits of up to 4 ms give a silent port about 124 ms before it is given up.
    for (int i = 0; i < 31; ++i) {
        porta->waitForReadyRead(4);
        const QByteArray dados = porta->read(1024);
        if (!dados.isEmpty()) return QString::fromLatin1(dados);
        // A timeout just means nothing arrived in this wait, so the loop goes on; any other error
        // ends the probe.
        if (porta->error() != QSerialPort::NoError && porta->error() != QSerialPort::TimeoutError) return {};
    }
    return {};
}

// Finds the port on which the scale is sending. It tries the current name first, then COM1 to
// COM20, and stops at the first that yields data. It does nothing unless detection is switched on
// in the parameters.
void DetectarPortaSerialBalanca(TParametrizacaoPeriferico& p, QSerialPort* porta) {
    if (p.detectar_porta_serial != 1 || !porta) return;
    QString dados = TestarPortaSerial(porta, NomePorta(*porta));
    QString achada;
    for (int n = 1; dados.isEmpty() && n <= 20; ++n) {
        const QString nome = QStringLiteral("COM%1").arg(n);
        dados = TestarPortaSerial(porta, nome);
        // achada is set only when a name from this loop answered. It stays empty if the port's
        // current name did, and then there is nothing to store.
        if (!dados.isEmpty()) achada = nome;
    }
    if (dados.isEmpty()) {
        MensagemAviso(QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e "
                                     "conectada na Estação de Trabalho!!"));
        return;
    }
    // With COM3 configured but silent and data on COM5, the loop stops at n = 5 and COM5 is
    // stored. If COM3 answers on its second try within the loop, the names match and nothing is
    // written.
    if (!achada.isEmpty() && achada != p.PortaComunicacao) GravarPortaSerialBalanca(p, achada);
}

QString TextoPortaIndisponivel(const QString& nome) {
    return QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(nome);
}

// Waits in a nested event loop, so sockets, timers and user actions go on meanwhile. Callers must
// expect other handlers to have run, and perhaps changed shared state, when it returns.
void EsperarComEventos(int ms) {
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

}  // namespace vorka
