#pragma once
// OPC UA binary encoding: the few built-in types and service structures the
// PLC link uses. Encoding appends to a byte buffer; decoding reads a bounded
// buffer and throws EBinario on anything malformed (short, oversized, unknown
// encoding), never reads past the end. No Qt here: the client library and the
// fuzzer build it alone.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorka::opc {

using Bytes = std::vector<uint8_t>;

struct EBinario : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Built-in type ids of a Variant.
enum class Tipo : uint8_t {
    Nulo = 0, Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7, Int64 = 8,
    UInt64 = 9, Float = 10, Double = 11, String = 12, DateTime = 13, Guid = 14, ByteString = 15,
    XmlElement = 16, NodeId = 17, ExpandedNodeId = 18, StatusCode = 19, QualifiedName = 20,
    LocalizedText = 21, ExtensionObject = 22, DataValue = 23, Variant = 24, DiagnosticInfo = 25,
};

struct NodeId {
    enum class Forma : uint8_t { Numerico, Texto, Guid, Opaco };
    uint16_t ns = 0;
    Forma forma = Forma::Numerico;
    uint32_t numero = 0;
    std::string texto;   // Texto: the string id; Guid: 16 raw bytes; Opaco: the bytes
    bool operator==(const NodeId&) const = default;
    bool Nulo() const { return ns == 0 && forma == Forma::Numerico && numero == 0; }
    static NodeId Num(uint32_t n, uint16_t ns = 0) { return {ns, Forma::Numerico, n, {}}; }
    static NodeId Str(std::string s, uint16_t ns) { return {ns, Forma::Texto, 0, std::move(s)}; }
    // "ns=1;s=Name", "i=85", "ns=2;i=7", "s=Name" (namespace 0); nullopt otherwise.
    static std::optional<NodeId> Ler(std::string_view texto);
    std::string Texto() const;
};

struct QualifiedName {
    uint16_t ns = 0;
    std::string nome;
    bool operator==(const QualifiedName&) const = default;
};

// A nullable string: nullopt is the encoded length -1.
using Texto = std::optional<std::string>;

struct Variant {
    Tipo tipo = Tipo::Nulo;
    // Booleans and integers in i (UInt64 as its bits), Float/Double in d,
    // String/ByteString/XmlElement/LocalizedText text in s, DateTime ticks in i.
    int64_t i = 0;
    double d = 0;
    std::string s;
    bool matriz = false;   // an array was decoded (its elements are skipped)
    bool operator==(const Variant&) const = default;
};

struct DataValue {
    std::optional<Variant> valor;
    uint32_t status = 0;
    std::optional<int64_t> origem;     // source timestamp (100 ns ticks since 1601, UTC)
    std::optional<int64_t> servidor;   // server timestamp
    bool operator==(const DataValue&) const = default;
};

// UA DateTime (100 ns since 1601-01-01 UTC) of the system clock.
int64_t AgoraUA();

