/*
 * Runs an OPC UA client link over a non-blocking TCP socket: hello and acknowledge, secure
 * channel, session, then browse, read and write calls. Public calls take one timed lock and one
 * deadline that covers all their steps, so requests go out one at a time and the helpers below
 * them expect the lock to be held. A request body passes through Chamar to Enviar, which cuts it
 * into chunks; Receber joins the answer's chunks, and Chamar checks the response header before the
 * caller decodes the rest. Transport failures and malformed messages close the socket, and a new
 * Conectar is then needed.
 */
#include "opc/ua_cliente.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace vorka::opc {

namespace {
const char* const kPoliticaNenhuma = "http://opcfoundation.org/UA/SecurityPolicy#None";
// Top bit of a status code, set for the bad severities: 0x80000000 and above fail a call, while an
// uncertain 0x40000000 passes.
constexpr uint32_t kBitRuim = 0x80000000u;

// Milliseconds left until the deadline, in the form poll takes. A past deadline gives 0 rather
// than a negative number, which poll would take as waiting forever; the 60000 cap keeps the cast
// to int in range and limits a single wait to one minute.
int Restante(std::chrono::steady_clock::time_point prazo) {
    const auto r = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
    return r <= 0 ? 0 : int(std::min<long long>(r, 60000));
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}
}  // namespace

std::optional<Endereco> LerEndereco(const std::string& url) {
    const std::string prefixo = "opc.tcp://";
    if (url.size() <= prefixo.size()) return std::nullopt;
    // The prefix matches in any letter case. The cast matters because tolower is undefined for
    // negative char values.
    for (size_t k = 0; k < prefixo.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(url[k])) != prefixo[k]) return std::nullopt;
    std::string resto = url.substr(prefixo.size());
    Endereco e;
    const auto barra = resto.find('/');
    if (barra != std::string::npos) {
        e.caminho = resto.substr(barra);
        resto.resize(barra);
    }
    // A bracketed IPv6 host has colons of its own, so the port is looked for only after the
    // closing bracket, and anything there other than a colon is refused.
    if (!resto.empty() && resto.front() == '[') {
        const auto f = resto.find(']');
        if (f == std::string::npos) return std::nullopt;
        e.host = resto.substr(1, f - 1);
        resto.erase(0, f + 1);
        if (!resto.empty() && resto.front() != ':') return std::nullopt;
        if (!resto.empty()) e.porta = resto.substr(1);
    } else {
        const auto dp = resto.rfind(':');
        e.host = resto.substr(0, dp);
        if (dp != std::string::npos) e.porta = resto.substr(dp + 1);
    }
    if (e.porta.empty()) e.porta = "4840";
    // The length and digit tests come before stoi, which would throw on letters or on a number too
    // big for int. Five digits still allow 70000, hence the range test.
    if (e.host.empty() || e.porta.size() > 5 || e.porta.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(e.porta) == 0 || std::stoi(e.porta) > 65535)
        return std::nullopt;
    return e;
}

