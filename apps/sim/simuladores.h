#pragma once
// Devices that a station talks to, played by real programs: a serial barcode
// reader, a serial scale, a network scale and a raw TCP label printer. Used by
// vorka_sim (demo plant) and by the tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <unordered_map>

class QSqlDatabase;

namespace vorka::sim {

// Where the simulators report (one line per event); stdout by default.
using Relato = std::function<void(const QString&)>;
void RelatoPadrao(const QString& linha);

// "\r", "\n", "\t", "\\" and "\xNN" of a command-line text turned into bytes.
QByteArray DesfazerEscapes(const QString& texto);

// Layout of one scale reading: start character, a body with a stability
// character and a fixed-width weight field of whole units of the last
// decimal place, end character. The defaults are the demo station's scale.
struct FormatoBalanca {
    int inicio = 2;             // character code, 0 = none
    int fim = 13;               // character code, 0 = none
    int posicaoEstab = 1;       // 1-based, 0 = no stability character
    char caracterEstavel = 'S';
    char caracterInstavel = ' ';
    int posicaoPeso = 2;        // 1-based
    int tamanhoPeso = 6;
    int decimais = 3;
};

// One framed reading. Weights below zero read as zero; weights beyond the
// field's width read as the field's largest value.
QByteArray LeituraBalanca(const FormatoBalanca& f, double kg, bool estavel = true);

// The layout of a station's scale item as the plant database configures it
// (item 0 = the station's default item). False with a reason when missing.
bool CarregarFormatoBalanca(QSqlDatabase& db, const QString& estacao, int empresa, int item, FormatoBalanca& f,
                            QString& erro);

// Opens a database from postgresql://user@host:port/db[?host=/socket/dir];
// the password, if any, comes from PGPASSWORD.
bool AbrirBanco(const QString& url, const QString& nomeConexao, QSqlDatabase& db, QString& erro);

// The 25-character pre-label code: product code (9 digits), pre-label (10
// digits), temperature mark, line-type mark, one unread character, pieces
// (2 digits) and the separator.
QString CodigoPreEtiqueta(const QString& codigoProduto, qint64 preEtiqueta, int pecas);

struct Caixa {
    QString codigo;         // what the reader sends (without framing)
    double pesoBruto = 0;   // the product's gross weight, 0 when unknown
    double pesoLiquido = 0; // the product's net weight, 0 when unknown
    QString produto;        // product code
    QString idAlfa;         // the pre-label's alphanumeric code (conveyors)
    int pecas = 10;
};

// What conveyors send: a "Torfresma" conveyor the raw reading (the code and
// the weight in grams + "g"); an "Aplipack" conveyor a fixed-position message
// (alphanumeric pre-label at 3-9, product at 11-16, pieces at 17-19, net
// weight in kg with a point at 21-25).
QString LeituraTorfresma(const Caixa& c, double kg);
QString MensagemAplipack(const Caixa& c, double kgLiquido);

// Boxes to read: a fixed list (cycled), or the free pre-labels of a line in
// the plant database (those without a recorded production entry and without
// a sample to collect), fetched in batches and in id order.
class FontePreEtiquetas {
public:
    explicit FontePreEtiquetas(QStringList codigos);
    FontePreEtiquetas(QString url, int linha, int pecas);
    ~FontePreEtiquetas();

    // False when nothing is available now (reason in `erro`).
    bool Proxima(Caixa& c, QString& erro);

private:
    bool buscar(qint64 aposId, QString& erro);

    QStringList m_codigos;
    int m_indice = 0;
    QString m_url;
    int m_linha = 0;
    int m_pecas = 10;
    QList<std::pair<qint64, Caixa>> m_lote;
    qint64 m_ultimoId = 0;
    QString m_conexao;
};

// Opens a serial port (the device's end of a cable or pseudo-terminal pair)
// raw at the given rate.
bool AbrirSerial(QSerialPort& porta, const QString& caminho, int baud, QString& erro);

// Writes at most this much ahead of a peer that does not read (about two
// readings or codes), so an unread port neither grows the simulator's memory
// nor hands a station a pile of stale data later: newer data is dropped.
inline constexpr qint64 kLimiteAtraso = 64;

class LeitorSerial : public QObject {
    Q_OBJECT
public:
    LeitorSerial(QByteArray prefixo, QByteArray sufixo, Relato relato, QObject* pai = nullptr);
    bool Abrir(const QString& caminho, int baud, QString& erro);
    // Sends one code framed; false (and nothing sent) when the peer lags.
    bool Enviar(const QString& codigo);
    qint64 Enviados() const { return m_enviados; }

private:
    QSerialPort m_porta;
    QByteArray m_prefixo, m_sufixo;
    Relato m_relato;
    qint64 m_enviados = 0;
};

// Streams the current reading every `intervaloMs` and answers whatever it
// receives (a request such as ENQ) with the current reading at once.
class BalancaSerial : public QObject {
    Q_OBJECT
public:
    BalancaSerial(FormatoBalanca f, int intervaloMs, Relato relato, QObject* pai = nullptr);
    bool Abrir(const QString& caminho, int baud, QString& erro);
    void DefinirPeso(double kg, bool estavel = true);
    double Peso() const { return m_peso; }

private:
    void enviar();

