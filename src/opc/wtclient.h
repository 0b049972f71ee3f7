/*
 * WTClient: the station's OPC client library ("libWTClient.so"), loaded at
 * run time from the host program's folder. It speaks OPC UA binary over TCP
 * (security policy None, anonymous session) and offers the entry points the
 * station has always called, with C linkage.
 *
 * Names:
 *   - server name: the endpoint URL, "opc.tcp://host:port[/path]" (port 4840
 *     when none is given);
 *   - item name: a node id ("ns=1;s=Esteira.DTR", "ns=2;i=7") is used as it
 *     is; any other name is the string identifier of a node in the namespace
 *     set by SetOPCOptions (1 unless set).
 *
 * Handles are 32-bit integers above 0; -1 means failure. Every call that
 * talks to the server ends within the request time-out (SetOPCOptions,
 * 3000 ms unless set). When the server drops the link, a later call
 * connects again (at most once a second) and the handles stay valid.
 * All entry points may be called from several threads at once; requests of
 * one connection are served one at a time.
 */
#ifndef VORKA_WTCLIENT_H
#define VORKA_WTCLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WT_API __attribute__((visibility("default")))
#else
#define WT_API
#endif

/*
 * WTVariant: the value of an item, a small tagged value standing in for the
 * OLE variant. `tipo` says which member holds it; the codes are those of the
 * OLE VARTYPE it replaces.
 *   WT_VT_EMPTY  no value (bad quality, or a type this library does not map)
 *   WT_VT_BOOL   inteiro: 0 or 1
 *   WT_VT_I8     inteiro: any integer type of the server (Byte ... UInt64)
 *   WT_VT_R8     real: Float or Double
 *   WT_VT_DATE   real: date-time as a VB date (days since 1899-12-30, local time)
 *   WT_VT_BSTR   texto: String, LocalizedText or ByteString as NUL-terminated
 *                UTF-8, cut at WT_TEXTO_MAX - 1 bytes; `bytes` its length
 * For WriteOPCItem the value is taken as text (a BSTR, or the number or
 * boolean written out in decimal) and converted to the item's data type.
 */
enum {
    WT_VT_EMPTY = 0,
    WT_VT_R8 = 5,
    WT_VT_DATE = 7,
    WT_VT_BSTR = 8,
    WT_VT_BOOL = 11,
    WT_VT_I8 = 20
};
#define WT_TEXTO_MAX 256

typedef struct WTVariant {
    int32_t tipo;
    int32_t bytes;
    int64_t inteiro;
    double real;
    char texto[WT_TEXTO_MAX];
} WTVariant;

/* Classic OPC quality codes given back by ReadOPCItem. */
enum { WT_QUALIDADE_RUIM = 0, WT_QUALIDADE_INCERTA = 64, WT_QUALIDADE_BOA = 192 };

/* Connects to the server (`maquina` is not used; `buffer` -1 or 0 is
 * accepted and ignored). The connection handle, or -1. */
WT_API int32_t ConnectOPC(const char* maquina, const char* servidor, int32_t buffer);
/* A group of items on the connection; `taxa` and `banda_morta` may be null
 * and are not used (reads go to the server each time). Group handle or -1. */
WT_API int32_t AddOPCGroup(int32_t conexao, const char* nome, int32_t* taxa, float* banda_morta);
/* Number of variables the server offers (found below its Objects folder,
 * outside namespace 0), at most 100; 0 when none or on failure. */
WT_API int32_t NumberOfOPCItems(int32_t conexao);
/* Name of variable `indice` (from 0) as AddOPCItem takes it, written into
 * `nome` (at most `tamanho` bytes plus the NUL, so `nome` holds
 * tamanho + 1 bytes); an empty name when the index is out of range.
 * 0 or -1. */
WT_API int32_t GetOPCItemName(int32_t conexao, int32_t indice, char* nome, int32_t tamanho);
/* Adds an item to the group; fails (-1) when the server does not know the
 * node. Item handle or -1. */
WT_API int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char* nome);
/* Reads the item's value from the server: `valor`, its source time stamp
 * (`arquivo`: a Windows FILETIME, 100 ns since 1601-01-01 UTC; the server's
 * time stamp when the source gives none) and `qualidade` (192 good, 64
 * uncertain, 0 bad). 0 when the server answered, -1 when it did not (then
 * the value is empty and the quality bad). */
WT_API int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item, WTVariant* valor, uint64_t* arquivo,
                           int32_t* qualidade);
/* FILETIME -> VB date in local time. 0 or -1. */
WT_API int32_t ConvertFileTimeToVBDate(const uint64_t* arquivo, double* data);
/* Writes the value (as text, converted to the item's data type). 0 when the
 * server accepted it, -1 otherwise. `modo` is 0 (synchronous). */
WT_API int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item, const WTVariant* valor, int32_t modo);
WT_API int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item);
WT_API int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo);
/* Closes the session and the channel; the handle is no longer valid. */
WT_API int32_t DisconnectOPC(int32_t conexao);

/* Optional (not among the classic entry points): request time-out in ms
 * (100 ... 60000) and the namespace index of bare item names, for
 * connections made afterwards. 0 or -1. */
WT_API int32_t SetOPCOptions(int32_t timeout_ms, int32_t namespace_indice);

#ifdef __cplusplus
}
#endif

#endif
