// An "Asuan" line on loopback: the demo plant in a fresh database, the
// production window running line 4 with its real reading thread, the PLC
// simulator (node-opcua) feeding the line's free pre-labels.
//  - per box, the time from the PLC raising DTR to the station asking for
//    the next box (DSR "1" again), p50 and p99 over VORKA_BENCH_ASUAN_CAIXAS
//    boxes (20);
//  - the station's CPU while the line waits with nothing to read, over
//    VORKA_BENCH_ESPERA_S seconds (10), as a share of one core.
// Needs the private PostgreSQL and the simulator's npm packages; says so and
// ends when they are missing. Prints figures, passes or fails nothing.
#include "common/configuracao.h"
#include "common/avisos.h"
#include "production/datamodule.h"
#include "ui/f_producao_automatizada.h"
#include "production/opc_asuan.h"
#include "support/biblioteca.h"
#include "support/plc.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <sys/resource.h>

using namespace vorka;
using namespace vorka::teste;

namespace {

double CpuProcessoSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Parametro(const char* nome, int padrao) {
    const QByteArray v = qgetenv(nome);
    return v.isEmpty() ? padrao : std::max(1, v.toInt());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int caixas = Parametro("VORKA_BENCH_ASUAN_CAIXAS", 20);
    const int espera = Parametro("VORKA_BENCH_ESPERA_S", 10);

    BancoTeste b;
    if (!CriarBancoTeste(b)) {
        out << "bench_asuan: private PostgreSQL not running; nothing measured\n";
        return 0;
    }
    if (!CarregarDemo(b)) return 1;
    const QString url = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?host=%4").arg(b.usuario).arg(b.porta).arg(b.nome, b.socket);
    QTemporaryDir tmp;
    // Labels go to a file: the figures are the line's, not a printer's.
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                            .arg(tmp.filePath(QStringLiteral("etiquetas.prn"))));
    PlcSimulado plc;
    if (!plc.Iniciar({QStringLiteral("--times"), QStringLiteral("--count"), QString::number(caixas), QStringLiteral("--feed"),
                      QStringLiteral("'" VORKA_BINARY_DIR "/bin/vorka_sim' readings --db '%1' --line 4").arg(url)})) {
        out << "bench_asuan: " << plc.Erro() << "; nothing measured\n";
        return 0;
    }
    ExecutarSqlAdmin(b, QStringLiteral("update vorka_pcp.parametro_balanca set plc_tag_server = '%1'").arg(plc.Url()));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("ClientName", "ESTACAO01");
    DefinirArquivoConfiguracao(QStringLiteral(VORKA_SOURCE_DIR "/db/demo/vorka.ini"));
    DefinirArquivoBibliotecaOPC(QStringLiteral(VORKA_BINARY_DIR "/bin/libWTClient.so"));
    InstalarObservadorMensagemPadrao([&](const MensagemPadraoMostrada& m) { out << "message: " << m.texto << "\n"; });
    InstalarObservadorDialogo([&](const Dialogo& d) {
        out << "dialog: " << d.texto << "\n";
        return botoes::Ok;
    });

    double p50 = 0, p99 = 0, cpu = 0, parede = 0;
    int medidas = 0;
    {
        HostTeste host(b);
        host.Sincronizar({{QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1")}});
        DataModule_Library->SetEmpresa(1);
        TF_ProducaoAutomatizada j;
        j.show();
        for (int i = 0; i < j.LinhasEmpresa(); ++i)
            if (j.LinhaEmpresa(i).Campo("ID_LINHA_PRODUCAO").toInt() == 4) j.EscolherLinha(i);
        j.btnInicio->click();
        if (j.btnInicio->text() != QStringLiteral("Parar")) {
            out << "bench_asuan: the line did not start\n";
            return 1;
        }
        if (!plc.Linha(QStringLiteral("readings given, done"), 60000 + caixas * 5000).hasMatch()) {
            out << "bench_asuan: the PLC's readings were not all taken\n" << plc.Saida();
            return 1;
        }
        // The last box's DSR "1".
        QTest::qWait(500);
        // DTR raised ("ready") to the next DSR "1".
        QList<double> ms;
        double pronto = -1;
        static const QRegularExpression re(QStringLiteral("^plc: ([0-9.]+) (ready|DSR 1)"));
        for (const QString& l : plc.Linhas()) {
            const auto m = re.match(l);
            if (!m.hasMatch()) continue;
            const double t = m.captured(1).toDouble();
            if (m.captured(2) == QStringLiteral("ready")) pronto = t;
            else if (pronto >= 0) {
                ms << t - pronto;
                pronto = -1;
            }
        }
        std::sort(ms.begin(), ms.end());
        medidas = int(ms.size());
        if (!ms.isEmpty()) {
            p50 = ms[int(ms.size() * 0.50)];
            p99 = ms[std::min(int(ms.size()) - 1, int(ms.size() * 0.99))];
        }
        // Nothing more to read: the line waits.
        const double antes = CpuProcessoSegundos();
        QElapsedTimer relogio;
        relogio.start();
        {
            // A plain event loop: the measuring itself does not poll.
            QEventLoop laco;
            QTimer::singleShot(espera * 1000, &laco, &QEventLoop::quit);
            laco.exec();
        }
        cpu = CpuProcessoSegundos() - antes;
        parede = relogio.elapsed() / 1000.0;
        j.btnInicio->click();
        QTest::qWait(1000);
    }
    out << QStringLiteral("asuan box, DTR 1 -> DSR 1: p50 %1 ms, p99 %2 ms over %3 boxes\n").arg(p50, 0, 'f', 1).arg(p99, 0, 'f', 1).arg(medidas);
    out << QStringLiteral("asuan idle line: %1 ms CPU in %2 s = %3 % of a core\n")
               .arg(cpu * 1000, 0, 'f', 1)
               .arg(parede, 0, 'f', 1)
               .arg(100.0 * cpu / parede, 0, 'f', 2);
    InstalarObservadorDialogo({});
    InstalarObservadorMensagemPadrao(nullptr);
    return 0;
}
