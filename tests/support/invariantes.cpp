/*
 * Checks the plant database by running a table of SQL queries, each written to return one row per
 * violation. ViolacoesInvariantes goes through the table in order and turns each row into one line
 * of text, the rule's description followed by the row's columns. A query that fails adds a line
 * too, so an empty list means that the queries ran and found nothing. Adding a rule takes only a
 * new table entry.
 */
#include "support/invariantes.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vorka::teste {

namespace {

struct Regra {
    // Both texts are read as Latin-1 when the rule runs, so keep them to plain ASCII.
    const char* descricao;
    const char* sql;  // answers one row per violation, its first columns naming it
};

// The log row that says an entry was written for a box.
#define GERADO "pa.mensagem_erro = 'Gerado Lote Entrada' and pa.id_lote_entrada is not null"

// GERADO is pasted in as text and expects producao_automatica under the alias pa. Columns that may
// be null are compared with "is distinct from", because <> against a null yields null and the row
// would drop out. In the lot rule, pre-labels of 10.000 and 12.000 require peso_produzido 22.000,
// and coalesce makes a lot with no pre-labels require 0. In the chain rule, record 5 of a station
// must carry the hash of its record 4; if record 4 is gone, the left join gives null and the hash
// held by record 5 is reported.
const Regra kRegras[] = {
    {"pre-label with more than one entry",
     "select pa.id_pre_etiqueta, count(distinct pa.id_lote_entrada) from vorka_pcp.producao_automatica pa"
     " where " GERADO " group by pa.id_pre_etiqueta having count(distinct pa.id_lote_entrada) > 1"},
    {"entry without its production-log row",
     "select le.id_lote_entrada from vorka_pcp.lote_entrada le where not exists"
     " (select 1 from vorka_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada and " GERADO ")"},
    {"log row of an entry that does not exist",
     "select pa.id_producao_automatica, pa.id_lote_entrada from vorka_pcp.producao_automatica pa where " GERADO
     " and not exists (select 1 from vorka_pcp.lote_entrada le where le.id_lote_entrada = pa.id_lote_entrada)"},
    // A box taken as a sample, or refused for a sample not collected, stays in
    // its lot without an entry; any other box in a lot has one.
    {"pre-label put in a lot without an entry",
     "select pe.id_pre_etiqueta from vorka_pcp.pre_etiqueta pe where pe.id_lote_separacao is not null and not exists"
     " (select 1 from vorka_pcp.producao_automatica pa where pa.id_pre_etiqueta = pe.id_pre_etiqueta and (" GERADO
     " or pa.mensagem_erro like 'ERROR_0020%' or pa.mensagem_erro like 'ERROR_0018%'))"},
    {"lot weight differs from the sum of its pre-labels",
     "select ls.id_lote_separacao, ls.peso_produzido, coalesce(sum(pe.peso_liquido), 0)"
     " from vorka_pcp.lote_separacao ls left join vorka_pcp.pre_etiqueta pe on pe.id_lote_separacao = ls.id_lote_separacao"
     " group by ls.id_lote_separacao, ls.peso_produzido"
     " having ls.peso_produzido <> coalesce(sum(pe.peso_liquido), 0)"},
    {"accepted box without a label status",
     "select pa.id_producao_automatica, pa.id_lote_entrada from vorka_pcp.producao_automatica pa where " GERADO
     " and not exists (select 1 from vorka_pcp.etiqueta_lote_entrada e where e.id_lote_entrada = pa.id_lote_entrada)"},
    // Boxes a station recorded once its weighing log had begun (older ones,
    // like the demo's, have none).
    {"accepted box without its weighing record",
     "select le.id_lote_entrada, le.nome_terminal from vorka_pcp.lote_entrada le"
     " join (select estacao, min(id_lote_entrada) primeiro from vorka_pcp.registro_pesagem group by estacao) c"
     "   on c.estacao = le.nome_terminal"
     " where le.id_lote_entrada > c.primeiro and not exists (select 1 from vorka_pcp.registro_pesagem r"
     "   where r.id_lote_entrada = le.id_lote_entrada and r.tipo = 'pesagem')"},
    {"box with more than one weighing record",
     "select r.id_lote_entrada, count(*) from vorka_pcp.registro_pesagem r where r.tipo = 'pesagem'"
     " group by r.id_lote_entrada having count(*) > 1"},
    {"weighing record differing from its entry",
     "select r.estacao, r.numero, r.id_lote_entrada from vorka_pcp.registro_pesagem r"
     " join vorka_pcp.lote_entrada le on le.id_lote_entrada = r.id_lote_entrada"
     " where r.peso_liquido <> coalesce(le.peso, 0) or r.tara <> coalesce(le.tara_total, 0)"
     "    or r.estacao is distinct from le.nome_terminal or r.numero_caixa is distinct from le.numero_caixa"},
    {"label status differing from the box's last weighing record",
     "select e.id_lote_entrada, e.situacao, u.situacao_etiqueta from vorka_pcp.etiqueta_lote_entrada e"
     " join lateral (select r.situacao_etiqueta from vorka_pcp.registro_pesagem r where r.id_lote_entrada = e.id_lote_entrada"
     "   order by r.numero desc limit 1) u on true where u.situacao_etiqueta is distinct from e.situacao"},
    // The chain as the server's own encoding gives it (vorka_alibi checks it
    // with its own).
    {"weighing log chain broken",
     "select p.estacao, p.numero from vorka_pcp.registro_pesagem p"
     " left join vorka_pcp.registro_pesagem a on a.estacao = p.estacao and a.numero = p.numero - 1"
     " where p.hash <> sha256(vorka_pcp.registro_pesagem_canonico(p))"
     "    or p.hash_anterior is distinct from"
     "       (case when p.numero = 1 then decode(repeat('00', 32), 'hex') else a.hash end)"},
};

#undef GERADO

}  // namespace

QStringList ViolacoesInvariantes(QSqlDatabase db) {
    QStringList violacoes;
    for (const Regra& r : kRegras) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(r.sql))) {
            // A rule that cannot run, for instance because a table is missing, must not pass as
            // fulfilled. The loop goes on, so one broken query does not hide what the later rules
            // find.
            violacoes << QStringLiteral("%1: check failed: %2").arg(QLatin1String(r.descricao), q.lastError().text());
            continue;
        }
        while (q.next()) {
            QStringList valores;
            // The column count comes from the result, so a rule may select as many columns as it
            // needs. A null shows as empty text between the commas.
            for (int i = 0; i < q.record().count(); ++i) valores << q.value(i).toString();
            // Box 57 with two weighing records gives "box with more than one weighing record: 57,
            // 2". Passing both texts to one arg call keeps a percent sign in the data from being
            // taken as a place marker.
            violacoes << QStringLiteral("%1: %2").arg(QLatin1String(r.descricao), valores.join(QStringLiteral(", ")));
        }
    }
    return violacoes;
}

}  // namespace vorka::teste
