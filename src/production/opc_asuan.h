#pragma once
// "Asuan" conveyors: the station reads the conveyor PLC's tags through the
// OPC client library (libWTClient.so, loaded at run time from the host
// program's folder). The PLC puts a box's raw reading into 32 data tags, one
// character code per tag, and raises DTR; the station takes the reading and
// lowers DSR and DTR; DSR "1" tells the PLC the station waits for a box.
#include "production/aquisicao.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

struct WTVariant;

namespace vorka {

class TThreadLeitura;

// The library's entry points. Raises with the station's texts when the file
// is missing or does not load.
class TBibliotecaOPC {
public:
    TBibliotecaOPC();
    static QString NomeArquivo();
    // The file: beside the host program unless tests named another.
    static QString Caminho();

    int32_t (*ConnectOPC)(const char*, const char*, int32_t) = nullptr;
    int32_t (*AddOPCGroup)(int32_t, const char*, int32_t*, float*) = nullptr;
    int32_t (*NumberOfOPCItems)(int32_t) = nullptr;
    int32_t (*GetOPCItemName)(int32_t, int32_t, char*, int32_t) = nullptr;
    int32_t (*AddOPCItem)(int32_t, int32_t, const char*) = nullptr;
    int32_t (*ReadOPCItem)(int32_t, int32_t, int32_t, WTVariant*, uint64_t*, int32_t*) = nullptr;
    int32_t (*ConvertFileTimeToVBDate)(const uint64_t*, double*) = nullptr;
    int32_t (*WriteOPCItem)(int32_t, int32_t, int32_t, const WTVariant*, int32_t) = nullptr;
    int32_t (*RemoveOPCItem)(int32_t, int32_t, int32_t) = nullptr;
    int32_t (*RemoveOPCGroup)(int32_t, int32_t) = nullptr;
    int32_t (*DisconnectOPC)(int32_t) = nullptr;
    int32_t (*SetOPCOptions)(int32_t, int32_t) = nullptr;   // optional

private:
    QLibrary m_lib;
};
// Tests load the library from the build folder (empty: beside the program).
void DefinirArquivoBibliotecaOPC(const QString& caminho);

// The PLC of the station's parameter row as an "Asuan" line would use it,
// nothing written: the library loads, the server connects, each tag (DSR,
// DTR, the data tags) is known to it. Empty when so, else what is wrong;
// `faltando` gets the unknown tags.
QString VerificarPLC(const QString& servidor, const QStringList& tags, QStringList* faltando = nullptr);
// The tags a line uses for the row's identifier, read and write tags.
QStringList TagsPLC(const QString& tagIdent, const QString& tagRead, const QString& tagWrite);

class TAquisicaoAsuan : public TAquisicao {
public:
    // The OPC set-up of a new reading thread (on the UI thread). Raises a
    // silent abort when the PLC cannot be reached: the start does not happen.
    explicit TAquisicaoAsuan(TThreadLeitura& t);
    ~TAquisicaoAsuan() override;

    QString GetValue(TThreadLeitura& t) override;
    void Aguardando(TThreadLeitura& t) override;
    void Sincronizar(TThreadLeitura& t) override;
    void Interromper() override;
    // Production stopped: DSR "0", then items, group and connection released.
    void Desconectar(TThreadLeitura& t) override;
    void FecharPortas(TThreadLeitura& t) override;

    // The OPC operations of the path.
    void ConectarServidorOPC(const QString& servidor);
    void AdicionarTagOPC(TThreadLeitura& t, const QString& nome, int slot);
    void EscreverTagOPC(int slot, const QString& valor);
    // Value of a slot as text; raises when the PLC does not answer.
    QString LerTagOPC(int slot);
    // The slot's tag was added (the server knows it).
    bool TagAdicionada(int slot) const;

    QString TagServer, TagIdent, TagRead, TagWrite;
    static constexpr int kUltimaTagDados = 31;   // data tags [0..31]
    int QtdeTagLeitura = kUltimaTagDados;
    int myconnectionhandle = -1;
    int mygrouphandle = -1;
    int mynumselecteditems = 0;
    // Pause between two polls of DTR while no reading is ready.
    static constexpr int kPausaDtrMs = 50;
    // A reading already taken that the PLC still offers (DTR "1", same
    // data) gets the handshake again, at most this often.
    static constexpr int kIntervaloResincronizacaoMs = 1000;

private:
    static constexpr int kSlots = 100;   // 0-31 data, 98 DSR, 99 DTR
    void Registrar(TThreadLeitura& t, const QString& erro);
    void Liberar();
    // Interruptible pause; false when stopped.
    bool Pausar(TThreadLeitura& t, int ms);

    std::unique_ptr<TBibliotecaOPC> m_lib;
    mutable std::mutex m_mutex;   // handles: the reading thread reads, the UI thread writes and releases
    std::array<int, kSlots> m_itens{};
    std::atomic<bool> m_desligado{false};
    bool m_falhaDtr = false;   // the last DTR read failed (one row per outage)
    // Reading thread only: an unusable reading was recorded in this DTR "1"
    // spell; the last handshake of a reading (invalid: none yet).
    bool m_leituraInutilRegistrada = false;
    QElapsedTimer m_ultimaSincronizacao;
    std::mutex m_mutexPausa;
    std::condition_variable m_pausa;
    bool m_interrompido = false;   // under m_mutexPausa
    // Handshake writes queued on the UI thread and not yet done (under
    // m_mutexPausa): until DTR "0" is written, the PLC's DTR still reads "1"
    // for the box already taken.
    int m_escritasPendentes = 0;
};

}  // namespace vorka
