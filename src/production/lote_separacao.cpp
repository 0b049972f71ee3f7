// Separation lots, pre-label values and samples.
#include "common/banco.h"
#include "common/formato.h"
#include "common/rotinas_banco.h"
#include "production/erros_producao.h"
#include "production/regras_leitura.h"
#include "production/regras_lote.h"
#include "production/thread_leitura.h"

namespace vorka {

namespace {
double Num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

TLinhaCopiada PrimeiraLinha(Consulta& q) { return q.Eof() ? TLinhaCopiada() : TLinhaCopiada::DeRegistro(q.Registro()); }

TLinhaCopiada AbrirLote(double idLote, const QString& sequencial, const QDateTime& data) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_LoteSeparacao"))
        .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(sequencial, 0))
        .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), idLote)
        .Bind(QStringLiteral("DATA_PRODUCAO"), data)
        .Open();
    return PrimeiraLinha(q);
}

// A lot of 0 means any lot of the day. Q_PreEtiqueta's optional filters
// leave the server no plan worth keeping: it planned the whole join again at
// every box and walked every row of the lot with its label. The cases of
// every box have statements of their own (here the order's, and
// UltimaPreEtiquetaLote and ValoresAmostra below).
TLinhaCopiada AbrirPreEtiqueta(const QString& sequencial, double idPre, double ordem, const QDateTime& data,
                               double idLote = 0) {
    Consulta q;
    if (ordem != 0 && idPre == 0 && idLote == 0) {
        q.Recurso(QStringLiteral("Q_PreEtiquetaUltimaOP"))
            .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(sequencial, 0))
            .Bind(QStringLiteral("ID_TABELA_PCP"), ordem)
            .Bind(QStringLiteral("DATA_PRODUCAO"), data.date());
    } else {
        q.Recurso(QStringLiteral("Q_PreEtiqueta"))
            .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(sequencial, 0))
            .Bind(QStringLiteral("ID_PRE_ETIQUETA"), idPre)
            .Bind(QStringLiteral("ID_TABELA_PCP"), ordem)
            .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), idLote)
            .Bind(QStringLiteral("DATA_PRODUCAO"), data.date());
    }
    q.Open();
    return PrimeiraLinha(q);
}

double AmostrasDoLote(double idLote) {
    Consulta c;
    c.Recurso(QStringLiteral("Q_PreEtiquetaQtdAmostra")).Bind(QStringLiteral("id_lote_separacao"), idLote).Open();
    return Num(c.Campo(QStringLiteral("qtd_amostras")));
}

// A lot's samples taken, its last pre-label (null columns when none) and the
// server's time, in one round trip.
TLinhaCopiada UltimaPreEtiquetaLote(const QString& sequencial, double idLote) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_PreEtiquetaUltimaLote"))
        .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(sequencial, 0))
        .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), idLote)
        .Open();
    return PrimeiraLinha(q);
}

// The server's time and what is stored about the pre-label's sample (its row
// of Q_PreEtiqueta), in one round trip: empty when it is in no lot.
TLinhaCopiada ValoresAmostra(const QString& sequencial, double idPre, const QDateTime& data, QDateTime& agora) {
    if (idPre == 0) {
        agora = DataHoraServidor();
        return AbrirPreEtiqueta(sequencial, 0, 0, data);
    }
    Consulta q;
    q.Recurso(QStringLiteral("Q_PreEtiquetaAmostra"))
        .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(sequencial, 0))
        .Bind(QStringLiteral("ID_PRE_ETIQUETA"), idPre)
        .Bind(QStringLiteral("DATA_PRODUCAO"), data.date())
        .Open();
    const TLinhaCopiada r = PrimeiraLinha(q);
    agora = r[QStringLiteral("DATA_HORA_PRE_ETIQUETA")].toDateTime();
    return r[QStringLiteral("ID_PRE_ETIQUETA")].isNull() ? TLinhaCopiada() : r;
}

// The lot the pre-label is in and the weight it counts there (a box refused
// after lot separation and read again), held until the box's transaction ends.
TLinhaCopiada PreEtiquetaNoLote(double idPre) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_PreEtiquetaNoLote")).Bind(QStringLiteral("id_pre_etiqueta"), idPre).Open();
    return PrimeiraLinha(q);
}
}  // namespace

