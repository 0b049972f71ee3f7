#pragma once
// The station's devices for one production: reader, scale (serial or
// network), conveyor sockets, the scale decoder and the reception buffers
// through which their data reaches the reading thread.
//
// The device objects live on the UI thread and their handlers run there; the
// reading thread only reads the buffers, decodes with objBalanca and asks
// for closes (queued to the UI thread).
//
// The conveyor's sockets live on a thread of their own (TRedeEsteira): its
// messages are framed and queued there with their connection, and the
// reading thread's answers go straight to it, never through the UI thread.
#include "common/buffer_recepcao.h"
#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/balanca.h"
#include "peripherals/com_data_packet.h"
#include "peripherals/rede_esteira.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>

namespace vorka {

// What the set-up needs from the window's line queries.
struct TLinhaPerifericos {
    bool todas = false;              // the pseudo-line "TODAS" (id 0)
    qint32 codigoEmpresa = 0;        // company of the selected line
    TConexaoEsteira linha;           // host_automatizacao / port_automatizacao of Q_LinhaProducao
    TConexaoEsteira todasAplipack;   // first row of the user's active "Aplipack" lines
    TConexaoEsteira todasTorfresma;  // first row of the user's active "Torfresma" lines
};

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
    // (queued to the conveyor thread; returns at once). A connection that is
    // gone, or that does not read its answers, gets none.
    void EnviarServidorEsteira(quint64 conexao, const QString& texto);
    // Production stopped: the server takes no new connection; those open
    // stay for the answers still to come (waits for the conveyor thread).
    void PararEscutaEsteira();
    // Closes the conveyor's sockets once the answers sent before this call
    // have been written out (at most about a second; waits for it). Not on
    // the conveyor thread.
    void EncerrarEsteira();

    // The conveyor's sockets, asked on their thread (set-up, tests).
    bool EsteiraEscutando() const;
    QAbstractSocket::SocketState EstadoClienteEsteira() const;
    QHostAddress EnderecoEscuta() const;
    int ConexoesServidor() const;
    // Connections the server has taken so far, refused ones included.
    quint64 ConexoesRecebidas() const;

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
    const QList<QObject*>& FListaDeBalanca() const { return m_listaBalanca; }
    bool ListaBalancaCriada() const { return m_listaCriada; }
    // Q_Balanca's first row.
    QVariant IdParametroBalancaItem() const { return m_idItem; }
    int IndiceBalanca() const { return m_indice; }

    // Window handlers (UI thread).
    void DataPacketLeitorPacket(const QString& pacote);
    void DataPacketBalancaPacket(const QString& pacote);
    void ssClientBalancaRead();

    // Live weights at most this often (UI thread): the last one always comes.
    static constexpr int kIntervaloPesoAoVivoMs = 100;

signals:
    // The weight the scale shows (kg) and whether it is stable, decoded from
    // the readings its handlers receive anyway, with a decoder of its own (the
    // reading thread's verification counts are not touched).
    void pesoAoVivo(double kg, bool estavel);

private:
    void pesoRecebido(const QString& leitura);
    void enviarPesoAoVivo();

    void liberarDispositivos();
    void fecharNaThreadUI(int quais);
    void iniciarRede();
    void pararRede();
    QPointer<TRedeEsteira> rede() const;
    // Runs fn on the conveyor thread and waits for it (never called there).
    void naRede(const std::function<void(TRedeEsteira&)>& fn) const;
    void naRedeSemEsperar(std::function<void(TRedeEsteira&)> fn) const;

    mutable std::mutex m_mutexRede;
    QPointer<TRedeEsteira> m_rede;
    QThread* m_threadRede = nullptr;
    std::function<void(const QString&)> m_log;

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

    // The live weight's own decoder (with its network accumulator) and pacing.
    TBalanca m_balancaAoVivo;
    QElapsedTimer m_desdeEnvio;
    QTimer* m_timerAoVivo = nullptr;
    double m_kgPendente = 0;
    bool m_estavelPendente = false;
};

}  // namespace vorka
