// The ERP host stand-in: opens the database, leaves the session rows the
// plug-in reads, loads the plug-in from its own folder and drives its exports.
//
//   vorka_host [--url postgresql://user@host:port/db?host=/socket/dir]
//              [--language N] [--company N] [--non-modal] [--no-window]
//              [--line ID [--start [--boxes N] [--for SECONDS]]] [--screenshot FILE]
//
// With --line and --start it works the window as the operator would and
// reports every reading on standard output (see conducao.h).
//
// The URL may also come from VORKA_DATABASE_URL; a password, if the server
// wants one, from PGPASSWORD or the deployment settings, never from the URL.
#include "conducao.h"
#include "conexao.h"
#include "leituras.h"
#include "saida.h"

#include "common/instalacao.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLibrary>
#include <QTemporaryFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using FnDBSync = void (*)(int32_t, QSqlDatabase*, int32_t);
using FnExibir = void (*)(int32_t, bool);
using FnLibExit = void (*)();
using FnEtiquetas = int32_t (*)();
using FnLeiturasGravadas = int32_t (*)(int64_t*, int32_t);

bool Falha(const QString& texto) {
    vorka::host::Aviso(texto);
    return false;
}

// Without a display ("offscreen") Qt's virtual screen is 800 pixels wide, too
// narrow for the maximised window; a station-sized one unless the caller
// configured it. The file is read while the application starts.
std::unique_ptr<QTemporaryFile> TelaVirtual() {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen") return nullptr;
    auto f = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("vorka_host_tela_XXXXXX.json")));
    if (!f->open()) return nullptr;
    f->write(R"({"screens":[{"name":"station","x":0,"y":0,"width":1600,"height":900,)"
             R"("logicalDpi":96,"logicalDpiX":96,"logicalDpiY":96,"dpr":1}]})");
    f->flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(f->fileName()));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QTemporaryFile> tela = TelaVirtual();
    QApplication app(argc, argv);
    tela.reset();
    QApplication::setApplicationName(QStringLiteral("VORKA"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "The ERP host stand-in: opens the database, hands it to the Automated Production plug-in and opens its window.\n"
        "With --line and --start it runs production as the operator would, prints one line per reading and a summary\n"
        "when it leaves (after --boxes, --for, SIGTERM or SIGINT). Exit code 2: bad options or a line this user may\n"
        "not run; 1: production could not start or stopped by itself."));
    p.addHelpOption();
    p.addOption({QStringLiteral("url"), QStringLiteral("Database URL."), QStringLiteral("url")});
    p.addOption({QStringLiteral("language"), QStringLiteral("Interface language (1 pt, 2 es, 3 en)."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("company"), QStringLiteral("Default company."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("non-modal"), QStringLiteral("Open the window non-modal.")});
    p.addOption({QStringLiteral("no-window"), QStringLiteral("Synchronise and exit without opening the window.")});
    p.addOption({QStringLiteral("plugin"), QStringLiteral("Plug-in path."), QStringLiteral("path")});
    p.addOption({QStringLiteral("line"), QStringLiteral("Select this production line in the window (0: \"TODAS\")."), QStringLiteral("id")});
    p.addOption({QStringLiteral("start"), QStringLiteral("Press \"Iniciar\" once the window is open (needs --line).")});
    p.addOption({QStringLiteral("boxes"), QStringLiteral("With --start: stop after this many readings (accepted or rejected)."), QStringLiteral("n")});
    p.addOption({QStringLiteral("for"), QStringLiteral("With --start: stop after this many seconds."), QStringLiteral("seconds")});
    p.addOption({QStringLiteral("screenshot"), QStringLiteral("Save a PNG of the window when the host leaves."), QStringLiteral("file")});
    p.process(app);

    QString url = p.value(QStringLiteral("url"));
    if (url.isEmpty()) url = qEnvironmentVariable("VORKA_DATABASE_URL");
    if (url.isEmpty()) return Falha(QStringLiteral("no database URL (--url or VORKA_DATABASE_URL)")), 2;

    vorka::host::TOpcoesConducao op;
    op.naoModal = p.isSet(QStringLiteral("non-modal"));
    op.iniciar = p.isSet(QStringLiteral("start"));
    op.captura = p.value(QStringLiteral("screenshot"));
    if (!vorka::host::LerOpcoesExecucao(p, op)) return 2;
    if (op.iniciar && !op.linha) return Falha(QStringLiteral("--start needs --line")), 2;
    if ((op.caixas > 0 || op.segundos > 0) && !op.iniciar) return Falha(QStringLiteral("--boxes and --for need --start")), 2;
    const bool semJanela = p.isSet(QStringLiteral("no-window"));
    if (semJanela && (op.linha || !op.captura.isEmpty()))
        return Falha(QStringLiteral("--no-window leaves no window for --line, --start or --screenshot")), 2;

    int rc = 0;
    {
        QSqlDatabase db;
        if (!vorka::host::AbrirBanco(url, QStringLiteral("host_erp"), db)) return 1;
        // The session rows and their reading (DBSync) in one transaction:
        // behind a pooler in transaction mode both see the same server session.
        if (!db.transaction()) return Falha(QStringLiteral("cannot open the database: ") + db.lastError().text()), 1;
        if (!vorka::host::DeixarParametrosSessao(db, p.value(QStringLiteral("language")), p.value(QStringLiteral("company")))) return 1;

        QString caminho = p.value(QStringLiteral("plugin"));
        if (caminho.isEmpty()) caminho = vorka::ArquivoDoPrograma(QStringLiteral("libProducaoAutomatizada.so"));
        QLibrary lib(caminho);
        if (!lib.load()) return Falha(QStringLiteral("cannot load the plug-in: ") + lib.errorString()), 1;
        auto dbsync = reinterpret_cast<FnDBSync>(lib.resolve("DBSync"));
        auto exibir = reinterpret_cast<FnExibir>(lib.resolve("Ex_F_ProducaoAutomatizada"));
        auto sair = reinterpret_cast<FnLibExit>(lib.resolve("LibExit"));
        if (!dbsync || !exibir || !sair) return Falha(QStringLiteral("the plug-in lacks an export")), 1;
        // Optional: a plug-in without it leaves "labels printed" unknown.
        auto etiquetas = reinterpret_cast<FnEtiquetas>(lib.resolve("Ex_EtiquetasImpressas"));
        // Optional: without it the rows of the line are read (every station's).
        auto leiturasGravadas = reinterpret_cast<FnLeiturasGravadas>(lib.resolve("Ex_LeiturasGravadas"));

        {
            std::unique_ptr<vorka::host::TLeitorRegistros> leitor;
            std::unique_ptr<vorka::host::TConducao> conducao;
            if (!semJanela) {
                // The production log is read on the host's connection: the
                // host's queries run between the plug-in's, on the same thread.
                leitor = std::make_unique<vorka::host::TLeitorRegistros>(db, op.linha.value_or(0));
                if (leiturasGravadas)
                    leitor->DefinirProprias([leiturasGravadas] {
                        QList<qint64> r;
                        int64_t ids[256];
                        for (int32_t n; (n = leiturasGravadas(ids, 256)) > 0;) {
                            for (int32_t i = 0; i < n; ++i) r << ids[i];
                            if (n < 256) break;
                        }
                        return r;
                    });
                conducao = std::make_unique<vorka::host::TConducao>(op, leitor.get(), etiquetas ? std::function<int()>(etiquetas) : std::function<int()>());
                conducao->InstalarSinais();
            }
            try {
                dbsync(0, &db, 0);
                if (!db.commit()) throw std::runtime_error("cannot read the session rows: " + db.lastError().text().toStdString());
                if (!semJanela) {
                    exibir(0, !op.naoModal);
                    if (op.naoModal && conducao->JanelaAbriu()) rc = app.exec();
                }
            } catch (const std::exception& e) {
                Falha(QString::fromUtf8(e.what()));
                rc = 1;
            }
            sair();
            if (conducao) {
                const int rcConducao = conducao->Concluir();
                if (rc == 0) rc = rcConducao;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("host_erp"));
    return rc;
}
