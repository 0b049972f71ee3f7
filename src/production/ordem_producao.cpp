// Production order, product details, dates, tare and weight checks.
#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "production/thread_leitura.h"

namespace vorka {

namespace {

// A null reads as 0 here, so a missing field and a stored zero look the same to the callers; where
// the difference matters they test isNull themselves.
double Num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

// Id of an order as the statements give it ('000000123'); 0 when missing.
double IdOrdem(const QVariant& v) { return StrToFloatDef(v.toString().trimmed(), 0); }

// The orders of the answer, from the current row on, as an array text for
// Q_OrdemProducao (bound, instead of rows written to a key of CLAUSULA_IN).
QString IdsOrdens(Consulta& q) {
    QStringList ids;
    // Walks the cursor to its end and then closes it, so a caller must take what it needs from the
    // first row before calling this.
    for (; !q.Eof(); q.Next()) {
        const QVariant id = q.Campo(QStringLiteral("id_tabela_pcp"));
        // 17 significant digits keep the id whole; with the default of 6, 1234567 would become
        // 1.23457e+06.
        if (!id.isNull()) ids.append(QString::number(IdOrdem(id), 'g', 17));
    }
    q.Close();
    // Orders 123 and 124 give {123,124}; an answer without rows gives {}, an empty array rather
    // than an empty text.
    return u'{' + ids.join(u',') + u'}';
}
}  // namespace

// Sets the fields that follow from the chosen line, process and order, and clears the three flags
// of the previous reading. The warehouse from the order is the one in ordemProducao at the time of
// the call.
void TThreadLeitura::CalcularDerivados() {
    Operacao = linhaProducao[QStringLiteral("tipo_processo")].toString();
    v_origem = Operacao;
    Origem = OrigemDoProcesso(Operacao, Origem);
    // The process wins when its warehouse is above 0, then the selected line, then the order. The
    // line is tested for null only: with a process at 0, a line holding 12 gives 12, and a line
    // holding 0 gives 0 without falling through to the order.
    if (Num(m_copia.processo[QStringLiteral("CODIGO_ALMOXARIFADO")]) > 0)
        codigo_almoxarifado = Num(m_copia.processo[QStringLiteral("CODIGO_ALMOXARIFADO")]);
    else if (!m_copia.linhaSelecionada[QStringLiteral("codigo_almoxarifado_producao")].isNull())
        codigo_almoxarifado = Num(m_copia.linhaSelecionada[QStringLiteral("codigo_almoxarifado_producao")]);
    else
        codigo_almoxarifado = Num(ordemProducao[QStringLiteral("codigo_almoxarifado")]);
    producao = reprocessa = reimpressao = false;
    if (utiliza_rendimento.isNull() || utiliza_rendimento.toString().isEmpty()) {
        utiliza_rendimento = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
        // A missing setting becomes 0, which is neither null nor empty, so the next call does not
        // ask for it again.
        if (utiliza_rendimento.isNull()) utiliza_rendimento = 0;
    }
}

// Works in two steps: one of two queries names the candidate orders, then Q_OrdemProducao loads
// one of them into ordemProducao. The parameter codigo serves only the default query; the others
// use FCodigoProduto. Without an order, vERRO becomes ERROR_0006.
void TThreadLeitura::BuscarOrdemProducao(const QString& codigo) {
    // Stays at -1 when neither candidate query names an order. For "RE" the method stops right
    // after this, with ordemProducao and the parameters as they were.
    vIdTabelaPcP = -1;
    if (Operacao == QStringLiteral("RE")) return;
    const QVariant empresa = m_copia.linhaSelecionada[QStringLiteral("codigo_empresa")];
    const QString codigoProduto = (FCodigoProduto.isEmpty() || codigo.isEmpty()) ? QStringLiteral("0") : codigo;

    // The thread's own copy of the company parameters, read again.
    {
        Consulta p;
        p.Recurso(QStringLiteral("Q_Parametros")).Bind(QStringLiteral("codigo_empresa"), Num(empresa)).Open();
        // A company without a parameter row gets an empty copy, not the previous one, so the SIF
        // code read from it below becomes 0.
        m_copia.parametros = p.Eof() ? TLinhaCopiada() : TLinhaCopiada::DeRegistro(p.Registro());
        m_copia.codigoSIF = m_copia.parametros[QStringLiteral("sif")].toInt();
        m_janela->setcodigoSIF(m_copia.codigoSIF);
    }
    // The server's time of the cycle, read with the parameters (once).
    if (!m_copia.parametros[QStringLiteral("agora_servidor")].toDateTime().isValid())
        m_copia.parametros.Definir(QStringLiteral("agora_servidor"), DataHoraServidor());
    const QDate data = DataProducaoDoDia(m_copia.parametros[QStringLiteral("agora_servidor")].toDateTime().date(),
                                         m_copia.parametros[QStringLiteral("hora_inicio_dia")].toString(),
                                         m_copia.parametros[QStringLiteral("hora_transacao")].toString());
    const double idProcesso = Num(m_copia.processo[QStringLiteral("id_processo")]);
    QString idsOrdens;

    Consulta def;
    def.Recurso(QStringLiteral("Q_OrdemProducaoDefault"))
        .Bind(QStringLiteral("codigo_empresa"), Num(empresa))
        .Bind(QStringLiteral("codigo_produto"), codigoProduto)
        .Bind(QStringLiteral("data"), QDateTime(data, QTime(0, 0)))
        .Bind(QStringLiteral("id_linha_producao"), vLinhaProducao)
        .Bind(QStringLiteral("id_processo"), idProcesso)
        .Open();
    // A line of type "I" does not take the default order even when the query finds one; it goes on
    // to the priority search.
    const bool tipoI = linhaProducao[QStringLiteral("tipo_processo")].toString() == QStringLiteral("I");
    if (!def.Eof() && !def.Campo(QStringLiteral("id_tabela_pcp")).isNull() && !tipoI) {
        // These three fields come from the first row and must be read before IdsOrdens moves the
        // cursor on and closes it.
        generica = Num(def.Campo(QStringLiteral("generica")));
        vIdTabelaPcP = IdOrdem(def.Campo(QStringLiteral("id_tabela_pcp")));
        data_etiqueta_informada_op = !def.Campo(QStringLiteral("data_etiqueta")).isNull();
        // Every row of the same answer, from the first one on.
        idsOrdens = IdsOrdens(def);
    } else {
        // Runs on the query it is given, so the second attempt below reuses pri and replaces the
        // answer of the first.
        auto abrirPrioridade = [&](Consulta& q, const QString& cod) {
            q.Recurso(QStringLiteral("Q_Prioridade_OP"))
                .Bind(QStringLiteral("id_linha_producao"), vLinhaProducao)
                .Bind(QStringLiteral("codigo_produto"), cod)
                .Bind(QStringLiteral("id_processo"), idProcesso)
                .Open();
        };
        // Reads the current row, so it has to run before IdsOrdens, as in the default branch.
        auto tomar = [&](Consulta& q) {
            generica = Num(q.Campo(QStringLiteral("generica")));
            vIdTabelaPcP = IdOrdem(q.Campo(QStringLiteral("id_tabela_pcp")));
            data_etiqueta_informada_op = !q.Campo(QStringLiteral("data_etiqueta")).isNull();
        };
        Consulta pri;
        abrirPrioridade(pri, FCodigoProduto);
        if (!pri.Eof() && !pri.Campo(QStringLiteral("id_tabela_pcp")).isNull()) {
            tomar(pri);
        } else {
            // BuscarPrioridadeOP: the same question with the code trimmed.
            abrirPrioridade(pri, FCodigoProduto.trimmed());
            if (!pri.Eof() && !pri.Campo(QStringLiteral("id_tabela_pcp")).isNull()) tomar(pri);
        }
        // Every row of the answer that was used, from the first one on.
        idsOrdens = IdsOrdens(pri);
    }

    Consulta op;
    // Limits the search to the candidates gathered above; when there were none, the bound array is
    // {}.
    op.Recurso(QStringLiteral("Q_OrdemProducao"))
        .Bind(QStringLiteral("codigo_produto"), FCodigoProduto)
        .Bind(QStringLiteral("ids_ordem"), idsOrdens)
        .Open();
    // Only the first row is kept. An empty answer clears the previous order, so its id reads as 0
    // below and leads to the error branch.
    ordemProducao = op.Eof() ? TLinhaCopiada() : TLinhaCopiada::DeRegistro(op.Registro());
    v_imprime_data_abate_reprocesso = false;
    const double idOrdem = IdOrdem(ordemProducao[QStringLiteral("id_tabela_pcp")]);
    if (idOrdem != 0) {
        Consulta s;
        s.Recurso(QStringLiteral("Q_SituacaoOrdem"))
            .Bind(QStringLiteral("id_tabela_pcp"), idOrdem)
            .Bind(QStringLiteral("codigo_produto"), FCodigoProduto)
            .Open();
        // The slaughter date is printed on reprocessing only when the order's situation is not
        // "I", the order asks for it and v_permite_data_abate_impres_etq allows it; if one of
        // these fails, the flag keeps the false set above.
        if (!s.Eof() && s.Campo(QStringLiteral("situacao")).toString() != QStringLiteral("I") &&
            s.Campo(QStringLiteral("imprimir_data_abate_reprocesso")).toInt() == 1 && v_permite_data_abate_impres_etq)
            v_imprime_data_abate_reprocesso = true;
    } else {
        vERRO = ERROR_0006;
    }
}

// Loads everything that depends on the product: order, detail, item situation, lot, limits, dates,
// tare and piece control. VerificarPesos and the label record read these fields afterwards. An
// empty code or "0" returns before anything is touched, so the values of the previous product
// remain.
void TThreadLeitura::BuscarDetalhesProduto(const QString& codigo) {
    if (codigo.isEmpty() || codigo == QStringLiteral("0")) return;
    BuscarOrdemProducao(codigo);
    // Cleared before the order is checked, so a failed search does not leave the previous
    // product's detail behind.
    detalhe = TLinhaCopiada();
    detalheAberto = false;
    // For "RE" the search above returns early, so this is the order that was already loaded.
    const double ordem = IdOrdem(ordemProducao[QStringLiteral("ID_TABELA_PCP")]);
    if (ordem == 0) {
        vERRO = ERROR_0006;
        return;
    }
    numero_op = ordemProducao[QStringLiteral("ID_TABELA_PCP")].toString();
    // From here an order is known, so an error left from before is dropped; below, only a
    // situation of "C" sets it again.
    vERRO.clear();
    {
        Consulta d;
        d.Recurso(QStringLiteral("Q_DetalhesProduto"))
            .Bind(QStringLiteral("ORDEM_PRODUCAO"), ordem)
            .Bind(QStringLiteral("ID_ITEM_TABELA_PCP"), ordemProducao[QStringLiteral("ID_ITEM_TABELA_PCP")])
            .Bind(QStringLiteral("CODIGO_PRODUTO"), codigo)
            .Bind(QStringLiteral("ORIGEM"), Origem)
            .Open();
        // Means that the query ran, not that it found a row. CalcularTara tests this flag alone,
        // while CalcularDatas also asks for a filled detail.
        detalheAberto = true;
        if (!d.Eof()) detalhe = TLinhaCopiada::DeRegistro(d.Registro());
    }
    {
        Consulta s;
        const QVariant item = detalhe[QStringLiteral("id_item_tabela_pcp")];
        // The id is held as a double but bound as a 64-bit integer; without a detail row a null is
        // bound instead of 0.
        s.Recurso(QStringLiteral("Q_SituacaoItem"))
            .Bind(QStringLiteral("id_item_tabela_pcp"), item.isNull() ? QVariant() : QVariant(qint64(item.toDouble())))
            .Open();
        // Stops before limits, dates and tare are worked out, so those still belong to the
        // previous product; a caller has to look at vERRO before using them.
        if (!s.Eof() && s.Campo(QStringLiteral("situacao")).toString() == QStringLiteral("C")) {
            vERRO = ERROR_0016;
            return;
        }
        vIdProcesso = s.Eof() ? 0 : Num(s.Campo(QStringLiteral("id_processo")));
    }
    idioma_padrao = Num(detalhe[QStringLiteral("id_idioma")]);
    FSequencialProduto = VarToStr(detalhe[QStringLiteral("sequencial_produto")]);
    if (!detalhe.Vazia()) {
        // Outside these conditions the three lot fields keep their earlier values. The test uses
        // v_origem, the raw process type, while the expiry choice further down uses Origem, the
        // result of OrigemDoProcesso.
        if (Operacao != QStringLiteral("RE") && v_origem != QStringLiteral("T") &&
            !detalhe[QStringLiteral("id_parametro_lote")].isNull()) {
            parametro_lote = Num(detalhe[QStringLiteral("id_parametro_lote")]);
            operacao_lote = detalhe[QStringLiteral("operacao_lote")].toString();
            numero_lote = detalhe[QStringLiteral("numero_lote")].toString();
        }
        // The last two arguments receive the result; VerificarPesos passes them on as the accepted
        // range.
        LimitesPeso(Num(detalhe[QStringLiteral("limite_minimo_peso")]), Num(detalhe[QStringLiteral("limite_maximo_peso")]),
                    Num(detalhe[QStringLiteral("peso_bruto")]), peso_minimo, peso_maximo);
        peca_minima = Num(detalhe[QStringLiteral("qtd_minima_pecas")]);
        peca_maxima = Num(detalhe[QStringLiteral("qtd_maxima_pecas")]);
        // Has to come before the expiry date, which is counted from the p_data set there.
        CalcularDatas();
        const double dias = Num(detalhe[QStringLiteral("dias_validade")]);
        // The expiry date is the detail's own date if there is one, else p_data plus the detail's
        // days, or plus the product's days when the detail has none. With p_data on 10 March and
        // 30 days, it is 9 April.
        if (Operacao != QStringLiteral("RE") && Origem != QStringLiteral("T")) {
            if (!detalhe[QStringLiteral("data_validade")].isNull()) {
                data_Validade = detalhe[QStringLiteral("data_validade")];
            } else if (dias <= 0) {
                const double diasProduto = Num(BuscarValor(QStringLiteral("vorka_ven.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                                           QStringLiteral("CODIGO_PRODUTO"), QString(), codigo));
                // The conversion drops part days: 10.9 counts as 10.
                data_Validade = p_data.addDays(qint64(diasProduto));
            } else {
                data_Validade = p_data.addDays(qint64(dias));
            }
        } else {
            // For "RE" and origin "T" only the days of the detail count: a date stored there is
            // passed over, and 0 days gives p_data itself.
            data_Validade = p_data.addDays(qint64(dias));
        }
        sexo = detalhe[QStringLiteral("sexo")].toString();
    }
    // Runs even when the detail came back empty, so the tare of the previous product does not
    // carry over.
    CalcularTara();
    // Both flags start at false for each product, because only operation "P" looks them up.
    utilizaControlePC = false;
    DataProducaoDataAbate = false;
    if (detalhe[QStringLiteral("OPERACAO")].toString() == QStringLiteral("P")) {
        try {
            Consulta q;
            q.Recurso(QStringLiteral("Q_DestinoAbatePeca"))
                .Bind(QStringLiteral("ID_ORDEM_VENDA"), detalhe[QStringLiteral("id_ordem_venda")])
                .Open();
            if (!q.Eof()) {
                // The destination can ask for piece control, but the line can switch it off: 1 on
                // the order side with 1 in DESATIVAR_CONTROLE_PC_PRODUZ gives false.
                utilizaControlePC = q.Campo(QStringLiteral("UTILIZA_CONTROLE_PECA")).toInt() == 1 &&
                                    linhaProducao[QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")].toInt() == 0;
                DataProducaoDataAbate = q.Campo(QStringLiteral("DATA_PRODUCAO_DATA_ABATE")).toInt() == 1;
            }
        } catch (const std::exception&) {
            // A failed lookup does not stop the reading. Both flags are reset because the first
            // may already be set when reading the second one raises.
            utilizaControlePC = false;
            DataProducaoDataAbate = false;
        }
    }
}

// Collects the inputs for CalcularDatasPuras and stores its answer; needs detalhe and
// detalheAberto already set by BuscarDetalhesProduto.
void TThreadLeitura::CalcularDatas() {
    tipo_movimento = Num(m_copia.parametros[QStringLiteral("producao")]);
    TEntradaDatas e;
    const QDateTime agora = m_copia.parametros[QStringLiteral("agora_servidor")].toDateTime();
    // Uses the time kept for this cycle and asks the server again only when that is not valid.
    e.servidor = agora.isValid() ? agora : DataHoraServidor();
    e.horaInicioDia = m_copia.parametros[QStringLiteral("hora_inicio_dia")].toString();
    e.horaTransacao = m_copia.parametros[QStringLiteral("hora_transacao")].toString();
    // A query that ran without finding a row counts as not open here, so the date rules do not
    // treat the empty fields as a detail.
    e.detalheAberto = detalheAberto && !detalhe.Vazia();
    e.detalheDataProducao = detalhe[QStringLiteral("data_producao")];
    e.detalheDataAbate = detalhe[QStringLiteral("data_abate")];
    e.detalheDataEtiqueta = detalhe[QStringLiteral("data_etiqueta")];
    const TDatas d = CalcularDatasPuras(e);
    data_producao = d.data_producao;
    data_abate = d.data_abate;
    data_impressa = d.data_impressa;
    p_data = d.p_data;
}

void TThreadLeitura::CalcularTara() {
    // Zeroed before the early return, so without a detail query the tare is 0 and not that of the
    // last product.
    p_pesoCarretilha = p_pesoGancheira = peso_embalagem_externa = tara_embalagem = taraAgregada = 0;
    peso_embalagem_agregado = p_tara = 0;
    if (!detalheAberto) return;
    // With no pieces, or "0", the last count stays in m_qtdPcTara and is used for the query.
    if (!FPecas.isEmpty() && FPecas != QStringLiteral("0")) m_qtdPcTara = TextoNumerico(FPecas);
    Consulta q;
    q.Recurso(QStringLiteral("Q_Tara"))
        .Bind(QStringLiteral("p_qtd_pc"), m_qtdPcTara)
        .Bind(QStringLiteral("codigo_produto"), detalhe[QStringLiteral("CODIGO_PRODUTO")])
        .Bind(QStringLiteral("ID_ITEM_TABELA_PCP"), ordemProducao[QStringLiteral("id_item_tabela_pcp")])
        .Open();
    TEntradaTara e;
    // Without a row the packaging inputs keep their starting values, and the calculation still
    // runs with the hook and trolley values below.
    if (!q.Eof()) {
        e.utiliza_embalagem_plastica = q.Campo(QStringLiteral("utiliza_embalagem_plastica")).toInt();
        e.peso_embalagem_plastica = Num(q.Campo(QStringLiteral("peso_embalagem_plastica")));
        e.peso_embalagem = Num(q.Campo(QStringLiteral("PESO_EMBALAGEM")));
        e.tara_embalagem = Num(q.Campo(QStringLiteral("tara_embalagem")));
        e.tara_embalagem_prg = Num(q.Campo(QStringLiteral("tara_embalagem_prg")));
        e.tara_total = Num(q.Campo(QStringLiteral("TARA_TOTAL")));
    }
    e.tipo_classificacao = detalhe[QStringLiteral("tipo_classificacao")].toString();
    e.utiliza_gancheira = detalhe[QStringLiteral("utiliza_gancheira")].toInt();
    e.parametro_tara_carretilha = Num(m_copia.parametros[QStringLiteral("tara_carretilha")]);
    e.parametro_tara_gancheira = Num(m_copia.parametros[QStringLiteral("tara_gancheira")]);
    e.produto_tara_carretilha = Num(detalhe[QStringLiteral("tara_carretilha")]);
    e.produto_tara_gancheira = Num(detalhe[QStringLiteral("tara_gancheira")]);
    e.vTaraTotalRecipiente = vTaraTotalRecipiente;
    const TTara t = CalcularTaraPura(e);
    vUtilizaEmbalagemPlastica = t.vUtilizaEmbalagemPlastica;
    peso_embalagem_externa = t.peso_embalagem_externa;
    tara_embalagem = t.tara_embalagem;
    peso_embalagem_agregado = t.peso_embalagem_agregado;
    taraAgregada = t.taraAgregada;
    p_pesoCarretilha = t.p_pesoCarretilha;
    p_pesoGancheira = t.p_pesoGancheira;
    // VerificarPesos takes p_tara for its decision, while the gross weight on the label is built
    // from taraAgregada.
    p_tara = t.p_tara;
}

// Expects BuscarDetalhesProduto to have filled limits, tare and detail for this product.
// Peso_Gravar goes in as the weight read and comes out as the weight decided, so a second call for
// the same reading would start from the decided weight.
void TThreadLeitura::VerificarPesos() {
    TEntradaPeso e;
    e.pecas = FPecas.trimmed().isEmpty() ? 0 : TextoNumerico(FPecas);
    e.peca_minima = peca_minima;
    e.peca_maxima = peca_maxima;
    e.pesoLido = Peso_Gravar;
    e.p_tara = p_tara;
    e.permite_peso_padrao = detalhe[QStringLiteral("permite_peso_padrao")].toInt();
    e.tipo_peso_padrao = detalhe[QStringLiteral("tipo_peso_padrao")].toString();
    e.peso_liquido = Num(detalhe[QStringLiteral("peso_liquido")]);
    e.variacao_minima = Num(detalhe[QStringLiteral("variacao_peso_padrao_minimo")]);
    e.variacao_maxima = Num(detalhe[QStringLiteral("variacao_peso_padrao_maximo")]);
    e.peso_minimo = peso_minimo;
    e.peso_maximo = peso_maximo;
    const TDecisaoPeso d = DecidirPeso(e);
    // Replaces whatever was in vERRO; an empty text means the weight was accepted.
    vERRO = d.erro;
    Peso_Gravar = d.Peso_Gravar;
    // Only a standard weight of type "V" updates these three; for other products they keep their
    // earlier values.
    if (e.permite_peso_padrao == 1 && e.tipo_peso_padrao == QStringLiteral("V")) {
        vPesoPadraoReal = d.vPesoPadraoReal;
        pesopadraoMinimo = d.pesopadraoMinimo;
        pesopadraoMaximo = d.pesopadraoMaximo;
    }
    // Piece control is asked only after the weight has passed, so a weight error is not
    // overwritten by a piece error.
    if (vERRO.isEmpty() && !FCodigoProduto.trimmed().isEmpty() && utilizaControlePC) {
        Consulta q;
        q.Recurso(QStringLiteral("Q_ValidarEtiqueta"))
            .Bind(QStringLiteral("CODIGO_PRODUTO"), FCodigoProduto.trimmed())
            .Bind(QStringLiteral("ID_ITEM_TABELA_PCP"), detalhe[QStringLiteral("id_item_tabela_pcp")])
            .Open();
        // With 3 pieces remaining, a reading of 5 is refused and one of 3 still passes.
        if (e.pecas > Num(q.Campo(QStringLiteral("QUANTIDADE_PC_RESTANTE")))) vERRO = ERROR_0017;
    }
}

}  // namespace vorka
