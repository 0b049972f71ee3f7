/*
 * Sets up a demo station in one call, then gives tests its device simulators and query helpers.
 * Preparar must succeed first: Simulador uses the url, conveyor port and serial pairs it stores,
 * while Coluna and Aceitas query through its host. Settings file, TMPDIR and observers belong to
 * the whole process, so the destructor resets them for the next test.
 */
#include "estacao_demo.h"

#include "common/configuracao.h"
#include "common/avisos.h"
#include "common/thread_ui.h"
#include "production/datamodule.h"
#include "ui/f_producao_automatizada.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace vorka::teste {

namespace {
// A loopback port free at this moment.
quint16 PortaLivre() {
    // With no port given, the system picks one. The server closes on return, leaving the port for
    // the station or simulator to bind; 0 means listen failed.
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost) ? s.serverPort() : 0;
}
}  // namespace

// Order matters: database rows are changed before the host exists, and the settings file is in
// place before the host starts. On false, whatever was already built stays in the members for the
// destructor to release.
bool EstacaoDemo::Preparar(int idLinhaEsteira, const EnderecoCluster& cluster) {
    if (!CriarBancoTeste(b, QStringLiteral("t"), cluster)) {
        semBanco = true;
        return false;
    }
    if (!CarregarDemo(b)) return false;
    url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
    // A short weighing window keeps the tests quick.
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 1"));
    portaEsteira = PortaLivre();
    if (portaEsteira == 0) {
        ADD_FAILURE() << "no free loopback port";
        return false;
    }
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = %2")
                            .arg(portaEsteira)
                            .arg(idLinhaEsteira));
    tmp = std::make_unique<QTemporaryDir>();
    impressora = std::make_unique<Sim>(QStringList{QStringLiteral("printer"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                   QStringLiteral("--dir"), tmp->filePath(QStringLiteral("labels"))});
    const auto m = impressora->Linha(QStringLiteral("^printer: listening on 127\\.0\\.0\\.1:(\\d+)"));
    if (!m.hasMatch()) {
        ADD_FAILURE() << impressora->Saida().toStdString();
        return false;
    }
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = 'socket://127.0.0.1:%1'")
                            .arg(m.captured(1)));
    m_tmpAntes = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp->path()));
    qputenv("ClientName", "ESTACAO01");
    const QString pastaSerial = tmp->filePath(QStringLiteral("serial"));
    QDir().mkpath(pastaSerial + QStringLiteral("/sim"));
    // The demo's deployment settings, with this test's serial folder.
    const QString ini = tmp->filePath(QStringLiteral("vorka.ini"));
    QFile::copy(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"), ini);
    // QFile::copy also copies permissions, so a read-only source would make the write below fail.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block ends before the file is put to use because QSettings writes its changes at the
        // latest when destroyed.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), pastaSerial);
    }
    DefinirArquivoConfiguracao(ini);
    InstalarObservadorMensagemPadrao([this](const MensagemPadraoMostrada& msg) {
        EnfileirarNaThreadUI([this, t = msg.texto] { mensagens << t; });
    });
    // The text is copied and queued for the UI thread, so the list changes only there, while the
    // caller gets Ok at once. A dialog may therefore show up in `dialogos` slightly later.
    InstalarObservadorDialogo([this](const Dialogo& d) {
        EnfileirarNaThreadUI([this, t = d.texto] { dialogos << t; });
        return botoes::Ok;
    });
    leitor = std::make_unique<ParPty>(QStringLiteral("COM2"), QStringLiteral("sim/COM2"), pastaSerial);
    balanca = std::make_unique<ParPty>(QStringLiteral("COM3"), QStringLiteral("sim/COM3"), pastaSerial);
    if (!leitor->Iniciar() || !balanca->Iniciar()) {
        ADD_FAILURE() << "socat";
        return false;
    }
    host = std::make_unique<HostTeste>(b);
    host->Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
    DataModule_Library->SetEmpresa(1);
    return true;
}

// The host goes first, while its settings still apply. The observers capture `this` and must be
// removed before the lists die. Members then fall in reverse declaration order, so the serial
// pairs and printer end before their folder is deleted.
EstacaoDemo::~EstacaoDemo() {
    host.reset();
    InstalarObservadorDialogo({});
    InstalarObservadorMensagemPadrao(nullptr);
    // Without `tmp`, Preparar stopped before touching TMPDIR or the settings file.
    if (!tmp) return;
    DefinirArquivoConfiguracao(QString());
    if (m_tmpAntes.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_tmpAntes);
}

std::unique_ptr<Sim> EstacaoDemo::Simulador(int idLinha, int intervaloMs) {
    const QStringList comum{QStringLiteral("--db"), url, QStringLiteral("--line"), QString::number(idLinha),
                            QStringLiteral("--interval-ms"), QString::number(intervaloMs), QStringLiteral("--first-ms"),
                            QStringLiteral("500")};
    const QString endereco = QStringLiteral("127.0.0.1:%1").arg(portaEsteira);
    std::unique_ptr<Sim> s;
    if (idLinha == 1) {
        s = std::make_unique<Sim>(QStringList{QStringLiteral("line"), QStringLiteral("--reader-port"), leitor->B(),
                                              QStringLiteral("--scale-port"), balanca->B(), QStringLiteral("--station"),
                                              QStringLiteral("ESTACAO01"), QStringLiteral("--settle-ms"), QStringLiteral("200"),
                                              QStringLiteral("--stream-ms"), QStringLiteral("50")} +
                                  comum);
    } else if (idLinha == 2) {
        s = std::make_unique<Sim>(QStringList{QStringLiteral("torfresma"), QStringLiteral("--connect"), endereco} + comum);
    } else {
        s = std::make_unique<Sim>(QStringList{QStringLiteral("aplipack"), QStringLiteral("--listen"), endereco} + comum);
        // Waits for the port to be open, since the station connects when production starts.
        if (!s->Linha(QStringLiteral("^aplipack: listening")).hasMatch()) ADD_FAILURE() << s->Saida().toStdString();
    }
    return s;
}

// Returns a position in the window's list, as EscolherLinha expects, not the line's id; -1 when
// absent.
int EstacaoDemo::IndiceLinha(TF_ProducaoAutomatizada& j, int idLinha) {
    for (int i = 0; i < j.LinhasEmpresa(); ++i)
        if (j.LinhaEmpresa(i).Campo(QStringLiteral("ID_LINHA_PRODUCAO")).toInt() == idLinha) return i;
    return -1;
}

// First column only. A failed query records a test failure and gives an empty list.
QStringList EstacaoDemo::Coluna(const QString& sql) {
    QStringList r;
    QSqlQuery q(host->Conexao());
    if (!q.exec(sql)) ADD_FAILURE() << sql.toStdString();
    while (q.next()) r << q.value(0).toString();
    return r;
}

// Counts only ids above 1000. A count of 4 arrives as "4"; a failed query yields 0.
int EstacaoDemo::Aceitas() {
    return Coluna(QStringLiteral("select count(*) from vorka_pcp.producao_automatica where id_producao_automatica > 1000"
                                 " and mensagem_erro = 'Gerado Lote Entrada'"))
        .value(0)
        .toInt();
}

}  // namespace vorka::teste
