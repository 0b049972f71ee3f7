// The headless station: one production line run through a production
// session, without a window or any widget.
//
//   vorka_station [--url URL] --line ID [--boxes N] [--for SECONDS]
//                 [--language N] [--company N]
//   vorka_station [--url URL] --check [--line ID]
//   vorka_station [--url URL] --export-csv FILE --line ID --date YYYY-MM-DD
// --live-weight adds a line each time the scale's weight changes.
//
// It opens the database as the ERP host does (URL or VORKA_DATABASE_URL,
// password from PGPASSWORD), sets the library's data module up on it, starts
// the line and reports every reading on standard output (see estacao.h).
// The operator's notices go to standard error. Under systemd (Type=notify,
// see packaging/systemd/vorka-station@.service) it tells its readiness,
// status and watchdog on NOTIFY_SOCKET, and its lines carry journald's
// priorities. --check runs the integrator's check instead (verificacao.h).
#include "conexao.h"
#include "estacao.h"
#include "leituras.h"
#include "registro_pesagem.h"
#include "saida.h"
#include "servico.h"
#include "verificacao.h"

#include "common/erros.h"
#include "production/datamodule.h"
#include "production/exportacao_csv.h"
#include "production/sessao_producao.h"
#include "production/thread_leitura.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <QTime>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <cstdio>
#include <utility>

