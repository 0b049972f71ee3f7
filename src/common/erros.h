#pragma once
// Exceptions of the library and the helper that keeps them inside the Qt
// event loop.
#include <QString>
#include <functional>
#include <stdexcept>

class QObject;

namespace vorka {

// An error with a Portuguese text for the operator (raw database text included).
class EVorka : public std::runtime_error {
public:
    explicit EVorka(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString& mensagem() const { return m_mensagem; }

private:
    QString m_mensagem;
};

// A database failure: the raw text of the server is the message.
class EBancoDados : public EVorka {
public:
    using EVorka::EVorka;
};

// The connection to the database is gone (the server stopped, the network
// dropped it): the message says so and carries the driver's text.
class EConexaoPerdida : public EBancoDados {
public:
    using EBancoDados::EBancoDados;
};

// No connection could be made (the server is down, unreachable or refuses
// the login): the message is the driver's text.
class ESemConexao : public EBancoDados {
public:
    using EBancoDados::EBancoDados;
};

// Silent abort: ends what is running and shows nothing.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();

// Text of any exception as the operator sees it.
QString MensagemExcecao(const std::exception& e);

// Application-wide handler for exceptions that reach an event handler of the
// library; DBSync installs the error window's Translate here.
using TratadorExcecao = std::function<void(QObject* origem, const std::exception& e)>;
void InstalarTratadorExcecao(TratadorExcecao tratador);
TratadorExcecao TratadorExcecaoAtual();

// Runs an event handler's body; an exception never leaves it. A silent abort
// is swallowed, everything else goes to the installed handler.
void ExecutarProtegido(QObject* origem, const std::function<void()>& corpo);

}  // namespace vorka
