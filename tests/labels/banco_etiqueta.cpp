/*
 * Prepares the state that label tests start from and gives them short ways to add layouts and read
 * results. SetUp writes the settings, creates the database, fills it as superuser and only then
 * synchronises the library through a host. From that point an observer collects operator messages
 * in a list guarded by m_mutex, because label runs work on other threads. TearDown removes the
 * observer before it releases the host.
 */
#include "banco_etiqueta.h"

#include "common/formato.h"

#include <QSqlQuery>

namespace vorka::teste {

void BaseEtiqueta::SetUp() {
    ConfigurarImpressao(cfg, 3000);
    qputenv("ClientName", "ESTACAO_TESTE");
    // The skip leaves only this function, so a derived SetUp has to check IsSkipped before it goes
    // on. TearDown still runs and copes with a host that was never created.
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    Sql(QStringLiteral(
        "insert into vorka_fis.empresa (codigo_empresa, razao_social, sif) values (1, 'Frigorífico Teste', 123);"
        "insert into vorka_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, codigo_fabrica) "
        "  values (10, 1, 'Linha 10', '7');"
        "insert into vorka_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) "
        "  values (1, '000000', 1);"
        // every usage mark of a layout leaves a row, so tests can count them
        "create table public.marca_layout (id_layout_exp numeric);"
        "grant insert, select on public.marca_layout to public;"
        "create function public.contar_marca() returns trigger language plpgsql security definer as $$"
        "  begin if new.data_utilizacao is distinct from old.data_utilizacao or new.data_utilizacao is not null then"
        "    insert into public.marca_layout values (new.id_layout_exp); end if; return new; end $$;"
        "create trigger contar_marca after update on vorka_ven.layout_exp for each row execute function public.contar_marca();"
        // a statement that ends its own session, as a server shutting down would
        // (the sleep takes the signal while the statement runs)
        "create function public.fim_da_sessao() returns boolean language plpgsql security definer as $$"
        "  begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(30); return false; end $$;"));
    host = std::make_unique<HostTeste>(b);
    host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
    // the host's own session carries its company
    QSqlQuery(host->Conexao()).exec(QStringLiteral("select vorka.pkg_vorka_set_empresa(1)"));
    // The lambda holds a pointer to this fixture, so it must be uninstalled before the fixture is
    // destroyed.
    InstalarObservadorMensagemPadrao([this](const MensagemPadraoMostrada& m) {
        QMutexLocker l(&m_mutex);
        m_mensagens.append(m);
    });
}

void BaseEtiqueta::TearDown() {
    InstalarObservadorMensagemPadrao(nullptr);
    host.reset();
}

QList<MensagemPadraoMostrada> BaseEtiqueta::Mensagens() {
    QMutexLocker l(&m_mutex);
    return m_mensagens;
}

void BaseEtiqueta::LayoutZpl(int id, const QString& sql, const QString& modelo203, const QString& modelo300, int ativo) {
    QSqlQuery q(host->Conexao());
    // as superuser: the application login only reads layouts
    auto lit = [](const QString& s) { return s.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(QString(s).replace("'", "''")); };
    // A null text becomes SQL null, an empty one stays an empty literal, and quotes are doubled,
    // so 'S' is written as ''S''. The first arg call fills both places of the id. Each later call
    // replaces the lowest marker left in the text, so sql must not contain a percent sign followed
    // by a digit. The two templates go in through one call, so neither is searched for markers.
    Sql(QStringLiteral("insert into vorka_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, layout_etiqueta, "
                       "layout_etiqueta_300dpi) values (%1, 'Layout %1', %2, %3, 1, %4, %5)")
            .arg(id)
            .arg(lit(sql))
            .arg(ativo)
            .arg(lit(modelo203), lit(modelo300)));
}

int BaseEtiqueta::MarcasDoLayout(int id) {
    return Valor(QStringLiteral("select count(*) from public.marca_layout where id_layout_exp = %1").arg(id)).toInt();
}

QVariant BaseEtiqueta::Valor(const QString& sql) {
    QSqlQuery q(host->Conexao());
    // A failing statement marks the test as failed but does not stop it; the caller then gets an
    // invalid value, the same as for a query without rows.
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    return q.next() ? q.value(0) : QVariant();
}

// Gives one label without a box number, so a test that needs a known number sets numeroCaixa
// itself. The layout id is a double because tests also pass fractions such as 0.9.
TEtiqueta BaseEtiqueta::EtiquetaBase(const QString& porta, double layout) {
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.portaImpressora = porta;
    e.idLayoutImpressao = layout;
    // The line and the company must match the rows inserted in SetUp, since the mask and the
    // factory code of a new box number come from them.
    e.idLinhaProducao = 10;
    e.codigoEmpresa = 1;
    e.pesoLiquido = 12.5;
    e.pesoBruto = 13.25;
    e.codigoProduto = QStringLiteral("000012345");
    e.dataProducao = QDateTime(QDate(2026, 12, 14), QTime(8, 30));
    e.dataImpressa = e.dataProducao;
    e.dataValidade = QDateTime(QDate(2027, 3, 14), QTime(0, 0));
    return e;
}

}  // namespace vorka::teste
