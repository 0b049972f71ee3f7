// Pure port routines and the serial settings tables.
#include "common/configuracao.h"
#include "common/formato.h"
#include "peripherals/portas.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorka;

TEST(PortasTexto, SomenteNumerosETextoParaNumero) {
    // Signs and separators are dropped along with letters, so the result is a run of digits and
    // not the number's value.
    EXPECT_EQ(SomenteNumeros(QStringLiteral("a1-2 3.4,5é9")), QStringLiteral("123459"));
    EXPECT_EQ(SomenteNumeros(QString()), QString());
    // The table below holds only with a comma as decimal separator, so the test stops here if the
    // session has another.
    ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
    // Dots are removed as thousands separators before the comma is read as the decimal one, so
    // "1.234,5" gives 1234.5. The whole text must convert: "12a" yields the default 5 and not 12.
    // The defaults of the failing rows differ from what a partial conversion would give, which
    // makes the fallback visible.
    struct {
        const char* texto;
        double padrao;
        double esperado;
    } casos[] = {
        {"1.234", 0, 1234},
        {"12a", 5, 5},
        {"1.234,5", 0, 1234.5},
        {"  42  ", 0, 42},
        {"", 7, 7},
        {"-3,25", 0, -3.25},
        {"1e400", 9, 9},       // out of range
        {"1,2,3", 9, 9},
        {",", 9, 9},
        {"0000000123", 0, 123},
    };
    for (const auto& c : casos) EXPECT_EQ(TextoParaNumero(QString::fromUtf8(c.texto), c.padrao), c.esperado) << c.texto;
}

TEST(PortasTexto, TextoParaNumeroComPontoDecimal) {
    // Another session separator: the text converts as it is.
    const QChar antes = FormatSettings().DecimalSeparator;
    // FormatSettings returns the shared settings by reference, so this changes them for the whole
    // process until they are restored at the end of the test.
    FormatSettings().DecimalSeparator = u'.';
    // Dots are not stripped here; under the comma rule the same text would have become 15.
    EXPECT_EQ(TextoParaNumero(QStringLiteral("1.5"), 0), 1.5);
    EXPECT_EQ(TextoParaNumero(QStringLiteral("1,5"), 9), 9);
    EXPECT_EQ(TextoParaNumero(QStringLiteral("0000123"), 0), 123);
    FormatSettings().DecimalSeparator = antes;
}

TEST(PortasTexto, ParidadeEFluxoDeTexto) {
    struct {
        const char* texto;
        TParidadePeriferico esperada;
    } paridades[] = {{"NENHUM", ppNenhum}, {"nenhum", ppNenhum}, {"Par", ppPar}, {"ímpar", ppImpar}, {"ÍMPAR", ppImpar},
                     {"IMPAR", ppEspaco}, {"marca", ppMarca}, {"", ppEspaco}, {"ESPAÇO", ppEspaco}};
    // Case is ignored for accented letters too, but the accent itself counts: "ÍMPAR" is odd
    // parity, while "IMPAR" is an unknown text and ends as ppEspaco.
    for (const auto& c : paridades) EXPECT_EQ(ParidadeDeTexto(QString::fromUtf8(c.texto)), c.esperada) << c.texto;
    EXPECT_EQ(ParidadeDeTexto(QString()), ppEspaco);
    EXPECT_EQ(ControleFluxoDeTexto(QStringLiteral("hardware")), cfHardware);
    EXPECT_EQ(ControleFluxoDeTexto(QStringLiteral("Software")), cfSoftware);
    // Unknown or empty flow texts fall back to no flow control, unlike parity, whose fallback is
    // space.
    EXPECT_EQ(ControleFluxoDeTexto(QStringLiteral("XON")), cfNenhum);
    EXPECT_EQ(ControleFluxoDeTexto(QString()), cfNenhum);
}

