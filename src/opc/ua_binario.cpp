/*
 * Encodes and decodes the OPC UA binary protocol for a client: transport headers, service requests
 * and their replies, with no socket work. Each request is built by appending little-endian fields
 * to an Escritor; each reply is consumed field by field by a Leitor that moves forward over the
 * received bytes and raises EBinario when they do not fit. A connection goes Hello and Ack, open
 * channel, create session, activate session, then browse, read and write. For a service reply,
 * LerCabecalhoResposta has to run first, since the result readers start where it stops. Values
 * travel as Variant, and the last functions turn these into text and back, reporting bad text with
 * nullopt instead of an exception.
 */
#include "opc/ua_binario.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorka::opc {

namespace {
// Bounds against hostile peers: a string or array may not claim more than
// the message holds, and nesting (variants in variants) stays shallow.
constexpr int kProfundidadeMaxima = 8;
// Distance between the two epochs in units of 100 ns: 11,644,473,600 seconds times 10,000,000. OPC
// UA counts its dates from 1601, the system clock from 1970.
constexpr int64_t kDe1601A1970 = 116444736000000000LL;

// Digits only, at least one. std::from_chars stops at the first foreign character and still
// reports success, so without this test "12x" would be read as 12.
bool Numerico(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }
}  // namespace

int64_t AgoraUA() {
    using namespace std::chrono;
    // The cast to ticks of 1/10,000,000 s comes before the shift of epoch, so both terms have the
    // same unit. One second after the start of 1970 gives 116444736010000000.
    const auto ns100 = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch());
    return ns100.count() + kDe1601A1970;
}

// ---- NodeId text ----

std::optional<NodeId> NodeId::Ler(std::string_view t) {
    // The namespace stays 0 when the text has no "ns=" prefix. For "ns=2;s=Tag" the semicolon is
    // at 4, the number is "2", and five characters are removed, leaving "s=Tag" for the tests
    // below. What follows "s=" is taken as it is, further semicolons included; the guid and opaque
    // forms are not read and give nullopt.
    uint16_t ns = 0;
    if (t.substr(0, 3) == "ns=") {
        const auto p = t.find(';');
        if (p == std::string_view::npos) return std::nullopt;
        const auto num = t.substr(3, p - 3);
        unsigned v = 0;
        // The limit is checked on the wider type, before the narrowing: 65536 would otherwise wrap
        // round to namespace 0 and name a different node.
        if (!Numerico(num) || std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc() || v > 65535)
            return std::nullopt;
        ns = uint16_t(v);
        t.remove_prefix(p + 1);
    }
    if (t.substr(0, 2) == "i=") {
        const auto num = t.substr(2);
        uint32_t v = 0;
        if (!Numerico(num) || std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc())
            return std::nullopt;
        return NodeId::Num(v, ns);
    }
    if (t.substr(0, 2) == "s=") return NodeId::Str(std::string(t.substr(2)), ns);
    return std::nullopt;
}

// Namespace 0 is left out, matching what Ler assumes when there is no prefix, so numeric and text
// ids survive the round trip. For guid and opaque ids the number is the count of bytes, not the
// identifier: it is meant for display only.
std::string NodeId::Texto() const {
    std::string r = ns ? "ns=" + std::to_string(ns) + ";" : std::string();
    switch (forma) {
        case Forma::Numerico: return r + "i=" + std::to_string(numero);
        case Forma::Texto: return r + "s=" + texto;
        case Forma::Guid: return r + "g=" + std::to_string(texto.size());
        case Forma::Opaco: return r + "b=" + std::to_string(texto.size());
    }
    return r;
}

// ---- writer ----

void Escritor::U16(uint16_t v) {
    // Low byte first, as the protocol wants on any machine: 0x1234 goes out as 34 12. The wider
    // writers follow the same order.
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}
void Escritor::U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) U8(uint8_t(v >> (8 * k)));
}
void Escritor::U64(uint64_t v) {
    for (int k = 0; k < 8; ++k) U8(uint8_t(v >> (8 * k)));
}
void Escritor::F32(float v) {
    uint32_t u;
    // Copies the bit pattern; a cast would convert the number to an integer and lose its fraction.
    std::memcpy(&u, &v, 4);
    U32(u);
}
void Escritor::F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    U64(u);
}
void Escritor::Str(const Texto& v) {
    // Null and empty are different on the wire: null has length -1 and no bytes, empty has length
    // 0. Leitor::Str keeps the same distinction.
    if (!v) {
        I32(-1);
        return;
    }
    I32(int32_t(v->size()));
    b.insert(b.end(), v->begin(), v->end());
}

