// The integrator's check (vorka_station --check) against the demo plant with
// every device played for real: all rows pass, then one fault at a time
// turns its row (and the exit code) to a failure that says what to do.
#include "planta.h"
#include "support/plc.h"
#include "support/pty.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>

namespace vorka::teste {
namespace {

// What one --check run left behind: its exit code and its printed report, kept as text so that a
// test can look up several rows of one run. The code stays -1 until Verificar fills it in.
struct Verificacao {
    int codigo = -1;
    QString saida;
    // The first row of `item`: "OK", "FAIL" or "SKIP", its text and its "do:".
    struct Linha {
        // An item that has no row gives three empty strings, so comparing estado with OK or FAIL
        // fails the test rather than passing by accident.
        QString estado, texto, fazer;
    };
    Linha Item(const QString& item) const {
        const QRegularExpression re(QStringLiteral("^(OK|FAIL|SKIP) +%1: (.*)$(?:\\n        do: (.*)$)?").arg(QRegularExpression::escape(item)),
                                    QRegularExpression::MultilineOption);
        // match stops at the first hit; with the multiline option ^ and $ hold at each line break,
        // so the row may stand anywhere in the output.
        const auto m = re.match(saida);
        return m.hasMatch() ? Linha{m.captured(1), m.captured(2), m.captured(3)} : Linha{};
    }
};

// Runs the station once to its end with --check before the caller's arguments. The environment
// comes from the caller, so a case can change it without touching the plant.
Verificacao Verificar(const Planta& p, const QStringList& args, const QProcessEnvironment& env) {
    Programa v(QStringLiteral(VORKA_BINARY_DIR "/bin/vorka_station"), env, p, QStringList{QStringLiteral("--check")} + args);
    Verificacao r;
    // An expectation, not an assertion: after 90 s without an exit the failure is recorded, and
    // the caller still gets the output so far and can go on to undo its fault.
    EXPECT_TRUE(v.Terminar(90000)) << v.Tudo().toStdString();
    r.codigo = v.Codigo();
    r.saida = v.Saida();
    return r;
}

// The demo plant with its printer, reader, scale, the "Aplipack" conveyor
// and the PLC played by this test.
class PlantaCompleta {
public:
    // Brings the devices up one after another and stops at the first that fails. Each failing
    // return uses the comma operator: it stores the reason in porque, then yields false. The plant
    // goes first, since its serial folder and database are used by the steps that follow.
    bool Preparar(std::string& porque) {
        if (!p.Preparar()) return porque = "private PostgreSQL not running", false;
        impressora = p.Impressora();
        if (!impressora) return porque = "printer simulator did not start", false;
        leitor = std::make_unique<ParPty>(QStringLiteral("COM2"), QStringLiteral("sim/COM2"), p.pastaSerial);
        balanca = std::make_unique<ParPty>(QStringLiteral("COM3"), QStringLiteral("sim/COM3"), p.pastaSerial);
        // No simulator is attached to this pair, so the port opens but stays silent; the "mute
        // scale" case points the scale row at COM4.
        mudo = std::make_unique<ParPty>(QStringLiteral("COM4"), QStringLiteral("sim/COM4"), p.pastaSerial);
        if (!leitor->Iniciar() || !balanca->Iniciar() || !mudo->Iniciar()) return porque = "socat pseudo-terminals", false;
        // The scale streams a steady weight, as a plant's scale does.
        escala = std::make_unique<Sim>(QStringList{QStringLiteral("scale"), QStringLiteral("--port"), balanca->B(), QStringLiteral("--weight"),
                                                   QStringLiteral("12.5")});
        // Waits for the simulator's own line, so that no check starts before the weight is
        // streaming.
        if (!escala->Linha(QStringLiteral("^scale: streaming")).hasMatch()) return porque = "scale simulator did not start", false;
        const quint16 porta = PortaLivre();
        ExecutarSqlAdmin(p.b, QStringLiteral("update vorka_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3").arg(porta));
        aplipack = std::make_unique<Sim>(QStringList{QStringLiteral("aplipack"), QStringLiteral("--listen"),
                                                     QStringLiteral("127.0.0.1:%1").arg(porta), QStringLiteral("--code"), QStringLiteral("X")});
        if (!aplipack->Linha(QStringLiteral("^aplipack: listening")).hasMatch()) return porque = "conveyor simulator did not start", false;
        if (!plc.Iniciar()) return porque = plc.Erro().toStdString(), false;
        // Written only once the simulator has started, from the address it reports.
        ExecutarSqlAdmin(p.b, QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_server = '%1'").arg(plc.Url()));
        return true;
    }
    // Declared first and so destroyed last: the database and the temporary folder outlive the
    // simulators and pseudo-terminals that were set up from them.
    Planta p;
    std::unique_ptr<Sim> impressora, escala, aplipack;
    std::unique_ptr<ParPty> leitor, balanca, mudo;   // COM4: a scale that sends nothing
    PlcSimulado plc;
};

// One fault and the row it must break. A fault can lie in the arguments, in sql, in ambiente or in
// several of them. Where desfazer is empty, a change made by sql stays for the cases that follow,
// so mind the order when adding one: "printer away" and the CUPS case both write
// porta_impressora_1, for instance.
struct Falha {
    const char* nome;
    QStringList args;   // besides --check
    const char* item;   // the row that must fail
    const char* texto;  // in its text
    const char* fazer;  // in its "do:"
    QString sql;        // the fault, as the database owner
    QString desfazer;   // and back
    // Called just before the run with that case's own environment; it may also edit the ini file
    // or take a port. The default lets a case leave it out.
    std::function<void(QProcessEnvironment&)> ambiente = {};
};

TEST(Verificacao, PlantaDemoPassaEUmaFalhaPorLinhaDizOQueFazer) {
    PlantaCompleta pc;
    std::string porque;
    // Simulators or pseudo-terminals that do not start also skip the test, with the reason
    // Preparar gave.
    if (!pc.Preparar(porque)) GTEST_SKIP() << porque;
    Planta& p = pc.p;

    // Every row of the whole station passes.
    {
        const Verificacao v = Verificar(p, {}, p.Ambiente());
        EXPECT_EQ(v.codigo, 0) << v.saida.toStdString();
        for (const char* item : {"settings", "database", "role", "schema", "grants", "line 1", "line 2", "line 3", "line 4", "station",
                                 "printer 1", "reader", "scale", "conveyor of line 2", "conveyor of line 3", "PLC", "labels of line 1"})
            EXPECT_EQ(v.Item(QLatin1String(item)).estado, QStringLiteral("OK")) << item << "\n" << v.saida.toStdString();
        EXPECT_TRUE(v.Item(QStringLiteral("role")).texto.startsWith(QStringLiteral("vorka_user "))) << v.saida.toStdString();
        // The simulator was started with 12.5, which the report must show with three decimals.
        EXPECT_TRUE(v.Item(QStringLiteral("scale")).texto.contains(QStringLiteral("12.500 kg, stable"))) << v.saida.toStdString();
        // Catches a failing row that the list above does not name.
        EXPECT_FALSE(v.saida.contains(QStringLiteral("FAIL"))) << v.saida.toStdString();
    }

    // Despite its name, linha1 holds the option "--line", not a line number; um is the value "1"
    // that follows it in some cases.
    const QString linha1 = QStringLiteral("--line"), um = QStringLiteral("1");
    // Lives outside the list because a case's lambda captures it by reference, and it has to go on
    // listening after that lambda returns, while the station runs.
    QTcpServer ocupante;   // a program already listening where line 2's conveyor would
    // The whole list is built before the first case runs, so the PortaLivre() ports and the PLC
    // address in it are fixed here, not when their case comes up.
    const QList<Falha> falhas = {
        {"no settings file", {linha1, QStringLiteral("2")}, "settings", "no settings file", "VORKA_CONFIG", {}, {},
         [&](QProcessEnvironment& e) { e.insert(QStringLiteral("VORKA_CONFIG"), p.tmp.filePath(QStringLiteral("nada.ini"))); }},
        {"database down", {linha1, QStringLiteral("2"), QStringLiteral("--url"),
                           QStringLiteral("postgresql://vorka@127.0.0.1:%1/x").arg(PortaLivre())},
         "database", "cannot open the database", "pg_hba.conf", {}, {}},
        {"role password", {linha1, QStringLiteral("2")}, "role", "senha inválida", "Database/RolePassword", {}, {},
         [&](QProcessEnvironment&) {
             // The local QSettings writes its change to the file when it is destroyed at the end
             // of the lambda, which is before the station starts and reads it.
             QSettings s(p.ini, QSettings::IniFormat);
             s.setValue(QStringLiteral("Database/RolePassword"), QStringLiteral("errada"));
         }},
        {"old schema", {linha1, QStringLiteral("2")}, "schema", "version 1; this station needs", "apply the schema files",
         QStringLiteral("delete from vorka.versao_esquema where versao = 2"),
         QStringLiteral("insert into vorka.versao_esquema (versao, descricao) values (2, 'x')")},
        {"grant missing", {linha1, QStringLiteral("2")}, "grants", "INSERT on vorka_pcp.lote_entrada", "99_grants.sql",
         QStringLiteral("revoke insert on vorka_pcp.lote_entrada from vorka_user"),
         QStringLiteral("grant insert on vorka_pcp.lote_entrada to vorka_user")},
        {"no station row", {linha1, QStringLiteral("2")}, "station", "has no row in vorka_pcp.parametro_balanca", "ClientName", {}, {},
         [](QProcessEnvironment& e) { e.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAO99")); }},
        {"inactive line", {linha1, QStringLiteral("5")}, "line 5", "inactive", "ativa = 1", {}, {}},
        {"line not permitted", {linha1, um}, "line 1", "may not run it", "usuario_linha_producao",
         QStringLiteral("delete from vorka_pcp.usuario_linha_producao where id_linha_producao = 1"),
         QStringLiteral("insert into vorka_pcp.usuario_linha_producao (usuario, id_linha_producao) values ('vorka', 1)")},
        {"reader port", {linha1, um}, "reader", "COM9", "Devices/SerialFolder",
         QStringLiteral("update vorka_pcp.parametro_balanca set porta_leitor = 'COM9'"),
         QStringLiteral("update vorka_pcp.parametro_balanca set porta_leitor = 'COM2'")},
        {"scale port", {linha1, um}, "scale", "does not open", "Devices/SerialFolder",
         QStringLiteral("update vorka_pcp.parametro_balanca_item set porta = 'COM8' where id_parametro_balanca_item = 1"),
         QStringLiteral("update vorka_pcp.parametro_balanca_item set porta = 'COM3' where id_parametro_balanca_item = 1")},
        {"mute scale", {linha1, um}, "scale", "nothing came from it", "sends its weight",
         QStringLiteral("update vorka_pcp.parametro_balanca_item set porta = 'COM4' where id_parametro_balanca_item = 1"),
         QStringLiteral("update vorka_pcp.parametro_balanca_item set porta = 'COM3' where id_parametro_balanca_item = 1")},
        {"scale layout", {linha1, um}, "scale", "no weight decodes", "weight position",
         QStringLiteral("update vorka_pcp.parametro_balanca_item set posicoes_peso = 1 where id_parametro_balanca_item = 1"),
         QStringLiteral("update vorka_pcp.parametro_balanca_item set posicoes_peso = 2 where id_parametro_balanca_item = 1")},
        {"conveyor port taken", {linha1, QStringLiteral("2")}, "conveyor of line 2", "cannot listen", "port_automatizacao", {}, {},
         [&](QProcessEnvironment&) { ASSERT_TRUE(ocupante.listen(QHostAddress::Any, p.portaEsteira)); }},
        {"conveyor away", {linha1, QStringLiteral("3")}, "conveyor of line 3", "does not accept a connection", "host_automatizacao",
         QStringLiteral("update vorka_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3").arg(PortaLivre()), {}},
        {"PLC tag", {linha1, QStringLiteral("4")}, "PLC", "tags unknown", "plc_tag_read_item1",
         QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_read_item1 = 'ns=1;s=Esteira.Nada'"),
         QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_read_item1 = 'ns=1;s=Esteira.Dados'")},
        {"PLC away", {linha1, QStringLiteral("4")}, "PLC", "does not answer", "plc_tag_server",
         QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_server = 'opc.tcp://127.0.0.1:%1'").arg(PortaLivre()),
         QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_server = '%1'").arg(pc.plc.Url())},
        {"printer away", {linha1, QStringLiteral("2")}, "printer 1", "does not accept a connection", "porta_impressora_1",
         QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'").arg(PortaLivre()), {}},
        {"CUPS queue missing", {linha1, QStringLiteral("2")}, "printer 1", "CUPS", "cupsaccept",
         QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'TSPRN'"), {},
         [&](QProcessEnvironment&) {
             QSettings s(p.ini, QSettings::IniFormat);
             s.setValue(QStringLiteral("Printing/DefaultPrinter"), QStringLiteral("vorka-nao-existe"));
             s.setValue(QStringLiteral("Printing/TimeoutMs"), 2000);
         }},
        {"no ZPL for the printer's resolution", {linha1, QStringLiteral("2")}, "labels of line 2", "has no ZPL for 300 dpi", "resolucao_impressora_zebra",
         QStringLiteral("update vorka_pcp.parametro_balanca set resolucao_impressora_zebra = '2'; "
                        "update vorka_ven.layout_exp set layout_etiqueta_300dpi = null where id_layout_exp = 1"),
         QStringLiteral("update vorka_pcp.parametro_balanca set resolucao_impressora_zebra = '1'")},
        {"layout statement broken", {linha1, QStringLiteral("2")}, "labels of line 2", "its statement fails", "layout's sql",
         QStringLiteral("update vorka_ven.layout_exp set sql = replace(sql, 'vorka_ven.produto p', 'vorka_ven.produtos p') where id_layout_exp = 1"),
         QStringLiteral("update vorka_ven.layout_exp set sql = replace(sql, 'vorka_ven.produtos p', 'vorka_ven.produto p') where id_layout_exp = 1")},
        {"layout inactive", {linha1, QStringLiteral("2")}, "labels of line 2", "is inactive", "ativo = 1",
         QStringLiteral("update vorka_ven.layout_exp set ativo = 0 where id_layout_exp = 1"),
         QStringLiteral("update vorka_ven.layout_exp set ativo = 1 where id_layout_exp = 1")},
    };
    const QString iniOriginal = p.tmp.filePath(QStringLiteral("vorka.ini.orig"));
    // Fatal on failure, because the loop deletes the ini file after each case and has only this
    // copy to restore it from.
    ASSERT_TRUE(QFile::copy(p.ini, iniOriginal));
    for (const Falha& f : falhas) {
        SCOPED_TRACE(f.nome);
        // A fresh environment for each case, so a VORKA_CONFIG or ClientName set by one does not
        // reach the next.
        QProcessEnvironment env = p.Ambiente();
        if (!f.sql.isEmpty()) ExecutarSqlAdmin(p.b, f.sql);
        // A fatal assertion inside the lambda leaves only the lambda; the check below still runs
        // and the fault is still undone.
        if (f.ambiente) f.ambiente(env);
        const Verificacao v = Verificar(p, f.args, env);
        const auto linha = v.Item(QLatin1String(f.item));
        // These are expectations so that a wrong row does not end the loop before the cleanup, and
        // the remaining cases still run.
        EXPECT_EQ(v.codigo, 1) << v.saida.toStdString();
        EXPECT_EQ(linha.estado, QStringLiteral("FAIL")) << v.saida.toStdString();
        // Decoded as UTF-8 because a text such as "senha inválida" is not plain ASCII; item and
        // fazer are.
        EXPECT_TRUE(linha.texto.contains(QString::fromUtf8(f.texto))) << v.saida.toStdString();
        EXPECT_TRUE(linha.fazer.contains(QLatin1String(f.fazer))) << v.saida.toStdString();
        if (!f.desfazer.isEmpty()) ExecutarSqlAdmin(p.b, f.desfazer);
        ocupante.close();
        // QFile::copy does not overwrite an existing file, so the edited ini file has to be
        // removed first.
        QFile::remove(p.ini);
        QFile::copy(iniOriginal, p.ini);
    }
}

}  // namespace
}  // namespace vorka::teste
