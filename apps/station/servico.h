#pragma once
// The station as a systemd service (Type=notify): readiness once production
// runs, a status line, the way out, and the watchdog, all told on
// NOTIFY_SOCKET. Without NOTIFY_SOCKET every call does nothing.
//
// The watchdog (WATCHDOG_USEC) is pinged at half its interval while the
// process is alive: the reading loop's heartbeat is younger than the
// interval, or no reading loop runs (production stopped on purpose, e.g.
// waiting for its automatic restart) and this event loop answers. A reading
// loop stuck in one call gets no ping and systemd restarts the service.
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace vorka::estacao {

class TServicoSystemd : public QObject {
    Q_OBJECT
public:
    // Age in ms of the reading loop's last heartbeat; nullopt when no
    // reading loop runs.
    using TPulso = std::function<std::optional<qint64>()>;
    explicit TServicoSystemd(TPulso pulso, QObject* pai = nullptr);
    ~TServicoSystemd() override;

    // WATCHDOG_USEC meant for this process (0: no watchdog).
    qint64 WatchdogUs() const { return m_watchdogUs; }
    // Production runs: READY=1 (the first time) with the status.
    void Produzindo(const QString& status);
    void Status(const QString& status);
    // The station leaves: STOPPING=1 with the status.
    void Saindo(const QString& status);
    // One turn of the watchdog: pings when alive; answers whether it did.
    bool Vigiar();

private:
    void Notificar(const QByteArray& texto);

    TPulso m_pulso;
    QTimer m_vigia;
    qint64 m_watchdogUs = 0;
    bool m_ativo = false;
    bool m_pronto = false;
};

}  // namespace vorka::estacao
