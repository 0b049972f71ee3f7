// The classic entry points over the OPC UA client: handles for connections,
// groups and items, values as WTVariant.
#include "opc/wtclient.h"

#include "opc/ua_cliente.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

using namespace vorka::opc;

namespace {

constexpr size_t kMaxItensListados = 100;
constexpr auto kIntervaloReconexao = std::chrono::seconds(1);

struct Item {
    NodeId no;
    // WriteOPCItem converts text to this type. AddOPCItem settles it once, so a later change of
    // type on the server is not followed.
    Tipo tipo = Tipo::String;
    int32_t grupo = 0;
};

// State behind one connection handle. `dados` is released before any request goes to the server,
// so calls that need just the tables do not wait for a slow answer.
struct Conexao {
    std::string url;
    int timeoutMs = 3000;
    uint16_t ns = 1;
    // Set by ConnectOPC before other threads can see the connection and not replaced afterwards,
    // so the pointer is read without a lock; Cliente serialises the requests itself.
    std::unique_ptr<Cliente> cliente;
    TravaComPrazo religar;                          // one reconnection at a time
    // Guarded by `religar`, except in ConnectOPC, where the connection is not yet shared.
    std::chrono::steady_clock::time_point ultimaTentativa{};
    std::mutex dados;                               // the tables below
    bool listou = false;
    std::vector<std::string> nomes;
    std::map<int32_t, bool> grupos;
    std::map<int32_t, Item> itens;
    // Groups and items draw on this one counter, so a group handle never equals an item handle of
    // the same connection: group 1, items 2 and 3, next group 4.
    int32_t proximo = 1;
};

// Guards the four globals below. It is held for look-ups and table changes, not while talking to a
// server, so one slow connection does not stall the others.
std::mutex g_mutex;
std::map<int32_t, std::shared_ptr<Conexao>> g_conexoes;
int32_t g_proxima = 1;
int g_timeoutMs = 3000;
uint16_t g_ns = 1;

// Null for an unknown handle. The caller gets its own reference, copied under the lock, so
// DisconnectOPC on another thread cannot destroy the connection in the middle of a call.
std::shared_ptr<Conexao> Achar(int32_t h) {
    std::lock_guard l(g_mutex);
    const auto it = g_conexoes.find(h);
    return it == g_conexoes.end() ? nullptr : it->second;
}

// Connected, or connected again after the server dropped the link.
void Garantir(Conexao& c) {
    if (c.cliente->Conectado()) return;
    std::unique_lock<TravaComPrazo> l(c.religar, std::defer_lock);
    if (!l.try_lock_for(std::chrono::milliseconds(c.timeoutMs))) throw EOpc("time-out waiting for the link");
    // Another thread may have restored the link while this one waited for the lock.
    if (c.cliente->Conectado()) return;
    const auto agora = std::chrono::steady_clock::now();
    // After an attempt at 10.0 s, a call at 10.4 s fails at once and one at 11.0 s tries again.
    // The time is stored before connecting, so failed attempts count too.
    if (agora - c.ultimaTentativa < kIntervaloReconexao) throw EOpc("server not connected");
    c.ultimaTentativa = agora;
    c.cliente->Conectar(c.url);
}

// Hands out a copy, so the caller can go to the server without holding `dados` even if the item is
// removed meanwhile. An item asked for through the wrong group counts as not found.
std::optional<Item> AcharItem(Conexao& c, int32_t grupo, int32_t item) {
    std::lock_guard l(c.dados);
    const auto it = c.itens.find(item);
    if (it == c.itens.end() || it->second.grupo != grupo) return std::nullopt;
    return it->second;
}

// Only names starting with "ns=" or "i=" that also parse are taken as node ids. "s=Nivel"
// therefore stays a plain string identifier in namespace `ns`.
NodeId NoDoNome(const std::string& nome, uint16_t ns) {
    if (auto n = NodeId::Ler(nome); n && nome.find('=') != std::string::npos && (nome.rfind("ns=", 0) == 0 || nome.rfind("i=", 0) == 0))
        return *n;
    return NodeId::Str(nome, ns);
}

// Inverse of NoDoNome. A bare text that would itself parse as a node id is given in full form,
// otherwise AddOPCItem could resolve it to a different node.
std::string NomeDoNo(const NodeId& n, uint16_t ns) {
    if (n.ns == ns && n.forma == NodeId::Forma::Texto && !NodeId::Ler(n.texto)) return n.texto;
    return n.Texto();
}

// The top two bits of a status code carry its severity: 0x40000000 gives 1, uncertain (64);
// 0x80000000 gives 2, bad (0).
int32_t Qualidade(uint32_t status) {
    switch (status >> 30) {
        case 0: return WT_QUALIDADE_BOA;
        case 1: return WT_QUALIDADE_INCERTA;
        default: return WT_QUALIDADE_RUIM;
    }
}

void Texto(WTVariant& v, const std::string& s) {
    v.tipo = WT_VT_BSTR;
    // One byte is kept for the NUL: a 300-byte string is cut to 255 and `bytes` says 255.
    const size_t n = std::min(s.size(), size_t(WT_TEXTO_MAX - 1));
    std::memcpy(v.texto, s.data(), n);
    v.texto[n] = '\0';
    v.bytes = int32_t(n);
}

double DataVB(uint64_t arquivo);

void ParaWT(const Variant& u, WTVariant& v) {
    // Zeroing also sets WT_VT_EMPTY, which is what arrays and unmapped types return.
    std::memset(&v, 0, sizeof v);
    if (u.matriz) return;
    switch (u.tipo) {
        case Tipo::Boolean: v.tipo = WT_VT_BOOL; v.inteiro = u.i ? 1 : 0; return;
        case Tipo::SByte:
        case Tipo::Byte:
        case Tipo::Int16:
        case Tipo::UInt16:
        case Tipo::Int32:
        case Tipo::UInt32:
        case Tipo::Int64:
        case Tipo::UInt64: v.tipo = WT_VT_I8; v.inteiro = u.i; return;
        case Tipo::Float:
        case Tipo::Double: v.tipo = WT_VT_R8; v.real = u.d; return;
        case Tipo::DateTime: v.tipo = WT_VT_DATE; v.real = DataVB(uint64_t(u.i)); return;
        case Tipo::String:
        case Tipo::LocalizedText:
        case Tipo::ByteString:
        case Tipo::XmlElement: Texto(v, u.s); return;
        default: return;
    }
}

std::string TextoDe(const WTVariant& v) {
    switch (v.tipo) {
        // strnlen stops at the end of the array when the caller left no NUL in it.
        case WT_VT_BSTR: return std::string(v.texto, strnlen(v.texto, WT_TEXTO_MAX));
        case WT_VT_BOOL: return v.inteiro ? "1" : "0";
        case WT_VT_I8: return std::to_string(v.inteiro);
        case WT_VT_R8: {
            // std::to_string would keep just six decimals, turning 0.0000001 into 0.000000.
            Variant u;
            u.tipo = Tipo::Double;
            u.d = v.real;
            return VariantParaTexto(u);
        }
        default: return std::string();
    }
}

double DataVB(uint64_t arquivo) {
    constexpr int64_t kDe1601A1970 = 116444736000000000LL;
    // Subtracting as integers first keeps the 100 ns digits that a double of the full count would
    // lose.
    const double segundos = double(int64_t(arquivo) - kDe1601A1970) / 1e7;
    // floor, not truncation, so that times before 1970 fall in the right second.
    const time_t inteiro = time_t(std::floor(segundos));
    tm local{};
    long desvio = 0;
    // The offset is the one in force at that instant, so daylight saving follows the date
    // converted, not today. At UTC-3 the 1970 epoch gives 25569 - 0.125 = 25568.875. If the
    // conversion fails the result stays in UTC.
    if (localtime_r(&inteiro, &local)) desvio = local.tm_gmtoff;
    // 25569 days from 1899-12-30 to 1970-01-01.
    return (segundos + double(desvio)) / 86400.0 + 25569.0;
}

// Turns every exception into -1, since none may cross the C interface; the entry points can throw
// freely inside.
template <typename F>
int32_t Protegido(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" {

int32_t SetOPCOptions(int32_t timeout_ms, int32_t namespace_indice) {
    if (timeout_ms < 100 || timeout_ms > 60000 || namespace_indice < 0 || namespace_indice > 65535) return -1;
    std::lock_guard l(g_mutex);
    g_timeoutMs = timeout_ms;
    g_ns = uint16_t(namespace_indice);
    return 0;
}

int32_t ConnectOPC(const char* /*maquina*/, const char* servidor, int32_t /*buffer*/) {
    return Protegido([&]() -> int32_t {
        if (!servidor) return -1;
        auto c = std::make_shared<Conexao>();
        c->url = servidor;
        {
            std::lock_guard l(g_mutex);
            c->timeoutMs = g_timeoutMs;
            c->ns = g_ns;
        }
        OpcoesCliente o;
        o.timeoutMs = c->timeoutMs;
        c->cliente = std::make_unique<Cliente>(o);
        // Connects before taking a handle: when this throws, nothing has been registered and the
        // client is destroyed with `c`.
        c->cliente->Conectar(c->url);
        c->ultimaTentativa = std::chrono::steady_clock::now();
        std::lock_guard l(g_mutex);
        if (g_proxima == INT32_MAX) g_proxima = 1;
        const int32_t h = g_proxima++;
        g_conexoes[h] = std::move(c);
        return h;
    });
}

int32_t AddOPCGroup(int32_t conexao, const char* /*nome*/, int32_t* /*taxa*/, float* /*banda_morta*/) {
    return Protegido([&]() -> int32_t {
        auto c = Achar(conexao);
        if (!c) return -1;
        std::lock_guard l(c->dados);
        const int32_t h = c->proximo++;
        c->grupos[h] = true;
        return h;
    });
}

int32_t NumberOfOPCItems(int32_t conexao) {
    const int32_t r = Protegido([&]() -> int32_t {
        auto c = Achar(conexao);
        if (!c) return 0;
        {
            std::lock_guard l(c->dados);
            // The list is fetched once per connection, and an empty one counts as fetched. After a
            // failure `listou` stays false, so the next call asks the server again.
            if (c->listou) return int32_t(c->nomes.size());
        }
        Garantir(*c);
        const auto vars = c->cliente->Variaveis(kMaxItensListados);
        std::lock_guard l(c->dados);
        c->nomes.clear();
        for (const Referencia& r : vars) c->nomes.push_back(NomeDoNo(r.no, c->ns));
        c->listou = true;
        return int32_t(c->nomes.size());
    });
    // Failure is reported as no items, because callers use the result as a count.
    return r < 0 ? 0 : r;
}

int32_t GetOPCItemName(int32_t conexao, int32_t indice, char* nome, int32_t tamanho) {
    return Protegido([&]() -> int32_t {
        if (!nome || tamanho < 0) return -1;
        nome[0] = '\0';
        auto c = Achar(conexao);
        if (!c) return -1;
        std::lock_guard l(c->dados);
        if (indice < 0 || size_t(indice) >= c->nomes.size()) return -1;
        const std::string& s = c->nomes[size_t(indice)];
        // `tamanho` leaves out the NUL, so the buffer must hold tamanho + 1 bytes; with 0 just the
        // NUL is written.
        const size_t n = std::min(s.size(), size_t(tamanho));
        std::memcpy(nome, s.data(), n);
        nome[n] = '\0';
        return 0;
    });
}

int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char* nome) {
    return Protegido([&]() -> int32_t {
        auto c = Achar(conexao);
        if (!c || !nome || !*nome) return -1;
        {
            std::lock_guard l(c->dados);
            if (!c->grupos.count(grupo)) return -1;
        }
        Item item;
        item.no = NoDoNome(nome, c->ns);
        item.grupo = grupo;
        Garantir(*c);
        // The order matters below: v[0] is the declared data type, v[1] the current value.
        const auto v = c->cliente->Ler({{item.no, kAtributoTipoDados}, {item.no, kAtributoValor}});
        // Only the data type's status decides, so a variable whose value is bad at the moment can
        // still be added.
        if (v[0].status >> 31) return -1;   // unknown node
        // The current value's type; for a variable without a value yet, its
        // declared built-in data type; text otherwise.
        item.tipo = Tipo::String;
        // An array value does not set the type; the declared data type is tried instead.
        if (v[1].valor && v[1].valor->tipo != Tipo::Nulo && !v[1].valor->matriz) item.tipo = v[1].valor->tipo;
        else if (v[0].valor && v[0].valor->tipo == Tipo::NodeId && v[0].valor->i >= 1 && v[0].valor->i <= 15)
            item.tipo = Tipo(v[0].valor->i);
        std::lock_guard l(c->dados);
        const int32_t h = c->proximo++;
        c->itens[h] = item;
        return h;
    });
}

int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item, WTVariant* valor, uint64_t* arquivo,
                    int32_t* qualidade) {
    // The outputs are set to empty and bad first, so every failure below leaves them defined. Each
    // of the three pointers may be null.
    if (valor) std::memset(valor, 0, sizeof *valor);
    if (arquivo) *arquivo = 0;
    if (qualidade) *qualidade = WT_QUALIDADE_RUIM;
    return Protegido([&]() -> int32_t {
        auto c = Achar(conexao);
        if (!c) return -1;
        const auto it = AcharItem(*c, grupo, item);
        if (!it) return -1;
        Garantir(*c);
        const DataValue dv = c->cliente->Ler({{it->no, kAtributoValor}}).front();
        // Bit 31 marks a bad status. An uncertain value is still delivered, with quality 64 to
        // tell it apart.
        if (valor && dv.valor && !(dv.status >> 31)) ParaWT(*dv.valor, *valor);
        // Source time first, then the server's, then this machine's clock, so an answered read
        // always carries a time.
        if (arquivo) *arquivo = uint64_t(dv.origem.value_or(dv.servidor.value_or(AgoraUA())));
        if (qualidade) *qualidade = Qualidade(dv.status);
        return 0;
    });
}