// Cuts a body into chunks that each fit the peer's buffer, with the headers counted in. With a
// limit of 65536 and a 4-byte security header the overhead is 24, leaving 65512 per chunk: a
// 70000-byte body becomes a 'C' chunk of 65512 body bytes and an 'F' chunk of 4488.
std::vector<Bytes> Fragmentar(const char* tipo, uint32_t canal, const Bytes& cabecalhoSeguranca, const Bytes& corpo,
                              uint32_t tamanhoMaximo, uint32_t& sequencia, uint32_t pedido) {
    const size_t sobra = kTamanhoCabecalho + 4 + cabecalhoSeguranca.size() + 8;
    // Equality is refused too: with no room for body bytes the loop below would never advance, and
    // a smaller limit would wrap the unsigned subtraction.
    if (tamanhoMaximo <= sobra) throw EOpc("peer buffer too small");
    const size_t porParte = tamanhoMaximo - sobra;
    std::vector<Bytes> partes;
    size_t pos = 0;
    // The body runs at least once, so an empty message still produces one final chunk.
    do {
        const size_t n = std::min(porParte, corpo.size() - pos);
        const bool ultima = pos + n == corpo.size();
        Escritor w;
        w.b = {uint8_t(tipo[0]), uint8_t(tipo[1]), uint8_t(tipo[2]), uint8_t(ultima ? 'F' : 'C'), 0, 0, 0, 0};
        w.U32(canal);
        w.Acrescentar(cabecalhoSeguranca);
        // The sequence number grows with every chunk and carries on into the next message through
        // the reference, while the request id stays the same across the chunks of one message.
        w.U32(sequencia++);
        w.U32(pedido);
        w.b.insert(w.b.end(), corpo.begin() + pos, corpo.begin() + pos + n);
        const uint32_t total = uint32_t(w.b.size());
        // The size is known only once the chunk is complete, so the four zero bytes left in the
        // header are filled now, low byte first: 65536 becomes 00 00 01 00.
        for (int k = 0; k < 4; ++k) w.b[4 + k] = uint8_t(total >> (8 * k));
        partes.push_back(std::move(w.b));
        pos += n;
    } while (pos < corpo.size());
    return partes;
}

Cliente::Cliente(OpcoesCliente o) : m_opcoes(o) {}

// An exception leaving a destructor would end the process, so failures while closing are dropped
// here.
Cliente::~Cliente() {
    try {
        Fechar();
    } catch (...) {
    }
}

// Waiting for the lock spends the same deadline as the call itself, so a caller queued behind a
// slow request does not get extra time afterwards.
std::unique_lock<TravaComPrazo> Cliente::Travar(Prazo prazo) {
    std::unique_lock<TravaComPrazo> l(m_mutex, std::defer_lock);
    if (!l.try_lock_until(prazo)) throw EOpc("time-out waiting for the link");
    return l;
}

void Cliente::FecharSocket() {
    // The exchange hands the descriptor to a single caller, so a second or concurrent call gets -1
    // and cannot close the same number twice.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) ::close(fd);
    m_sessao = false;
}

// Works without the lock, because its purpose is to wake the thread that holds it. shutdown makes
// a pending poll or recv return but keeps the descriptor open; the woken call then fails and
// closes it through its own error path.
void Cliente::Interromper() {
    const int fd = m_fd.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Tries each resolved address, IPv4 or IPv6, in the resolver's order until one connects. They
// share the deadline, so a silent first address can use up the time of the later ones. On failure
// the exception carries the error of the last address tried.
void Cliente::AbrirSocket(const Endereco& e, Prazo prazo) {
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (const int r = ::getaddrinfo(e.host.c_str(), e.porta.c_str(), &dica, &lista); r != 0)
        throw EOpc("unknown host " + e.host + ": " + gai_strerror(r));
    std::string erro = "no address";
    for (addrinfo* a = lista; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            r = ::poll(&p, 1, Restante(prazo));
            if (r == 1) {
                // Writable does not mean connected: a refused connection also ends the poll, and
                // only SO_ERROR tells the two apart.
                int so = 0;
                socklen_t n = sizeof so;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &n);
                r = so == 0 ? 0 : -1;
                errno = so;
            } else {
                // A poll that times out returns 0 without setting errno, so the reason for the
                // message is set by hand.
                errno = r == 0 ? ETIMEDOUT : errno;
                r = -1;
            }
        }
        if (r == 0) {
            // Requests are small and each waits for its answer, so Nagle's algorithm would only
            // add delay.
            int um = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            m_fd = fd;
            ::freeaddrinfo(lista);
            return;
        }
        // The text is taken before close, which may overwrite errno.
        erro = std::strerror(errno ? errno : ETIMEDOUT);
        ::close(fd);
        if (Restante(prazo) == 0) break;
    }
    ::freeaddrinfo(lista);
    throw EOpc("cannot connect to " + e.host + ":" + e.porta + ": " + erro);
}