void Escritor::No(const NodeId& n) {
    switch (n.forma) {
        case NodeId::Forma::Numerico:
            // Takes the shortest of the three numeric encodings that holds the id. Number 255 in
            // namespace 0 takes two bytes, 00 FF; number 300 there takes four, 01 00 2C 01; 70000
            // needs the full seven-byte form.
            if (n.ns == 0 && n.numero <= 0xFF) {
                U8(0x00);
                U8(uint8_t(n.numero));
            } else if (n.ns <= 0xFF && n.numero <= 0xFFFF) {
                U8(0x01);
                U8(uint8_t(n.ns));
                U16(uint16_t(n.numero));
            } else {
                U8(0x02);
                U16(n.ns);
                U32(n.numero);
            }
            return;
        case NodeId::Forma::Texto:
            U8(0x03);
            U16(n.ns);
            Str(n.texto);
            return;
        case NodeId::Forma::Guid:
            // A guid is written without a length, so a text of any other size would shift every
            // field after it.
            if (n.texto.size() != 16) throw EBinario("guid node id must have 16 bytes");
            U8(0x04);
            U16(n.ns);
            b.insert(b.end(), n.texto.begin(), n.texto.end());
            return;
        case NodeId::Forma::Opaco:
            U8(0x05);
            U16(n.ns);
            Str(n.texto);
            return;
    }
}

void Escritor::Qualificado(const QualifiedName& q) {
    U16(q.ns);
    // An empty name goes as null: servers refuse an empty data encoding.
    Str(q.nome.empty() ? Texto() : Texto(q.nome));
}

void Escritor::TextoLocal(const Texto& texto) {
    if (!texto) {
        U8(0);
        return;
    }
    // The mask announces the text alone, without a locale, so no locale string may be written
    // before it.
    U8(0x02);
    Str(texto);
}

void Escritor::Var(const Variant& v) {
    // Leitor::Var keeps only the fact that a value was an array and drops its elements, so such a
    // Variant has nothing to send back. The refusal comes before any byte is written.
    if (v.matriz) throw EBinario("arrays are not encoded");
    // With the two top bits clear, the type number also says that a single value follows. Integers
    // all come from v.i, cut to the width of the type, and both floating types from v.d; ranges
    // are to be checked earlier, as TextoParaVariant does.
    U8(uint8_t(v.tipo));
    switch (v.tipo) {
        case Tipo::Nulo: return;
        case Tipo::Boolean: Bool(v.i != 0); return;
        case Tipo::SByte:
        case Tipo::Byte: U8(uint8_t(v.i)); return;
        case Tipo::Int16:
        case Tipo::UInt16: U16(uint16_t(v.i)); return;
        case Tipo::Int32:
        case Tipo::UInt32:
        case Tipo::StatusCode: U32(uint32_t(v.i)); return;
        case Tipo::Int64:
        case Tipo::UInt64:
        case Tipo::DateTime: U64(uint64_t(v.i)); return;
        case Tipo::Float: F32(float(v.d)); return;
        case Tipo::Double: F64(v.d); return;
        case Tipo::String:
        case Tipo::ByteString:
        case Tipo::XmlElement: Str(v.s); return;
        case Tipo::LocalizedText: TextoLocal(v.s); return;
        default: throw EBinario("variant type not encoded");
    }
}

void Escritor::Valor(const DataValue& v) {
    // The mask goes first and tells the reader which fields follow: a value with a bad status
    // gives 0x03. A status of 0, which means good, is left out, as the protocol assumes it when
    // absent.
    uint8_t m = 0;
    if (v.valor) m |= 0x01;
    if (v.status) m |= 0x02;
    if (v.origem) m |= 0x04;
    if (v.servidor) m |= 0x08;
    U8(m);
    if (v.valor) Var(*v.valor);
    if (v.status) U32(v.status);
    if (v.origem) I64(*v.origem);
    if (v.servidor) I64(*v.servidor);
}

void Escritor::ExtensaoVazia() {
    No(NodeId{});
    // Encoding 0 means no body, so no length follows either. PularExtensao stops at the same
    // point.
    U8(0);
}

void Escritor::Extensao(const NodeId& tipo, const Bytes& corpo) {
    No(tipo);
    // Encoding 1 is a binary body, which needs its length in front. That is why the caller builds
    // the body in an Escritor of its own first.
    U8(1);
    I32(int32_t(corpo.size()));
    Acrescentar(corpo);
}

// ---- reader ----