TEST(PortasTabela, BaudDadosParadaParidadeFluxo) {
    struct {
        qint32 baud;
        // The two tables differ: 110, 57600 and 115200 reach the scale's port but leave the
        // reader's at 9600. A speed in neither table, such as 1234 or 0, changes nothing.
        qint32 baudBalanca, baudLeitor;  // expected after applying to a port at 9600
    } bauds[] = {{57600, 57600, 9600}, {19200, 19200, 19200}, {2400, 2400, 2400}, {115200, 115200, 9600},
                 {110, 110, 9600}, {1234, 9600, 9600}, {0, 9600, 9600}};
    for (const auto& c : bauds) {
        TParametrizacaoPeriferico p;
        p.BitsSegundos = c.baud;
        p.BitsSegundosLeitor = c.baud;
        // The ports are never opened. A closed QSerialPort just stores its settings, so the tables
        // can be tested without a device.
        QSerialPort balanca, leitor;
        balanca.setBaudRate(9600);
        leitor.setBaudRate(9600);
        AplicarConfiguracaoBalanca(balanca, p);
        AplicarConfiguracaoLeitor(leitor, p);
        EXPECT_EQ(balanca.baudRate(), c.baudBalanca) << c.baud;
        EXPECT_EQ(leitor.baudRate(), c.baudLeitor) << c.baud;
    }
    struct {
        // Only 1 and 1.5 have their own result; 2 and the other values tried here, 0 and 3, give
        // two stop bits.
        double parada;
        QSerialPort::StopBits esperado;
    } paradas[] = {{1, QSerialPort::OneStop}, {1.5, QSerialPort::OneAndHalfStop}, {2, QSerialPort::TwoStop},
                   {0, QSerialPort::TwoStop}, {3, QSerialPort::TwoStop}};
    for (const auto& c : paradas) {
        TParametrizacaoPeriferico p;
        p.BitsParada = c.parada;
        QSerialPort s;
        AplicarConfiguracaoBalanca(s, p);
        EXPECT_EQ(s.stopBits(), c.esperado) << c.parada;
    }
    struct {
        qint32 dados;
        QSerialPort::DataBits esperado;
    } dados[] = {{5, QSerialPort::Data5}, {7, QSerialPort::Data7}, {8, QSerialPort::Data8}, {9, QSerialPort::Data6},
                 {0, QSerialPort::Data6}};
    for (const auto& c : dados) {
        TParametrizacaoPeriferico p;
        p.BitsDados = c.dados;
        QSerialPort s;
        // A new QSerialPort has 8 data bits, so starting from 6 shows whether the value was
        // applied. The rows with 9 and 0 expect this 6 to be left alone.
        s.setDataBits(QSerialPort::Data6);
        AplicarConfiguracaoBalanca(s, p);
        EXPECT_EQ(s.dataBits(), c.esperado) << c.dados;
    }
    const std::pair<TParidadePeriferico, QSerialPort::Parity> paridades[] = {
        {ppNenhum, QSerialPort::NoParity}, {ppPar, QSerialPort::EvenParity}, {ppImpar, QSerialPort::OddParity},
        {ppMarca, QSerialPort::MarkParity}, {ppEspaco, QSerialPort::SpaceParity}};
    for (const auto& [de, para] : paridades) {
        TParametrizacaoPeriferico p;
        // The reader has parameters of its own; setting the scale's Paridade here would not test
        // what the reader's port receives.
        p.ParidadeLeitor = de;
        QSerialPort s;
        AplicarConfiguracaoLeitor(s, p);
        EXPECT_EQ(s.parity(), para) << int(de);
    }
    const std::pair<TControleFluxo, QSerialPort::FlowControl> fluxos[] = {
        {cfNenhum, QSerialPort::NoFlowControl}, {cfHardware, QSerialPort::HardwareControl},
        {cfSoftware, QSerialPort::SoftwareControl}};
    for (const auto& [de, para] : fluxos) {
        TParametrizacaoPeriferico p;
        p.ControleFluxo = de;
        QSerialPort s;
        AplicarConfiguracaoBalanca(s, p);
        EXPECT_EQ(s.flowControl(), para) << int(de);
    }
}

TEST(PortasTabela, RegistroComValoresIniciais) {
    const TParametrizacaoPeriferico p;
    // The values checked here are also the ones a load must return to when it finds no row for the
    // station.
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(p.Paridade, ppNenhum);
    EXPECT_EQ(p.ControleFluxo, cfNenhum);
    EXPECT_EQ(p.id_parametro_balanca_item.toInt(), 0);
    EXPECT_TRUE(p.PortaComunicacao.isEmpty());
}

TEST(PortasTabela, NomesDePortaSerial) {
    QTemporaryDir cfg;
    const QString ini = cfg.filePath(QStringLiteral("vorka.ini"));
    // The file does not exist yet, so the first four checks run with no serial folder configured.
    DefinirArquivoConfiguracao(ini);
    // COM numbers start at 1 and ttyS numbers at 0, hence COM12 becomes ttyS11. Names that are not
    // COMn keep their text: a full path is returned unchanged and a bare device name gets "/dev/"
    // in front.
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("com12")), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("ttyACM1")), QStringLiteral("/dev/ttyACM1"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Devices/SerialFolder"), QStringLiteral("/srv/portas"));
    }
    // With a folder configured the COM name is kept as the file name and no longer translated. The
    // setting takes effect without naming the configuration file again, so it is not fixed at the
    // first lookup. The station fixture depends on this folder to put pseudo-terminals in the
    // place of ports.
    EXPECT_EQ(CaminhoPortaSerial(QStringLiteral("COM3")), QStringLiteral("/srv/portas/COM3"));
    QSerialPort p;
    DefinirNomePorta(p, QStringLiteral("COM3"));
    // Reading the name back gives the COM name, not the path under the configured folder.
    EXPECT_EQ(NomePorta(p), QStringLiteral("COM3"));
    // The configuration must not keep pointing into cfg, whose folder is deleted when the test
    // ends.
    DefinirArquivoConfiguracao(QString());
}

TEST(PortasTabela, PastaTemporariaCriadaOuReserva) {
    const QByteArray antes = qgetenv("TMPDIR");
    QTemporaryDir base;
    qputenv("TMPDIR", QFile::encodeName(base.path()));
    const QString pasta = PastaTemporaria();
    // The expected path is canonical because the temporary folder may be reached through a
    // symbolic link. The result ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(pasta, QDir(base.path()).canonicalPath() + QStringLiteral("/PARVELLO/"));
    EXPECT_TRUE(QFileInfo(pasta).isDir());
    // No usable system path: the fixed folder.
    qputenv("TMPDIR", QFile::encodeName(base.filePath(QStringLiteral("nao/existe"))));
    // The missing folder named by TMPDIR is not created; the result switches to another base and
    // another folder name.
    EXPECT_EQ(PastaTemporaria(), QStringLiteral("/tmp/VORKA/"));
    // The variable belongs to the whole process and now names a path that does not exist, so later
    // tests need the earlier value back.
    if (antes.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", antes);
}
