#include "production/opc_asuan.h"

#include "common/banco.h"
#include "common/configuracao.h"
#include "common/instalacao.h"
#include "common/avisos.h"
#include "common/erros.h"
#include "common/thread_ui.h"
#include "opc/wtclient.h"
#include "production/erros_producao.h"
#include "production/thread_leitura.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cstring>

namespace vorka {

namespace {
constexpr int kSlotDsr = 98;
constexpr int kSlotDtr = 99;
constexpr int kTamanhoNome = 100;   // name buffers: 100 characters and the NUL

std::mutex g_mutexArquivo;
QString g_arquivo;

// Names go to the library as single-byte text, at most 100 characters.
QByteArray NomeCurto(const QString& nome) { return nome.toLatin1().left(kTamanhoNome); }

QString TagDados(const QString& base, int i) { return base + QStringLiteral("[") + QString::number(i) + QStringLiteral("]"); }

QString TextoDoValor(const WTVariant& v) {
    switch (v.tipo) {
        case WT_VT_BSTR: return QString::fromUtf8(v.texto, int(strnlen(v.texto, WT_TEXTO_MAX)));
        case WT_VT_I8: return QString::number(v.inteiro);
        case WT_VT_BOOL: return v.inteiro ? QStringLiteral("1") : QStringLiteral("0");
        case WT_VT_R8:
        case WT_VT_DATE: return QString::number(v.real, 'g', 15);
        default: return QString();
    }
}
}  // namespace

void DefinirArquivoBibliotecaOPC(const QString& caminho) {
    std::lock_guard l(g_mutexArquivo);
    g_arquivo = caminho;
}

QString TBibliotecaOPC::NomeArquivo() { return QStringLiteral("libWTClient.so"); }

QString TBibliotecaOPC::Caminho() {
    {
        std::lock_guard l(g_mutexArquivo);
        if (!g_arquivo.isEmpty()) return g_arquivo;
    }
    return ArquivoDoPrograma(NomeArquivo());
}

TBibliotecaOPC::TBibliotecaOPC() {
    const QString caminho = Caminho();
    if (!QFileInfo::exists(caminho))
        throw EVorka(QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"%1\"!").arg(QFileInfo(caminho).fileName()));
    m_lib.setFileName(caminho);
    if (!m_lib.load()) throw EVorka(m_lib.errorString());
    auto resolver = [this](auto& f, const char* nome, bool obrigatorio = true) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(m_lib.resolve(nome));
        if (!f && obrigatorio) throw EVorka(m_lib.errorString());
    };
    resolver(ConnectOPC, "ConnectOPC");
    resolver(AddOPCGroup, "AddOPCGroup");
    resolver(NumberOfOPCItems, "NumberOfOPCItems");
    resolver(GetOPCItemName, "GetOPCItemName");
    resolver(AddOPCItem, "AddOPCItem");
    resolver(ReadOPCItem, "ReadOPCItem");
    resolver(ConvertFileTimeToVBDate, "ConvertFileTimeToVBDate");
    resolver(WriteOPCItem, "WriteOPCItem");
    resolver(RemoveOPCItem, "RemoveOPCItem");
    resolver(RemoveOPCGroup, "RemoveOPCGroup");
    resolver(DisconnectOPC, "DisconnectOPC");
    resolver(SetOPCOptions, "SetOPCOptions", false);
}

// ---------------------------------------------------------------------------