// Sends first and polls only when the socket takes nothing more. The descriptor is read again on
// each pass, so a link closed meanwhile is noticed; an interrupted call goes round again with the
// time that is left.
void Cliente::EnviarTudo(const uint8_t* p, size_t n, Prazo prazo) {
    while (n > 0) {
        const int fd = m_fd.load();
        if (fd < 0) throw EOpc("link closed");
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would kill the process.
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r > 0) {
            p += r;
            n -= size_t(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw EOpc(std::string("send: ") + std::strerror(errno));
        pollfd pf{fd, POLLOUT, 0};
        const int t = Restante(prazo);
        if (t == 0 || ::poll(&pf, 1, t) == 0) throw EOpc("time-out sending");
    }
}

// Fills exactly n bytes or throws; with n = 0 it returns at once, as for a chunk with nothing
// after its header.
void Cliente::ReceberTudo(uint8_t* p, size_t n, Prazo prazo) {
    while (n > 0) {
        const int fd = m_fd.load();
        if (fd < 0) throw EOpc("link closed");
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r > 0) {
            p += r;
            n -= size_t(r);
            continue;
        }
        // Zero from recv is the peer's orderly end of stream, not a lack of data, so waiting
        // longer would be useless.
        if (r == 0) throw EOpc("the server closed the link");
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw EOpc(std::string("recv: ") + std::strerror(errno));
        pollfd pf{fd, POLLIN, 0};
        const int t = Restante(prazo);
        if (t == 0 || ::poll(&pf, 1, t) == 0) throw EOpc("time-out waiting for the server");
    }
}

// OPN chunks carry the policy name and two null strings for the certificate fields, since no
// security is used; other types carry the current token id. Chunks are sized by the receive buffer
// the server announced in its acknowledge, not by the client's own limits.
void Cliente::Enviar(const char* tipo, const Bytes& corpo, uint32_t pedido, Prazo prazo) {
    Escritor seg;
    if (std::strcmp(tipo, "OPN") == 0) {
        seg.Str(kPoliticaNenhuma);
        seg.Str(Texto());
        seg.Str(Texto());
    } else {
        seg.U32(m_token.token);
    }
    for (const Bytes& parte : Fragmentar(tipo, m_token.canal, seg.b, corpo, m_par.recepcao, m_sequencia, pedido))
        EnviarTudo(parte.data(), parte.size(), prazo);
}

// Collects the chunks that bear this request id until the final one and returns their bodies
// joined. An ERR message ends the wait whatever the request, since it concerns the whole link.
Bytes Cliente::Receber(uint32_t pedido, Prazo prazo) {
    Bytes corpo;
    uint32_t partes = 0;
    for (;;) {
        uint8_t cab[kTamanhoCabecalho];
        ReceberTudo(cab, sizeof cab, prazo);
        const Cabecalho c = LerCabecalho(cab);
        // Checked before the allocation, so a size sent by the peer cannot demand more memory than
        // the receive buffer. The subtraction below cannot wrap because LerCabecalho refuses sizes
        // under 8.
        if (c.tamanho > m_opcoes.limites.recepcao) throw EOpc("chunk larger than the receive buffer");
        Bytes resto(c.tamanho - kTamanhoCabecalho);
        ReceberTudo(resto.data(), resto.size(), prazo);
        Leitor r(resto);
        if (c.tipo == "ERR") {
            const auto [status, motivo] = LerErro(r);
            throw EOpc("server error " + Hex(status) + ": " + motivo, status);
        }
        if (c.tipo != "MSG" && c.tipo != "OPN") throw EOpc("unexpected message " + c.tipo);
        r.U32();   // channel id
        if (c.tipo == "OPN") {
            r.Str();
            r.Str();
            r.Str();
        } else {
            r.U32();   // token id
        }
        r.U32();   // sequence number
        const uint32_t id = r.U32();
        if (id != pedido) {
            // The late answer of a request that timed out: dropped.
            continue;
        }
        // The body of an abort chunk is a status and a reason instead of service data; the chunks
        // gathered so far are discarded with the exception.
        if (c.parte == 'A') {
            const auto [status, motivo] = LerErro(r);
            throw EOpc("server aborted the answer " + Hex(status) + ": " + motivo, status);
        }
        // The reader now stands just past the headers, so its position is where the body starts:
        // offset 16 of the rest for a MSG chunk, after four 32-bit fields.
        corpo.insert(corpo.end(), resto.begin() + long(r.Posicao()), resto.end());
        ++partes;
        if ((m_opcoes.limites.mensagem && corpo.size() > m_opcoes.limites.mensagem) ||
            (m_opcoes.limites.partes && partes > m_opcoes.limites.partes))
            throw EOpc("answer larger than accepted");
        if (c.parte == 'F') return corpo;
    }
}

