#pragma once
// The conveyor's sockets of one production, on a thread of their own, so a
// conveyor's messages are read and its answers written whatever the window
// is doing (a grid refresh, a dialog). Each connection frames its stream
// and queues the messages, remembering the connection, so every message is
// handled and answered on the connection that sent it.
//
// Every member runs on the object's thread; TPerifericosEstacao calls in
// with queued or blocking invocations.
#include "common/buffer_recepcao.h"
#include "peripherals/enquadrador_esteira.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace vorka {

// Conveyor connection of a line (host and port of the automated conveyor).
struct TConexaoEsteira {
    bool existe = false;        // the query had a row
    QString host;
    int porta = 0;
};

// Where a "Torfresma" server listens: the configured address ("any" or "*"
// for every interface); without one, this station's address on the way to
// the line's conveyor, or loopback when the line names none. erro is set
// (and the result null) when that cannot be had.
QHostAddress EnderecoEscutaEsteira(const QString& configurado, const QList<QHostAddress>& pares, quint16 porta,
                                   QString& erro);

class TRedeEsteira : public QObject {
    Q_OBJECT
public:
    using TLog = std::function<void(const QString&)>;
    TRedeEsteira(TFilaEsteira* filaServidor, TFilaEsteira* filaCliente, TLog log);
    ~TRedeEsteira() override;

    // How many connections the server keeps at most; past it the oldest that
    // never sent anything makes room (else the one idle longest).
    static constexpr int kMaxConexoes = 32;
    // A message without a terminator is taken when the sender has been quiet
    // this long (longer once the connection has shown its terminators).
    static constexpr int kSilencioMs = 100;
    static constexpr int kSilencioTerminadoMs = 2000;
    // Answers waiting for a peer that does not read are dropped past this.
    static constexpr qint64 kMaxRespostaPendente = 64 * 1024;
    // Longest a close waits for answers to leave before it drops them.
    static constexpr int kEntregaMs = 1000;

    // "Torfresma": listens for the line's conveyor (only it when the line
    // names it). Empty, or why the server does not listen.
    QString Escutar(const TConexaoEsteira& esteira);
    // "Aplipack": starts the connection to the conveyor (EstadoCliente
    // tells how it went).
    void Conectar(const QString& host, int porta);
    // Text to the connection `conexao`. A connection that is gone, or that
    // does not read its answers, gets none.
    void Enviar(quint64 conexao, const QString& texto);
    // The reading thread made room in the queue of a held-back connection.
    void Retomar(quint64 conexao);
    // No new connection is taken; those open stay (their answers may follow).
    void PararEscuta();
    // Stops listening and closes the server's connections once the answers
    // written to them have left (bounded by kEntregaMs in all).
    void FecharServidor();
    void FecharCliente();
    // Both of the above: the end of the conveyor link.
    void Encerrar() {
        FecharServidor();
        FecharCliente();
    }

    bool Escutando() const { return m_servidor && m_servidor->isListening(); }
    QAbstractSocket::SocketState EstadoCliente() const {
        return m_cliente ? m_cliente->state() : QAbstractSocket::UnconnectedState;
    }
    QHostAddress EnderecoEscuta() const { return m_enderecoEscuta; }
    QList<QHostAddress> ParesPermitidos() const { return m_pares; }
    int ConexoesServidor() const;
    // Connections the server has taken so far, refused ones included.
    quint64 ConexoesRecebidas() const { return m_recebidas; }

private:
    // One conveyor connection: its framing, its quiet timer, whether it is
    // held back while its queue is full.
    struct TLigacao {
        quint64 id = 0;
        QPointer<QTcpSocket> socket;
        TEnquadradorEsteira enquadrador;
        QTimer* silencio = nullptr;
        TFilaEsteira* fila = nullptr;
        bool retida = false;
        bool terminou = false;   // ended a message with a terminator
        bool semLeitura = false; // answers dropped (logged once)
        bool enviou = false;     // has sent anything
        qint64 ultimaAtividade = 0;
    };

    void novoClienteServidor();
    TLigacao* novaLigacao(QTcpSocket* s, TFilaEsteira* fila, bool fimNoPeso);
    void ler(quint64 id);
    void concluir(quint64 id);
    void esquecer(quint64 id);
    void log(const QString& texto);

    TFilaEsteira* m_filaServidor;
    TFilaEsteira* m_filaCliente;
    TLog m_log;
    QPointer<QTcpServer> m_servidor;
    QPointer<QTcpSocket> m_cliente;
    std::map<quint64, std::unique_ptr<TLigacao>> m_ligacoes;
    quint64 m_proximaLigacao = 1;
    quint64 m_ligacaoCliente = 0;
    quint64 m_recebidas = 0;
    QHostAddress m_enderecoEscuta;
    QList<QHostAddress> m_pares;
    QSet<QString> m_paresRecusados;
};

}  // namespace vorka
