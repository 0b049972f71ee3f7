#pragma once
// Port routines of the station: set-up, opening, closing and probing of the
// serial ports and client sockets of scales and readers.
#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/portas_texto.h"

#include <QString>

class QObject;
class QSerialPort;
class QTcpSocket;

namespace vorka {

class TComDataPacket;

// The station's temporary folder (system temporary path + "PARVELLO/"),
// created with its parents on every call; a fixed folder under /tmp when the
// system path cannot be used. Always ends with "/".
QString PastaTemporaria();

// System path of a station port name: a path as it is; "COMn" inside the
// serial device folder (setting Devices/SerialFolder) when set, else
// /dev/ttyS<n-1>; any other name under /dev.
QString CaminhoPortaSerial(const QString& nome);
// Names a port by its station name; the port opens the system path.
void DefinirNomePorta(QSerialPort& porta, const QString& nome);
// Station name of a port (as set by DefinirNomePorta; "COM1" for a new port).
QString NomePorta(const QSerialPort& porta);
// A new serial port with the station's defaults: "COM1", 9600 baud, 8 data
// bits, one stop bit, no parity, no flow control.
QSerialPort* NovaPortaSerial(QObject* dono);

// Settings of the scale (wider baud table) and of the reader.
void AplicarConfiguracaoBalanca(QSerialPort& porta, const TParametrizacaoPeriferico& p);
void AplicarConfiguracaoLeitor(QSerialPort& porta, const TParametrizacaoPeriferico& p);

// Device = a QSerialPort or a QTcpSocket. True only when a serial port was
// opened; a socket set-up answers false (confirm with VerificarConexaoSocket).
bool ConfigurarPortaBalanca(QObject* dispositivo, const TParametrizacaoPeriferico& p);
bool ConfigurarPortaLeitor(QSerialPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p);

// "PORT.INI" store: settings of a serial port saved into / loaded from
// pasta + arquivo (blank folder = PastaTemporaria()). Errors are swallowed;
// anything other than a serial port is ignored.
void GravarConfiguracaoPorta(QObject* dispositivo, const QString& pasta, const QString& arquivo);
void CarregarConfiguracaoPorta(QSerialPort& porta, const QString& pasta, const QString& arquivo);

// Closes a serial port (storing its settings first), a client socket or a
// server socket; anything else and nullptr are ignored. Call it on the thread
// that owns the device.
void FecharPorta(QObject* dispositivo);

// True when the port can be opened exclusively now (a port held by another
// program counts as missing).
bool PortaSerialExiste(const QString& nome);

// Lets the socket settle (twice 300 ms with the event queue running) and
// answers whether it is connected; warns when not.
bool VerificarConexaoSocket(QTcpSocket* socket);
// Waits this long while the UI thread's events go on (a nested event loop).
void EsperarComEventos(int ms);
// The warning for a port or socket address that cannot be used.
QString TextoPortaIndisponivel(const QString& nome);

// Writes a detected port to the scale item.
void GravarPortaSerialBalanca(const TParametrizacaoPeriferico& p, const QString& porta);
// Reopens the port under `nome` and answers the first data that arrives
// within a short probe, or "".
QString TestarPortaSerial(QSerialPort* porta, const QString& nome);
// Finds the scale's port when the item asks for detection.
void DetectarPortaSerialBalanca(TParametrizacaoPeriferico& p, QSerialPort* porta);

}  // namespace vorka
