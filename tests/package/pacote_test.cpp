// The Debian packages of this build: what they hold and declare, and the
// headless station run from the unpacked package (no install on the
// machine) recording boxes on a demo plant with its settings where the
// package keeps them.
#include "planta.h"
#include "support/invariantes.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorka::teste;

namespace {

struct Resultado {
    int codigo = -1;
    QString saida;
};

Resultado Rodar(const QString& programa, const QStringList& args, int limiteMs = 60000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    Resultado r;
    if (!p.waitForFinished(limiteMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.saida = QStringLiteral("timed out: ") + programa + u' ' + args.join(u' ');
        return r;
    }
    r.saida = QString::fromUtf8(p.readAll());
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Built once for every test of this program: packaging strips and scans
// every file, which takes a while.
class Pacotes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pasta = new QTemporaryDir;
        s_saidaCpack = new QString;
        // The packages scripts/checks/package made of this build, else made here.
        const QString feitos = QStringLiteral(VORKA_BINARY_DIR "/packages");
        if (!Procurar(feitos, QFileInfo(QStringLiteral(VORKA_BINARY_DIR "/bin/vorka_station")).lastModified())) {
            const Resultado r = Rodar(QStringLiteral(VORKA_CPACK),
                                      {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                       QStringLiteral(VORKA_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), s_pasta->path()},
                                      600000);
            *s_saidaCpack = r.saida;
            if (r.codigo != 0 || !Procurar(s_pasta->path(), {})) return;
        }
        const QString raiz = s_pasta->filePath(QStringLiteral("raiz"));
        for (const QString& deb : std::as_const(*s_debs))
            if (Rodar(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, raiz}).codigo != 0) return;
        *s_raiz = raiz;
    }
    // Both packages in `pasta`, none older than `desde`.
    static bool Procurar(const QString& pasta, const QDateTime& desde) {
        s_debs->clear();
        for (const QString& nome : {QStringLiteral("vorka-station"), QStringLiteral("vorka-simulators")}) {
            QDirIterator it(pasta, {nome + QStringLiteral("_*.deb")}, QDir::Files);
            if (!it.hasNext()) return false;
            const QString deb = it.next();
            if (desde.isValid() && QFileInfo(deb).lastModified() < desde) return false;
            (*s_debs)[nome] = deb;
        }
        return true;
    }
    static void TearDownTestSuite() {
        delete s_pasta;
        delete s_saidaCpack;
        s_debs->clear();
        s_raiz->clear();
    }
    void SetUp() override {
        ASSERT_EQ(s_debs->size(), 2) << s_saidaCpack->toStdString();
        ASSERT_FALSE(s_raiz->isEmpty()) << "dpkg-deb -x failed";
    }
    static QString Campo(const QString& pacote, const QString& campo) {
        return Rodar(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_debs->value(pacote), campo}).saida.trimmed();
    }
    static QString Raiz(const QString& caminho) { return *s_raiz + caminho; }

    static inline QTemporaryDir* s_pasta = nullptr;
    static inline QString* s_saidaCpack = nullptr;
    static inline QMap<QString, QString>* s_debs = new QMap<QString, QString>;
    static inline QString* s_raiz = new QString;
};

TEST_F(Pacotes, GuardamOsArquivosNosLugaresDoDebian) {
    const QString lib = QStringLiteral("/usr/" VORKA_MULTIARCH_LIBDIR "/vorka/");
    for (const QString& f : {QStringLiteral("/usr/bin/vorka_station"), QStringLiteral("/usr/bin/vorka_host"),
                             QStringLiteral("/usr/bin/vorka_label_preview"), QStringLiteral("/usr/bin/vorka_alibi"),
                             QStringLiteral("/usr/bin/vorka_sim"),
                             QStringLiteral("/usr/bin/vorka_plc_sim"), lib + QStringLiteral("libProducaoAutomatizada.so"),
                             lib + QStringLiteral("libWTClient.so"), QStringLiteral("/etc/vorka/vorka.ini"),
                             QStringLiteral("/usr/share/vorka/schema/10_vorka.sql"),
                             QStringLiteral("/usr/share/vorka/plc/plc.js"),
                             QStringLiteral("/usr/lib/systemd/system/vorka-station@.service"),
                             QStringLiteral("/usr/share/doc/vorka-station/copyright"),
                             QStringLiteral("/usr/share/doc/vorka-simulators/copyright")})
        EXPECT_TRUE(QFileInfo::exists(Raiz(f))) << f.toStdString();
    // Every program has its manual page.
    for (const QString& f : QDir(Raiz(QStringLiteral("/usr/bin"))).entryList(QDir::Files))
        EXPECT_TRUE(QFileInfo::exists(Raiz(QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(f)))) << f.toStdString();
    // Nothing outside the places a package may write.
    QDirIterator it(*s_raiz, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next().mid(s_raiz->size());
        EXPECT_TRUE(f.startsWith(QStringLiteral("/usr/")) || f.startsWith(QStringLiteral("/etc/vorka/")))
            << f.toStdString();
    }
    // Stripped: no debugging sections in what is shipped.
    const Resultado secoes = Rodar(QStringLiteral("readelf"), {QStringLiteral("-S"), Raiz(QStringLiteral("/usr/bin/vorka_station"))});
    EXPECT_EQ(secoes.codigo, 0) << secoes.saida.toStdString();
    EXPECT_FALSE(secoes.saida.contains(QStringLiteral(".debug_info"))) << "vorka_station not stripped";
}

