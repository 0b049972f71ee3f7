// vorka_sim: the devices of a station played by a real program.
//
//   vorka_sim reader   --port PATH (--db URL --line N | --code C ... | --codes FILE)
//   vorka_sim scale    --port PATH [--weight KG]
//   vorka_sim netscale [--listen HOST:PORT] [--weight KG]
//   vorka_sim line     --reader-port PATH --scale-port PATH (--db URL --line N | --code C ...)
//   vorka_sim printer  [--listen HOST:PORT] --dir DIR [--dpi N]
//   vorka_sim torfresma [--connect HOST:PORT] [--resend-ms MS] (--db URL --line N | --code MSG ...)
//   vorka_sim aplipack  [--listen HOST:PORT] (--db URL --line N | --code MSG ...)
//   vorka_sim readings  (--db URL --line N | --code MSG ...)
//
// "readings" feeds the PLC simulator (apps/sim/plc) of an "Asuan" line: for
// each line it reads on stdin it prints the next box's raw reading (the code
// and the weight in grams + "g", as a "Torfresma" conveyor sends it).
//
// "line" is a reader and a scale of one production line together: before
// each box is read the scale shows a weight that suits the box's product.
// Every program prints one line per event and ends cleanly on SIGTERM/SIGINT.
#include "simuladores.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QTextStream>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vorka::sim;