// Each request takes a new handle and the current authentication token, which is still null until
// the session has been created.
CabecalhoPedido Cliente::NovoCabecalho() {
    CabecalhoPedido c;
    c.autenticacao = m_autenticacao;
    c.handle = m_handle++;
    c.timeoutMs = uint32_t(m_opcoes.timeoutMs);
    return c;
}

// One request and its answer; returns what follows the response header, so callers decode from the
// service's own fields. The caller must hold the lock.
Bytes Cliente::Chamar(Bytes corpo, uint32_t respostaEsperada, Prazo prazo, const char* tipo) {
    if (!Conectado()) throw EOpc("not connected");
    Bytes resposta;
    try {
        const uint32_t pedido = m_pedido++;
        Enviar(tipo, corpo, pedido, prazo);
        resposta = Receber(pedido, prazo);
    } catch (const EBinario& e) {
        FecharSocket();
        throw EOpc(std::string("malformed message: ") + e.what());
    } catch (...) {
        // After a time-out or a broken exchange the stream may stop halfway through a message, so
        // the link is dropped rather than reused.
        FecharSocket();
        throw;
    }
    try {
        Leitor r(resposta);
        uint32_t tipoResposta = 0;
        const CabecalhoResposta h = LerCabecalhoResposta(r, tipoResposta);
        // A service fault arrives in a complete, well-formed answer, so it is thrown with its
        // status but the socket stays open for the next call.
        if (tipoResposta == ids::ServiceFault || (h.resultado & kBitRuim))
            throw EOpc("service fault " + Hex(h.resultado), h.resultado);
        if (tipoResposta != respostaEsperada) throw EOpc("unexpected answer type " + std::to_string(tipoResposta));
        return Bytes(resposta.begin() + long(r.Posicao()), resposta.end());
    } catch (const EBinario& e) {
        FecharSocket();
        throw EOpc(std::string("malformed answer: ") + e.what());
    }
}

void Cliente::AbrirCanal(bool renovar, Prazo prazo) {
    const Bytes corpo = PedidoAbrirCanal(NovoCabecalho(), renovar, m_opcoes.vidaTokenMs);
    Bytes r = Chamar(corpo, ids::OpenSecureChannelResponse, prazo, "OPN");
    try {
        Leitor l(r);
        const TokenCanal t = LerRespostaAbrirCanal(l);
        if (renovar && t.canal != m_token.canal) throw EOpc("renewal changed the channel");
        m_token = t;
        // A lifetime of 0 would make the three-quarters limit 0 as well, and every later call
        // would renew the channel first.
        if (m_token.vidaMs == 0) m_token.vidaMs = m_opcoes.vidaTokenMs;
        m_tokenEm = Relogio::now();
        if (renovar) ++m_renovacoes;
    } catch (const EBinario& e) {
        FecharSocket();
        throw EOpc(std::string("malformed channel answer: ") + e.what());
    }
}

void Cliente::RenovarSeNecessario(Prazo prazo) {
    // Renewed at three quarters of the token's lifetime, so it never lapses
    // while the link is in use.
    const auto idade = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - m_tokenEm).count();
    // For a lifetime of 3600000 ms the renewal starts at 2700000. The wide cast comes first
    // because tripling a large 32-bit lifetime would wrap.
    if (idade >= (long long)m_token.vidaMs * 3 / 4) AbrirCanal(true, prazo);
}

