#pragma once
// The station's devices for one production: reader, scale (serial or
// network), conveyor sockets, the scale decoder and the reception buffers
// through which their data reaches the reading thread.
//
// The device objects live on the UI thread and their handlers run there; the
// reading thread only reads the buffers, decodes with objBalanca and asks
// for closes (queued to the UI thread).
//
// Conveyor sockets are byte streams: each connection frames its messages
// and queues them, remembering the connection, so every message is handled
// and answered on the connection that sent it.
#include "common/buffer_recepcao.h"
#include "common/parametrizacao_periferico.h"
#include "peripherals/balanca.h"
#include "peripherals/com_data_packet.h"
#include "peripherals/enquadrador_esteira.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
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

// What the set-up needs from the window's line queries.
struct TLinhaPerifericos {
    bool todas = false;              // the pseudo-line "TODAS" (id 0)
    qint32 codigoEmpresa = 0;        // company of the selected line
    TConexaoEsteira linha;           // host_automatizacao / port_automatizacao of Q_LinhaProducao
    TConexaoEsteira todasAplipack;   // first row of the user's active "Aplipack" lines
    TConexaoEsteira todasTorfresma;  // first row of the user's active "Torfresma" lines
};

// Where a "Torfresma" server listens: the configured address ("any" or "*"
// for every interface); without one, this station's address on the way to
// the line's conveyor, or loopback when the line names none. erro is set
// (and the result null) when that cannot be had.
QHostAddress EnderecoEscutaEsteira(const QString& configurado, const QList<QHostAddress>& pares, quint16 porta,
                                   QString& erro);

class TPerifericosEstacao : public QObject {
    Q_OBJECT
public:
    explicit TPerifericosEstacao(QObject* pai = nullptr);
    ~TPerifericosEstacao() override;

    // Reception buffers: written whole by the handlers below, read by the
    // reading thread.
    TBufferRecepcao vRetornoComPortLeitor;
    TBufferRecepcao vRetornoComPortBalanca;
    TBufferRecepcao vRetornossClientBalanca;
    // The conveyors' messages, queued in order with their connection.
    TFilaEsteira vRetornossClientAutomatizacao;
    TFilaEsteira vRetornossServerAutomatizacao;

    // Diagnostic log of the station's devices (any thread).
    void DefinirLog(std::function<void(const QString&)> log);

    // ---- UI thread -------------------------------------------------------
    // Prepares the devices of a production (replacing those of the previous
    // one). vEsteira may become "Aplipack" or "Torfresma" for "TODAS".
    // Raises EAbort after its warning when the station cannot weigh.
    void VerificarPerifericos(const TLinhaPerifericos& linha, QString& vEsteira);
    void CriaListaBalanca();
    // The list entry at `indice` as a serial port; nullptr (after a warning)
    // when out of range or not a serial port.
    QSerialPort* ObterPortaBalanca(int indice);
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();

    // ---- reading thread --------------------------------------------------
    // Decodes one reading while the weighing window is open; answers the
    // weight as text ("" outside the window or on error). The configured
    // pause comes first unless the caller waits itself (pausar false).
    void LeituraGenerica(const QString& leitura, QString& resultado, bool pausar = true);
    // Empties the input and output buffers of the reader and scale ports
    // (queued to the UI thread when called from another thread).
    void LimparPortas();

    // Which devices a close concerns.
    enum Dispositivo {
        Leitor = 0x01, Balanca = 0x02, SocketBalanca = 0x04, ClienteEsteira = 0x08, ServidorEsteira = 0x10,
        Todos = 0x1F
    };
    // Closes the chosen devices with FecharPorta; from another thread the
    // close is queued to the UI thread and this returns at once.
    void FecharDispositivos(int quais = Todos);
    // Sends a text to the conveyor connection `conexao` of the server socket
    // (queued to the UI thread when called from another thread). A
    // connection that is gone, or that does not read its answers, gets none.
    void EnviarServidorEsteira(quint64 conexao, const QString& texto);

