/*
 * Builds and takes down the surroundings of a station test: a database, a private temporary
 * folder, a configuration file and pseudo-terminals used as serial ports. SetUp points the
 * environment and the configuration at that folder before the host is created, and TearDown puts
 * the environment back. Tests then call EstacaoPadrao to fill the tables and Porta to open the
 * ports these name. Dialogs are answered with Ok by an observer that stores them under a mutex,
 * and tests read them as copies.
 */
#include "estacao_fixture.h"

#include <QDir>

namespace vorka::teste {

void EstacaoFixture::SetUp() {
    // The skip also returns from SetUp, so the test body does not run. TearDown still does and has
    // to cope with a null host.
    if (!CriarBancoTeste(b)) GTEST_SKIP() << "private PostgreSQL not running";
    tmp = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp->isValid());
    // PORT.INI and the other temporary files stay inside this test.
    tmpAntes = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp->path()));
    clienteAntes = qgetenv("ClientName");
    // The same name is in the estacao column that EstacaoPadrao writes.
    qputenv("ClientName", "ESTACAO1");
    pastaSerial = tmp->filePath(QStringLiteral("serial"));
    QDir().mkpath(pastaSerial);
    const QString ini = tmp->filePath(QStringLiteral("vorka.ini"));
    {
        // The inner scope destroys the QSettings object, which writes the file to disk before its
        // path is put to use below.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), pastaSerial);
    }
    DefinirArquivoConfiguracao(ini);
    // The lambda captures this, so it must be removed before the fixture is destroyed; TearDown
    // does so.
    InstalarObservadorDialogo([this](const Dialogo& d) {
        std::lock_guard l(mDialogos);
        dialogos.push_back(d);
        return botoes::Ok;
    });
    host = std::make_unique<HostTeste>(b);
    host->Sincronizar({});
    Sql(QStringLiteral("insert into vorka_fis.empresa (codigo_empresa, razao_social) values (1, 'Frigorífico Teste')"));
}

void EstacaoFixture::TearDown() {
    host.reset();
    // The pairs have their links inside the temporary folder, so they are closed while tmp still
    // holds it.
    portas.clear();
    InstalarObservadorDialogo({});
    DefinirArquivoConfiguracao(QString());
    if (tmpAntes.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmpAntes);
    if (clienteAntes.isEmpty()) qunsetenv("ClientName");
    else qputenv("ClientName", clienteAntes);
}

ParPty& EstacaoFixture::Porta(const QString& com) {
    // The first call for a name creates the pair and later calls return the same one. The
    // reference stays good until TearDown, as the map owns the pair through a pointer.
    auto& p = portas[com];
    if (!p) {
        p = std::make_unique<ParPty>(com, com + QStringLiteral("-dispositivo"), pastaSerial);
        EXPECT_TRUE(p->Iniciar()) << com.toStdString();
    }
    return *p;
}

std::vector<Dialogo> EstacaoFixture::Dialogos() {
    std::lock_guard l(mDialogos);
    return dialogos;
}

QStringList EstacaoFixture::TextosDialogos() {
    QStringList r;
    for (const Dialogo& d : Dialogos()) r << d.texto;
    return r;
}

void EstacaoFixture::EstacaoPadrao(const QString& porta, const QString& extrasItem) {
    Sql(QStringLiteral(
        "insert into vorka_pcp.balanca (id_balanca, nome_modelo_balanca, rotina) values (1, 'Toledo 9091', 'G');"
        "insert into vorka_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta_leitor,"
        "  bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor,"
        "  string_inicio_leitor, string_fim_leitor)"
        " values (10, 1, 'ESTACAO1', 'COM2', 9600, 8, 1, 'Nenhum', 'Nenhum', '', chr(13));"
        "insert into vorka_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        "  descricao_balanca, padrao, comunicacao, porta, bits_segundos, bits_dados, bits_parada, paridade,"
        "  controle_fluxo, inicio_string, fim_string, posicoes_peso, tamanho_string, numero_decimais,"
        "  utiliza_estabilizacao_balanca, posicoes_estab, caracter_estab, quantidade_verificacao_peso)"
        " values (100, 10, 1, 'Balança 1', 1, 'S', '%1', 19200, 8, 1, 'Nenhum', 'Nenhum', 2, 13, 4, 6, 3, 1, 1, 'E', 0);")
            .arg(porta));
    // extrasItem goes into the SET clause as it is, so it must be one or more SQL assignments
    // separated by commas, such as "numero_decimais = 2, porta = null".
    if (!extrasItem.isEmpty())
        Sql(QStringLiteral("update vorka_pcp.parametro_balanca_item set %1 where id_parametro_balanca_item = 100").arg(extrasItem));
}

}  // namespace vorka::teste
