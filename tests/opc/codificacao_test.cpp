// The OPC UA binary encoding: round trips of the types the link uses, chunks
// cut to the peer's buffer, and malformed input refused without a crash.
#include "opc/ua_binario.h"
#include "opc/ua_cliente.h"

#include <gtest/gtest.h>

using namespace vorka::opc;

namespace {

// Checks the binary encoding from single values up to whole messages. Values are written with
// Escritor and read back with Leitor from the same bytes; this helper does that for one value and
// also requires the reader to end exactly at the last byte, since a leftover would shift whatever
// follows in a real message. Other tests use hand-written bytes for forms that are only read, cut
// a message into chunks and join it again, or expect EBinario for damaged input. Text forms of
// node ids, values and server addresses are covered as well.
template <typename T, typename E, typename L>
T IdaEVolta(const T& v, E escrever, L ler) {
    Escritor w;
    escrever(w, v);
    Leitor r(w.b);
    T lido = ler(r);
    EXPECT_EQ(r.Restante(), 0u) << "bytes left over";
    return lido;
}

TEST(CodificacaoOpc, NodeIdsEmTodasAsFormas) {
    NodeId guid{3, NodeId::Forma::Guid, 0, std::string("0123456789abcdef")};
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    NodeId opaco{4, NodeId::Forma::Opaco, 0, std::string("\x00\x01\xff", 3)};
    // The smallest form that fits is expected. Id 85 in namespace 0 takes 2 bytes, and 300 in
    // namespace 1 takes 4. Both 70000, too big for 16 bits, and namespace 300, too big for one
    // byte, need the full form: 1 + 2 + 4 = 7. Strings take 3 bytes, a 4-byte length and the text.
    const struct {
        NodeId no;
        size_t bytes;   // encoded size: the compact forms are used
    } casos[] = {
        {NodeId::Num(85), 2},
        {NodeId::Num(300, 1), 4},
        {NodeId::Num(70000, 2), 7},
        {NodeId::Num(5, 300), 7},
        {NodeId::Str("Esteira.Dados[31]", 1), 3 + 4 + 17},
        {NodeId::Str("", 1), 7},
        {guid, 19},
        {opaco, 3 + 4 + 3},
    };
    for (const auto& c : casos) {
        Escritor w;
        w.No(c.no);
        EXPECT_EQ(w.b.size(), c.bytes) << c.no.Texto();
        Leitor r(w.b);
        EXPECT_EQ(r.No(), c.no) << c.no.Texto();
        // The same id read as an expanded node id.
        Leitor re(w.b);
        // With no expanded flags set the two encodings are the same bytes, so one buffer serves
        // both readers.
        EXPECT_EQ(re.NoExpandido(), c.no);
    }
}

TEST(CodificacaoOpc, NodeIdsEmTexto) {
    // A missing namespace means 0, and only the first part is split off, so the semicolon in x;y
    // belongs to the identifier. Namespaces must fit in 16 bits and numeric ids in 32 unsigned
    // bits; beyond that the text is refused, not wrapped.
    const struct {
        const char* texto;
        std::optional<NodeId> no;
    } casos[] = {
        {"ns=1;s=Esteira.DSR", NodeId::Str("Esteira.DSR", 1)},
        {"ns=2;i=7", NodeId::Num(7, 2)},
        {"i=85", NodeId::Num(85)},
        {"s=x;y", NodeId::Str("x;y", 0)},
        {"ns=1;s=", NodeId::Str("", 1)},
        {"ns=70000;i=1", std::nullopt},
        {"ns=a;i=1", std::nullopt},
        {"ns=1;i=-3", std::nullopt},
        {"ns=1;i=99999999999", std::nullopt},
        {"Esteira.DSR", std::nullopt},
        {"ns=1", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(NodeId::Ler(c.texto), c.no) << c.texto;
        if (c.no) {
            // The text written for a parsed id must parse to the same id.
            EXPECT_EQ(NodeId::Ler(c.no->Texto()), c.no) << c.texto;
        }
    }
}

TEST(CodificacaoOpc, TextosNulosVaziosEUtf8) {
    // 70000 characters need more than 16 bits of length.
    for (const Texto& t : {Texto(), Texto(""), Texto("Produção"), Texto(std::string(70000, 'x'))}) {
        const Texto lido = IdaEVolta(t, [](Escritor& w, const Texto& v) { w.Str(v); }, [](Leitor& r) { return r.Str(); });
        EXPECT_EQ(lido, t);
    }
    Escritor w;
    w.Str(Texto());
    // A null string is the length -1 with nothing after it, while an empty one has length 0.
    EXPECT_EQ(w.b, (Bytes{0xff, 0xff, 0xff, 0xff}));
}

// Integers, booleans, dates and status codes go in i, floating-point values in d, and text or
// bytes in s. The fields a type doesn't use keep their defaults, so whole variants can be
// compared.
Variant V(Tipo t, int64_t i = 0, double d = 0, std::string s = {}) {
    Variant v;
    v.tipo = t;
    v.i = i;
    v.d = d;
    v.s = std::move(s);
    return v;
}

TEST(CodificacaoOpc, VariantsDosTiposUsados) {
    // UInt64 values are kept in the signed field i by their bits, so the largest one appears as
    // -1. The Float case uses 1.5 because it is exact in 32 bits and comes back equal.
    const Variant casos[] = {
        V(Tipo::Nulo),
        V(Tipo::Boolean, 1),
        V(Tipo::SByte, -5),
        V(Tipo::Byte, 200),
        V(Tipo::Int16, -32768),
        V(Tipo::UInt16, 65535),
        V(Tipo::Int32, -123456),
        V(Tipo::UInt32, 4000000000LL),
        V(Tipo::Int64, -(1LL << 60)),
        V(Tipo::UInt64, -1),   // all bits set
        V(Tipo::Float, 0, 1.5),
        V(Tipo::Double, 0, -12.345),
        V(Tipo::String, 0, 0, "49"),
        V(Tipo::String, 0, 0, ""),
        V(Tipo::DateTime, 134000000000000000LL),
        V(Tipo::StatusCode, 0x80340000),
        V(Tipo::ByteString, 0, 0, std::string("\x00\x01", 2)),
        V(Tipo::LocalizedText, 0, 0, "Texto"),
    };
    for (const Variant& v : casos) {
        const Variant lido = IdaEVolta(v, [](Escritor& w, const Variant& x) { w.Var(x); }, [](Leitor& r) { return r.Var(); });
        EXPECT_EQ(lido, v) << int(v.tipo);
    }
}

TEST(CodificacaoOpc, MatrizesEVariantsAninhadosSaoLidosPorInteiro) {
    // Int16 array [1, 2, 3] with dimensions [3], then a marker byte.
    const Bytes b{0x80 | 0x40 | 4, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x7e};
    // The first byte joins the array flag 0x80, the dimensions flag 0x40 and type 4, Int16. Then
    // come the count 3, three 2-byte elements, one dimension and its size 3.
    Leitor r(b);
    const Variant v = r.Var();
    EXPECT_TRUE(v.matriz);
    EXPECT_EQ(v.tipo, Tipo::Int16);
    // If the dimensions were left unread, this would give 1, the low byte of their count, instead
    // of the marker.
    EXPECT_EQ(r.U8(), 0x7e);
    // A variant holding a variant holding an Int32.
    const Bytes aninhado{24, 6, 7, 0, 0, 0};
    // Type 24 is a variant, whose content is type 6, Int32, with the value 7. The result reports
    // the outer type, but the inner bytes must be consumed too.
    Leitor ra(aninhado);
    EXPECT_EQ(ra.Var().tipo, Tipo::Variant);
    EXPECT_EQ(ra.Restante(), 0u);
}

TEST(CodificacaoOpc, DataValuesComStatusEDatas) {
    DataValue completo;
    completo.valor = V(Tipo::String, 0, 0, "65");
    completo.status = 0x40000000;   // uncertain
    completo.origem = 134417887533096918LL;
    completo.servidor = 134417887533096999LL;
    DataValue soStatus;
    soStatus.status = 0x80340000;   // BadNodeIdUnknown
    DataValue soValor;
    soValor.valor = V(Tipo::Int16, 1);
    // A data value may lack any of its parts, even all of them, and the missing ones must come
    // back missing.
    for (const DataValue& dv : {completo, soStatus, soValor, DataValue{}}) {
        const DataValue lido = IdaEVolta(dv, [](Escritor& w, const DataValue& x) { w.Valor(x); }, [](Leitor& r) { return r.Valor(); });
        EXPECT_EQ(lido, dv);
    }
    // Picoseconds are read past.
    const Bytes comPico{0x04 | 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0};
    // The mask announces a source time stamp (0x04) and its picoseconds (0x10): 1 mask byte, 8
    // bytes holding 1 and 2 bytes holding 9.
    Leitor r(comPico);
    EXPECT_EQ(r.Valor().origem, 1);
    EXPECT_EQ(r.Restante(), 0u);
}

TEST(CodificacaoOpc, DatasUaSaoFileTime) {
    // 1970-01-01 UTC is 116444736000000000 in 100 ns since 1601.
    const int64_t agora = AgoraUA();
    // There are 10,000,000 steps of 100 ns in a second.
    const int64_t segundosUnix = (agora - 116444736000000000LL) / 10000000;
    EXPECT_NEAR(double(segundosUnix), double(std::time(nullptr)), 5.0);
}

TEST(CodificacaoOpc, TextoConvertidoAoTipoDaVariavel) {
    // Blanks around a number are ignored, but the whole text must fit the type: 1.5 is not cut to
    // an integer, and 1e400 is refused rather than becoming infinity. Empty text is an error for a
    // number and a valid value for a string. The largest UInt64 is again held as -1.
    const struct {
        const char* texto;
        Tipo tipo;
        std::optional<Variant> esperado;
    } casos[] = {
        {"1", Tipo::Int16, V(Tipo::Int16, 1)},
        {" 0 ", Tipo::Int16, V(Tipo::Int16, 0)},
        {"-32769", Tipo::Int16, std::nullopt},
        {"256", Tipo::Byte, std::nullopt},
        {"255", Tipo::Byte, V(Tipo::Byte, 255)},
        {"abc", Tipo::Int32, std::nullopt},
        {"", Tipo::Int32, std::nullopt},
        {"1.5", Tipo::Int32, std::nullopt},
        {"1.5", Tipo::Double, V(Tipo::Double, 0, 1.5)},
        {"1e400", Tipo::Double, std::nullopt},
        {"true", Tipo::Boolean, V(Tipo::Boolean, 1)},
        {"0", Tipo::Boolean, V(Tipo::Boolean, 0)},
        {"talvez", Tipo::Boolean, std::nullopt},
        {"49", Tipo::String, V(Tipo::String, 0, 0, "49")},
        {"", Tipo::String, V(Tipo::String, 0, 0, "")},
        {"18446744073709551615", Tipo::UInt64, V(Tipo::UInt64, -1)},
    };
    for (const auto& c : casos) EXPECT_EQ(TextoParaVariant(c.texto, c.tipo), c.esperado) << c.texto;
    EXPECT_EQ(VariantParaTexto(V(Tipo::Int16, -7)), "-7");
    EXPECT_EQ(VariantParaTexto(V(Tipo::Double, 0, 2.5)), "2.5");
    // Booleans are written as 1, not true, though both are accepted when read.
    EXPECT_EQ(VariantParaTexto(V(Tipo::Boolean, 1)), "1");
}

TEST(CodificacaoOpc, MensagemCortadaNoTamanhoDoParceiro) {
    const Bytes seguranca{1, 0, 0, 0};   // token id
    // Sizes around the 8168 bytes that fit in one chunk: 8168 still gives one, 8169 gives two, and
    // 40000 gives five. An empty body still needs one chunk.
    for (const size_t tamanho : {0u, 1u, 8167u, 8168u, 8169u, 40000u}) {
        Bytes corpo(tamanho);
        // The pattern repeats every 256 bytes and 8168 is no multiple of that, so chunks joined in
        // the wrong order would not match.
        for (size_t k = 0; k < tamanho; ++k) corpo[k] = uint8_t(k * 7);
        uint32_t seq = 10;
        // seq is passed by reference and moves on by one per chunk, while the request number 42
        // stays the same in all of them.
        const auto partes = Fragmentar("MSG", 5, seguranca, corpo, 8192, seq, 42);
        Bytes junto;
        uint32_t esperado = 10;
        for (size_t i = 0; i < partes.size(); ++i) {
            const Bytes& p = partes[i];
            ASSERT_LE(p.size(), 8192u);
            const Cabecalho c = LerCabecalho(p.data());
            EXPECT_EQ(c.tamanho, p.size());
            // Only the last chunk is marked F; those before it carry C, more to come.
            EXPECT_EQ(c.parte, i + 1 == partes.size() ? 'F' : 'C');
            Leitor r(p.data() + kTamanhoCabecalho, p.size() - kTamanhoCabecalho);
            // After the message header come the channel, the token from seguranca, the sequence
            // number and the request number, 4 bytes each. These are the 16 bytes skipped when the
            // body is joined.
            EXPECT_EQ(r.U32(), 5u);
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(r.U32(), esperado++);
            EXPECT_EQ(r.U32(), 42u);
            junto.insert(junto.end(), p.begin() + long(kTamanhoCabecalho + 16), p.end());
        }
        EXPECT_EQ(junto, corpo) << tamanho;
        // The counter is left at the next unused number, ready for the following message.
        EXPECT_EQ(seq, esperado);
        // 24 bytes of headers per chunk leave 8168 for the body.
        EXPECT_EQ(partes.size(), std::max<size_t>(1, (tamanho + 8167) / 8168)) << tamanho;
    }
}

TEST(CodificacaoOpc, EnderecosDoServidor) {
    EXPECT_EQ(LerEndereco("opc.tcp://127.0.0.1:4840")->porta, "4840");
    // Without a port in the address, 4840 is assumed.
    EXPECT_EQ(LerEndereco("opc.tcp://plc")->porta, "4840");
    EXPECT_EQ(LerEndereco("OPC.TCP://plc:48010/UA/Esteira")->caminho, "/UA/Esteira");
    // An IPv6 host needs brackets in the address, since it contains colons itself, and is returned
    // without them.
    EXPECT_EQ(LerEndereco("opc.tcp://[::1]:4841")->host, "::1");
    for (const char* ruim : {"", "http://plc:80", "opc.tcp://", "opc.tcp://plc:0", "opc.tcp://plc:99999", "opc.tcp://plc:x",
                             "opc.tcp://:4840", "opc.tcp://[::1"})
        EXPECT_FALSE(LerEndereco(ruim)) << ruim;
}

// A read response as a server sends it: type id, header, one data value.
Bytes RespostaLeitura() {
    Escritor w;
    w.No(NodeId::Num(ids::ReadResponse));
    w.I64(AgoraUA());
    // The request handle, which the test reads back from the header.
    w.U32(7);
    w.U32(0);
    w.U8(0);      // diagnostics
    w.I32(-1);    // string table
    w.ExtensaoVazia();
    // One result follows; the count comes before the elements.
    w.I32(1);
    DataValue dv;
    dv.valor = V(Tipo::String, 0, 0, "72");
    dv.origem = AgoraUA();
    w.Valor(dv);
    w.I32(-1);   // diagnostic infos
    return w.b;
}

TEST(CodificacaoOpc, RespostaCortadaEmQualquerPontoERecusada) {
    const Bytes b = RespostaLeitura();
    {
        Leitor r(b);
        uint32_t tipo = 0;
        const CabecalhoResposta h = LerCabecalhoResposta(r, tipo);
        EXPECT_EQ(tipo, ids::ReadResponse);
        EXPECT_EQ(h.handle, 7u);
        const auto v = LerResultadosLeitura(r);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].valor->s, "72");
    }
    // The last 4 bytes are the null diagnostics length, written after the results. Stopping before
    // them means each cut really loses part of the header or of the data value. Adding 4 on the
    // left avoids an unsigned subtraction.
    for (size_t n = 0; n + 4 < b.size(); ++n) {
        Leitor r(b.data(), n);
        uint32_t tipo = 0;
        // Both calls share one check because a cut may be noticed in the header or only in the
        // results, depending on n.
        EXPECT_THROW(
            {
                LerCabecalhoResposta(r, tipo);
                LerResultadosLeitura(r);
            },
            EBinario)
            << "cut at " << n;
    }
}

