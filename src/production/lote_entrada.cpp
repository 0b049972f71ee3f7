// Recording of an accepted box: box number, production entry, item
// conclusion and the log row, committed together; then the label request.
#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "production/regras_lote.h"
#include "production/thread_leitura.h"

#include <QSqlError>
#include <mutex>

namespace vorka {

namespace {
// Turns an accepted reading into a stored box, in one transaction that may begin with the lot
// separation. GravarCaixa opens the transaction and runs SepararLote, then GravarProducao hands
// over to GravarEntradaAtomica, which ends the transaction itself; the label is requested after
// that. m_emTransacao tells which of the two must roll back, and whether ProtegerNaTransacao needs
// a savepoint. Refusals travel in vERRO with a false result, while database failures travel as
// exceptions. The label callbacks are shared by the process behind a mutex.
double Num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }
// Holds no "ERROR", so CodigoErroMensagem finds no code in it and CorLinhaProducao gives such a
// row no colour.
const QString MENSAGEM_ACEITA = QStringLiteral("Gerado Lote Entrada");
// Must equal the name of the unique index in the database: a duplicate is recognised only by
// finding this text in the error message. With another name, a box recorded twice would surface as
// a database exception instead of ERROR_0005.
const QString INDICE_ENTRADA_UNICA = QStringLiteral("producao_automatica_entrada_unica");
// The plant's database keeps no empty texts: an empty one is NULL.
QVariant TextoOuNulo(const QString& s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); }

// Guards the callbacks below. EtiquetaCaixa returns a copy, so a callback runs with the mutex free
// and a slow label does not block InstalarEtiquetaCaixa.
std::mutex g_mutexEtiquetaCaixa;
TEtiquetaCaixa g_etiquetaCaixa;
TEtiquetaCaixa EtiquetaCaixa() {
    std::lock_guard l(g_mutexEtiquetaCaixa);
    return g_etiquetaCaixa;
}
}  // namespace

// Replaces both callbacks together; a thread that already took its copy goes on with the old ones.
void InstalarEtiquetaCaixa(TEtiquetaCaixa etiqueta) {
    std::lock_guard l(g_mutexEtiquetaCaixa);
    g_etiquetaCaixa = std::move(etiqueta);
}

// True means the box is recorded, not that it is labelled: a label failure caught in GerarEtiqueta
// leaves ERROR_9992 in vERRO and the result stays true.
bool TThreadLeitura::GravarProducao() {
    if (!GravarEntradaAtomica()) return false;
    GerarEtiqueta(1, m_numeroCaixa);
    return true;
}

// A false result has two meanings for the database. After a refusal by SepararLote its updates are
// committed; after ERROR_0005 or ERROR_0016 from GravarEntradaAtomica they are rolled back with
// the entry.
bool TThreadLeitura::GravarCaixa() {
    QSqlDatabase db = ConexaoPorNome(QStringLiteral("Data_Base"));
    if (!db.transaction()) LancarErroBanco(db.lastError(), db);
    m_emTransacao = true;
    try {
        SepararLote();
        if (!vERRO.isEmpty()) {
            // Sample or missed sample: the lot and the pre-label keep the box.
            // Refusals before any write commit nothing.
            m_emTransacao = false;
            // Keeping the weight is what lets a second reading replace it. With a lot at 100 kg
            // and a box of 20 kg, this commits 120; when the box is read again, SepararLote takes
            // off the stored 20 and adds the new 20, giving 120 and not 140.
            if (!db.commit()) LancarErroBanco(db.lastError(), db);
            return false;
        }
        // Commits or rolls back the lot and pre-label updates with the entry.
        return GravarProducao();
    } catch (...) {
        // Still set only if the failure came before GravarEntradaAtomica took the transaction
        // over. Past that point the rollback is done there, and this handler just passes the
        // exception on.
        if (m_emTransacao) {
            m_emTransacao = false;
            db.rollback();
        }
        throw;
    }
}