TAquisicaoAsuan::TAquisicaoAsuan(TThreadLeitura& t) {
    m_itens.fill(-1);
    const TLinhaCopiada& linha = t.Copia().linhaSelecionada;
    auto falhaDeMontagem = [&](const QString& erro) {
        t.vERRO = erro;
        t.Janela()->setvErroThread(true);
        t.Janela()->setvReiniciaThread(false);
        const double id = t.ProximoIdProducaoAutomatica();
        t.InserirProducaoAutomatica(id, linha.Campo(QStringLiteral("ID_LINHA_PRODUCAO")), QVariant(), QVariant(), QVariant(),
                                    QString(), t.vERRO, QVariant());
    };

    // 1-3: the library and the tag names.
    try {
        m_lib = std::make_unique<TBibliotecaOPC>();
        Consulta q;
        q.Recurso(QStringLiteral("Q_ParametrosPLC"))
            .Bind(QStringLiteral("codigo_empresa"), linha.Campo(QStringLiteral("CODIGO_EMPRESA")))
            .Bind(QStringLiteral("estacao"), t.Copia().nomeEstacao)
            .Open();
        TagServer = q.Campo(QStringLiteral("PLC_TAG_SERVER")).toString();
        TagIdent = q.Campo(QStringLiteral("PLC_TAG_IDENTIFICADOR")).toString();
        TagRead = q.Campo(QStringLiteral("PLC_TAG_READ_ITEM1")).toString();
        TagWrite = q.Campo(QStringLiteral("PLC_TAG_WRITE_ITEM1")).toString();
    } catch (const std::exception& e) {
        t.Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
        falhaDeMontagem(ERROR_9994);
    }

    // 4: the server. A station that cannot reach its PLC does not start the
    // line (the warning, the stopped window and a log row say why).
    try {
        ConectarServidorOPC(TagServer);
    } catch (const std::exception& e) {
        t.Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
    }
    if (myconnectionhandle == -1) {
        Advertencia(ERROR_9995);
        t.Janela()->PararProcesso();
        falhaDeMontagem(ERROR_9995);
        Abort();
    }

    // 5: DSR, DTR and the 32 data tags.
    AdicionarTagOPC(t, TagWrite, kSlotDsr);
    AdicionarTagOPC(t, TagIdent, kSlotDtr);
    try {
        for (int i = 0; i <= QtdeTagLeitura; ++i) AdicionarTagOPC(t, TagDados(TagRead, i), i);
    } catch (const std::exception& e) {
        t.Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
        falhaDeMontagem(ERROR_9993);
    }
}

TAquisicaoAsuan::~TAquisicaoAsuan() {
    // The link never outlives its thread.
    Liberar();
}

void TAquisicaoAsuan::ConectarServidorOPC(const QString& servidor) {
    if (!m_lib) throw EVorka(QStringLiteral("Biblioteca OPC não carregada."));
    const QByteArray mysvrname = NomeCurto(servidor);
    if (m_lib->SetOPCOptions)
        m_lib->SetOPCOptions(Configuracao(QStringLiteral("Opc/TimeoutMs"), 3000).toInt(),
                             Configuracao(QStringLiteral("Opc/Namespace"), 1).toInt());
    int32_t myrate = 0;
    float mydeadband = 0;
    std::lock_guard l(m_mutex);
    myconnectionhandle = m_lib->ConnectOPC("", mysvrname.constData(), -1);
    if (myconnectionhandle == -1) return;
    mygrouphandle = m_lib->AddOPCGroup(myconnectionhandle, "", &myrate, &mydeadband);
    // The server's item list, as the operator's diagnostics see it.
    const int n = qMin(m_lib->NumberOfOPCItems(myconnectionhandle), 100);
    for (int i = 1; i <= n; ++i) {
        char myitemname[kTamanhoNome + 1] = {};
        m_lib->GetOPCItemName(myconnectionhandle, i - 1, myitemname, kTamanhoNome);
    }
}

void TAquisicaoAsuan::AdicionarTagOPC(TThreadLeitura& t, const QString& nome, int slot) {
    try {
        std::lock_guard l(m_mutex);
        ++mynumselecteditems;
        const QByteArray myitemname = NomeCurto(nome);
        const int h = m_lib->AddOPCItem(myconnectionhandle, mygrouphandle, myitemname.constData());
        m_itens[size_t(slot)] = h;
        if (h < 0) throw EVorka(QStringLiteral("Tag \"%1\" não encontrada no servidor OPC.").arg(nome));
    } catch (const std::exception& e) {
        t.Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
        t.vERRO = ERROR_9996;
        t.Janela()->setvErroThread(true);
        t.Janela()->setvReiniciaThread(false);
        Registrar(t, t.vERRO);
    }
}

