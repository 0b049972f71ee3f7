#include "servico.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

namespace vorka::estacao {

namespace {
// One line of a status: the protocol is one assignment per line.
QByteArray Linha(const QString& texto) {
    QString t = texto.simplified();
    return t.toUtf8();
}
}  // namespace

TServicoSystemd::TServicoSystemd(TPulso pulso, QObject* pai) : QObject(pai), m_pulso(std::move(pulso)) {
    m_ativo = !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
    if (!m_ativo) return;
    uint64_t us = 0;
    // Checks WATCHDOG_PID too: a value inherited from a parent is not ours.
    if (sd_watchdog_enabled(0, &us) > 0 && us > 0) m_watchdogUs = qint64(us);
    if (m_watchdogUs <= 0) return;
    m_vigia.setTimerType(Qt::CoarseTimer);
    m_vigia.setInterval(int(qMax<qint64>(1, m_watchdogUs / 2000)));
    connect(&m_vigia, &QTimer::timeout, this, [this] { Vigiar(); });
    m_vigia.start();
    Vigiar();
}

TServicoSystemd::~TServicoSystemd() = default;

void TServicoSystemd::Notificar(const QByteArray& texto) {
    if (m_ativo) sd_notify(0, texto.constData());
}

void TServicoSystemd::Produzindo(const QString& status) {
    const QByteArray s = "STATUS=" + Linha(status);
    Notificar(m_pronto ? s : "READY=1\n" + s);
    m_pronto = true;
}

void TServicoSystemd::Status(const QString& status) { Notificar("STATUS=" + Linha(status)); }

void TServicoSystemd::Saindo(const QString& status) {
    m_vigia.stop();
    Notificar("STOPPING=1\nSTATUS=" + Linha(status));
}

bool TServicoSystemd::Vigiar() {
    if (m_watchdogUs <= 0) return false;
    // A heartbeat older than the interval: the loop is stuck (its waits beat
    // at least twice a second; the unit's interval exceeds its longest call).
    if (const std::optional<qint64> idade = m_pulso ? m_pulso() : std::nullopt; idade && *idade * 1000 >= m_watchdogUs)
        return false;
    Notificar("WATCHDOG=1");
    return true;
}

}  // namespace vorka::estacao