TEST(CodificacaoOpc, EntradasMalFormadasSaoRecusadas) {
    // Lengths are little-endian and must be backed by bytes in the message: the string claims 16
    // and has 1, and the array length claims 65536 with nothing after it.
    const struct {
        const char* nome;
        Bytes b;
        int oque;   // 0 node id, 1 variant, 2 data value, 3 string, 4 array length, 5 header
    } casos[] = {
        {"node id encoding 7", {0x07, 0, 0}, 0},
        {"expanded flags in a node id", {0x80, 1}, 0},
        {"string length -2", {0xfe, 0xff, 0xff, 0xff}, 3},
        {"string longer than the message", {0x10, 0, 0, 0, 'a'}, 3},
        {"variant type 30", {30}, 1},
        {"dimensions without array", {0x40 | 6, 1, 0, 0, 0}, 1},
        {"array of 2^31-1 elements", {0x80 | 6, 0xff, 0xff, 0xff, 0x7f}, 1},
        {"data value mask 0x40", {0x40}, 2},
        {"array length beyond the message", {0x00, 0x00, 0x01, 0x00}, 4},
        {"unknown message type", {'X', 'Y', 'Z', 'F', 8, 0, 0, 0}, 5},
        {"unknown chunk type", {'M', 'S', 'G', 'Q', 8, 0, 0, 0}, 5},
        {"size below its header", {'M', 'S', 'G', 'F', 7, 0, 0, 0}, 5},
    };
    for (const auto& c : casos) {
        Leitor r(c.b);
        EXPECT_THROW(
            {
                switch (c.oque) {
                    case 0: r.No(); break;
                    case 1: r.Var(); break;
                    case 2: r.Valor(); break;
                    case 3: r.Str(); break;
                    case 4: r.Tamanho(4); break;
                    // This reads straight from memory and not through r, so the header cases
                    // supply all 8 bytes. A stated size of 7 is less than the header itself.
                    case 5: LerCabecalho(c.b.data()); break;
                }
            },
            EBinario)
            << c.nome;
    }
    // Variants nested deeper than any server sends.
    Bytes fundo(200, 24);
    // Each of the 200 bytes opens another variant, and this null one closes the chain. The input
    // is therefore complete, and depth alone must cause the refusal.
    fundo.push_back(0);
    Leitor r(fundo);
    EXPECT_THROW(r.Var(), EBinario);
}

}  // namespace