int32_t ConvertFileTimeToVBDate(const uint64_t* arquivo, double* data) {
    if (!arquivo || !data) return -1;
    *data = DataVB(*arquivo);
    return 0;
}

int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item, const WTVariant* valor, int32_t /*modo*/) {
    return Protegido([&]() -> int32_t {
        if (!valor) return -1;
        auto c = Achar(conexao);
        if (!c) return -1;
        const auto it = AcharItem(*c, grupo, item);
        if (!it) return -1;
        // Converted before the link is checked, so text that does not fit the type fails without a
        // request.
        const auto v = TextoParaVariant(TextoDe(*valor), it->tipo);
        if (!v) return -1;
        Garantir(*c);
        return (c->cliente->Escrever(it->no, *v) >> 31) ? -1 : 0;
    });
}

int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item) {
    return Protegido([&]() -> int32_t {
        auto c = Achar(conexao);
        if (!c) return -1;
        std::lock_guard l(c->dados);
        const auto it = c->itens.find(item);
        if (it == c->itens.end() || it->second.grupo != grupo) return -1;
        c->itens.erase(it);
        return 0;
    });
}

int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo) {
    return Protegido([&]() -> int32_t {
        auto c = Achar(conexao);
        if (!c) return -1;
        std::lock_guard l(c->dados);
        if (!c->grupos.erase(grupo)) return -1;
        // Items go with their group; otherwise their handles would still pass the group check in
        // AcharItem.
        std::erase_if(c->itens, [grupo](const auto& p) { return p.second.grupo == grupo; });
        return 0;
    });
}

int32_t DisconnectOPC(int32_t conexao) {
    return Protegido([&]() -> int32_t {
        std::shared_ptr<Conexao> c;
        {
            std::lock_guard l(g_mutex);
            const auto it = g_conexoes.find(conexao);
            if (it == g_conexoes.end()) return -1;
            c = std::move(it->second);
            g_conexoes.erase(it);
        }
        // Closing can take network time, so it runs after g_mutex is released. The handle is
        // already out of the table, and new calls with it fail.
        c->cliente->Fechar();
        return 0;
    });
}

}  // extern "C"
