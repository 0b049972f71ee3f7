#pragma once
// A small HTTP/1.1 server for the station's metrics and health: GET only,
// one request per connection (answered with "Connection: close"), on the
// thread that owns it (the station's main thread: no thread of its own, no
// polling; a timer per open connection only).
//
// Why not a library: prometheus-cpp brings its own civetweb server and
// threads, and Qt HTTP Server (6.4 in Debian) is a tech preview whose
// routing is more than two fixed paths need. A request head read on a
// QTcpSocket, with hard bounds, is a few dozen lines and fits the event loop.
//
// Bounds: a request head of at most kMaximoCabecalho bytes (431 beyond), a
// whole request within the time-out from the first byte on (a slow client
// gets 408 and the connection closes), at most kMaximoConexoes open at once
// (more are closed at once). A bad request line gets 400, another method
// than GET or HEAD 405, an unknown path 404; a body is never read.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace vorka::estacao {

struct TRespostaHttp {
    int status = 200;
    QByteArray tipo = "text/plain; charset=utf-8";
    QByteArray corpo;
};

class TServidorHttp : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaximoCabecalho = 8192;
    static constexpr int kMaximoConexoes = 32;
    static constexpr int kDemoraFechamentoMs = 1000;

    // `caminhos`: the answer of each path (the query string left out).
    using TRota = std::function<TRespostaHttp()>;
    explicit TServidorHttp(QHash<QByteArray, TRota> caminhos, int limiteMs = 5000, QObject* pai = nullptr);
    ~TServidorHttp() override;

    bool Ouvir(const QHostAddress& endereco, quint16 porta, QString* erro);
    quint16 Porta() const;

    // "9464" (loopback) or "host:port" / "[v6]:port"; false when it is neither.
    static bool LerEndereco(const QString& texto, QHostAddress& endereco, quint16& porta);
    static QByteArray TextoStatus(int status);

private:
    void NovaConexao();
    void Ler(QTcpSocket* s);
    void Responder(QTcpSocket* s, const TRespostaHttp& r, bool semCorpo = false);
    void Fechar(QTcpSocket* s);

    struct TConexao {
        QByteArray recebido;
        QTimer* prazo = nullptr;
        bool respondida = false;
        bool demorando = false;   // answered, reading what still comes before closing
    };
    QHash<QByteArray, TRota> m_caminhos;
    int m_limiteMs;
    QTcpServer* m_servidor;
    QHash<QTcpSocket*, TConexao> m_conexoes;
};

}  // namespace vorka::estacao
