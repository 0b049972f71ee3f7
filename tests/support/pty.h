#pragma once
// A pair of connected pseudo-terminals made by socat, standing in for a serial
// cable: the code under test opens one link as its serial port, the test plays
// the device on the other. socat is stopped when the pair is destroyed.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vorka::teste {

class ParPty {
public:
    // Links are created in `pasta` (a fresh temporary folder when empty) with
    // the names nomeA and nomeB.
    explicit ParPty(const QString& nomeA = QStringLiteral("a"), const QString& nomeB = QStringLiteral("b"),
                    const QString& pasta = {});
    ~ParPty();
    ParPty(const ParPty&) = delete;
    ParPty& operator=(const ParPty&) = delete;

    // Starts socat and waits (bounded) until both links exist.
    bool Iniciar(int limiteMs = 5000);
    void Parar();
    bool Ativo() const;

    QString A() const { return m_a; }   // full path of link A
    QString B() const { return m_b; }   // full path of link B
    QString Pasta() const { return m_pasta; }

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_pasta, m_a, m_b;
    QProcess m_socat;
};

// One end of a pseudo-terminal opened raw, to play a device in a test.
class PontaPty {
public:
    explicit PontaPty(const QString& caminho);
    ~PontaPty();
    PontaPty(const PontaPty&) = delete;
    PontaPty& operator=(const PontaPty&) = delete;

    bool Aberta() const { return m_fd >= 0; }
    bool Escrever(const QByteArray& dados);
    // What arrives within the time limit (returns as soon as something came
    // and nothing more follows for a short moment).
    QByteArray Ler(int limiteMs);
    // Reads until `fim` has arrived or the limit passes.
    QByteArray LerAte(const QByteArray& fim, int limiteMs);

private:
    int m_fd = -1;
};

}  // namespace vorka::teste
