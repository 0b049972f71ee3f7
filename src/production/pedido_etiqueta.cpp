/*
 * Builds the label record of an accepted box from the fields the reading thread has filled, starts
 * the label run and waits for its outcome. The record can be made twice over:
 * RegistrarEtiquetaCaixa builds it while the box is being recorded and keeps it per thread, and
 * GerarEtiqueta later prints that same record or builds a new one. Both therefore have to run on
 * the same thread, after the product detail has been loaded. Reprinting a pending label and
 * printing an error label follow the same pattern of starting a run and waiting for it.
 */
#include "production/pedido_etiqueta.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "labels/gera_etiqueta.h"
#include "labels/situacao_etiqueta.h"
#include "production/thread_leitura.h"

#include <cmath>

namespace vorka {

namespace {

// Adds whole days by calendar and the rest as milliseconds: 1.5 days is one day plus 43,200,000
// ms. Truncation goes towards zero, so -1.5 is one day and a half back. An invalid date is
// returned as it came.
QDateTime MaisDias(const QDateTime& d, double dias) {
    if (!d.isValid()) return d;
    const double inteiros = std::trunc(dias);
    return d.addDays(static_cast<qint64>(inteiros)).addMSecs(static_cast<qint64>(std::llround((dias - inteiros) * 86400000.0)));
}

QVariant NuloSeVazio(const QVariant& v) { return v.isNull() ? QVariant() : v; }

}  // namespace

double BuscarLayoutEtiqueta(TThreadLeitura& t) {
    // A layout chosen for the line of work skips both queries; the search below is only for the
    // standard layout.
    if (!t.layout_padrao) return t.layout_impressao;
    const TLinhaCopiada& d = t.detalhe;  // empty when the detail query is closed
    Consulta ordem;
    bool temOrdem = false;
    if (t.Operacao != QLatin1String("RE")) {
        // The reprocessing layout needs both the company parameter and operation "RP"; either one
        // alone asks for the normal layout.
        const bool reprocesso =
            t.Copia().parametros.Campo(QStringLiteral("INFORMAR_LAYOUT_REPROCESSO")).toInt() == 1 && t.Operacao == QLatin1String("RP");
        // A missing order id is bound as a null of type double, so the parameter keeps its numeric
        // type instead of becoming 0.
        ordem.Recurso(QStringLiteral("Q_Layout_Ordem"))
            .Bind(QStringLiteral("layout_reprocesso"), reprocesso ? QStringLiteral("S") : QStringLiteral("N"))
            .Bind(QStringLiteral("codigo_produto"), NuloSeVazio(d.Campo(QStringLiteral("CODIGO_PRODUTO"))).toString())
            .Bind(QStringLiteral("id_tabela_pcp"), d.Campo(QStringLiteral("ID_TABELA_PCP")).isNull()
                                                       ? QVariant(QMetaType::fromType<double>())
                                                       : QVariant(d.Campo(QStringLiteral("ID_TABELA_PCP")).toDouble()))
            .Open();
        temOrdem = !ordem.Eof();
    }
    // An order row settles the choice, even when its layout field is null and so gives 0; the
    // product's layout is used only when there is no row or the operation is "RE".
    if (temOrdem) return ordem.Campo(QStringLiteral("ID_LAYOUT_EXP")).toDouble();
    Consulta layout;
    layout.Recurso(QStringLiteral("Q_Layout"))
        .Bind(QStringLiteral("codigo_produto"), d.Campo(QStringLiteral("CODIGO_PRODUTO")).toString())
        .Open();
    // Only a stored 0 counts as inactive; a null in ATIVO leaves the layout in use.
    if (!layout.Eof() && !layout.Campo(QStringLiteral("ATIVO")).isNull() && layout.Campo(QStringLiteral("ATIVO")).toInt() == 0)
        return 0;
    return layout.Campo(QStringLiteral("ID_LAYOUT_EXP")).toDouble();
}

// Reads the results of BuscarDetalhesProduto and VerificarPesos from the thread, so both must have
// run for this box. It also queries the database for the layout and, at times, for the product's
// expiry days.
TEtiqueta MontarEtiquetaProducao(TThreadLeitura& t, int qtd, const QString& numeroCaixa) {
    const TLinhaCopiada& d = t.detalhe;
    TEtiqueta e;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = qtd;
    e.numeroCaixa = numeroCaixa;
    e.usaSpoolImpressora = false;
    e.atualizaPrateleira = false;
    e.sqlFixaImpressao.clear();
    e.dataBaseName.clear();
    e.codigoFabricaCodBar = t.linhaProducao.Campo(QStringLiteral("CODIGO_FABRICA")).toString();
    e.codigoCliente = QVariant();
    e.codigoProdutoSimilar = QVariant();
    e.sequencialProdutoSimilar = QVariant();
    e.idLocalProducao = QVariant();
    e.dataProducao = t.data_producao.toDateTime();
    e.dataImpressa = t.p_data;
    // A lot that is blank or not a number goes on the label as 0 instead of raising.
    e.numeroLote = StrToFloatOpt(t.numero_lote.trimmed()).value_or(0);
    e.validaPeso = e.validaPesoMinimoMaximo = e.validaQtdMinima = e.validaQtdMaxima = e.validaTara = false;
    e.pesoLiquido = t.Peso_Gravar;
    // Peso_Gravar is taken as net, so 20.0 kg with an aggregate tare of 0.5 gives a gross weight
    // of 20.5.
    e.pesoBruto = t.Peso_Gravar + t.taraAgregada;
    // A language of 0 means none was chosen, and the one from the product detail applies.
    e.idIdioma = t.idioma != 0 ? t.idioma : t.idioma_padrao;
    e.idLayoutImpressao = BuscarLayoutEtiqueta(t);
    e.portaImpressora = t.Copia().parametrosProducao.Campo(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
    e.taraEmbalagem = t.tara_embalagem;
    e.taraCaixa = t.peso_embalagem_externa;
    e.idLinhaProducao = t.vLinhaProducao;

    const bool reprocessoOuTransferencia = t.Operacao == QLatin1String("RE") || t.Origem == QLatin1String("T");
    const double diasDetalhe = d.Campo(QStringLiteral("DIAS_VALIDADE")).toDouble();
    // Follows the same order of choices as BuscarDetalhesProduto, so a change to one needs a look
    // at the other. MaisDias keeps part days here, where that method cuts them off.
    if (reprocessoOuTransferencia) {
        e.dataValidade = MaisDias(t.p_data, diasDetalhe);
    } else if (!d.Campo(QStringLiteral("DATA_VALIDADE")).isNull()) {
        e.dataValidade = d.Campo(QStringLiteral("DATA_VALIDADE")).toDateTime();
    } else if (diasDetalhe <= 0) {
        const QVariant dias = BuscarValor(QStringLiteral("VORKA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                          QStringLiteral("CODIGO_PRODUTO"), QString(), d.Campo(QStringLiteral("CODIGO_PRODUTO")).toString());
        e.dataValidade = MaisDias(t.p_data, dias.toDouble());
    } else {
        e.dataValidade = MaisDias(t.p_data, diasDetalhe);
    }

    const QVariant abateDetalhe = d.Campo(QStringLiteral("DATA_ABATE"));
    // Without the reprocessing flag the date comes from the detail, and is left null for "RE" and
    // origin "T". With the flag set, the date worked out by CalcularDatas is used in every case.
    if (!reprocessoOuTransferencia && !abateDetalhe.isNull() && !t.v_imprime_data_abate_reprocesso)
        e.dataAbate = abateDetalhe;
    else if (t.v_imprime_data_abate_reprocesso)
        e.dataAbate = t.data_abate;
    else
        e.dataAbate = QVariant();
    e.idTabelaPcp = d.Campo(QStringLiteral("ID_TABELA_PCP"));
    e.idItemTabelaPcp = d.Campo(QStringLiteral("ID_ITEM_TABELA_PCP"));
    e.sequencialProduto = d.Campo(QStringLiteral("SEQUENCIAL_PRODUTO")).toDouble();
    e.codigoProduto = d.Campo(QStringLiteral("CODIGO_PRODUTO")).toString();
    e.qtdPC = 0;
    return e;
}

namespace {
// The label request recorded with the box being recorded by this reading
// thread, printed once the box has committed.
struct TEtiquetaRegistrada {
    // 0 stands for no record kept; GerarEtiqueta compares it only with ids above 0.
    double idLoteEntrada = 0;
    TEtiqueta etiqueta;
};
// One per thread, so reading threads of different lines cannot take each other's label and no lock
// is needed.
thread_local TEtiquetaRegistrada t_registrada;

// The window hears while a message of the run holds the line (the reading
// thread waits for the run, so its door is there).
std::function<void(const QString&)> AvisoDaJanela(TThreadLeitura& t) {
    TLadoJanela* j = t.Janela();
    // An empty function tells the label side that there is no window to notify; otherwise the
    // plain pointer is captured and must stay valid until the run has ended.
    if (!j) return {};
    return [j](const QString& texto) { j->AguardandoOperador(texto); };
}

QString PortaDaEstacao(TThreadLeitura& t) {
    return t.Copia().parametrosProducao.Campo(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
}
}  // namespace

QString RegistrarEtiquetaCaixa(TThreadLeitura& t, const QString& numeroCaixa) {
    // The entry id must already be set on the thread; without it, or without a product, an empty
    // text is returned and nothing is kept.
    if (t.FCodigoProduto.trimmed().isEmpty() || t.vIdLoteEntrada <= 0) return {};
    TEtiqueta e = MontarEtiquetaProducao(t, 1, numeroCaixa);
    e.idLoteEntrada = t.vIdLoteEntrada;
    // Kept under the entry id, so the label printed later is the same record as the JSON stored
    // with the box, even if fields of the thread change in between.
    t_registrada = {t.vIdLoteEntrada, e};
    return EtiquetaParaJson(e);
}

void GerarEtiqueta(TThreadLeitura& t, int qtd, const QString& numeroCaixa) {
    if (t.FCodigoProduto.trimmed().isEmpty()) return;
    TConclusaoEtiquetaPtr fim;
    try {
        TEtiqueta e;
        // The kept record was built for one label, so it serves only this same box with a quantity
        // of 1; otherwise a new one is built from the thread's present values.
        if (t.vIdLoteEntrada > 0 && t_registrada.idLoteEntrada == t.vIdLoteEntrada && qtd == 1) {
            e = t_registrada.etiqueta;
        } else {
            e = MontarEtiquetaProducao(t, qtd, numeroCaixa);
            if (t.vIdLoteEntrada > 0) e.idLoteEntrada = t.vIdLoteEntrada;
        }
        // Cleared before the run starts, so a record is used at most once, even when the start
        // fails.
        t_registrada = {};
        t.Log(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"));
        // once production is being stopped, its messages do not hold the stop
        fim = TGeraEtiquetaTesteira::CriarEtq(e, false, [&t] { return t.Parando(); }, AvisoDaJanela(t));
        t.Log(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)"));
        if (!fim) throw EVorka(QStringLiteral("Não foi possível criar a thread de etiqueta."));
    } catch (const std::exception& ex) {
        // No run to record the outcome: the box's label failed here.
        if (t.vIdLoteEntrada > 0) {
            // A failure while recording is swallowed, so that the rethrow below passes on the
            // original error.
            try {
                RegistrarSituacaoEtiqueta(QStringLiteral("Data_Base"), t.vIdLoteEntrada, false, MensagemExcecao(ex));
            } catch (...) {
            }
        }
        throw;
    }
    // Outside the try block: once a run exists, a label that fails to print is not recorded by the
    // handler above. Waiting also keeps t alive for the callbacks that hold a reference to it.
    fim->Aguardar();
    // A label that did not reach the printer fails the request (the loop
    // records the box with the label-failure error and answers it).
    if (!fim->Impressa())
        throw EVorka(fim->Mensagem().isEmpty() ? QStringLiteral("Etiqueta não impressa.") : fim->Mensagem());
}

std::optional<bool> ImprimirEtiquetaPendente(TThreadLeitura& t) {
    const auto pre = StrToFloatOpt(t.FNumeroCaixa.trimmed());
    // Text that is not a number cannot be a pre-label, so the reading goes on as usual. The caller
    // must tell nullopt, nothing pending, from false, pending but not printed.
    if (!pre) return std::nullopt;
    const double entrada = EntradaSemEtiqueta(*pre);
    if (entrada <= 0) return std::nullopt;
    t.Log(QStringLiteral("Caixa lida de novo sem etiqueta impressa: reimprimindo (lote entrada %1)").arg(FloatToStr(entrada)));
    TConclusaoEtiquetaPtr fim = ReimprimirEtiqueta(entrada, PortaDaEstacao(t), [&t] { return t.Parando(); }, AvisoDaJanela(t));
    // The callbacks refer to t, so the method must not return before the run is over.
    fim->Aguardar();
    return fim->Impressa();
}

void InstalarGeracaoEtiqueta() {
    // The reading loop reaches the label functions through these callbacks, so it need not depend
    // on this code directly.
    InstalarPedidoEtiqueta([](TThreadLeitura& t, int qtd, const QString& numeroCaixa) { GerarEtiqueta(t, qtd, numeroCaixa); });
    InstalarEtiquetaCaixa({&RegistrarEtiquetaCaixa, &ImprimirEtiquetaPendente});
}

bool ImpressaoErro(int qtd, const QString& numeroCaixa, double idioma, const QString& portaImpressora,
                   const QVariant& idLayoutErro, const QString& nomeTerminal, std::function<bool()> semOperador,
                   std::function<void(const QString&)> aguardandoOperador) {
    // Nothing raised in here leaves the method, so a problem with the error label does not
    // interrupt the handling of the rejected reading itself.
    try {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.usaSpoolImpressora = true;
        e.portaImpressora = portaImpressora.trimmed();
        // A null layout becomes 0.
        e.idLayoutImpressao = idLayoutErro.toDouble();
        e.idLayoutImpressaoSecundaria = 0;
        e.codigoEmpresa = EmpresaAtual();
        e.idIdioma = idioma != 0 ? idioma : 14.0;
        e.qtdEtiquetas = qtd;
        e.numeroCaixa = numeroCaixa;
        e.dataBaseName = QStringLiteral("data_base");
        e.nomeTerminal = nomeTerminal;
        TConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e, false, std::move(semOperador), std::move(aguardandoOperador));
        if (!fim) return false;
        fim->Aguardar();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vorka
