#pragma once
// Helpers of the window tests: answering modal windows and keeping artifacts.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vorka::teste {

// Calls acao with the next modal window that opens (once), within a bound.
inline void AoAbrirModal(std::function<void(QWidget*)> acao, int limiteMs = 10000) {
    auto* t = new QTimer(qApp);
    auto prazo = std::make_shared<QDeadlineTimer>(limiteMs);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, prazo, acao = std::move(acao)] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            t->stop();
            t->deleteLater();
            acao(w);
        } else if (prazo->hasExpired()) {
            t->stop();
            t->deleteLater();
        }
    });
    t->start();
}

// Runs events until cond holds or the bound passes.
inline bool EsperarAte(const std::function<bool()>& cond, int limiteMs = 5000) {
    QDeadlineTimer prazo(limiteMs);
    while (!cond()) {
        if (prazo.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline QString PastaArtefatos() {
    QString d = qEnvironmentVariable("VORKA_TEST_ARTIFACTS");
    if (d.isEmpty()) d = QStringLiteral(VORKA_BINARY_DIR "/artifacts");
    QDir().mkpath(d);
    return d;
}

// Turns the first page of a PDF into a PNG beside it; answers the PNG path or
// empty when pdftoppm is missing or fails.
inline QString PdfParaPng(const QString& pdf, const QString& baseSaida) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, baseSaida});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return baseSaida + QStringLiteral(".png");
}

}  // namespace vorka::teste