void TAquisicaoAsuan::Registrar(TThreadLeitura& t, const QString& erro) {
    const QVariant linha = t.vLinhaProducao != 0 ? QVariant(t.vLinhaProducao)
                                                 : t.Copia().linhaSelecionada.Campo(QStringLiteral("ID_LINHA_PRODUCAO"));
    const double id = t.ProximoIdProducaoAutomatica();
    t.InserirProducaoAutomatica(id, linha, QVariant(), QVariant(), QVariant(), QString(), erro, QVariant());
}

void TAquisicaoAsuan::EscreverTagOPC(int slot, const QString& valor) {
    std::lock_guard l(m_mutex);
    if (myconnectionhandle == -1 || !m_lib) return;
    WTVariant v{};
    v.tipo = WT_VT_BSTR;
    const QByteArray texto = valor.toUtf8().left(WT_TEXTO_MAX - 1);
    std::memcpy(v.texto, texto.constData(), size_t(texto.size()));
    v.bytes = int32_t(texto.size());
    // Results of writes are not acted upon: the handshake repeats.
    m_lib->WriteOPCItem(myconnectionhandle, mygrouphandle, m_itens[size_t(slot)], &v, 0);
}

QString TAquisicaoAsuan::LerTagOPC(int slot) {
    int conexao, grupo, item;
    {
        std::lock_guard l(m_mutex);
        conexao = myconnectionhandle;
        grupo = mygrouphandle;
        item = m_itens[size_t(slot)];
    }
    if (conexao == -1 || !m_lib) throw EVorka(QStringLiteral("Servidor OPC desconectado."));
    WTVariant valor{};
    uint64_t arquivo = 0;
    int32_t myquality = 0;
    if (m_lib->ReadOPCItem(conexao, grupo, item, &valor, &arquivo, &myquality) != 0)
        throw EVorka(QStringLiteral("Servidor OPC não respondeu à leitura."));
    double mytimestamp = 0;
    m_lib->ConvertFileTimeToVBDate(&arquivo, &mytimestamp);
    return TextoDoValor(valor);
}

bool TAquisicaoAsuan::Pausar(TThreadLeitura& t, int ms) {
    std::unique_lock l(m_mutexPausa);
    m_pausa.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_interrompido; });
    return !m_interrompido && !t.Parando();
}

void TAquisicaoAsuan::Interromper() {
    {
        std::lock_guard l(m_mutexPausa);
        m_interrompido = true;
    }
    m_pausa.notify_all();
}

bool TAquisicaoAsuan::TagAdicionada(int slot) const {
    std::lock_guard l(m_mutex);
    return m_itens[size_t(slot)] >= 0;
}

