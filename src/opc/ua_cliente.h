#pragma once
// OPC UA client over TCP (opc.tcp): one secure channel with security policy
// None, one anonymous session. Every call ends by its deadline (the request
// time-out, lock wait included); a time-out or a broken stream closes the
// link, so a later call starts from a clean connection. Safe to call from
// several threads: requests are serialised.
#include "opc/ua_binario.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vorka::opc {

struct EOpc : std::runtime_error {
    explicit EOpc(const std::string& m, uint32_t status = 0) : std::runtime_error(m), status(status) {}
    uint32_t status;
};

// A lock that can be waited for with a deadline (as std::timed_mutex), made
// of a mutex and a condition variable so thread checkers see through it.
class TravaComPrazo {
public:
    template <typename Relogio, typename Duracao>
    bool try_lock_until(const std::chrono::time_point<Relogio, Duracao>& prazo) {
        std::unique_lock l(m_m);
        if (!m_cv.wait_until(l, prazo, [&] { return !m_ocupada; })) return false;
        m_ocupada = true;
        return true;
    }
    template <typename Rep, typename Periodo>
    bool try_lock_for(const std::chrono::duration<Rep, Periodo>& d) {
        return try_lock_until(std::chrono::steady_clock::now() + d);
    }
    void lock() {
        std::unique_lock l(m_m);
        m_cv.wait(l, [&] { return !m_ocupada; });
        m_ocupada = true;
    }
    void unlock() {
        {
            std::lock_guard l(m_m);
            m_ocupada = false;
        }
        m_cv.notify_one();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_ocupada = false;
};

struct OpcoesCliente {
    int timeoutMs = 3000;
    uint32_t vidaTokenMs = 600000;      // requested secure channel token lifetime
    double timeoutSessaoMs = 3600000;   // requested session time-out
    Limites limites{65536, 65536, 16u << 20, 4096};   // what this client accepts
};

struct Endereco {
    std::string host, porta, caminho;
};
// opc.tcp://host[:port][/path] (port 4840 when none); nullopt when malformed.
std::optional<Endereco> LerEndereco(const std::string& url);

// Body split into the chunks a message of `tipo` needs for a peer that takes
// at most `tamanhoMaximo` bytes per chunk. `cabecalhoSeguranca` follows the
// channel id in every chunk; the sequence numbers start at `sequencia`.
std::vector<Bytes> Fragmentar(const char* tipo, uint32_t canal, const Bytes& cabecalhoSeguranca, const Bytes& corpo,
                              uint32_t tamanhoMaximo, uint32_t& sequencia, uint32_t pedido);

class Cliente {
public:
    explicit Cliente(OpcoesCliente o = {});
    ~Cliente();
    Cliente(const Cliente&) = delete;
    Cliente& operator=(const Cliente&) = delete;

    // Hello, secure channel, session. Throws EOpc.
    void Conectar(const std::string& url);
    bool Conectado() const { return m_fd.load() >= 0; }
    // Variables below the Objects folder outside namespace 0, breadth first,
    // at most `maximo`.
    std::vector<Referencia> Variaveis(size_t maximo);
    std::vector<DataValue> Ler(const std::vector<std::pair<NodeId, uint32_t>>& itens);
    // Status of the write.
    uint32_t Escrever(const NodeId& no, const Variant& valor);
    // Closes session and channel (best effort, bounded) and the socket.
    void Fechar();
    // From another thread: wakes a call blocked on the socket.
    void Interromper();

    const Limites& LimitesPar() const { return m_par; }
    uint32_t Token() const { return m_token.token; }
    int Renovacoes() const { return m_renovacoes; }

private:
    using Relogio = std::chrono::steady_clock;
    using Prazo = Relogio::time_point;
    Prazo NovoPrazo() const { return Relogio::now() + std::chrono::milliseconds(m_opcoes.timeoutMs); }
    std::unique_lock<TravaComPrazo> Travar(Prazo prazo);

    void AbrirSocket(const Endereco& e, Prazo prazo);
    void EnviarTudo(const uint8_t* p, size_t n, Prazo prazo);
    void ReceberTudo(uint8_t* p, size_t n, Prazo prazo);
    void Enviar(const char* tipo, const Bytes& corpo, uint32_t pedido, Prazo prazo);
    // One whole message for `pedido` (chunks joined, other requests' answers dropped).
    Bytes Receber(uint32_t pedido, Prazo prazo);
    // Request/response; the reader is positioned after the response header.
    Bytes Chamar(Bytes corpo, uint32_t respostaEsperada, Prazo prazo, const char* tipo = "MSG");
    void AbrirCanal(bool renovar, Prazo prazo);
    void RenovarSeNecessario(Prazo prazo);
    void FecharSocket();
    CabecalhoPedido NovoCabecalho();

    OpcoesCliente m_opcoes;
    TravaComPrazo m_mutex;
    std::atomic<int> m_fd{-1};
    std::string m_url;
    Limites m_par;
    TokenCanal m_token;
    Relogio::time_point m_tokenEm{};
    NodeId m_autenticacao;
    uint32_t m_sequencia = 1, m_pedido = 1, m_handle = 1;
    std::atomic<int> m_renovacoes{0};
    bool m_sessao = false;
};

}  // namespace vorka::opc