// Drops any earlier link, then runs hello, channel, session creation and activation in that order,
// each needing ids from the step before. A malformed address also leaves the client disconnected,
// since the old socket is closed before parsing.
void Cliente::Conectar(const std::string& url) {
    const Prazo prazo = NovoPrazo();
    auto trava = Travar(prazo);
    FecharSocket();
    const auto e = LerEndereco(url);
    if (!e) throw EOpc("malformed server address: " + url);
    m_url = url;
    // State of the previous link must not leak into the new one: the first OPN goes out with
    // channel 0 and the session request with a null authentication token.
    m_token = {};
    m_autenticacao = {};
    m_sequencia = 1;
    try {
        AbrirSocket(*e, prazo);
        const Bytes hello = MensagemHello(m_opcoes.limites, url);
        EnviarTudo(hello.data(), hello.size(), prazo);
        uint8_t cab[kTamanhoCabecalho];
        ReceberTudo(cab, sizeof cab, prazo);
        const Cabecalho c = LerCabecalho(cab);
        if (c.tamanho > 4096) throw EOpc("acknowledge too large");
        Bytes resto(c.tamanho - kTamanhoCabecalho);
        ReceberTudo(resto.data(), resto.size(), prazo);
        Leitor r(resto);
        if (c.tipo == "ERR") {
            const auto [status, motivo] = LerErro(r);
            throw EOpc("server refused the hello " + Hex(status) + ": " + motivo, status);
        }
        if (c.tipo != "ACK") throw EOpc("no acknowledge from the server");
        m_par = LerAck(r);
        AbrirCanal(false, prazo);
        Bytes s = Chamar(PedidoCriarSessao(NovoCabecalho(), url, m_opcoes.timeoutSessaoMs), ids::CreateSessionResponse, prazo);
        Leitor rs(s);
        const Sessao sessao = LerRespostaCriarSessao(rs);
        m_autenticacao = sessao.autenticacao;
        const std::string politica = sessao.politicaAnonima.empty() ? std::string("anonymous") : sessao.politicaAnonima;
        Chamar(PedidoAtivarSessao(NovoCabecalho(), politica), ids::ActivateSessionResponse, prazo);
        // Set only after activation succeeds; Fechar relies on it to decide whether there is a
        // session to close.
        m_sessao = true;
    } catch (const EBinario& ex) {
        FecharSocket();
        throw EOpc(std::string("malformed message: ") + ex.what());
    } catch (...) {
        FecharSocket();
        throw;
    }
}

// Walks the address space breadth first from the Objects folder, collecting variables and queueing
// objects. Stops at maximo variables, at 1000 browsed nodes or when the queue is empty. Objects on
// levels 0 to 3 are browsed, and variables are not searched for children.
std::vector<Referencia> Cliente::Variaveis(size_t maximo) {
    const Prazo prazo = NovoPrazo();
    auto trava = Travar(prazo);
    RenovarSeNecessario(prazo);
    std::vector<Referencia> variaveis;
    std::deque<std::pair<NodeId, int>> fila{{NodeId::Num(ids::ObjectsFolder), 0}};
    std::set<std::string> vistos;
    constexpr int kProfundidade = 4;
    constexpr size_t kMaxNos = 1000;
    while (!fila.empty() && variaveis.size() < maximo && vistos.size() < kMaxNos) {
        // Copied, not bound by reference, because pop_front destroys the element.
        const auto [no, nivel] = fila.front();
        fila.pop_front();
        // Nodes can refer back to one another; browsing each only once keeps a cycle from
        // repeating.
        if (!vistos.insert(no.Texto()).second) continue;
        Bytes r = Chamar(PedidoNavegar(NovoCabecalho(), {no}, 0), ids::BrowseResponse, prazo);
        try {
            Leitor l(r);
            auto resultados = LerResultadosNavegacao(l);
            while (!resultados.empty()) {
                ResultadoNavegacao res = std::move(resultados.front());
                for (const Referencia& ref : res.referencias) {
                    if (ref.no.ns == 0) continue;   // the server's own nodes
                    if (ref.classe == 2 && variaveis.size() < maximo) variaveis.push_back(ref);
                    else if (ref.classe == 1 && nivel + 1 < kProfundidade) fila.emplace_back(ref.no, nivel + 1);
                }
                if (!res.continuacao || res.continuacao->empty()) break;
                // Once enough variables are found the continuation point is still sent back, with
                // the release flag, so the server can free it; that answer holds nothing to read.
                const bool liberar = variaveis.size() >= maximo;
                Bytes mais = Chamar(PedidoNavegarMais(NovoCabecalho(), {*res.continuacao}, liberar), ids::BrowseNextResponse, prazo);
                if (liberar) break;
                Leitor lm(mais);
                resultados = LerResultadosNavegacao(lm);
            }
        } catch (const EBinario& e) {
            FecharSocket();
            throw EOpc(std::string("malformed browse answer: ") + e.what());
        }
    }
    return variaveis;
}