    // How many connections the server keeps at most; past it the oldest that
    // never sent anything makes room (else the one idle longest).
    static constexpr int kMaxConexoes = 32;
    // A message without a terminator is taken when the sender has been quiet
    // this long (longer once the connection has shown its terminators).
    static constexpr int kSilencioMs = 100;
    static constexpr int kSilencioTerminadoMs = 2000;
    // Answers waiting for a peer that does not read are dropped past this.
    static constexpr qint64 kMaxRespostaPendente = 64 * 1024;

    // Where the "Torfresma" server listens and whom it accepts (set up by
    // VerificarPerifericos; empty peers: anyone).
    QHostAddress EnderecoEscuta() const { return m_enderecoEscuta; }
    QList<QHostAddress> ParesPermitidos() const { return m_pares; }
    int ConexoesServidor() const;
    // Connections the server has taken so far, refused ones included.
    quint64 ConexoesRecebidas() const { return m_recebidas; }

    // State shared with the reading thread.
    TParametrizacaoPeriferico parametroPeriferico;
    TBalanca objBalanca;
    bool parametrizado = false;
    std::atomic<bool> pesagemAtiva {false};
    std::atomic<double> Peso_Gravar {0.0};

    // Devices of the current production (nullptr until set up).
    QSerialPort* ComPortLeitor() const { return m_comPortLeitor; }
    QSerialPort* ComPortBalanca() const { return m_comPortBalanca; }
    TComDataPacket* DataPacketLeitor() const { return m_dataPacketLeitor; }
    TComDataPacket* DataPacketBalanca() const { return m_dataPacketBalanca; }
    QTcpSocket* ssClientBalanca() const { return m_ssClientBalanca; }
    QTcpSocket* ssClientAutomatizacao() const { return m_ssClientAutomatizacao; }
    QTcpServer* ssServerAutomatizacao() const { return m_ssServerAutomatizacao; }
    const QList<QObject*>& FListaDeBalanca() const { return m_listaBalanca; }
    bool ListaBalancaCriada() const { return m_listaCriada; }
    // Q_Balanca's first row.
    QVariant IdParametroBalancaItem() const { return m_idItem; }
    int IndiceBalanca() const { return m_indice; }

    // Window handlers (UI thread).
    void DataPacketLeitorPacket(const QString& pacote);
    void DataPacketBalancaPacket(const QString& pacote);
    void ssClientBalancaRead();
    void ssClientAutomatizacaoRead();
    void ssServerAutomatizacaoClientRead(quint64 conexao);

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

    void liberarDispositivos();
    void fecharNaThreadUI(int quais);
    void novoClienteServidor();
    void prepararServidor(const TConexaoEsteira& esteira);
    TLigacao* novaLigacao(QTcpSocket* s, TFilaEsteira* fila, bool fimNoPeso);
    void lerLigacao(quint64 id);
    void concluirLigacao(quint64 id);
    void esquecerLigacao(quint64 id);
    void retomarLigacao(quint64 id);
    void log(const QString& texto);

    std::map<quint64, std::unique_ptr<TLigacao>> m_ligacoes;
    quint64 m_proximaLigacao = 1;
    quint64 m_ligacaoCliente = 0;
    quint64 m_recebidas = 0;
    QHostAddress m_enderecoEscuta;
    QList<QHostAddress> m_pares;
    QSet<QString> m_paresRecusados;
    std::shared_ptr<std::function<void(const QString&)>> m_log;

    qint32 m_codigoEmpresa = 0;
    QString m_estacao;
    QVariant m_idItem;
    int m_indice = 0;
    bool m_listaCriada = false;
    QList<QObject*> m_listaBalanca;

    QPointer<QSerialPort> m_comPortLeitor;
    QPointer<QSerialPort> m_comPortBalanca;
    QPointer<TComDataPacket> m_dataPacketLeitor;
    QPointer<TComDataPacket> m_dataPacketBalanca;
    QPointer<QTcpSocket> m_ssClientBalanca;
    QPointer<QTcpSocket> m_ssClientAutomatizacao;
    QPointer<QTcpServer> m_ssServerAutomatizacao;
};

}  // namespace vorka