QString TAquisicaoAsuan::GetValue(TThreadLeitura& t) {
    // "Inicio GetValue" is the loop's (TThreadLeitura::GetValue).
    t.vERRO.clear();
    if (t.Parando() || m_desligado) return {};
    {
        // DTR is only read once the station's own DSR/DTR "0" of the last
        // box have been written: an old DTR "1" would have the thread read
        // the data tags while the PLC is already replacing them.
        std::unique_lock l(m_mutexPausa);
        if (!m_pausa.wait_for(l, std::chrono::milliseconds(kPausaDtrMs), [&] { return m_interrompido || m_escritasPendentes == 0; }) ||
            m_interrompido)
            return {};
    }
    t.Log(QStringLiteral("Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    QString DTR = QStringLiteral("0");
    try {
        DTR = LerTagOPC(kSlotDtr);
        t.Log(QStringLiteral("Valor DTR = ") + DTR);
        if (m_falhaDtr) {
            // The PLC is back: tell it again that the station waits.
            m_falhaDtr = false;
            Aguardando(t);
        }
    } catch (const std::exception& e) {
        t.Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
        // A stop tears the link down under a running read: not an error.
        // While the PLC stays away the outage is recorded once.
        if (!t.Parando() && !m_desligado && !m_falhaDtr) t.vERRO = ERROR_9996;
        m_falhaDtr = true;
    }
    // Nothing ready: the next poll comes after a short pause, so a waiting
    // line does not keep a core busy.
    if (DTR != QStringLiteral("1")) {
        m_leituraInutilRegistrada = false;
        if (t.vERRO.isEmpty()) Pausar(t, kPausaDtrMs);
        return {};
    }

    // Unused registers hold 0 (or nothing); a tag the server lacks and a
    // read that got no answer give no character either. A reading is
    // unusable when nothing is left, when a value is no character code, or
    // when a read failed before a later character (one is missing inside).
    QString resultado, inutil;
    bool falhou = false;
    t.Log(QStringLiteral("Try Balança DATA"));
    for (int k = 0; k <= QtdeTagLeitura; ++k) {
        QString valor;
        if (TagAdicionada(k)) {
            try {
                valor = LerTagOPC(k);
            } catch (const std::exception& e) {
                t.Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
                falhou = true;
            }
        }
        if (!valor.isEmpty() && inutil.isEmpty()) {
            bool ok = false;
            const int codigo = valor.trimmed().toInt(&ok);
            if (!ok || codigo < 0 || codigo > 0xFFFF)
                inutil = QStringLiteral("Valor \"%1\" não é um código de caractere.").arg(valor);
            else if (codigo > 0 && falhou)
                inutil = QStringLiteral("Tag sem resposta antes do fim da leitura.");
            else if (codigo > 0)
                resultado += QChar(char16_t(codigo));
        }
        t.Log(QStringLiteral("\"GetValue myitemdata") + QString::number(k) + QStringLiteral("\" : valor retornado ") + valor);
    }
    if (inutil.isEmpty() && resultado.isEmpty()) inutil = QStringLiteral("DTR = 1 sem dados nas tags.");
    if (!inutil.isEmpty()) {
        t.Log(QStringLiteral("ERRO: ") + inutil);
        // Once per DTR "1" spell; the PLC keeps its data, so the next poll
        // reads it again after the pause.
        if (!m_leituraInutilRegistrada && !t.Parando() && !m_desligado) {
            t.vERRO = ERROR_9997;
            m_leituraInutilRegistrada = true;
        }
        Pausar(t, kPausaDtrMs);
        return {};
    }
    t.Log(QStringLiteral("String Lida Atual = ") + resultado);
    t.Log(QStringLiteral("FStringAnterior = ") + t.FStringAnterior);
    if (resultado == t.FStringAnterior) {
        resultado.clear();
        // DTR still "1" with the reading already taken: the handshake of
        // that reading was lost (write results are not looked at). Send it
        // again, and the wait for the next box, a bounded number of times.
        if (!m_ultimaSincronizacao.isValid() || m_ultimaSincronizacao.elapsed() >= kIntervaloResincronizacaoMs) {
            t.Log(QStringLiteral("Leitura já processada com DTR = 1: sincronização repetida"));
            Sincronizar(t);
            Aguardando(t);
        }
    }
    t.Log(QStringLiteral("Valor Retorno Balanca: ") + resultado);
    // The reading already taken waits for the PLC to lower DTR.
    if (resultado.isEmpty()) Pausar(t, kPausaDtrMs);
    return resultado;
}

void TAquisicaoAsuan::Aguardando(TThreadLeitura& t) {
    // DSR and DTR are written on the UI thread; the reading thread goes on.
    // The thread (and this link with it) may be gone when the call runs.
    QPointer<TThreadLeitura> pt(&t);
    EnfileirarNaThreadUI([this, pt, tag = TagWrite] {
        if (!pt) return;
        EscreverTagOPC(kSlotDsr, QStringLiteral("1"));
        pt->Janela()->DefinirStatus(QStringLiteral("ERP Disponível - Aguardando Retorno..."));
        pt->Log(QStringLiteral("DSR: ") + tag + QStringLiteral(" = 1"));
    });
}

void TAquisicaoAsuan::Sincronizar(TThreadLeitura& t) {
    QPointer<TThreadLeitura> pt(&t);
    m_ultimaSincronizacao.start();
    {
        std::lock_guard l(m_mutexPausa);
        ++m_escritasPendentes;
    }
    EnfileirarNaThreadUI([this, pt, dsr = TagWrite, dtr = TagIdent] {
        // The link belongs to the thread: gone with it.
        if (!pt) return;
        // However the call ends (a status or log call may throw), the count
        // goes down: a stuck one would keep GetValue from reading for good.
        struct Concluida {
            TAquisicaoAsuan* a;
            ~Concluida() {
                {
                    std::lock_guard l(a->m_mutexPausa);
                    --a->m_escritasPendentes;
                }
                a->m_pausa.notify_all();
            }
        } concluida{this};
        EscreverTagOPC(kSlotDsr, QStringLiteral("0"));
        pt->Janela()->DefinirStatus(QStringLiteral("Processando Retorno..."));
        pt->Log(QStringLiteral("DSR: ") + dsr + QStringLiteral(" = 0"));
        EscreverTagOPC(kSlotDtr, QStringLiteral("0"));
        pt->Log(QStringLiteral("DTR: ") + dtr + QStringLiteral(" = 0"));
    });
}

void TAquisicaoAsuan::Desconectar(TThreadLeitura& t) {
    m_desligado = true;
    EscreverTagOPC(kSlotDsr, QStringLiteral("0"));
    Liberar();
}

void TAquisicaoAsuan::FecharPortas(TThreadLeitura& t) {
    // A thread that ends by itself (a failure) releases its PLC link too.
    if (!m_desligado) Desconectar(t);
}

void TAquisicaoAsuan::Liberar() {
    std::lock_guard l(m_mutex);
    if (myconnectionhandle == -1 || !m_lib) return;
    for (int& h : m_itens) {
        if (h > 0) m_lib->RemoveOPCItem(myconnectionhandle, mygrouphandle, h);
        h = -1;
    }
    m_lib->RemoveOPCGroup(myconnectionhandle, mygrouphandle);
    m_lib->DisconnectOPC(myconnectionhandle);
    mynumselecteditems = 0;
    myconnectionhandle = -1;
}

QStringList TagsPLC(const QString& tagIdent, const QString& tagRead, const QString& tagWrite) {
    QStringList tags{tagWrite, tagIdent};
    for (int i = 0; i <= TAquisicaoAsuan::kUltimaTagDados; ++i) tags << TagDados(tagRead, i);
    return tags;
}

QString VerificarPLC(const QString& servidor, const QStringList& tags, QStringList* faltando) {
    std::unique_ptr<TBibliotecaOPC> lib;
    try {
        lib = std::make_unique<TBibliotecaOPC>();
    } catch (const std::exception& e) {
        return QStringLiteral("the OPC library %1 does not load: %2").arg(TBibliotecaOPC::Caminho(), MensagemExcecao(e));
    }
    if (servidor.trimmed().isEmpty()) return QStringLiteral("no PLC server (plc_tag_server) is set");
    if (lib->SetOPCOptions)
        lib->SetOPCOptions(Configuracao(QStringLiteral("Opc/TimeoutMs"), 3000).toInt(),
                           Configuracao(QStringLiteral("Opc/Namespace"), 1).toInt());
    const int conexao = lib->ConnectOPC("", NomeCurto(servidor).constData(), -1);
    if (conexao == -1) return QStringLiteral("the PLC server %1 does not answer").arg(servidor);
    int32_t taxa = 0;
    float banda = 0;
    const int grupo = lib->AddOPCGroup(conexao, "", &taxa, &banda);
    QStringList sem;
    for (const QString& tag : tags) {
        const int h = tag.trimmed().isEmpty() ? -1 : lib->AddOPCItem(conexao, grupo, NomeCurto(tag).constData());
        if (h < 0) sem << (tag.trimmed().isEmpty() ? QStringLiteral("(empty tag name)") : tag);
        else lib->RemoveOPCItem(conexao, grupo, h);
    }
    lib->RemoveOPCGroup(conexao, grupo);
    lib->DisconnectOPC(conexao);
    if (faltando) *faltando = sem;
    if (sem.isEmpty()) return {};
    return QStringLiteral("%1 of %2 tags unknown to %3: %4").arg(sem.size()).arg(tags.size()).arg(servidor,
                                                                                                   sem.mid(0, 5).join(QStringLiteral(", ")) +
                                                                                                       (sem.size() > 5 ? QStringLiteral(", …") : QString()));
}

}  // namespace vorka
