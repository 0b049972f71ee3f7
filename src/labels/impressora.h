#pragma once
// Printer outputs of the label thread: a text to a printer destination, a raw
// spool job, and the label files of the old layouts to a port or the spooler.
//
// Destinations: "GENERIC" (any case) is a raw job on the first CUPS queue
// whose name contains the word; "TSPRN" (and "PRN" for label files) a text job
// on the current printer; "socket://host:port" raw TCP to a network label
// printer; anything else a device or file path, rewritten.
// Every write is bounded by the setting Printing/TimeoutMs (default 10000).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vorka {

// The process-wide current printer (a CUPS queue name). Until one is chosen it
// is the setting Printing/DefaultPrinter, else the scheduler's default queue.
QString ImpressoraAtual();
void DefinirImpressoraAtual(const QString& nome);

int TempoLimiteImpressoraMs();

// Whether a destination would take a label now, nothing printed: a network
// printer accepts a connection, a CUPS queue exists and accepts jobs, a
// device or file opens for writing. Empty when it would, else what is wrong.
// `descricao` says what the destination turned out to be.
QString VerificarDestinoImpressora(const QString& porta, QString* descricao = nullptr);

// Installed queues in the scheduler's order; empty when it cannot be reached.
QStringList ImpressorasInstaladas();

// Sends a text (UTF-8, one CR LF) to a destination. Blank texts are not sent.
// Raises EVorka "Problemas ao abrir conexão com a porta <porta> da impressora !".
void EnviarTextoImpressora(const QString& texto, const QString& porta);

// One raw job (UTF-8, nothing added) on the first queue whose name contains
// `nome`, which becomes the current printer; else on the current printer.
// Failures are silent.
void ImprimirRawSpool(const QString& nome, const QString& texto);

// Where the file routines report to the operator (text, font size); every
// report carries the error sound.
using RelatorImpressao = std::function<void(const QString& texto, int tamanhoFonte)>;

// A label file, its lines joined, to a port. Returns true when printing
// failed (also, silently, when the file does not exist).
bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta, const RelatorImpressao& relatar);

// A label file as a job of the spooler on `impressora` (empty = current
// printer). Returns 0 when the job was scheduled, else a non-zero error code.
int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora, const RelatorImpressao& relatar);

}  // namespace vorka