// Lets a caller swallow a failed statement and carry on with the box. On servers where an error
// aborts the whole transaction, the later statements would be refused without the return to the
// savepoint. The exception is still rethrown, so the caller decides what the failure means.
void TThreadLeitura::ProtegerNaTransacao(const std::function<void()>& fn) {
    // With no transaction open there is nothing to protect, and a savepoint would have no
    // transaction to belong to.
    if (!m_emTransacao) {
        fn();
        return;
    }
    Consulta sp;
    sp.SQL(QStringLiteral("savepoint numero_caixa")).ExecSQL();
    try {
        fn();
    } catch (...) {
        Consulta volta;
        volta.SQL(QStringLiteral("rollback to savepoint numero_caixa")).ExecSQL();
        throw;
    }
    Consulta libera;
    libera.SQL(QStringLiteral("release savepoint numero_caixa")).ExecSQL();
}

// Prepares the id, movement kind and box number first, then writes the entry, log row and label
// status as a unit. Returns false with vERRO set when another station got ahead, and throws on
// other database failures.
bool TThreadLeitura::GravarEntradaAtomica() {
    const QString producaoParam = m_copia.parametros[QStringLiteral("producao")].toString();
    {
        Consulta q;
        q.Recurso(QStringLiteral("Q_SequenciaLoteEntrada")).Open();
        vIdLoteEntrada = Num(q.Campo(QStringLiteral("id_lote_entrada")));
    }
    v_especieMovimento = VarToStr(BuscarValor(QStringLiteral("VORKA_MAT.TIPO_MOVIMENTACAO"), QStringLiteral("CODIGO_ESPECIE"),
                                              QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), QString(), producaoParam));
    Log(QStringLiteral("Gerando Numero Caixa"));
    // Has to come before m_emTransacao is cleared, since that flag is what makes its queries run
    // under a savepoint. An empty result does not stop the box: it is stored with a null number.
    m_numeroCaixa = GerarNumeroCaixa();
    Log(QStringLiteral("Gerado Numero Caixa:") + m_numeroCaixa);

    QSqlDatabase db = ConexaoPorNome(QStringLiteral("Data_Base"));
    // Inside GravarCaixa the transaction is already open, with the lot and
    // pre-label updates of the box.
    if (!m_emTransacao && !db.transaction()) LancarErroBanco(db.lastError(), db);
    // From here this method ends the transaction, whoever opened it. Left set, the flag would make
    // GravarCaixa roll back a second time after an exception.
    m_emTransacao = false;
    // Clears m_transacaoEntrada on each way out, early returns and exceptions included.
    struct Entrada {
        TThreadLeitura* t;
        ~Entrada() { t->m_transacaoEntrada = false; }
    } entrada{this};
    m_transacaoEntrada = true;
    // Zeroed so that an id left from an earlier box is not registered after this commit.
    m_idLogEntrada = 0;
    try {
        // Checked again under the item's lock: another station may have
        // concluded it since this reading's details were read.
        if (vEsteira != QStringLiteral("Asuan") && TravarItemConcluido()) {
            // Unlike a sample refusal, this also undoes the lot and pre-label updates made by
            // SepararLote, so the refused box leaves no weight in the lot.
            db.rollback();
            vIdLoteEntrada = 0;
            Log(QStringLiteral("Item concluído por outra estação: ") + VarToStr(detalhe[QStringLiteral("id_item_tabela_pcp")]));
            vERRO = ERROR_0016;
            return false;
        }
        Consulta ins;
        // Several values have fallbacks: blank pieces are stored as 0, an idioma of 0 gives way to
        // idioma_padrao, and a codigoSIF below 1 gives way to the order's sif_op.
        ins.Recurso(QStringLiteral("Q_InsereLoteEntrada"))
            .Bind(QStringLiteral("id_lote_entrada"), vIdLoteEntrada)
            .Bind(QStringLiteral("numero_caixa"), TextoOuNulo(m_numeroCaixa))
            .Bind(QStringLiteral("data_producao"), data_producao)
            .Bind(QStringLiteral("sequencial_produto"), StrToFloatDef(FSequencialProduto, 0))
            .Bind(QStringLiteral("peso"), Peso_Gravar)
            .Bind(QStringLiteral("tipo_movimento"), TextoOuNulo(producaoParam))
            .Bind(QStringLiteral("especie_movimento"), TextoOuNulo(v_especieMovimento))
            .Bind(QStringLiteral("data_validade"), data_Validade)
            .Bind(QStringLiteral("quantidade"), FPecas.trimmed().isEmpty() ? 0.0 : TextoNumerico(FPecas))
            .Bind(QStringLiteral("tipo_embalagem"), QStringLiteral("1"))
            .Bind(QStringLiteral("tara_total"), p_tara)
            .Bind(QStringLiteral("reprocessamento"), reprocessa ? 1 : 0)
            .Bind(QStringLiteral("reimpressao"), reimpressao ? 1 : 0)
            .Bind(QStringLiteral("codigo_almoxarifado"), codigo_almoxarifado)
            .Bind(QStringLiteral("tara_embalagem"), tara_embalagem)
            .Bind(QStringLiteral("tara_caixa"), peso_embalagem_externa)
            .Bind(QStringLiteral("id_idioma"), idioma != 0 ? idioma : idioma_padrao)
            .Bind(QStringLiteral("data_impressa"), data_impressa)
            .Bind(QStringLiteral("sexo"), TextoOuNulo(sexo))
            .Bind(QStringLiteral("origem"), TextoOuNulo(Origem))
            .Bind(QStringLiteral("nome_terminal"), m_copia.nomeEstacao)
            .Bind(QStringLiteral("id_tabela_pcp"), detalhe[QStringLiteral("ORDEM_PRODUCAO")])
            .Bind(QStringLiteral("id_item_tabela_pcp"), detalhe[QStringLiteral("ID_ITEM_TABELA_PCP")])
            .Bind(QStringLiteral("id_parametro_lote"), parametro_lote)
            .Bind(QStringLiteral("id_linha_producao"), vLinhaProducao)
            .Bind(QStringLiteral("codigo_sif"), m_copia.codigoSIF >= 1 ? QVariant(m_copia.codigoSIF)
                                                                        : detalhe[QStringLiteral("sif_op")])
            .Bind(QStringLiteral("id_ordem_venda"), detalhe[QStringLiteral("id_ordem_venda")])
            .Bind(QStringLiteral("data_abate"), data_abate)
            .Bind(QStringLiteral("peso_padrao_real"), vPesoPadraoReal)
            .Bind(QStringLiteral("id_processo"), vIdProcesso)
            .ExecSQL();
        // Placed after the insert because a query in the same transaction can then see this box's
        // row. Skipped under the same condition as the lock, which it relies on.
        if (vEsteira != QStringLiteral("Asuan")) VerificaQuantidadeProduzida();
        InserirProducaoAutomatica(ProximoIdProducaoAutomatica(), vLinhaProducao, PreEtiquetaNumerica(), vIdLoteEntrada,
                                  data_producao, FRetorno, MENSAGEM_ACEITA,
                                  numero_op.isEmpty() ? QVariant() : QVariant(numero_op));
        // The box commits with its label status, "requested" (and the
        // request, to print it again): after a crash the box is listed as
        // not known to be labelled. The same statement appends the box's
        // weighing record to the station's chain.
        QString pedido;
        // Without a callback, or with a blank product code, the request stays empty and is stored
        // as null; the status row is inserted all the same.
        if (const auto registrar = EtiquetaCaixa().registrar; registrar && !FCodigoProduto.trimmed().isEmpty())
            pedido = registrar(*this, m_numeroCaixa);
        Consulta etiqueta;
        etiqueta.Recurso(QStringLiteral("Q_InsereEtiquetaCaixa"))
            .Bind(QStringLiteral("id_lote_entrada"), vIdLoteEntrada)
            .Bind(QStringLiteral("etiqueta"), TextoOuNulo(pedido))
            .Bind(QStringLiteral("estacao"), m_copia.nomeEstacao)
            .Bind(QStringLiteral("id_pre_etiqueta"), PreEtiquetaNumerica())
            .Bind(QStringLiteral("balanca"), TextoOuNulo(IdentidadeBalanca(m_copia.parametrosProducao, vEsteira)))
            .ExecSQL();
        if (!db.commit()) LancarErroBanco(db.lastError(), db);
        // Cleared at once rather than left to the guard, so that RegistrarLeituraGravada already
        // runs with the entry's transaction marked as over.
        m_transacaoEntrada = false;
        if (m_idLogEntrada > 0) RegistrarLeituraGravada(qint64(m_idLogEntrada));
    } catch (const EBancoDados& e) {
        db.rollback();
        // The id belongs to a row that was rolled back, so it must not be carried into later
        // records of this reading.
        vIdLoteEntrada = 0;
        // Another station recorded this pre-label first.
        if (e.mensagem().contains(INDICE_ENTRADA_UNICA)) {
            Log(QStringLiteral("Caixa já registrada por outra estação: ") + FNumeroCaixa);
            vERRO = ERROR_0005;
            return false;
        }
        throw;
    } catch (...) {
        db.rollback();
        vIdLoteEntrada = 0;
        throw;
    }
    return true;
}