TEST_F(Pacotes, DeclaramDependenciasEConffile) {
    // From the programs' shared libraries, and what is loaded at run time.
    const QString depende = Campo(QStringLiteral("vorka-station"), QStringLiteral("Depends"));
    for (const char* d : {"libqt6core6", "libqt6sql6 ", "libqt6sql6-psql", "libqt6widgets6", "libcups2", "libpq5", "adduser", "libzbar0",
                          "libdmtx0b", "fonts-dejavu-core"})
        EXPECT_TRUE(depende.contains(QString::fromLatin1(d).trimmed())) << d << " in " << depende.toStdString();
    EXPECT_TRUE(Campo(QStringLiteral("vorka-simulators"), QStringLiteral("Depends")).contains(QStringLiteral("nodejs")));
    const Resultado conffiles = Rodar(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), s_debs->value(QStringLiteral("vorka-station")),
                                                                  QStringLiteral("conffiles")});
    EXPECT_EQ(conffiles.saida.trimmed(), QStringLiteral("/etc/vorka/vorka.ini")) << conffiles.saida.toStdString();
    // Every shared library the unpacked programs need is found.
    for (const QString& f : QDir(Raiz(QStringLiteral("/usr/bin"))).entryList(QDir::Files)) {
        const Resultado ldd = Rodar(QStringLiteral("ldd"), {Raiz(QStringLiteral("/usr/bin/")) + f});
        if (ldd.saida.contains(QStringLiteral("not a dynamic executable"))) continue;   // the PLC's script
        EXPECT_FALSE(ldd.saida.contains(QStringLiteral("not found"))) << f.toStdString() << "\n" << ldd.saida.toStdString();
    }
}

TEST_F(Pacotes, EstacaoDesempacotadaRegistraCaixas) {
    Planta p;
    if (!p.Preparar()) GTEST_SKIP() << "private PostgreSQL not running";
    auto impressora = p.Impressora();
    ASSERT_TRUE(impressora);
    // The settings where the package keeps them, found by the station from
    // its own folder (no VORKA_CONFIG): the package's own file sets no role
    // password, which this plant wants; the plant's file does.
    QProcessEnvironment env = p.Ambiente();
    env.remove(QStringLiteral("VORKA_CONFIG"));
    const QStringList args{QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("3")};
    const QString estacao = Raiz(QStringLiteral("/usr/bin/vorka_station"));
    const QString ini = Raiz(QStringLiteral("/etc/vorka/vorka.ini"));
    {
        // The refusal comes with the reading thread's connection, at the first box.
        Sim esteira(p.Torfresma(2));
        Programa e(estacao, env, p, args);
        ASSERT_TRUE(e.Terminar(60000)) << e.Tudo().toStdString();
        EXPECT_EQ(e.Codigo(), 1) << e.Tudo().toStdString();
        EXPECT_TRUE(e.Erros().contains(QStringLiteral("senha inválida para o papel VORKA_USER"))) << e.Tudo().toStdString();
    }
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QFile::copy(p.ini, ini));
    const QString entradasAntes = p.UltimaEntrada();
    const QString marca = p.Marca();
    Sim esteira(p.Torfresma(2));
    Programa e(estacao, env, p, args);
    ASSERT_TRUE(e.Terminar(90000)) << e.Tudo().toStdString();
    EXPECT_EQ(e.Codigo(), 0) << e.Tudo().toStdString();
    EXPECT_EQ(e.Leituras().size(), 3) << e.Tudo().toStdString();
    ConferirResumo(p, e, 2, marca);
    const int etiquetas = int(e.Resumo(QStringLiteral("labels printed")));
    EXPECT_GE(etiquetas, 1) << e.Tudo().toStdString();
    EXPECT_EQ(etiquetas, int(e.Resumo(QStringLiteral("accepted")))) << e.Tudo().toStdString();
    ConferirInvariantes(p, entradasAntes);
    EXPECT_INVARIANTES(p.db);
    // The unpacked checker finds the station's chain whole.
    Programa alibi(Raiz(QStringLiteral("/usr/bin/vorka_alibi")), env, p, {QStringLiteral("verify")});
    ASSERT_TRUE(alibi.Terminar(30000)) << alibi.Tudo().toStdString();
    EXPECT_EQ(alibi.Codigo(), 0) << alibi.Tudo().toStdString();
    EXPECT_TRUE(alibi.Saida().contains(QStringLiteral(": chain holds, records 1.."))) << alibi.Tudo().toStdString();
}

}  // namespace