class Escritor {
public:
    Bytes b;
    void U8(uint8_t v) { b.push_back(v); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U64(uint64_t v);
    void I64(int64_t v) { U64(uint64_t(v)); }
    void F32(float v);
    void F64(double v);
    void Str(const Texto& v);
    void Str(const char* v) { Str(Texto(v)); }
    void Bytes_(const Texto& v) { Str(v); }
    void No(const NodeId& n);
    void Qualificado(const QualifiedName& q);
    void TextoLocal(const Texto& texto);
    void Var(const Variant& v);
    void Valor(const DataValue& v);
    // An ExtensionObject with no body.
    void ExtensaoVazia();
    // An ExtensionObject with a binary body.
    void Extensao(const NodeId& tipo, const Bytes& corpo);
    void Acrescentar(const Bytes& outro) { b.insert(b.end(), outro.begin(), outro.end()); }
};

class Leitor {
public:
    Leitor(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    explicit Leitor(const Bytes& b) : Leitor(b.data(), b.size()) {}
    uint8_t U8();
    bool Bool() { return U8() != 0; }
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    uint64_t U64();
    int64_t I64() { return int64_t(U64()); }
    float F32();
    double F64();
    Texto Str();
    Texto Bytes_() { return Str(); }
    NodeId No();
    // ExpandedNodeId: the node id (namespace uri and server index dropped).
    NodeId NoExpandido();
    QualifiedName Qualificado();
    Texto TextoLocal();
    Variant Var();
    DataValue Valor();
    // Skips an ExtensionObject; returns its type id.
    NodeId PularExtensao();
    void PularDiagnostico();
    // Array length: -1 (null) reads as 0; a length beyond what the rest of
    // the buffer could hold (at least `minimo` bytes per element) is refused.
    uint32_t Tamanho(size_t minimo = 1);
    void Pular(size_t n);
    size_t Restante() const { return m_n - m_pos; }
    size_t Posicao() const { return m_pos; }

private:
    const uint8_t* Tomar(size_t n);
    NodeId NoCorpo(uint8_t codificacao);
    void VarEscalar(Tipo t, Variant& v, int profundidade);
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
    int m_profundidade = 0;
};

// ---- transport messages ----

struct Cabecalho {
    std::string tipo;   // "HEL", "ACK", "ERR", "OPN", "MSG", "CLO"
    char parte = 'F';   // 'F' final, 'C' intermediate, 'A' abort
    uint32_t tamanho = 0;
};
constexpr size_t kTamanhoCabecalho = 8;
// The 8-byte header; throws on an unknown type or a size below 8.
Cabecalho LerCabecalho(const uint8_t* p);

struct Limites {
    uint32_t recepcao = 65536;   // ReceiveBufferSize
    uint32_t envio = 65536;      // SendBufferSize
    uint32_t mensagem = 0;       // MaxMessageSize, 0 = no limit
    uint32_t partes = 0;         // MaxChunkCount, 0 = no limit
};
Bytes MensagemHello(const Limites& l, const std::string& url);
// Body of ACK (after the header).
Limites LerAck(Leitor& r);
// Body of ERR: status and reason.
std::pair<uint32_t, std::string> LerErro(Leitor& r);

// ---- services (bodies after the sequence header, starting with the type id) ----

namespace ids {
constexpr uint32_t ServiceFault = 397;
constexpr uint32_t AnonymousIdentityToken = 321;
constexpr uint32_t OpenSecureChannelRequest = 446, OpenSecureChannelResponse = 449;
constexpr uint32_t CloseSecureChannelRequest = 452;
constexpr uint32_t CreateSessionRequest = 461, CreateSessionResponse = 464;
constexpr uint32_t ActivateSessionRequest = 467, ActivateSessionResponse = 470;
constexpr uint32_t CloseSessionRequest = 473, CloseSessionResponse = 476;
constexpr uint32_t BrowseRequest = 527, BrowseResponse = 530;
constexpr uint32_t BrowseNextRequest = 533, BrowseNextResponse = 536;
constexpr uint32_t ReadRequest = 631, ReadResponse = 634;
constexpr uint32_t WriteRequest = 673, WriteResponse = 676;
constexpr uint32_t ObjectsFolder = 85, HierarchicalReferences = 33;
}  // namespace ids

struct CabecalhoPedido {
    NodeId autenticacao;
    uint32_t handle = 0;
    uint32_t timeoutMs = 0;
};
void EscreverCabecalhoPedido(Escritor& w, const CabecalhoPedido& c);

struct CabecalhoResposta {
    uint32_t handle = 0;
    uint32_t resultado = 0;
};
// Reads the type id and the response header; a ServiceFault comes back as
// its header with tipo = ServiceFault.
CabecalhoResposta LerCabecalhoResposta(Leitor& r, uint32_t& tipo);

struct TokenCanal {
    uint32_t canal = 0, token = 0;
    int64_t criado = 0;
    uint32_t vidaMs = 0;
};
Bytes PedidoAbrirCanal(const CabecalhoPedido& c, bool renovar, uint32_t vidaMs);
TokenCanal LerRespostaAbrirCanal(Leitor& r);

Bytes PedidoCriarSessao(const CabecalhoPedido& c, const std::string& url, double timeoutSessaoMs);
struct Sessao {
    NodeId id, autenticacao;
    double timeoutMs = 0;
    std::string politicaAnonima;   // policy id of the anonymous token (empty: none offered)
};
Sessao LerRespostaCriarSessao(Leitor& r);
Bytes PedidoAtivarSessao(const CabecalhoPedido& c, const std::string& politicaAnonima);
Bytes PedidoFecharSessao(const CabecalhoPedido& c);
Bytes PedidoFecharCanal(const CabecalhoPedido& c);

struct Referencia {
    NodeId no;
    QualifiedName nome;
    uint32_t classe = 0;   // NodeClass: 1 Object, 2 Variable
};
struct ResultadoNavegacao {
    uint32_t status = 0;
    Texto continuacao;
    std::vector<Referencia> referencias;
};
Bytes PedidoNavegar(const CabecalhoPedido& c, const std::vector<NodeId>& nos, uint32_t maxReferencias);
Bytes PedidoNavegarMais(const CabecalhoPedido& c, const std::vector<std::string>& continuacoes, bool liberar);
// Results of a Browse or BrowseNext response (after its header).
std::vector<ResultadoNavegacao> LerResultadosNavegacao(Leitor& r);

constexpr uint32_t kAtributoValor = 13, kAtributoTipoDados = 14;
Bytes PedidoLer(const CabecalhoPedido& c, const std::vector<std::pair<NodeId, uint32_t>>& itens);
std::vector<DataValue> LerResultadosLeitura(Leitor& r);
Bytes PedidoEscrever(const CabecalhoPedido& c, const NodeId& no, const Variant& valor);
std::vector<uint32_t> LerResultadosEscrita(Leitor& r);

// Text converted to a Variant of a built-in scalar type (numbers in C
// locale, booleans "1"/"0"/"true"/"false"); nullopt when it does not fit.
std::optional<Variant> TextoParaVariant(std::string_view texto, Tipo tipo);
// Value as text: integers in decimal, reals shortest, booleans "1"/"0".
std::string VariantParaTexto(const Variant& v);

}  // namespace vorka::opc