void TThreadLeitura::SepararLote() {
    const double ordem = detalhe[QStringLiteral("ORDEM_PRODUCAO")].isNull()
                             ? StrToFloatDef(numero_op, 0)
                             : Num(detalhe[QStringLiteral("ORDEM_PRODUCAO")]);
    const double peso = Peso_Gravar;
    const QDateTime data(data_producao.toDateTime().date(), QTime(0, 0));

    // 1. Only where the order's destination separates lots.
    TLinhaCopiada dest;
    {
        Consulta q;
        q.Recurso(QStringLiteral("Q_DestinoOP"))
            .Bind(QStringLiteral("id_tabela_pcp"), ordem)
            .Bind(QStringLiteral("sequencial_produto"), StrToFloatDef(FSequencialProduto, 0))
            .Open();
        dest = PrimeiraLinha(q);
    }
    if (dest.Vazia() || dest[QStringLiteral("UTILIZA_SEPARACAO_LOTE")].toInt() != 1) return;
    {
        Consulta trava;
        trava.Recurso(QStringLiteral("Q_TravaLoteProduto"))
            .Bind(QStringLiteral("sequencial_produto"), StrToFloatDef(FSequencialProduto, 0))
            .Open();
    }
    TDestinoLote d;
    d.controle_lote_por_op = dest[QStringLiteral("CONTROLE_LOTE_POR_OP")].toInt();
    d.quantidade_produzir = Num(dest[QStringLiteral("QUANTIDADE_PRODUZIR")]);
    d.qtde_maxima_kg_lote = Num(dest[QStringLiteral("QTDE_MAXIMA_KG_LOTE")]);
    d.tempo_parada_lote = Num(dest[QStringLiteral("TEMPO_PARADA_LOTE")]);
    d.coleta_primeira_caixa_lote = dest[QStringLiteral("COLETA_PRIMEIRA_CAIXA_LOTE")].toInt();
    d.coleta_ultima_caixa_lote = dest[QStringLiteral("COLETA_ULTIMA_CAIXA_LOTE")].toInt();
    d.coleta_aleatoria_caixa_lote = dest[QStringLiteral("COLETA_ALEATORIA_CAIXA_LOTE")].toInt();
    d.qtde_caixa_coleta_lote = dest[QStringLiteral("QTDE_CAIXA_COLETA_LOTE")].toInt();
    d.utiliza_coleta_lote = dest[QStringLiteral("UTILIZA_COLETA_LOTE")].toInt();

    // 2. Current lot, samples taken, last pre-label.
    TLinhaCopiada L = AbrirLote(0, FSequencialProduto, data);
    const double idL = Num(L[QStringLiteral("ID_LOTE_SEPARACAO")]);
    // With a lot per order the order's last pre-label judges the box. Otherwise
    // lots are shared by the orders of the product and day: the box is judged by
    // the last pre-label of the lot it is written into, read with the lot's
    // samples and the server's time.
    const bool loteComum = d.controle_lote_por_op != 1 && idL != 0;
    double q = 0;
    TLinhaCopiada P;
    if (loteComum) {
        P = UltimaPreEtiquetaLote(FSequencialProduto, idL);
        q = Num(P[QStringLiteral("QTD_AMOSTRAS_LOTE")]);
    } else {
        q = AmostrasDoLote(idL);
        if (d.controle_lote_por_op == 1) P = AbrirPreEtiqueta(FSequencialProduto, 0, ordem, data);
    }
    const double media = Num(P[QStringLiteral("MEDIA_PESO_LIQUIDO")]);
    // A box refused after lot separation (sample, missed sample) and read again
    // is in a lot already: its stored weight is replaced there, never added twice.
    const TLinhaCopiada antes = PreEtiquetaNoLote(NumeroPreEtiqueta(FNumeroCaixa));
    const double loteAntes = Num(antes[QStringLiteral("ID_LOTE_SEPARACAO")]);
    const double pesoAntes = Num(antes[QStringLiteral("PESO_LIQUIDO")]);
    auto pesoAntesNo = [&](double lote) { return loteAntes != 0 && loteAntes == lote ? pesoAntes : 0.0; };
    const double totalP = Num(P[QStringLiteral("TOTAL_PESO_LIQUIDO")]) - pesoAntesNo(Num(P[QStringLiteral("ID_LOTE_SEPARACAO")]));

    // 3. Lot per order.
    if (d.controle_lote_por_op == 1) {
        QList<TOPAtiva> ativas;
        Consulta c;
        c.Recurso(QStringLiteral("Q_BuscaOPAtiva"))
            .Bind(QStringLiteral("ID_DESTINO_ABATE"), dest[QStringLiteral("ID_DESTINO_ABATE")])
            .Bind(QStringLiteral("ID_LINHA_PRODUCAO"), vLinhaProducao)
            .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(FSequencialProduto, 0))
            .Bind(QStringLiteral("DATA_PRODUCAO"), data)
            .Open();
        for (; !c.Eof(); c.Next())
            ativas.append({FloatToStr(Num(c.Campo(QStringLiteral("ID_TABELA_PCP")))), Num(c.Campo(QStringLiteral("PESO_LIQUIDO"))),
                           Num(c.Campo(QStringLiteral("RESTANTE")))});
        vERRO = VerificarLotePorOP(idL != 0, totalP, peso, d.quantidade_produzir, FloatToStr(ordem), ativas, media);
        if (!vERRO.isEmpty()) return;
    }

    // 4–6. Join the current lot or open a new one.
    const QDateTime agora = loteComum ? P[QStringLiteral("DATA_HORA_LOTE")].toDateTime() : DataHoraServidor();
    const double total = totalP + peso;
    // What the lot has produced without this box.
    double pesoProduzidoL = Num(L[QStringLiteral("PESO_PRODUZIDO")]) - pesoAntesNo(idL);
    int sequencia = 1;
    double automaticas = 0;
    if (AbreNovoLote(total, Num(L[QStringLiteral("PESO_LIMITE_LOTE")]), P[QStringLiteral("DATA_CRIACAO")], agora,
                     d.tempo_parada_lote)) {
        Consulta fecha;
        fecha.Recurso(QStringLiteral("Q_FechaLoteSeparacao"))
            .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), idL)
            .ExecSQL();
        Consulta trava;
        trava.Recurso(QStringLiteral("Q_TravaSequenciaLote")).Bind(QStringLiteral("data_lote"), data).Open();
        Consulta max;
        max.Recurso(QStringLiteral("Q_MaxSequenciaLote")).Bind(QStringLiteral("data_lote"), data).Open();
        const double n = Num(max.Campo(QStringLiteral("sequencia_lote")));
        const double idLote = ProximoSequencial(QStringLiteral("VORKA_PCP.SQ_LOTE_SEPARACAO"));
        Consulta ins;
        ins.Recurso(QStringLiteral("Q_InsereLoteSeparacao"))
            .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), idLote)
            .Bind(QStringLiteral("SITUACAO"), QStringLiteral("A"))
            .Bind(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresaLinha)
            .Bind(QStringLiteral("DATA_LOTE"), data)   // the day: lots and their numbers are per day
            .Bind(QStringLiteral("SEQUENCIAL_PRODUTO"), StrToFloatDef(FSequencialProduto, 0))
            .Bind(QStringLiteral("SEQUENCIA_LOTE"), n + 1)
            .Bind(QStringLiteral("PESO_LIMITE_LOTE"), LimiteNovoLote(d))
            .Bind(QStringLiteral("PESO_PRODUZIDO"), peso)
            .Bind(QStringLiteral("TOTAL_AMOSTRAS"), TotalAmostrasNovoLote(d))
            .ExecSQL();
        L = AbrirLote(idLote, FSequencialProduto, data);
        pesoProduzidoL = Num(L[QStringLiteral("PESO_PRODUZIDO")]);
    } else {
        sequencia = int(Num(P[QStringLiteral("ULTIMA_SEQUENCIA")])) + 1;
        automaticas = Num(P[QStringLiteral("TOTAL_AMOSTRA_AUTOMATICA")]);
        Consulta up;
        up.Recurso(QStringLiteral("Q_AtualizaLoteSeparacao"))
            .Bind(QStringLiteral("PESO_PRODUZIDO"), pesoProduzidoL + peso)
            .Bind(QStringLiteral("SITUACAO"), SituacaoLoteAtual(total, media, Num(L[QStringLiteral("PESO_LIMITE_LOTE")])))
            .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), idL)
            .ExecSQL();
    }
    // The box leaves the lot it was in before for another one.
    if (loteAntes != 0 && loteAntes != Num(L[QStringLiteral("ID_LOTE_SEPARACAO")])) {
        Consulta retira;
        retira.Recurso(QStringLiteral("Q_RetiraPesoLoteSeparacao"))
            .Bind(QStringLiteral("PESO_LIQUIDO"), pesoAntes)
            .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), loteAntes)
            .ExecSQL();
    }

    // 7. Pre-label values; what was stored about its sample is kept. The time
    // is read again: opening a lot may have waited for the number of the day.
    QDateTime agoraPre;
    const TLinhaCopiada atual = ValoresAmostra(FSequencialProduto, NumeroPreEtiqueta(FNumeroCaixa), data, agoraPre);
    QString amostra = QStringLiteral("N");
    // A pre-label not yet in a lot reads as zeros and nulls.
    QVariant amostraAutomatica = Num(atual[QStringLiteral("AMOSTRA_AUTOMATICA")]);
    QVariant dataSeparacao = atual[QStringLiteral("DATA_SEPARACAO_AMOSTRA")];
    QVariant userSeparacao = atual[QStringLiteral("USER_SEPARACAO_AMOSTRA")];

    // 8–9. Sample and last label of the lot.
    TEntradaAmostra e;
    e.sequencia = sequencia;
    e.amostrasAutomaticas = automaticas;
    e.pesoProduzidoLote = pesoProduzidoL;
    e.pesoLimiteLote = Num(L[QStringLiteral("PESO_LIMITE_LOTE")]);
    e.totalAmostrasLote = Num(L[QStringLiteral("TOTAL_AMOSTRAS")]);
    e.amostrasTiradas = q;
    e.media = media;
    e.total = total;
    const TDecisaoAmostra a = DecidirAmostra(d, e);
    if (a.amostra) {
        amostra = QStringLiteral("S");
        amostraAutomatica = 1;
        dataSeparacao = agoraPre;
        userSeparacao = UsuarioBanco();
    }
    if (!a.erro.isEmpty()) vERRO = a.erro;

    // 10. The pre-label is updated also for a sample or a missed sample.
    Consulta up;
    up.Recurso(QStringLiteral("Q_AlteraPreEtiqueta"))
        .Bind(QStringLiteral("PESO_LIQUIDO"), peso)
        .Bind(QStringLiteral("TARA"), p_tara)
        .Bind(QStringLiteral("PECAS"), FPecas.trimmed().isEmpty() ? 0.0 : TextoNumerico(FPecas))
        .Bind(QStringLiteral("ID_LOTE_SEPARACAO"), Num(L[QStringLiteral("ID_LOTE_SEPARACAO")]))
        .Bind(QStringLiteral("DATA_CRIACAO"), agoraPre)
        .Bind(QStringLiteral("SEQUENCIA_ETIQUETA"), sequencia)
        .Bind(QStringLiteral("AMOSTRA"), amostra)
        .Bind(QStringLiteral("AMOSTRA_AUTOMATICA"), amostraAutomatica)
        .Bind(QStringLiteral("USER_SEPARACAO_AMOSTRA"), userSeparacao)
        .Bind(QStringLiteral("DATA_SEPARACAO_AMOSTRA"), dataSeparacao)
        .Bind(QStringLiteral("ULTIMA_ETIQUETA_LOTE"), a.ultimaEtiquetaLote)
        .Bind(QStringLiteral("ID_TABELA_PCP"), ordem)
        .Bind(QStringLiteral("ID_PRE_ETIQUETA"), NumeroPreEtiqueta(FNumeroCaixa))
        .ExecSQL();
}

}  // namespace vorka