    QSerialPort m_porta;
    FormatoBalanca m_formato;
    QTimer m_timer;
    Relato m_relato;
    double m_peso = 0;
    bool m_estavel = true;
};

// A scale on the network: a TCP server that streams the current reading to
// every connected client.
class BalancaRede : public QObject {
    Q_OBJECT
public:
    BalancaRede(FormatoBalanca f, int intervaloMs, Relato relato, QObject* pai = nullptr);
    bool Ouvir(const QHostAddress& endereco, quint16 porta, QString& erro);
    quint16 Porta() const { return m_servidor.serverPort(); }
    void DefinirPeso(double kg, bool estavel = true);

    static constexpr int kMaxClientes = 8;

private:
    void novoCliente();
    void enviar();

    QTcpServer m_servidor;
    QList<QPointer<QTcpSocket>> m_clientes;
    FormatoBalanca m_formato;
    QTimer m_timer;
    Relato m_relato;
    double m_peso = 0;
    bool m_estavel = true;
};

// A raw label printer (port 9100 style): every connection is one job, stored
// whole as job-NNNNNN.prn in the folder when the sender closes it (or after
// `ociosoMs` without data); one report line per job. A job with ZPL labels
// also gets their pictures, job-NNNNNN.png (job-NNNNNN-2.png, … for more).
class ImpressoraRede : public QObject {
    Q_OBJECT
public:
    ImpressoraRede(QString pasta, qint64 maxBytes, int ociosoMs, Relato relato, QObject* pai = nullptr);
    ~ImpressoraRede() override;
    bool Ouvir(const QHostAddress& endereco, quint16 porta, QString& erro);
    quint16 Porta() const { return m_servidor.serverPort(); }
    int Trabalhos() const { return m_numero; }
    // Resolution of the pictures drawn beside the ZPL jobs (0: none).
    void DefinirDpi(int dpi) { m_dpi = dpi; }

    static constexpr int kMaxConexoes = 16;

private:
    struct Trabalho {
        std::unique_ptr<QFile> arquivo;
        qint64 bytes = 0;
        bool cortado = false;
        QTimer* ocioso = nullptr;
    };
    void novaConexao();
    void ler(QTcpSocket* s);
    void concluir(QTcpSocket* s);
    void desenhar(const QString& job, int numero);

    QTcpServer m_servidor;
    QString m_pasta;
    qint64 m_maxBytes;
    int m_ociosoMs;
    Relato m_relato;
    int m_numero = 0;
    int m_dpi = 203;
    std::unordered_map<QTcpSocket*, Trabalho> m_trabalhos;
};

// A "Torfresma" conveyor: a client of the station's server socket; it
// connects again every 2 s while the station does not listen, and reports
// the station's answers.
class EsteiraTorfresma : public QObject {
    Q_OBJECT
public:
    EsteiraTorfresma(QString host, quint16 porta, Relato relato, QObject* pai = nullptr);
    ~EsteiraTorfresma() override;
    // Bytes around each message, as a gateway frames it (none by default).
    void DefinirMoldura(QByteArray prefixo, QByteArray sufixo) {
        m_prefixo = std::move(prefixo);
        m_sufixo = std::move(sufixo);
    }
    // False (nothing sent) when not connected or the station lags.
    bool Enviar(const QString& texto);
    // Answers received so far.
    qint64 Respostas() const { return m_respostas; }

private:
    void conectar();

    qint64 m_respostas = 0;
    QByteArray m_prefixo, m_sufixo;
    QTcpSocket m_socket;
    QString m_host;
    quint16 m_porta;
    QTimer m_reconexao;
    Relato m_relato;
};

// An "Aplipack" conveyor: a server the station connects to; each message,
// ended by CR LF, goes to every connected station.
class EsteiraAplipack : public QObject {
    Q_OBJECT
public:
    EsteiraAplipack(Relato relato, QObject* pai = nullptr);
    bool Ouvir(const QHostAddress& endereco, quint16 porta, QString& erro);
    quint16 Porta() const { return m_servidor.serverPort(); }
    // Bytes around each message (by default none before, CR LF after).
    void DefinirMoldura(QByteArray prefixo, QByteArray sufixo) {
        m_prefixo = std::move(prefixo);
        m_sufixo = std::move(sufixo);
    }
    // Number of stations the message went to.
    int Enviar(const QString& texto);

    static constexpr int kMaxClientes = 8;

private:
    QByteArray m_prefixo, m_sufixo = "\r\n";
    QTcpServer m_servidor;
    QList<QPointer<QTcpSocket>> m_clientes;
    Relato m_relato;
};

// host:port (host optional, loopback by default).
bool LerEndereco(const QString& texto, QHostAddress& endereco, quint16& porta);

}  // namespace vorka::sim