namespace {

// Runs one simulated device, or a reader with its scale, per process. main picks the application
// type from the command word, InstalarSinais turns SIGTERM and SIGINT into a normal end of the
// event loop, and Executar parses the options, builds the devices and enters that loop. LerFonte
// supplies the boxes; Producao and ProducaoEsteira draw them on a timer and hand codes or messages
// to devices that Executar owns. The readings command bypasses the event loop and answers stdin
// directly. g_sinal joins signal handler and loop: end 1 is written, end 0 read.
int g_sinal[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is. One byte is enough to
// wake the notifier on the other end; its value is not looked at.
void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_sinal[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop (so ports and files close properly).
void InstalarSinais(QCoreApplication& app) {
    // Without the socket pair the signals keep their default action and end the process at once.
    // The pair and its notifier are set up before the handlers below, so a handler never writes to
    // a descriptor that is still -1. A signal that comes before app.exec() leaves its byte in the
    // socket, and the loop finds it when it starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sinal) != 0) return;
    auto* n = new QSocketNotifier(g_sinal[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, [n] {
        char c;
        [[maybe_unused]] const auto r = ::read(g_sinal[0], &c, 1);
        // One signal is enough to quit; bytes from further signals stay unread.
        n->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by the signal are restarted where the system allows it, so device
    // code sees fewer EINTR failures.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a connection that the peer has closed would otherwise kill the process; with
    // SIGPIPE ignored the write returns an error instead.
    std::signal(SIGPIPE, SIG_IGN);
}

// Returns the exit code for a failed start, so that callers can report and leave in one statement.
int Falha(const QString& texto) {
    QTextStream(stderr) << "vorka_sim: " << texto << Qt::endl;
    return 2;
}

// The defaults come from a default-constructed FormatoBalanca, so the help text and the values
// LerFormato reads back follow that type when it changes.
void OpcoesFormato(QCommandLineParser& p) {
    const FormatoBalanca f;
    p.addOption({QStringLiteral("start-char"), QStringLiteral("Code of the start character, 0 = none."), QStringLiteral("n"), QString::number(f.inicio)});
    p.addOption({QStringLiteral("end-char"), QStringLiteral("Code of the end character, 0 = none."), QStringLiteral("n"), QString::number(f.fim)});
    p.addOption({QStringLiteral("stable-pos"), QStringLiteral("Position of the stability character (1-based, 0 = none)."), QStringLiteral("n"), QString::number(f.posicaoEstab)});
    p.addOption({QStringLiteral("stable-char"), QStringLiteral("Stability character of a stable weight."), QStringLiteral("c"), QString(QChar(f.caracterEstavel))});
    p.addOption({QStringLiteral("weight-pos"), QStringLiteral("Position of the weight field (1-based)."), QStringLiteral("n"), QString::number(f.posicaoPeso)});
    p.addOption({QStringLiteral("weight-len"), QStringLiteral("Width of the weight field."), QStringLiteral("n"), QString::number(f.tamanhoPeso)});
    p.addOption({QStringLiteral("decimals"), QStringLiteral("Implied decimal places of the weight field."), QStringLiteral("n"), QString::number(f.decimais)});
    p.addOption({QStringLiteral("station"), QStringLiteral("With --db: take the reading layout from this station's scale item."), QStringLiteral("name")});
    p.addOption({QStringLiteral("company"), QStringLiteral("Company of --station."), QStringLiteral("n"), QStringLiteral("1")});
    p.addOption({QStringLiteral("item"), QStringLiteral("Scale item of --station (0 = its default item)."), QStringLiteral("id"), QStringLiteral("0")});
}

// Fills f from the options first and then, with --station, passes it on to CarregarFormatoBalanca
// together with the database connection. Text that is not a number becomes 0 through toInt: for
// --start-char that means none, while for --weight-pos or --weight-len without --station it makes
// the layout invalid and the result false.
bool LerFormato(const QCommandLineParser& p, FormatoBalanca& f, QString& erro) {
    auto n = [&](const char* nome) { return p.value(QLatin1String(nome)).toInt(); };
    f.inicio = n("start-char");
    f.fim = n("end-char");
    f.posicaoEstab = n("stable-pos");
    const QString ce = p.value(QStringLiteral("stable-char"));
    f.caracterEstavel = ce.isEmpty() ? ' ' : ce.at(0).toLatin1();
    f.posicaoPeso = n("weight-pos");
    f.tamanhoPeso = n("weight-len");
    f.decimais = n("decimals");
    if (!p.isSet(QStringLiteral("station"))) return f.posicaoPeso > 0 && f.tamanhoPeso > 0;
    if (!p.isSet(QStringLiteral("db"))) {
        erro = QStringLiteral("--station needs --db");
        return false;
    }
    bool ok = false;
    {
        // The handle lives in its own block because removeDatabase must run when no QSqlDatabase
        // object refers to the connection any more; otherwise Qt warns that it is still in use.
        QSqlDatabase db;
        if (AbrirBanco(p.value(QStringLiteral("db")), QStringLiteral("formato"), db, erro))
            ok = CarregarFormatoBalanca(db, p.value(QStringLiteral("station")), n("company"), n("item"), f, erro);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("formato"));
    return ok;
}

void OpcoesCaixas(QCommandLineParser& p) {
    p.addOption({QStringLiteral("db"), QStringLiteral("Plant database URL (postgresql://user@host:port/db?host=/socket)."), QStringLiteral("url")});
    p.addOption({QStringLiteral("line"), QStringLiteral("Production line whose free pre-labels are read (with --db)."), QStringLiteral("id")});
    p.addOption({QStringLiteral("code"), QStringLiteral("A code to send (repeatable; cycled)."), QStringLiteral("code")});
    p.addOption({QStringLiteral("codes"), QStringLiteral("File with one code a line (cycled)."), QStringLiteral("file")});
    p.addOption({QStringLiteral("pieces"), QStringLiteral("Pieces written into codes from the database."), QStringLiteral("n"), QStringLiteral("10")});
    p.addOption({QStringLiteral("prefix"), QStringLiteral("Bytes before each code (\\r, \\n, \\xNN escapes)."), QStringLiteral("text"), QString()});
    // The default is a backslash and the letter r, two characters; DesfazerEscapes makes the byte
    // of it later.
    p.addOption({QStringLiteral("suffix"), QStringLiteral("Bytes after each code."), QStringLiteral("text"), QStringLiteral("\\r")});
    p.addOption({QStringLiteral("interval-ms"), QStringLiteral("Time between codes."), QStringLiteral("ms"), QStringLiteral("8000")});
    p.addOption({QStringLiteral("first-ms"), QStringLiteral("Time before the first code."), QStringLiteral("ms"), QStringLiteral("2000")});
    p.addOption({QStringLiteral("count"), QStringLiteral("Codes to send, then stop (0 = no end)."), QStringLiteral("n"), QStringLiteral("0")});
}

// Chooses the source of boxes. --db together with --line wins and any codes given are then
// ignored; with just one of the two, the codes are used. Codes from --code come first, followed by
// those of the --codes file. Returns null with erro set when the file cannot be opened or no code
// is left.
std::unique_ptr<FontePreEtiquetas> LerFonte(const QCommandLineParser& p, QString& erro) {
    if (p.isSet(QStringLiteral("db")) && p.isSet(QStringLiteral("line")))
        return std::make_unique<FontePreEtiquetas>(p.value(QStringLiteral("db")), p.value(QStringLiteral("line")).toInt(),
                                                   p.value(QStringLiteral("pieces")).toInt());
    QStringList codigos = p.values(QStringLiteral("code"));
    if (p.isSet(QStringLiteral("codes"))) {
        QFile f(p.value(QStringLiteral("codes")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            erro = f.fileName() + QStringLiteral(": ") + f.errorString();
            return nullptr;
        }
        while (!f.atEnd()) {
            // Latin-1 maps each byte to one character, so bytes above 127 survive. trimmed() also
            // takes spaces off both ends of a code, and blank lines are skipped so that they never
            // become a box.
            const QString l = QString::fromLatin1(f.readLine()).trimmed();
            if (!l.isEmpty()) codigos << l;
        }
    }
    if (codigos.isEmpty()) {
        erro = QStringLiteral("no codes: give --db and --line, --code or --codes");
        return nullptr;
    }
    return std::make_unique<FontePreEtiquetas>(codigos);
}

// Sends one box after another: a reader alone, or a reader with a scale
// that shows the box's weight from a moment before the code is read.
class Producao : public QObject {
public:
    // The pointers are borrowed: leitor must be set, balanca is null for a reader alone. The guard
    // on balanca also keeps the parser from being asked for options such as settle-ms that are
    // defined for the line command and not for reader. The numbers are forced into range, so an
    // interval that is not a number becomes 0 and then 100 ms.
    Producao(std::unique_ptr<FontePreEtiquetas> fonte, LeitorSerial* leitor, BalancaSerial* balanca, const QCommandLineParser& p)
        : m_fonte(std::move(fonte)), m_leitor(leitor), m_balanca(balanca) {
        m_intervalo = std::max(100, p.value(QStringLiteral("interval-ms")).toInt());
        m_limite = p.value(QStringLiteral("count")).toLongLong();
        if (balanca) {
            m_assentar = std::max(0, p.value(QStringLiteral("settle-ms")).toInt());
            m_pesoFixo = p.value(QStringLiteral("weight")).toDouble();
            m_variacao = std::clamp(p.value(QStringLiteral("jitter")).toDouble(), 0.0, 0.5);
            m_rejeitar = std::max(0, p.value(QStringLiteral("reject-every")).toInt());
        }
        // Single shot, because proxima chooses the next delay itself. A path through proxima that
        // does not start the timer again ends the production.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Producao::proxima);
        m_timer.start(std::max(0, p.value(QStringLiteral("first-ms")).toInt()));
    }

private:
    // Handles one box: takes it from the source, shows its weight if there is a scale, and sends
    // its code now or after the settling time. At the limit it reports and leaves the timer
    // stopped, but the program and its scale go on until a signal comes.
    void proxima() {
        if (m_limite > 0 && m_caixas >= m_limite) {
            RelatoPadrao(QStringLiteral("reader: %1 codes sent, done").arg(m_leitor->Enviados()));
            return;
        }
        Caixa c;
        QString erro;
        if (!m_fonte->Proxima(c, erro)) {
            // A source without a box is not final: it is asked again after the normal interval,
            // and the failed try does not count towards --count or --reject-every.
            RelatoPadrao(QStringLiteral("reader: ") + erro);
            m_timer.start(m_intervalo);
            return;
        }
        // Counts boxes taken from the source, so a code dropped because the station was not
        // reading still uses up one of --count.
        ++m_caixas;
        if (!m_balanca) {
            enviar(c.codigo, QString());
            m_timer.start(m_intervalo);
            return;
        }
        // The weight is the box's gross weight, or --weight when that is not positive. With 20 kg
        // and a jitter of 0.005 the random factor lies between 0.995 and 1.005, which gives 19.900
        // to 20.100 kg. A rejected box gets 20 * 0.3 = 6.000 kg and no jitter; --reject-every 5
        // picks boxes 5, 10, 15 and so on.
        double kg = c.pesoBruto > 0 ? c.pesoBruto : m_pesoFixo;
        const bool rejeitar = m_rejeitar > 0 && m_caixas % m_rejeitar == 0;
        if (rejeitar) kg *= 0.3;
        else if (m_variacao > 0) kg *= 1.0 + (QRandomGenerator::global()->generateDouble() * 2 - 1) * m_variacao;
        // Rounded to whole grams, so the scale is given the same value that the report prints with
        // three decimals.
        kg = std::round(kg * 1000) / 1000;
        m_balanca->DefinirPeso(kg);
        const QString peso = QString::number(kg, 'f', 3) + (rejeitar ? QStringLiteral(" kg, out of limits") : QStringLiteral(" kg"));
        // The code and the weight text are captured by value because c is gone when the timer
        // fires. With this as context object, the call is dropped if Producao is destroyed first.
        QTimer::singleShot(m_assentar, this, [this, codigo = c.codigo, peso] { enviar(codigo, peso); });
        // The next box must not change the weight before the present code has gone out. With an
        // interval of 300 ms and a settling time of 500 ms the next box comes after 600 ms.
        m_timer.start(std::max(m_intervalo, m_assentar + 100));
    }
    // A code that the reader could not send is reported as dropped and not tried again; the next
    // call brings the next box.
    void enviar(const QString& codigo, const QString& peso) {
        const bool ok = m_leitor->Enviar(codigo);
        RelatoPadrao(QStringLiteral("reader: %1 %2%3")
                         .arg(ok ? QStringLiteral("sent") : QStringLiteral("dropped (station not reading)"), codigo,
                              peso.isEmpty() ? QString() : QStringLiteral(", scale ") + peso));
    }

    std::unique_ptr<FontePreEtiquetas> m_fonte;
    // Both devices belong to Executar and must outlive this object.
    LeitorSerial* m_leitor;
    BalancaSerial* m_balanca;
    QTimer m_timer;
    int m_intervalo = 8000, m_assentar = 500, m_rejeitar = 0;
    qint64 m_limite = 0, m_caixas = 0;
    double m_pesoFixo = 0, m_variacao = 0;
};

// A conveyor sends one box after another: its message from the box's
// pre-label, or each --code as it stands.
class ProducaoEsteira : public QObject {
public:
    // One of torfresma and aplipack is set and the other null; the methods tell the two conveyors
    // apart by that. banco says whether the boxes come from the database, which decides if a
    // message is built or the code is sent as it stands. m_reenvioMs stays 0, meaning no waiting
    // for answers, unless a torfresma conveyor got --resend-ms.
    ProducaoEsteira(std::unique_ptr<FontePreEtiquetas> fonte, bool banco, EsteiraTorfresma* torfresma,
                    EsteiraAplipack* aplipack, const QCommandLineParser& p)
        : m_fonte(std::move(fonte)), m_banco(banco), m_torfresma(torfresma), m_aplipack(aplipack) {
        m_intervalo = std::max(100, p.value(QStringLiteral("interval-ms")).toInt());
        m_limite = p.value(QStringLiteral("count")).toLongLong();
        m_variacao = std::clamp(p.value(QStringLiteral("jitter")).toDouble(), 0.0, 0.5);
        m_rejeitar = std::max(0, p.value(QStringLiteral("reject-every")).toInt());
        if (torfresma && p.isSet(QStringLiteral("resend-ms")))
            m_reenvioMs = std::max(100, p.value(QStringLiteral("resend-ms")).toInt());
        m_timer.setInterval(m_intervalo);
        connect(&m_timer, &QTimer::timeout, this, &ProducaoEsteira::proxima);
        // The repeating timer starts at the first box, so later boxes are spaced from that moment
        // and not from the start of the program.
        QTimer::singleShot(std::max(0, p.value(QStringLiteral("first-ms")).toInt()), this, [this] {
            m_timer.start();
            proxima();
        });
    }

private:
    // Runs once a tick and does its checks in a fixed order: an open answer, the limit, the box in
    // hand, the sending. As the answer is checked before the limit, the last box is also confirmed
    // before the production reports that it is done.
    void proxima() {
        const QString nome = m_torfresma ? QStringLiteral("torfresma") : QStringLiteral("aplipack");
        // A conveyor that waits for its answer sends the box again until one comes.
        if (!m_aguardando.isEmpty()) {
            // An unchanged count means that no answer has come since the box was sent. The time is
            // compared on ticks alone, so --resend-ms 2000 with an interval of 8000 ms resends
            // after about 8 seconds. If the resend fails, the clock is not restarted and the next
            // tick tries again.
            if (m_torfresma->Respostas() == m_respostasAntes) {
                if (m_desdeEnvio.elapsed() >= m_reenvioMs && m_torfresma->Enviar(m_aguardando)) {
                    RelatoPadrao(QStringLiteral("%1: resent %2").arg(nome, m_aguardando));
                    m_desdeEnvio.start();
                }
                return;
            }
            // The answer has come, and the same tick goes on to the next box. What the answer says
            // is not looked at here.
            m_aguardando.clear();
        }
        // Counts boxes taken by a station, unlike m_caixas, which counts boxes drawn from the
        // source.
        if (m_limite > 0 && m_enviadas >= m_limite) {
            m_timer.stop();
            RelatoPadrao(QStringLiteral("%1: %2 boxes sent, done").arg(nome).arg(m_enviadas));
            return;
        }
        // A new box is drawn when the one before has been taken. Until then the finished message
        // is kept, so a repeated try carries the same weight and the box counts once for
        // --reject-every.
        if (m_pendente.isEmpty()) {
            Caixa c;
            QString erro;
            if (!m_fonte->Proxima(c, erro)) {
                RelatoPadrao(nome + QStringLiteral(": ") + erro);
                return;
            }
            ++m_caixas;
            const bool rejeitar = m_rejeitar > 0 && m_caixas % m_rejeitar == 0;
            const double fator = rejeitar ? 0.3 : 1.0 + (QRandomGenerator::global()->generateDouble() * 2 - 1) * m_variacao;
            // A code given by hand goes out unchanged and the factor has no effect on it. From the
            // database, torfresma gets the gross weight rounded to grams, aplipack the net weight.
            // A gross weight of 20 kg on a rejected box gives 20 * 0.3 = 6 kg.
            m_pendente = !m_banco ? c.codigo
                         : m_torfresma ? LeituraTorfresma(c, std::round(c.pesoBruto * fator * 1000) / 1000)
                                       : MensagemAplipack(c, c.pesoLiquido * fator);
        }
        // A box waits on the conveyor until a station takes it.
        const bool ok = m_torfresma ? m_torfresma->Enviar(m_pendente) : m_aplipack->Enviar(m_pendente) > 0;
        // m_pendente is left filled, so the next tick offers the same message again.
        if (!ok) return;
        RelatoPadrao(QStringLiteral("%1: sent %2").arg(nome, m_pendente));
        // Set with --resend-ms alone, and thus with torfresma, so m_torfresma is not null here.
        // The count of answers is noted after the sending; any later increase ends the wait.
        if (m_reenvioMs > 0) {
            m_aguardando = m_pendente;
            m_respostasAntes = m_torfresma->Respostas();
            m_desdeEnvio.start();
        }
        m_pendente.clear();
        ++m_enviadas;
    }

    std::unique_ptr<FontePreEtiquetas> m_fonte;
    bool m_banco;
    EsteiraTorfresma* m_torfresma;
    EsteiraAplipack* m_aplipack;
    QTimer m_timer;
    QString m_pendente;
    QString m_aguardando;   // sent, its answer not come yet (with --resend-ms)
    QElapsedTimer m_desdeEnvio;
    // The value of Respostas() noted when the box was sent.
    qint64 m_respostasAntes = 0;
    int m_reenvioMs = 0;
    int m_intervalo = 8000, m_rejeitar = 0;
    qint64 m_limite = 0, m_enviadas = 0, m_caixas = 0;
    double m_variacao = 0;
};

// Defines just the options the command knows, so that an option of another command is refused and
// --help lists what applies. After parsing, one branch builds the devices, and app.exec() keeps
// them running until a signal comes. Returns 2 through Falha when something cannot be set up.
int Executar(QCoreApplication& app, const QString& comando, const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("vorka_sim ") + comando);
    p.addHelpOption();
    p.addOption({QStringLiteral("baud"), QStringLiteral("Serial rate."), QStringLiteral("n"), QStringLiteral("9600")});
    // readings shares the options of the conveyors but is handled in its own branch below, before
    // the conveyor branch is reached.
    const bool esteira = comando == u"torfresma" || comando == u"aplipack" || comando == u"readings";
    const bool leitor = comando == u"reader" || comando == u"line" || esteira;
    const bool balanca = comando == u"scale" || comando == u"netscale" || comando == u"line";
    if (leitor) OpcoesCaixas(p);
    if (balanca) {
        // OpcoesCaixas has already defined --db for the line command; the parser refuses a second
        // option of the same name.
        if (!leitor) p.addOption({QStringLiteral("db"), QStringLiteral("Plant database URL (for --station)."), QStringLiteral("url")});
        OpcoesFormato(p);
        p.addOption({QStringLiteral("weight"), QStringLiteral("Weight shown, kg (line: for boxes of unknown product)."), QStringLiteral("kg"), QStringLiteral("20")});
        p.addOption({QStringLiteral("stream-ms"), QStringLiteral("Time between two readings sent."), QStringLiteral("ms"), QStringLiteral("200")});
    }
    if (comando == u"reader" || comando == u"scale") p.addOption({QStringLiteral("port"), QStringLiteral("Serial device (the device's end of the cable)."), QStringLiteral("path")});
    if (comando == u"line") {
        p.addOption({QStringLiteral("reader-port"), QStringLiteral("Serial device of the reader."), QStringLiteral("path")});
        p.addOption({QStringLiteral("scale-port"), QStringLiteral("Serial device of the scale."), QStringLiteral("path")});
        p.addOption({QStringLiteral("settle-ms"), QStringLiteral("Time the box's weight is shown before its code is read."), QStringLiteral("ms"), QStringLiteral("500")});
        p.addOption({QStringLiteral("jitter"), QStringLiteral("Random weight variation, a fraction of the product's gross weight."), QStringLiteral("f"), QStringLiteral("0.005")});
    }
    if (comando == u"line" || esteira)
        p.addOption({QStringLiteral("reject-every"), QStringLiteral("Every n-th box weighs far too little (0 = never)."), QStringLiteral("n"), QStringLiteral("0")});
    if (comando == u"netscale" || comando == u"printer" || comando == u"aplipack")
        p.addOption({QStringLiteral("listen"), QStringLiteral("Address to listen on."), QStringLiteral("host:port"),
                     comando == u"printer"    ? QStringLiteral("127.0.0.1:9100")
                     : comando == u"aplipack" ? QStringLiteral("127.0.0.1:9303")
                                              : QStringLiteral("127.0.0.1:9201")});
    if (comando == u"torfresma") {
        p.addOption({QStringLiteral("connect"), QStringLiteral("The station's conveyor server."), QStringLiteral("host:port"),
                     QStringLiteral("127.0.0.1:9302")});
        p.addOption({QStringLiteral("resend-ms"),
                     QStringLiteral("Wait for the station's answer to each box; send the box again when none came within this time."),
                     QStringLiteral("ms")});
    }
    if (esteira)
        p.addOption({QStringLiteral("jitter"), QStringLiteral("Random weight variation, a fraction of the product's weight."),
                     QStringLiteral("f"), QStringLiteral("0.005")});
    if (comando == u"printer") {
        p.addOption({QStringLiteral("dir"), QStringLiteral("Folder for the received jobs."), QStringLiteral("dir")});
        p.addOption({QStringLiteral("max-bytes"), QStringLiteral("Largest job kept; the rest is dropped."), QStringLiteral("n"), QString::number(16 << 20)});
        p.addOption({QStringLiteral("idle-ms"), QStringLiteral("A job ends after this long without data."), QStringLiteral("ms"), QStringLiteral("30000")});
        p.addOption({QStringLiteral("dpi"), QStringLiteral("Resolution of the job pictures (job-NNNNNN.png); 0 = none."), QStringLiteral("n"), QStringLiteral("203")});
    }
    // The parser takes the first entry for the program name, so one is put in front of the
    // arguments that follow the command. process() itself ends the program on --help and on an
    // unknown option.
    p.process(QStringList{QCoreApplication::applicationFilePath()} + args);

    QString erro;
    const int baud = p.value(QStringLiteral("baud")).toInt();
    // stream-ms exists for the scale commands alone, so it is not asked for otherwise.
    const int fluxo = balanca ? p.value(QStringLiteral("stream-ms")).toInt() : 0;
    FormatoBalanca formato;
    if (balanca && !LerFormato(p, formato, erro)) return Falha(QStringLiteral("scale layout: ") + erro);

    // Locals are destroyed in reverse order, so on an early return too the two productions go
    // before the devices they point to. Keep a production declared after its devices.
    std::unique_ptr<LeitorSerial> objLeitor;
    std::unique_ptr<BalancaSerial> objBalanca;
    std::unique_ptr<BalancaRede> objRede;
    std::unique_ptr<ImpressoraRede> objImpressora;
    std::unique_ptr<Producao> producao;
    std::unique_ptr<EsteiraTorfresma> objTorfresma;
    std::unique_ptr<EsteiraAplipack> objAplipack;
    std::unique_ptr<ProducaoEsteira> producaoEsteira;

    if (comando == u"readings") {
        auto fonte = LerFonte(p, erro);
        if (!fonte) return Falha(erro);
        // The same condition as in LerFonte: it has to tell whether the boxes really came from the
        // database, or plain codes would be treated as boxes with a weight.
        const bool banco = p.isSet(QStringLiteral("db")) && p.isSet(QStringLiteral("line"));
        const double variacao = std::clamp(p.value(QStringLiteral("jitter")).toDouble(), 0.0, 0.5);
        const int rejeitar = std::max(0, p.value(QStringLiteral("reject-every")).toInt());
        qint64 caixas = 0;
        // A plain blocking loop: it ends when its reader goes (EOF) or on a signal.
        std::signal(SIGTERM, SIG_DFL);
        // The handlers from InstalarSinais merely wake an event loop, and this branch never enters
        // one; without the default action a signal would not stop it.
        std::signal(SIGINT, SIG_DFL);
        QTextStream entrada(stdin), saida(stdout);
        // readLine gives a null string at the end of the input but an empty, non-null one for a
        // blank line, so a blank line also asks for a box. The text of the line is not used.
        while (!entrada.readLine().isNull()) {
            Caixa c;
            if (!fonte->Proxima(c, erro)) {
                QTextStream(stderr) << "readings: " << erro << Qt::endl;
                // An empty line is still printed, so that the other side gets one line of output
                // for each line it wrote and does not wait for ever. Qt::endl also flushes, which
                // matters when stdout is a pipe.
                saida << Qt::endl;
                continue;
            }
            // Every n-th box far too light, as the other conveyors send them.
            const bool leve = rejeitar > 0 && ++caixas % rejeitar == 0;
            const double fator = leve ? 0.3 : 1.0 + (QRandomGenerator::global()->generateDouble() * 2 - 1) * variacao;
            saida << (banco ? LeituraTorfresma(c, std::round(c.pesoBruto * fator * 1000) / 1000) : c.codigo) << Qt::endl;
        }
        return 0;
    }
    if (comando == u"printer") {
        QHostAddress end;
        quint16 porta = 0;
        if (!LerEndereco(p.value(QStringLiteral("listen")), end, porta)) return Falha(QStringLiteral("bad --listen"));
        if (p.value(QStringLiteral("dir")).isEmpty()) return Falha(QStringLiteral("--dir is required"));
        objImpressora = std::make_unique<ImpressoraRede>(p.value(QStringLiteral("dir")), p.value(QStringLiteral("max-bytes")).toLongLong(),
                                                         p.value(QStringLiteral("idle-ms")).toInt(), RelatoPadrao);
        // 0 is kept as the value for no pictures. The resolution is set before listening starts,
        // so it already holds for the first job.
        objImpressora->DefinirDpi(std::clamp(p.value(QStringLiteral("dpi")).toInt(), 0, 1200));
        if (!objImpressora->Ouvir(end, porta, erro)) return Falha(QStringLiteral("printer: ") + erro);
        RelatoPadrao(QStringLiteral("printer: listening on %1:%2, jobs in %3").arg(end.toString()).arg(objImpressora->Porta()).arg(p.value(QStringLiteral("dir"))));
    } else if (esteira) {
        QHostAddress end;
        quint16 porta = 0;
        // torfresma connects to the station, while aplipack waits for the station to connect, so
        // the address comes from a different option.
        const QString endereco = p.value(comando == u"torfresma" ? QStringLiteral("connect") : QStringLiteral("listen"));
        if (!LerEndereco(endereco, end, porta)) return Falha(QStringLiteral("bad address ") + endereco);
        auto fonte = LerFonte(p, erro);
        if (!fonte) return Falha(erro);
        if (comando == u"torfresma") {
            objTorfresma = std::make_unique<EsteiraTorfresma>(end.toString(), porta, RelatoPadrao);
            RelatoPadrao(QStringLiteral("torfresma: sending to %1:%2").arg(end.toString()).arg(porta));
        } else {
            objAplipack = std::make_unique<EsteiraAplipack>(RelatoPadrao);
            if (!objAplipack->Ouvir(end, porta, erro)) return Falha(QStringLiteral("aplipack: ") + erro);
            RelatoPadrao(QStringLiteral("aplipack: listening on %1:%2").arg(end.toString()).arg(objAplipack->Porta()));
        }
        // A gateway's framing: --prefix and --suffix replace the conveyor's own.
        if (p.isSet(QStringLiteral("prefix")) || p.isSet(QStringLiteral("suffix"))) {
            const QByteArray prefixo = DesfazerEscapes(p.value(QStringLiteral("prefix")));
            const QByteArray sufixo = p.isSet(QStringLiteral("suffix")) ? DesfazerEscapes(p.value(QStringLiteral("suffix")))
                                      : objTorfresma                    ? QByteArray()
                                                                        : QByteArrayLiteral("\r\n");
            if (objTorfresma) objTorfresma->DefinirMoldura(prefixo, sufixo);
            else objAplipack->DefinirMoldura(prefixo, sufixo);
        }
        const bool banco = p.isSet(QStringLiteral("db")) && p.isSet(QStringLiteral("line"));
        // The production takes over the source but borrows the conveyor; the pointer of the
        // conveyor not built is null.
        producaoEsteira = std::make_unique<ProducaoEsteira>(std::move(fonte), banco, objTorfresma.get(), objAplipack.get(), p);
    } else if (comando == u"netscale") {
        QHostAddress end;
        quint16 porta = 0;
        if (!LerEndereco(p.value(QStringLiteral("listen")), end, porta)) return Falha(QStringLiteral("bad --listen"));
        objRede = std::make_unique<BalancaRede>(formato, fluxo, RelatoPadrao);
        objRede->DefinirPeso(p.value(QStringLiteral("weight")).toDouble());
        if (!objRede->Ouvir(end, porta, erro)) return Falha(QStringLiteral("netscale: ") + erro);
        RelatoPadrao(QStringLiteral("netscale: listening on %1:%2, %3 kg").arg(end.toString()).arg(objRede->Porta()).arg(p.value(QStringLiteral("weight"))));
    } else {
        // Serves reader, scale and line. The single commands have one --port, read into both
        // names, and the flags balanca and leitor decide which of them is used.
        const QString portaLeitor = p.value(comando == u"line" ? QStringLiteral("reader-port") : QStringLiteral("port"));
        const QString portaBalanca = p.value(comando == u"line" ? QStringLiteral("scale-port") : QStringLiteral("port"));
        if (balanca) {
            if (portaBalanca.isEmpty()) return Falha(QStringLiteral("no scale port"));
            objBalanca = std::make_unique<BalancaSerial>(formato, fluxo, RelatoPadrao);
            // On a line the scale shows 0 until the first box sets its weight; a scale alone shows
            // --weight from the start.
            objBalanca->DefinirPeso(comando == u"line" ? 0.0 : p.value(QStringLiteral("weight")).toDouble());
            if (!objBalanca->Abrir(portaBalanca, baud, erro)) return Falha(QStringLiteral("scale: ") + erro);
            RelatoPadrao(QStringLiteral("scale: streaming on %1").arg(portaBalanca));
        }
        if (leitor) {
            if (portaLeitor.isEmpty()) return Falha(QStringLiteral("no reader port"));
            auto fonte = LerFonte(p, erro);
            if (!fonte) return Falha(erro);
            objLeitor = std::make_unique<LeitorSerial>(DesfazerEscapes(p.value(QStringLiteral("prefix"))),
                                                       DesfazerEscapes(p.value(QStringLiteral("suffix"))), RelatoPadrao);
            if (!objLeitor->Abrir(portaLeitor, baud, erro)) return Falha(QStringLiteral("reader: ") + erro);
            RelatoPadrao(QStringLiteral("reader: ready on %1").arg(portaLeitor));
            // objBalanca is empty for the reader command, and its null pointer tells Producao to
            // send codes without a weight. For line the scale was opened above, so it already
            // exists here.
            producao = std::make_unique<Producao>(std::move(fonte), objLeitor.get(), objBalanca.get(), p);
        }
    }
    const int rc = app.exec();
    // The productions must go before the devices they point to, so that no timer can reach a
    // deleted one; here each is released ahead of its reader, scale or conveyor.
    producaoEsteira.reset();
    objTorfresma.reset();
    objAplipack.reset();
    producao.reset();
    objLeitor.reset();
    objBalanca.reset();
    objRede.reset();
    objImpressora.reset();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // The printer draws its labels, which needs fonts: a GUI application, offscreen.
    const bool impressora = argc > 1 && qstrcmp(argv[1], "printer") == 0;
    // Looks at the raw arguments because the application type must be known before an application
    // object exists. The platform has to be set before that object is constructed, and a value
    // from the environment is left alone.
    if (impressora && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> aplicacao(impressora ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication& app = *aplicacao;
    QCoreApplication::setApplicationName(QStringLiteral("vorka_sim"));
    // The application object must exist already: it is the parent of the socket notifier that
    // reads the signal byte.
    InstalarSinais(app);
    const QStringList comandos{QStringLiteral("reader"), QStringLiteral("scale"), QStringLiteral("netscale"),
                               QStringLiteral("line"), QStringLiteral("printer"), QStringLiteral("torfresma"),
                               QStringLiteral("aplipack"), QStringLiteral("readings")};
    QStringList args = app.arguments().mid(1);
    // The command must be the first argument, so a leading --help also ends here with the usage
    // line and code 2.
    if (args.isEmpty() || !comandos.contains(args.first())) {
        QTextStream(stderr) << "usage: vorka_sim reader|scale|netscale|line|printer|torfresma|aplipack|readings [options] (--help after a command)\n";
        return 2;
    }
    const QString comando = args.takeFirst();
    return Executar(app, comando, args);
}
