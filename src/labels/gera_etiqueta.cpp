#include "labels/gera_etiqueta.h"

#include "production/regras_lote.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "common/thread_ui.h"
#include "labels/f_mensagem_padrao.h"
#include "labels/impressora.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cmath>

namespace vorka {

// ---- completion -----------------------------------------------------------

bool TConclusaoEtiqueta::Terminado() const {
    std::lock_guard l(m_m);
    return m_terminado;
}

void TConclusaoEtiqueta::Sinalizar() {
    {
        std::lock_guard l(m_m);
        m_terminado = true;
    }
    m_cv.notify_all();
    // wakes a UI thread that waits in its event loop
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

void TConclusaoEtiqueta::Aguardar() {
    if (NaThreadUI()) {
        while (!Terminado()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    std::unique_lock l(m_m);
    m_cv.wait(l, [&] { return m_terminado; });
}

namespace {
std::atomic<int> g_etiquetasImpressas{0};
}  // namespace

int EtiquetasImpressas() { return g_etiquetasImpressas.load(); }

QMutex& SecaoCriticaImpressao() {
    static QMutex secao;
    return secao;
}

// ---- life cycle -------------------------------------------------------------

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna)
    : etiqueta(etq), m_conclusao(std::make_shared<TConclusaoEtiqueta>()) {
    if (!etqInterna) {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty()) dataBaseNameThread = QStringLiteral("data_base");
}

TConclusaoEtiquetaPtr TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna) {
    auto* t = new TGeraEtiquetaTesteira(etq, etqInterna);
    TConclusaoEtiquetaPtr conclusao = t->m_conclusao;
    // freed by the UI thread's event loop once the run has ended
    if (auto* app = QCoreApplication::instance()) t->moveToThread(app->thread());
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
    return conclusao;
}

void TGeraEtiquetaTesteira::run() {
    try {
        Execute();
    } catch (...) {
        // a silent abort (or anything else) ends the run; the final part has run
    }
}

void TGeraEtiquetaTesteira::Execute() {
    const bool travar = !etiqueta.usaSpoolImpressora;
    if (travar) SecaoCriticaImpressao().lock();
    struct ParteFinal {
        TGeraEtiquetaTesteira* t;
        bool travar;
        ~ParteFinal() {
            t->m_conclusao->Sinalizar();
            if (travar) SecaoCriticaImpressao().unlock();
        }
    } parteFinal{this, travar};

    PrepararExecucao();
    for (qint32 i = 0; i < etiqueta.qtdEtiquetas; ++i) {
        if (isInterruptionRequested()) break;
        etiqueta.iteracaoEtiquetas += 1;
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
            etiqueta.numeroCaixa = ObterNumeroCaixa();

        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        if (validouEtq && etiqueta.imprimeTesteira) {
            if (ImprimirEtiqueta(false)) {
                g_etiquetasImpressas.fetch_add(1);
                ImprimirEtiqueta(true);
            }
        }
        etiqueta.retornoValidacaoTesteira = validouEtq;

        // a step without its screen object does nothing: no trip to the UI thread
        if (etiqueta.BarraProgressao) ExecutarNaThreadUI([this] { AvancarBarraProgressao(); });
        if (etiqueta.BarraStatus) ExecutarNaThreadUI([this] { AtualizarBarraStatus(); });
        if (etiqueta.Q_Rastreabilidade) ExecutarNaThreadUI([this] { AtualizarRastreabilidade(); });
        if (etiqueta.Q_Resumo) ExecutarNaThreadUI([this] { AtualizarResumo(); });
        if (etiqueta.Q_BuscaPallet) ExecutarNaThreadUI([this] { AtualizarBuscaPallet(); });
        if (etiqueta.Q_SaldoProducao) ExecutarNaThreadUI([this] { AtualizarSaldoProducao(); });

        if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
            // only a panel to show is worth holding the line for
            if (etiqueta.pnlConfirmaPesagem) {
                ExecutarNaThreadUI([this] { MostrarConfirmaPesagem(); });
                QThread::msleep(800);
                ExecutarNaThreadUI([this] { OcultarConfirmaPesagem(); });
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

void TGeraEtiquetaTesteira::PrepararExecucao() {
    etiqueta.iteracaoEtiquetas = 0;
    if (etiqueta.BarraStatus) ExecutarNaThreadUI([this] { IniciarBarraStatus(); });
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    if (etiqueta.BarraProgressao) ExecutarNaThreadUI([this] { IniciarBarraProgressao(); });
}

QString TGeraEtiquetaTesteira::ObterNumeroCaixa() {
    try {
        Consulta q(dataBaseNameThread);
        q.SQL(QStringLiteral("select codigo_fabrica from vorka_pcp.linha_producao where id_linha_producao = :id_linha_producao"))
            .Bind(QStringLiteral("id_linha_producao"), static_cast<double>(etiqueta.idLinhaProducao))
            .Open();
        etiqueta.codigoFabricaCodBar = q.Campo(QStringLiteral("codigo_fabrica")).toString();
    } catch (...) {
    }
    try {
        const QVariant empresa = BuscarValor(QStringLiteral("VORKA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                             QStringLiteral("ID_LINHA_PRODUCAO"), QString(),
                                             static_cast<double>(etiqueta.idLinhaProducao));
        Consulta p(dataBaseNameThread);
        p.Recurso(QStringLiteral("Q_ParametroNumeroEtiqueta")).Bind(QStringLiteral("codigo_empresa"), empresa).Open();
        QString formato;
        bool imprimeEmpresa = false;
        if (!p.Eof()) {
            formato = p.Campo(QStringLiteral("formato_numero_caixa")).toString();
            imprimeEmpresa = p.Campo(QStringLiteral("imprime_empresa")).toInt() == 1;
        }
        const double sequencia = ProximoSequencial(QStringLiteral("VORKA_PCP.SQ_NUMERO_CAIXA"));
        // Here a factory code that is not a number leaves the box without a number.
        if (imprimeEmpresa && !StrToFloatOpt(etiqueta.codigoFabricaCodBar)) return QString();
        return FormatarNumeroCaixa(sequencia, formato, imprimeEmpresa, etiqueta.codigoFabricaCodBar);
    } catch (...) {
        return QString();
    }
}

// ---- reporting and screen steps ---------------------------------------------

void TGeraEtiquetaTesteira::Relatar(const QString& texto, int tamanhoFonte) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = true;
    ExibirMensagem();
}

void TGeraEtiquetaTesteira::ExibirMensagem() {
    MensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

void TGeraEtiquetaTesteira::IniciarBarraStatus() {
    if (etiqueta.BarraStatus)
        etiqueta.BarraStatus->setTextoSimples(QStringLiteral("Etiquetas : 1 de %1").arg(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::IniciarBarraProgressao() {
    if (!etiqueta.BarraProgressao) return;
    etiqueta.BarraProgressao->setMaximo(etiqueta.qtdEtiquetas);
    etiqueta.BarraProgressao->setPosicao(0);
}

void TGeraEtiquetaTesteira::AvancarBarraProgressao() {
    if (etiqueta.BarraProgressao) etiqueta.BarraProgressao->setPosicao(etiqueta.BarraProgressao->posicao() + 1);
}

void TGeraEtiquetaTesteira::AtualizarBarraStatus() {
    if (etiqueta.BarraStatus)
        etiqueta.BarraStatus->setTextoSimples(
            QStringLiteral("Etiquetas Impressas: %1 de %2").arg(etiqueta.iteracaoEtiquetas).arg(etiqueta.qtdEtiquetas));
}

namespace {
void Reabrir(IListaTela* l) {
    if (!l) return;
    try {
        l->Close();
        l->Open();
    } catch (...) {
    }
}
}  // namespace

void TGeraEtiquetaTesteira::AtualizarRastreabilidade() { Reabrir(etiqueta.Q_Rastreabilidade); }
void TGeraEtiquetaTesteira::AtualizarResumo() { Reabrir(etiqueta.Q_Resumo); }

void TGeraEtiquetaTesteira::AtualizarBuscaPallet() {
    if (!etiqueta.Q_BuscaPallet) return;
    try {
        etiqueta.Q_BuscaPallet->Close();
    } catch (...) {
    }
    try {
        etiqueta.Q_BuscaPallet->Open();
    } catch (...) {
        // on the UI thread already: the window opens here
        mensagemSincronizada = QStringLiteral("Problemas com a impressão da Etiqueta Pallet!");
        tamanhoFonteMsg = 20;
        disparaSomErro = true;
        try {
            ExibirMensagem();
        } catch (...) {
        }
    }
}

void TGeraEtiquetaTesteira::AtualizarSaldoProducao() {
    IListaTela* q = etiqueta.Q_SaldoProducao;
    if (!q) return;
    try {
        const QString codigo = q->Campo(QStringLiteral("CODIGO_PRODUTO")).toString();
        q->Close();
        q->Open();
        if (!codigo.isEmpty()) q->Localizar(QStringLiteral("CODIGO_PRODUTO"), codigo);
        if (q->IsEmpty()) q->Close();
    } catch (...) {
    }
}

void TGeraEtiquetaTesteira::MostrarConfirmaPesagem() {
    try {
        if (etiqueta.pnlConfirmaPesagem) etiqueta.pnlConfirmaPesagem->Mostrar();
    } catch (...) {
    }
}

void TGeraEtiquetaTesteira::OcultarConfirmaPesagem() {
    try {
        if (etiqueta.pnlConfirmaPesagem) etiqueta.pnlConfirmaPesagem->Ocultar();
    } catch (...) {
    }
}

bool TGeraEtiquetaTesteira::ImprimirArquivoPorta(const QString& arquivo, const QString& porta) {
    disparaSomErro = vorka::ImprimirArquivoPorta(arquivo, porta, [this](const QString& t, int f) { Relatar(t, f); });
    return disparaSomErro;
}

int TGeraEtiquetaTesteira::ImprimirArquivoSpool(const QString& arquivo, const QString& impressora) {
    return vorka::ImprimirArquivoSpool(arquivo, impressora, [this](const QString& t, int f) { Relatar(t, f); });
}

}  // namespace vorka