const uint8_t* Leitor::Tomar(size_t n) {
    // Every read passes through here, so this is the one bounds check of the reader. It compares
    // with what is left instead of adding n to the position, which could overflow for a huge n. On
    // failure the position does not move. The pointer returned looks into the message itself and
    // is good only while that buffer lives.
    if (n > m_n - m_pos) throw EBinario("message ends early");
    const uint8_t* p = m_p + m_pos;
    m_pos += n;
    return p;
}

void Leitor::Pular(size_t n) { Tomar(n); }

uint8_t Leitor::U8() { return *Tomar(1); }
uint16_t Leitor::U16() {
    const uint8_t* p = Tomar(2);
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Leitor::U32() {
    const uint8_t* p = Tomar(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Leitor::U64() {
    // The halves are read in two statements because the order of two calls within one expression
    // is not fixed, and the low half comes first.
    const uint64_t baixo = U32();
    return baixo | (uint64_t(U32()) << 32);
}
float Leitor::F32() {
    const uint32_t u = U32();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}
double Leitor::F64() {
    const uint64_t u = U64();
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

Texto Leitor::Str() {
    const int32_t n = I32();
    if (n == -1) return std::nullopt;
    // Checked before the conversion to size_t, where -2 would become an enormous length.
    if (n < -1) throw EBinario("negative string length");
    const uint8_t* p = Tomar(size_t(n));
    return std::string(reinterpret_cast<const char*>(p), size_t(n));
}

// `minimo` is the fewest bytes one element can take, so the count is held to what the message
// could really contain before a caller reserves memory or loops. With 40 bytes left and a minimum
// of 4, a count of 11 is refused. Dividing what is left avoids the overflow a multiplication could
// have. A null array counts as empty.
uint32_t Leitor::Tamanho(size_t minimo) {
    const int32_t n = I32();
    if (n == -1) return 0;
    if (n < 0) throw EBinario("negative array length");
    if (size_t(n) > Restante() / (minimo ? minimo : 1)) throw EBinario("array longer than the message");
    return uint32_t(n);
}

NodeId Leitor::No() {
    const uint8_t e = U8();
    // The two top bits announce a namespace uri and a server index, which are only allowed in
    // expanded ids. Reading on would leave those fields unread and the position wrong.
    if (e & 0xC0) throw EBinario("expanded node id where a node id is due");
    return NoCorpo(e);
}

NodeId Leitor::NoExpandido() {
    const uint8_t e = U8();
    // The flags are removed so that NoCorpo sees only the form. The uri and the index come after
    // the id, in this order, and are consumed but not kept: an id given by uri comes back with
    // just the namespace number it carried.
    NodeId n = NoCorpo(e & 0x3F);
    if (e & 0x80) Str();   // namespace uri
    if (e & 0x40) U32();   // server index
    return n;
}

NodeId Leitor::NoCorpo(uint8_t codificacao) {
    NodeId n;
    switch (codificacao) {
        case 0x00: n.numero = U8(); return n;
        case 0x01: n.ns = U8(); n.numero = U16(); return n;
        case 0x02: n.ns = U16(); n.numero = U32(); return n;
        case 0x03:
            n.ns = U16();
            n.forma = NodeId::Forma::Texto;
            n.texto = Str().value_or(std::string());
            return n;
        case 0x04: {
            n.ns = U16();
            n.forma = NodeId::Forma::Guid;
            const uint8_t* p = Tomar(16);
            n.texto.assign(reinterpret_cast<const char*>(p), 16);
            return n;
        }
        case 0x05:
            n.ns = U16();
            n.forma = NodeId::Forma::Opaco;
            n.texto = Str().value_or(std::string());
            return n;
        default: throw EBinario("unknown node id encoding");
    }
}

QualifiedName Leitor::Qualificado() {
    QualifiedName q;
    q.ns = U16();
    q.nome = Str().value_or(std::string());
    return q;
}

Texto Leitor::TextoLocal() {
    const uint8_t m = U8();
    if (m & ~0x03) throw EBinario("unknown localized text mask");
    // The locale comes before the text and is dropped, but it has to be read for the text to be
    // found.
    if (m & 0x01) Str();
    if (m & 0x02) return Str();
    return std::nullopt;
}

void Leitor::PularDiagnostico() {
    // Each record may hold another one (bit 0x40), so a small message could otherwise exhaust the
    // stack. The counter is shared with Var and Valor, so mixed nesting is held to the same limit.
    if (++m_profundidade > kProfundidadeMaxima) throw EBinario("diagnostic info nested too deep");
    const uint8_t m = U8();
    if (m & 0x01) I32();
    if (m & 0x02) I32();
    if (m & 0x04) I32();
    if (m & 0x08) I32();
    if (m & 0x10) Str();
    if (m & 0x20) U32();
    if (m & 0x40) PularDiagnostico();
    if (m & 0x80) throw EBinario("unknown diagnostic info mask");
    --m_profundidade;
}

NodeId Leitor::PularExtensao() {
    NodeId tipo = No();
    const uint8_t e = U8();
    if (e == 0) return tipo;
    if (e != 1 && e != 2) throw EBinario("unknown extension object encoding");
    // Binary and XML bodies both start with a length, so reading a string steps over either
    // without knowing the type.
    Str();
    return tipo;
}

// Consumes exactly one value of type t, even where nothing of it is kept, as with a guid or an
// extension object; otherwise the next field would be read from the wrong place. Integers land in
// v.i, floating values in v.d, text in v.s.
void Leitor::VarEscalar(Tipo t, Variant& v, int profundidade) {
    switch (t) {
        case Tipo::Nulo: return;
        case Tipo::Boolean: v.i = U8() != 0; return;
        // The signed cast has to come before the widening: byte 0xFF is -1 as SByte but 255 as
        // Byte.
        case Tipo::SByte: v.i = int8_t(U8()); return;
        case Tipo::Byte: v.i = U8(); return;
        case Tipo::Int16: v.i = int16_t(U16()); return;
        case Tipo::UInt16: v.i = U16(); return;
        case Tipo::Int32: v.i = int32_t(U32()); return;
        case Tipo::UInt32:
        case Tipo::StatusCode: v.i = U32(); return;
        case Tipo::Int64:
        case Tipo::UInt64:
        case Tipo::DateTime: v.i = I64(); return;
        case Tipo::Float: v.d = F32(); return;
        case Tipo::Double: v.d = F64(); return;
        case Tipo::String:
        case Tipo::ByteString:
        case Tipo::XmlElement: v.s = Str().value_or(std::string()); return;
        case Tipo::Guid: Pular(16); return;
        case Tipo::NodeId: {
            const NodeId n = No();
            v.s = n.Texto();
            // The number is kept apart from the text for ids of namespace 0, the standard one, so
            // they can be compared without parsing.
            if (n.ns == 0 && n.forma == NodeId::Forma::Numerico) v.i = n.numero;
            return;
        }
        case Tipo::ExpandedNodeId: NoExpandido(); return;
        case Tipo::QualifiedName: v.s = Qualificado().nome; return;
        case Tipo::LocalizedText: v.s = TextoLocal().value_or(std::string()); return;
        case Tipo::ExtensionObject: PularExtensao(); return;
        case Tipo::DataValue: {
            if (profundidade >= kProfundidadeMaxima) throw EBinario("variant nested too deep");
            // Valor and Var call each other through here; the counter is what makes the limit hold
            // over the whole chain.
            ++m_profundidade;
            Valor();
            --m_profundidade;
            return;
        }
        case Tipo::Variant: {
            if (profundidade >= kProfundidadeMaxima) throw EBinario("variant nested too deep");
            ++m_profundidade;
            Var();
            --m_profundidade;
            return;
        }
        case Tipo::DiagnosticInfo: PularDiagnostico(); return;
    }
    throw EBinario("unknown variant type");
}

Variant Leitor::Var() {
    if (m_profundidade > kProfundidadeMaxima) throw EBinario("variant nested too deep");
    // One byte holds three things: the type in the low six bits, 0x80 for an array and 0x40 for
    // array dimensions. 0xC6, for example, is type 6, as an array with dimensions.
    const uint8_t e = U8();
    const uint8_t id = e & 0x3F;
    if (id > uint8_t(Tipo::DiagnosticInfo)) throw EBinario("unknown variant type");
    Variant v;
    v.tipo = Tipo(id);
    if (!(e & 0x80)) {
        if (e & 0x40) throw EBinario("dimensions without an array");
        VarEscalar(v.tipo, v, m_profundidade);
        return v;
    }
    // Arrays: decoded to stay in step, elements dropped.
    v.matriz = true;
    // The elements go into a temporary, so the Variant returned has its type and the array mark
    // but no value.
    const uint32_t n = Tamanho(1);
    for (uint32_t k = 0; k < n; ++k) {
        Variant elemento;
        VarEscalar(v.tipo, elemento, m_profundidade);
    }
    if (e & 0x40) {
        // The dimensions come after the elements, four bytes each, and have to be consumed as
        // well.
        const uint32_t d = Tamanho(4);
        for (uint32_t k = 0; k < d; ++k) I32();
    }
    return v;
}

DataValue Leitor::Valor() {
    if (m_profundidade > kProfundidadeMaxima) throw EBinario("data value nested too deep");
    const uint8_t m = U8();
    if (m & 0xC0) throw EBinario("unknown data value mask");
    DataValue v;
    if (m & 0x01) v.valor = Var();
    if (m & 0x02) v.status = U32();
    if (m & 0x04) v.origem = I64();
    // The fields do not follow the order of the mask bits: the picoseconds of the source time
    // (0x10) come right after that time, before the server time (0x08). Sorting these lines by bit
    // would misread values that carry both.
    if (m & 0x10) U16();
    if (m & 0x08) v.servidor = I64();
    if (m & 0x20) U16();
    return v;
}

// ---- transport ----

Cabecalho LerCabecalho(const uint8_t* p) {
    // `p` must point to at least 8 bytes; no length is passed to check it. The size in bytes 4 to
    // 7 counts the whole chunk, this header included, which is why a value below the header's own
    // size is refused.
    Cabecalho c;
    c.tipo.assign(reinterpret_cast<const char*>(p), 3);
    c.parte = char(p[3]);
    c.tamanho = uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16) | (uint32_t(p[7]) << 24);
    static const char* const kTipos[] = {"HEL", "ACK", "ERR", "OPN", "MSG", "CLO", "RHE"};
    bool conhecido = false;
    for (const char* t : kTipos) conhecido = conhecido || c.tipo == t;
    if (!conhecido) throw EBinario("unknown message type");
    if (c.parte != 'F' && c.parte != 'C' && c.parte != 'A') throw EBinario("unknown chunk type");
    if (c.tamanho < kTamanhoCabecalho) throw EBinario("message size below its header");
    return c;
}

Bytes MensagemHello(const Limites& l, const std::string& url) {
    Escritor w;
    w.b = {'H', 'E', 'L', 'F', 0, 0, 0, 0};
    w.U32(0);
    w.U32(l.recepcao);
    w.U32(l.envio);
    w.U32(l.mensagem);
    w.U32(l.partes);
    w.Str(url);
    const uint32_t n = uint32_t(w.b.size());
    // The size is only known at the end, so the four zeros placed after "HELF" are filled in here.
    // A url of 24 characters gives 8 + 20 + 4 + 24 = 56 bytes.
    for (int k = 0; k < 4; ++k) w.b[4 + k] = uint8_t(n >> (8 * k));
    return w.b;
}

Limites LerAck(Leitor& r) {
    // The reader must already be past the 8-byte transport header. The order is the same as in
    // MensagemHello: version, receive buffer, send buffer, message size, chunk count.
    r.U32();   // protocol version
    Limites l;
    l.recepcao = r.U32();
    l.envio = r.U32();
    l.mensagem = r.U32();
    l.partes = r.U32();
    // Chunks below 8192 bytes are not allowed by the protocol.
    if (l.recepcao < 8192 || l.envio < 8192) throw EBinario("peer buffer below 8192 bytes");
    return l;
}

std::pair<uint32_t, std::string> LerErro(Leitor& r) {
    const uint32_t s = r.U32();
    return {s, r.Str().value_or(std::string())};
}

// ---- services ----

void EscreverCabecalhoPedido(Escritor& w, const CabecalhoPedido& c) {
    w.No(c.autenticacao);
    w.I64(AgoraUA());
    w.U32(c.handle);
    w.U32(0);                // return diagnostics
    w.Str(Texto());          // audit entry id
    w.U32(c.timeoutMs);
    w.ExtensaoVazia();
}

CabecalhoResposta LerCabecalhoResposta(Leitor& r, uint32_t& tipo) {
    // The body starts with the type of the reply, handed out through `tipo` so the caller can tell
    // the expected answer from a service fault. A bad c.resultado does not raise anything: it has
    // to be looked at before the result readers are called.
    const NodeId t = r.No();
    if (t.ns != 0 || t.forma != NodeId::Forma::Numerico) throw EBinario("unknown response type");
    tipo = t.numero;
    CabecalhoResposta c;
    r.I64();   // timestamp
    c.handle = r.U32();
    c.resultado = r.U32();
    r.PularDiagnostico();
    // The string table and the additional header are not used, but skipping them leaves the reader
    // on the first field of the service's own answer.
    const uint32_t n = r.Tamanho(4);
    for (uint32_t k = 0; k < n; ++k) r.Str();
    r.PularExtensao();
    return c;
}

namespace {
Escritor Corpo(uint32_t tipo, const CabecalhoPedido& c) {
    Escritor w;
    // Every service request begins with its type id and the common header, in this order; the
    // functions below append only their own fields.
    w.No(NodeId::Num(tipo));
    EscreverCabecalhoPedido(w, c);
    return w;
}
}  // namespace

Bytes PedidoAbrirCanal(const CabecalhoPedido& c, bool renovar, uint32_t vidaMs) {
    Escritor w = Corpo(ids::OpenSecureChannelRequest, c);
    w.U32(0);                 // client protocol version
    w.U32(renovar ? 1 : 0);   // issue / renew
    w.U32(1);                 // security mode None
    w.Str(std::string());     // client nonce
    w.U32(vidaMs);
    return w.b;
}

TokenCanal LerRespostaAbrirCanal(Leitor& r) {
    r.U32();   // server protocol version
    TokenCanal t;
    t.canal = r.U32();
    t.token = r.U32();
    t.criado = r.I64();
    // This is the lifetime the server granted, which may differ from the one asked for in
    // PedidoAbrirCanal. Renewal has to be timed by this value.
    t.vidaMs = r.U32();
    r.Str();   // server nonce
    return t;
}

Bytes PedidoCriarSessao(const CabecalhoPedido& c, const std::string& url, double timeoutSessaoMs) {
    Escritor w = Corpo(ids::CreateSessionRequest, c);
    // Client description.
    w.Str("urn:vorka:producao-automatizada");
    w.Str("urn:vorka");
    w.TextoLocal(std::string("VORKA Produção Automatizada"));
    w.U32(1);   // client
    w.Str(Texto());
    w.Str(Texto());
    // A null array: no discovery urls. It ends the client description, whose fields
    // PularDescricaoAplicacao reads in the same order.
    w.I32(-1);
    w.Str(Texto());   // server uri
    w.Str(url);
    w.Str("VORKA");
    w.Str(std::string(32, '\0'));   // client nonce (unused with security None)
    w.Str(Texto());                 // client certificate
    w.F64(timeoutSessaoMs);
    w.U32(0);   // max response size: no limit
    return w.b;
}

namespace {
void PularDescricaoAplicacao(Leitor& r) {
    r.Str();
    r.Str();
    r.TextoLocal();
    r.U32();
    r.Str();
    r.Str();
    const uint32_t n = r.Tamanho(4);
    for (uint32_t k = 0; k < n; ++k) r.Str();
}
}  // namespace

Sessao LerRespostaCriarSessao(Leitor& r) {
    Sessao s;
    s.id = r.No();
    // Two different ids: the first names the session, this one is the secret part that later
    // requests carry in CabecalhoPedido::autenticacao.
    s.autenticacao = r.No();
    s.timeoutMs = r.F64();
    r.Str();   // server nonce
    r.Str();   // server certificate
    // The endpoints are walked only to find the policy id of an anonymous login (token type 0),
    // which PedidoAtivarSessao has to send back. The other fields are read to stay in step.
    // politicaAnonima stays empty when no endpoint offers such a login.
    const uint32_t n = r.Tamanho(4);
    for (uint32_t k = 0; k < n; ++k) {
        r.Str();   // endpoint url
        PularDescricaoAplicacao(r);
        r.Str();   // certificate
        const uint32_t modo = r.U32();
        r.Str();   // security policy
        const uint32_t tokens = r.Tamanho(4);
        for (uint32_t j = 0; j < tokens; ++j) {
            const std::string politica = r.Str().value_or(std::string());
            const uint32_t tipo = r.U32();
            r.Str();
            r.Str();
            r.Str();
            if (tipo == 0 && modo == 1 && s.politicaAnonima.empty()) s.politicaAnonima = politica;
            if (tipo == 0 && s.politicaAnonima.empty()) s.politicaAnonima = politica;
        }
        r.Str();   // transport profile
        r.U8();    // security level
    }
    // Software certificates, signature and max request size are not used.
    return s;
}

Bytes PedidoAtivarSessao(const CabecalhoPedido& c, const std::string& politicaAnonima) {
    Escritor w = Corpo(ids::ActivateSessionRequest, c);
    w.Str(Texto());   // client signature: algorithm
    w.Str(Texto());   //                   signature
    w.I32(0);         // software certificates
    w.I32(0);         // locale ids
    Escritor token;
    token.Str(politicaAnonima);
    w.Extensao(NodeId::Num(ids::AnonymousIdentityToken), token.b);
    w.Str(Texto());   // user token signature
    w.Str(Texto());
    return w.b;
}

Bytes PedidoFecharSessao(const CabecalhoPedido& c) {
    Escritor w = Corpo(ids::CloseSessionRequest, c);
    w.Bool(true);   // delete subscriptions
    return w.b;
}

Bytes PedidoFecharCanal(const CabecalhoPedido& c) { return Corpo(ids::CloseSecureChannelRequest, c).b; }

Bytes PedidoNavegar(const CabecalhoPedido& c, const std::vector<NodeId>& nos, uint32_t maxReferencias) {
    Escritor w = Corpo(ids::BrowseRequest, c);
    w.No(NodeId{});   // view
    w.I64(0);
    w.U32(0);
    // The limit is per node. When a node has more references, its result carries a continuation
    // point, to be followed with PedidoNavegarMais.
    w.U32(maxReferencias);
    w.I32(int32_t(nos.size()));
    for (const NodeId& n : nos) {
        w.No(n);
        w.U32(0);   // forward
        w.No(NodeId::Num(ids::HierarchicalReferences));
        // Includes subtypes: HierarchicalReferences is an abstract type, and the references found
        // in practice are of types derived from it.
        w.Bool(true);
        w.U32(1 | 2);         // objects and variables
        w.U32(0x3F);          // every field of the reference
    }
    return w.b;
}

Bytes PedidoNavegarMais(const CabecalhoPedido& c, const std::vector<std::string>& continuacoes, bool liberar) {
    Escritor w = Corpo(ids::BrowseNextRequest, c);
    // True frees the continuation points on the server instead of fetching more, for a browse that
    // is given up before its end.
    w.Bool(liberar);
    w.I32(int32_t(continuacoes.size()));
    for (const auto& p : continuacoes) w.Str(p);
    return w.b;
}

std::vector<ResultadoNavegacao> LerResultadosNavegacao(Leitor& r) {
    std::vector<ResultadoNavegacao> v;
    // Reads the answers to both PedidoNavegar and PedidoNavegarMais, which have the same form. The
    // smallest result is 12 bytes: status, null continuation point and an empty array, 4 each. A
    // reference takes at least 18, so the 16 used below never refuses a valid one. A null
    // `continuacao` means that the node's list is complete.
    const uint32_t n = r.Tamanho(12);
    v.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        ResultadoNavegacao res;
        res.status = r.U32();
        res.continuacao = r.Str();
        const uint32_t m = r.Tamanho(16);
        res.referencias.reserve(m);
        for (uint32_t j = 0; j < m; ++j) {
            Referencia ref;
            r.No();      // reference type
            r.Bool();    // forward
            ref.no = r.NoExpandido();
            ref.nome = r.Qualificado();
            r.TextoLocal();
            ref.classe = r.U32();
            r.NoExpandido();   // type definition
            res.referencias.push_back(std::move(ref));
        }
        v.push_back(std::move(res));
    }
    return v;
}

Bytes PedidoLer(const CabecalhoPedido& c, const std::vector<std::pair<NodeId, uint32_t>>& itens) {
    Escritor w = Corpo(ids::ReadRequest, c);
    w.F64(0);    // max age: current value
    w.U32(2);    // source and server timestamps
    w.I32(int32_t(itens.size()));
    for (const auto& [no, atributo] : itens) {
        w.No(no);
        w.U32(atributo);
        // Null index range: the whole value is wanted. The empty data encoding after it asks for
        // the server's default one.
        w.Str(Texto());
        w.Qualificado({});
    }
    return w.b;
}

std::vector<DataValue> LerResultadosLeitura(Leitor& r) {
    // The smallest DataValue is its mask byte alone, hence 1. Results carry no node id: they match
    // the items of PedidoLer by position, and the count is the server's, so compare it before
    // indexing.
    const uint32_t n = r.Tamanho(1);
    std::vector<DataValue> v;
    v.reserve(n);
    for (uint32_t k = 0; k < n; ++k) v.push_back(r.Valor());
    return v;
}

Bytes PedidoEscrever(const CabecalhoPedido& c, const NodeId& no, const Variant& valor) {
    Escritor w = Corpo(ids::WriteRequest, c);
    w.I32(1);
    w.No(no);
    w.U32(kAtributoValor);
    w.Str(Texto());
    DataValue dv;
    // Only the value is set, without timestamps, as servers may refuse a write that brings them.
    // The type of `valor` should be the node's own; an array makes Escritor::Var throw.
    dv.valor = valor;
    w.Valor(dv);
    return w.b;
}

std::vector<uint32_t> LerResultadosEscrita(Leitor& r) {
    // One status code per item written, 0 meaning good. The header's result can be good while the
    // write itself was refused here.
    const uint32_t n = r.Tamanho(4);
    std::vector<uint32_t> v;
    v.reserve(n);
    for (uint32_t k = 0; k < n; ++k) v.push_back(r.U32());
    return v;
}

// ---- text conversion ----

namespace {
// The whole text must be the number: for "12a" the parse stops at the "a" and the result is
// nullopt. std::from_chars does not take a plus sign, so one is removed first; a lone "+" then
// fails as empty.
template <typename T>
std::optional<T> Inteiro(std::string_view t) {
    T v{};
    if (t.empty()) return std::nullopt;
    if (t.front() == '+') t.remove_prefix(1);
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string_view Aparar(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}
}  // namespace

std::optional<Variant> TextoParaVariant(std::string_view texto, Tipo tipo) {
    Variant v;
    v.tipo = tipo;
    const std::string_view t = Aparar(texto);
    // Reads at full 64-bit width and only then compares with the limits of the type, so "256" as
    // Byte is refused instead of wrapping to 0.
    auto faixa = [&](int64_t min, int64_t max) -> std::optional<Variant> {
        const auto n = Inteiro<int64_t>(t);
        if (!n || *n < min || *n > max) return std::nullopt;
        v.i = *n;
        return v;
    };
    switch (tipo) {
        case Tipo::String:
        case Tipo::LocalizedText:
        case Tipo::ByteString:
        // Takes `texto`, not the trimmed `t`: spaces at the ends belong to a string, while for
        // numbers and booleans they are ignored.
        case Tipo::XmlElement: v.s = std::string(texto); return v;
        case Tipo::Boolean:
            if (t == "1" || t == "true" || t == "True" || t == "TRUE" || t == "-1") v.i = 1;
            else if (t == "0" || t == "false" || t == "False" || t == "FALSE") v.i = 0;
            else return std::nullopt;
            return v;
        case Tipo::SByte: return faixa(-128, 127);
        case Tipo::Byte: return faixa(0, 255);
        case Tipo::Int16: return faixa(-32768, 32767);
        case Tipo::UInt16: return faixa(0, 65535);
        case Tipo::Int32: return faixa(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        case Tipo::UInt32: return faixa(0, std::numeric_limits<uint32_t>::max());
        case Tipo::Int64: return faixa(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        case Tipo::UInt64: {
            // The upper half of this range does not fit int64_t, so `faixa` cannot serve. The bits
            // are kept in v.i: 18446744073709551615 is stored as -1, and VariantParaTexto casts it
            // back.
            const auto n = Inteiro<uint64_t>(t);
            if (!n) return std::nullopt;
            v.i = int64_t(*n);
            return v;
        }
        case Tipo::Float:
        case Tipo::Double: {
            double d = 0;
            const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
            // The decimal mark is a point whatever the locale; "1,5" stops at the comma and is
            // refused. The parser accepts "inf" and "nan", which the last test keeps out.
            if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(d)) return std::nullopt;
            // Escritor::Var later casts to float, which is undefined beyond its range: "1e39" is
            // refused as Float but accepted as Double.
            if (tipo == Tipo::Float && std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
            v.d = d;
            return v;
        }
        default: return std::nullopt;
    }
}

// Does not look at v.matriz, so an array has to be recognised by the caller first. Types without a
// text form here, such as DateTime, Guid and ByteString, give an empty string.
std::string VariantParaTexto(const Variant& v) {
    switch (v.tipo) {
        case Tipo::Boolean: return v.i ? "1" : "0";
        case Tipo::SByte:
        case Tipo::Byte:
        case Tipo::Int16:
        case Tipo::UInt16:
        case Tipo::Int32:
        case Tipo::UInt32:
        case Tipo::Int64:
        case Tipo::StatusCode: return std::to_string(v.i);
        case Tipo::UInt64: return std::to_string(uint64_t(v.i));
        case Tipo::Float:
        case Tipo::Double: {
            char buf[64];
            // Writes the shortest digits that read back as the same double, with a point in any
            // locale. It adds no terminator, so the end comes from r.ptr; 64 bytes are ample for
            // this form.
            const auto r = std::to_chars(buf, buf + sizeof buf, v.d);
            return std::string(buf, r.ptr);
        }
        case Tipo::String:
        case Tipo::LocalizedText:
        case Tipo::XmlElement:
        case Tipo::QualifiedName: return v.s;
        default: return std::string();
    }
}

}  // namespace vorka::opc