namespace {

// The service's status says it too (nothing without systemd).
vorka::estacao::TServicoSystemd* g_servico = nullptr;

int Falha(const QString& texto, int rc) {
    vorka::host::Aviso(texto);
    if (g_servico) g_servico->Saindo(QStringLiteral("Failed: ") + texto);
    return rc;
}

// Age of the reading loop's heartbeat; none while no reading loop runs.
std::optional<qint64> IdadePulso(const vorka::TSessaoProducao* sessao) {
    const auto* t = sessao ? qobject_cast<const vorka::TThreadLeitura*>(sessao->ThreadAtual()) : nullptr;
    if (!t || !t->isRunning()) return std::nullopt;
    const qint64 pulso = t->UltimoPulsoNs();
    if (pulso == 0) return 0;   // the loop is just starting
    const qint64 agora =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return (agora - pulso) / 1000000;
}

const QString kConexao = QStringLiteral("estacao");

// "HH:MM:SS  scale  12.345 kg  stable" each time what the scale shows changes.
void MostrarPesoAoVivo(vorka::TSessaoProducao& sessao) {
    auto ultimo = std::make_shared<QString>();
    QObject::connect(&sessao, &vorka::TSessaoProducao::pesoBalanca, &sessao, [ultimo](double kg, bool estavel, int casas) {
        const QString texto = QStringLiteral("%1 kg  %2").arg(QString::number(kg, 'f', qBound(0, casas, 6)),
                                                               estavel ? QStringLiteral("stable") : QStringLiteral("unstable"));
        if (texto == *ultimo) return;
        *ultimo = texto;
        vorka::host::Saida(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  scale  ") + texto);
    });
}

// The day's records of a line and its figures out as CSV, no production run.
int Exportar(const QString& url, const QString& idioma, const QString& empresa, const QString& arquivo, qint64 linha,
             const QDate& data) {
    int rc = 0;
    {
        QSqlDatabase db;
        if (!vorka::host::AbrirBanco(url, kConexao, db)) return 1;
        const QString erroSessao = vorka::estacao::SincronizarSessao(db, idioma, empresa);
        if (!erroSessao.isEmpty()) {
            rc = Falha(erroSessao, 1);
        } else {
            try {
                QString erro;
                if (vorka::ExportarCsvProducao(arquivo, data, linha, vorka::TFormatoCsv::DoIdioma(idioma.toInt()), &erro))
                    vorka::host::Saida(QStringLiteral("export: %1 and %2").arg(arquivo, vorka::ArquivoEstatisticasCsv(arquivo)));
                else
                    rc = Falha(QStringLiteral("cannot write ") + erro, 1);
            } catch (const std::exception& e) {
                rc = Falha(vorka::MensagemExcecao(e), 1);
            }
        }
        delete std::exchange(vorka::DataModule_Library, nullptr);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConexao);
    return rc;
}

// The integrator's check: a line per row on standard output, then the count.
int Verificar(const QCommandLineParser& p, const vorka::host::TOpcoesExecucao& op) {
    int total = 0, falhas = 0;
    vorka::estacao::TVerificacao v(p.value(QStringLiteral("url")), op.linha, p.value(QStringLiteral("language")), p.value(QStringLiteral("company")),
                                   [&](const vorka::estacao::TItemVerificacao& i) {
                                       ++total;
                                       if (i.resultado != vorka::estacao::TItemVerificacao::Ok) ++falhas;
                                       std::fputs(vorka::estacao::TextoItem(i).toUtf8().constData(), stdout);
                                       std::fputc('\n', stdout);
                                       std::fflush(stdout);
                                   });
    const int rc = v.Executar();
    std::printf("%d checks, %d not passed\n", total, falhas);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // No window ever, but labels are drawn (fonts) to read their barcodes
    // back before they are sent.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VORKA"));
    vorka::host::UsarPrioridadesJournal();
    const vorka::TSessaoProducao* sessaoAtual = nullptr;
    vorka::estacao::TServicoSystemd servico([&sessaoAtual] { return IdadePulso(sessaoAtual); });
    g_servico = &servico;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "The headless Automated Production station: runs one production line with no window, as the operator would\n"
        "(the line is picked and started), prints one line per reading and a summary when it leaves (after --boxes,\n"
        "--for, SIGTERM or SIGINT: production is stopped first). The operator's notices go to standard error.\n"
        "Exit code 2: bad options or a line this user may not run; 1: production could not start or stopped by itself."));
    p.addHelpOption();
    p.addOption({QStringLiteral("url"), QStringLiteral("Database URL (else VORKA_DATABASE_URL; password from PGPASSWORD)."),
                 QStringLiteral("url")});
    p.addOption({QStringLiteral("line"), QStringLiteral("The production line to run (its id)."), QStringLiteral("id")});
    p.addOption({QStringLiteral("boxes"), QStringLiteral("Stop after this many readings (accepted or rejected)."), QStringLiteral("n")});
    p.addOption({QStringLiteral("for"), QStringLiteral("Stop after this many seconds."), QStringLiteral("seconds")});
    p.addOption({QStringLiteral("language"), QStringLiteral("Interface language (1 pt, 2 es, 3 en)."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("company"), QStringLiteral("Default company."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("live-weight"),
                 QStringLiteral("Also print the weight the scale shows as it changes (at most 10 lines a second; reader-and-scale lines).")});
    p.addOption({QStringLiteral("check"), QStringLiteral("Check the station instead of running it: settings, database, role and grants, the station's row,\n"
                                                         "the lines it may run (all, or --line), their reader, scale, conveyor, PLC, printers and label\n"
                                                         "layouts; one line each, OK or FAIL with what to do. Exit code 0 when all pass, else 1.")});
    p.addOption({QStringLiteral("export-csv"),
                 QStringLiteral("Write the records of --line on --date to this CSV file and the day's statistics beside it\n"
                                "(FILE with \"-estatisticas\" before its extension), then leave; no production run."),
                 QStringLiteral("file")});
    p.addOption({QStringLiteral("date"), QStringLiteral("The production date of --export-csv (YYYY-MM-DD)."), QStringLiteral("date")});
    p.process(app);

    if (p.isSet(QStringLiteral("check"))) {
        vorka::host::TOpcoesExecucao op;
        if (!vorka::host::LerOpcoesExecucao(p, op)) return 2;
        return Verificar(p, op);
    }
    QString url = p.value(QStringLiteral("url"));
    if (url.isEmpty()) url = qEnvironmentVariable("VORKA_DATABASE_URL");
    if (url.isEmpty()) return Falha(QStringLiteral("no database URL (--url or VORKA_DATABASE_URL)"), 2);
    vorka::host::TOpcoesExecucao op;
    if (!vorka::host::LerOpcoesExecucao(p, op)) return 2;
    if (p.isSet(QStringLiteral("export-csv"))) {
        const QDate data = QDate::fromString(p.value(QStringLiteral("date")), Qt::ISODate);
        if (!data.isValid()) return Falha(QStringLiteral("--export-csv wants --date YYYY-MM-DD"), 2);
        if (!op.linha) return Falha(QStringLiteral("--export-csv wants --line (0: every line)"), 2);
        if (p.value(QStringLiteral("export-csv")).isEmpty()) return Falha(QStringLiteral("--export-csv wants a file name"), 2);
        return Exportar(url, p.value(QStringLiteral("language")), p.value(QStringLiteral("company")),
                        p.value(QStringLiteral("export-csv")), *op.linha, data);
    }
    if (!op.linha || *op.linha == 0) return Falha(QStringLiteral("--line wants the id of the line to run"), 2);

    int rc = 0;
    {
        QSqlDatabase db;
        if (!vorka::host::AbrirBanco(url, kConexao, db)) return 1;
        bool encerrou = false;
        {
            // Installed first: a signal while the data module is set up is heard once the loop runs.
            vorka::host::TSinaisSaida sinais;
            const QString erroSessao =
                vorka::estacao::SincronizarSessao(db, p.value(QStringLiteral("language")), p.value(QStringLiteral("company")));
            if (!erroSessao.isEmpty()) rc = Falha(erroSessao, 1);
            else {
                // The production log is read on the station's connection: a
                // query between the session's, on the same thread.
                vorka::host::TLeitorRegistros leitor(db, *op.linha);
                leitor.DefinirProprias([] { return vorka::TomarLeiturasGravadas(); });
                vorka::TSessaoProducao sessao;
                vorka::estacao::TEstacao estacao(op, sessao, &leitor);
                estacao.OuvirSinais(sinais);
                estacao.DefinirAncora([&db, &sessao] { return vorka::host::LinhaAncora(db, sessao.NomeEstacao()); });
                QObject::connect(&estacao, &vorka::estacao::TEstacao::produzindo, &servico,
                                 [&servico](const QString& titulo) { servico.Produzindo(QStringLiteral("Producing ") + titulo); });
                QObject::connect(&estacao, &vorka::estacao::TEstacao::parada, &servico,
                                 [&servico](const QString& motivo) { servico.Status(QStringLiteral("Stopped: ") + motivo); });
                QObject::connect(&estacao, &vorka::estacao::TEstacao::saindo, &servico,
                                 [&servico](const QString& motivo) { servico.Saindo(QStringLiteral("Stopping: ") + motivo); });
                if (p.isSet(QStringLiteral("live-weight"))) MostrarPesoAoVivo(sessao);
                sessaoAtual = &sessao;
                estacao.Comecar();
                rc = app.exec();
                sessaoAtual = nullptr;
                // Every session closes, every reading thread ends (bounded), then the label workers.
                encerrou = vorka::EncerrarProducao();
                const int rcEstacao = estacao.Concluir();
                if (rc == 0) rc = rcEstacao;
            }
        }
        // A thread that did not end in time may still use it: left alone.
        if (encerrou) delete std::exchange(vorka::DataModule_Library, nullptr);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConexao);
    g_servico = nullptr;
    return rc;
}