// Returns an empty text on failure instead of throwing. A missing factory code is tolerated and
// formatted as empty, but a failure with the company, the parameters or the sequence costs the
// whole number.
QString TThreadLeitura::GerarNumeroCaixa() {
    // The line's row read in this cycle (Q_LinhaProducao) already holds its
    // factory code and company; the line is read again only without it.
    const bool linhaLida = Num(linhaProducao[QStringLiteral("id_linha_producao")]) == vLinhaProducao &&
                           linhaProducao.Tem(QStringLiteral("codigo_fabrica")) &&
                           linhaProducao.Tem(QStringLiteral("codigo_empresa"));
    QString codigoFabrica;
    if (linhaLida) {
        codigoFabrica = VarToStr(linhaProducao[QStringLiteral("codigo_fabrica")]);
    } else {
        try {
            // Has a savepoint of its own, so that losing the factory code leaves the transaction
            // usable for the number itself.
            ProtegerNaTransacao([&] {
                Consulta q;
                q.Recurso(QStringLiteral("Q_CodigoFabrica")).Bind(QStringLiteral("id_linha_producao"), vLinhaProducao).Open();
                codigoFabrica = VarToStr(q.Campo(QStringLiteral("codigo_fabrica")));
            });
        } catch (const std::exception&) {
            codigoFabrica.clear();
        }
    }
    QString numero;
    try {
        ProtegerNaTransacao([&] {
            const QVariant empresa =
                linhaLida ? linhaProducao[QStringLiteral("codigo_empresa")]
                          : BuscarValor(QStringLiteral("VORKA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                        QStringLiteral("ID_LINHA_PRODUCAO"), QString(), vLinhaProducao);
            Consulta p;
            p.Recurso(QStringLiteral("Q_NumeroCaixaParametros")).Bind(QStringLiteral("codigo_empresa"), empresa).Open();
            const double n = ProximoSequencial(QStringLiteral("VORKA_PCP.SQ_NUMERO_CAIXA"));
            numero = FormatarNumeroCaixa(n, VarToStr(p.Campo(QStringLiteral("formato_numero_caixa"))),
                                         p.Campo(QStringLiteral("imprime_empresa")).toInt() == 1, codigoFabrica);
        });
    } catch (const std::exception& e) {
        Log(QStringLiteral("Falha ao gerar número da caixa: ") + MensagemExcecao(e));
        return {};
    }
    return numero;
}

// Call it inside the box's transaction, as the lock lasts only until that ends. An item that is
// not found counts as not concluded, and the box goes on.
bool TThreadLeitura::TravarItemConcluido() {
    Consulta trava;
    trava.Recurso(QStringLiteral("Q_TravaItem"))
        .Bind(QStringLiteral("id_item_tabela_pcp"), detalhe[QStringLiteral("id_item_tabela_pcp")])
        .Open();
    return !trava.Eof() && trava.Campo(QStringLiteral("situacao")).toString() == QStringLiteral("C");
}

// Runs under the item's lock (TravarItemConcluido), in the box's transaction.
void TThreadLeitura::VerificaQuantidadeProduzida() {
    const bool unidades = detalhe[QStringLiteral("tipo_unidade_medida")].toString() == QStringLiteral("U");
    Consulta q;
    // Items measured in "U" are compared by units, and those with another or a null measure by
    // weight.
    q.Recurso(unidades ? QStringLiteral("Q_QuantidadeProduzidaU") : QStringLiteral("Q_QuantidadeProduzidaPeso"))
        .Bind(QStringLiteral("id_item_tabela_pcp"), detalhe[QStringLiteral("id_item_tabela_pcp")])
        .Bind(QStringLiteral("codigo_produto"), FCodigoProduto)
        .Open();
    // With no totals for this item and product there is nothing to compare, so the item stays
    // open.
    if (q.Eof()) return;
    if (ItemConcluido(q.Campo(QStringLiteral("quantidade_produzir")), Num(q.Campo(QStringLiteral("quantidade_produzida"))))) {
        Consulta up;
        up.Recurso(QStringLiteral("Q_ConcluiItem"))
            .Bind(QStringLiteral("id_item_tabela_pcp"), detalhe[QStringLiteral("id_item_tabela_pcp")])
            .Bind(QStringLiteral("sequencial_produto"), detalhe[QStringLiteral("sequencial_produto")])
            .ExecSQL();
    }
}

// Called by VerificarLeitura once a used box has set ERROR_0005. A printed label, or no value from
// the callback, leaves that code; false or an exception changes it to ERROR_9992, which the grid
// can show in a colour of its own.
void TThreadLeitura::ImprimirEtiquetaPendente() {
    const auto imprimir = EtiquetaCaixa().imprimirPendente;
    if (!imprimir) return;
    std::optional<bool> impressa;
    try {
        impressa = imprimir(*this);
    } catch (const std::exception& e) {
        Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
        impressa = false;
    }
    // Still without a label: the reading says so.
    if (impressa && !*impressa) vERRO = ERROR_9992;
}

// Runs after the commit, so a failing label cannot undo the box. The failure is logged and gets a
// second log row beside the accepted one, carrying ERROR_9992.
void TThreadLeitura::GerarEtiqueta(int qtd, const QString& numeroCaixa) {
    // Same test as for the stored request, so a box without a product code neither keeps a request
    // nor prints.
    if (FCodigoProduto.trimmed().isEmpty()) return;
    TPedidoEtiqueta pedido = PedidoEtiquetaInstalado();
    if (!pedido) {
        Log(QStringLiteral("Nenhum gerador de etiqueta instalado"));
        return;
    }
    try {
        pedido(*this, qtd, numeroCaixa);
    } catch (const std::exception& e) {
        Log(QStringLiteral("ERRO: ") + MensagemExcecao(e));
        vERRO = ERROR_9992;
        InserirProducaoAutomatica(ProximoIdProducaoAutomatica(), vLinhaProducao, PreEtiquetaNumerica(), LoteEntradaOuNulo(),
                                  data_producao, FRetorno, vERRO, QVariant());
    }
}

}  // namespace vorka