std::vector<DataValue> Cliente::Ler(const std::vector<std::pair<NodeId, uint32_t>>& itens) {
    const Prazo prazo = NovoPrazo();
    auto trava = Travar(prazo);
    RenovarSeNecessario(prazo);
    Bytes r = Chamar(PedidoLer(NovoCabecalho(), itens), ids::ReadResponse, prazo);
    try {
        Leitor l(r);
        auto v = LerResultadosLeitura(l);
        // Results are matched to the requested items by position, so a different count would
        // attach values to the wrong nodes.
        if (v.size() != itens.size()) throw EOpc("read answered another number of values");
        return v;
    } catch (const EBinario& e) {
        FecharSocket();
        throw EOpc(std::string("malformed read answer: ") + e.what());
    }
}

// Returns the server's status for the single write. A rejected value is therefore a return code,
// while exceptions mean that the call itself failed.
uint32_t Cliente::Escrever(const NodeId& no, const Variant& valor) {
    const Prazo prazo = NovoPrazo();
    auto trava = Travar(prazo);
    RenovarSeNecessario(prazo);
    Bytes r = Chamar(PedidoEscrever(NovoCabecalho(), no, valor), ids::WriteResponse, prazo);
    try {
        Leitor l(r);
        const auto v = LerResultadosEscrita(l);
        if (v.size() != 1) throw EOpc("write answered another number of results");
        return v.front();
    } catch (const EBinario& e) {
        FecharSocket();
        throw EOpc(std::string("malformed write answer: ") + e.what());
    }
}

void Cliente::Fechar() {
    // Bounded: a call stuck on a silent server is woken first.
    const Prazo prazo = NovoPrazo();
    std::unique_lock<TravaComPrazo> l(m_mutex, std::defer_lock);
    // With a timeoutMs of 5000 the running call gets 2501 ms to finish by itself before its socket
    // is shut down; if the lock is still not free by the deadline, nothing is closed here.
    if (!l.try_lock_for(std::chrono::milliseconds(m_opcoes.timeoutMs / 2 + 1))) {
        Interromper();
        if (!l.try_lock_until(prazo)) return;
    }
    if (!Conectado()) return;
    try {
        if (m_sessao) Chamar(PedidoFecharSessao(NovoCabecalho()), ids::CloseSessionResponse, prazo);
    } catch (...) {
    }
    try {
        // Tested again because a failed session close has already dropped the socket inside
        // Chamar.
        if (Conectado()) {
            const uint32_t pedido = m_pedido++;
            // Sent without Chamar, since a CLO message gets no answer to wait for.
            Enviar("CLO", PedidoFecharCanal(NovoCabecalho()), pedido, prazo);
        }
    } catch (...) {
    }
    FecharSocket();
}

}  // namespace vorka::opc
