#pragma once
// Small database questions shared by every part of the station.
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <optional>

namespace vorka {

QDateTime DataHoraServidor();
QVariant EmpresaAtual();
QString NomeEmpresa(double codigoEmpresa);
// Company logo of the session's company; nullopt when missing or unreadable.
std::optional<QImage> LogotipoEmpresa();
QString UsuarioBanco();

// Names (table, column, key column, condition) are the callers' own
// constants; the key value is always bound.
QVariant BuscarValor(const QString& tabela, const QString& coluna, const QString& colunaChave,
                     const QString& condicao, const QVariant& valorChave);
QVariant ValorConfiguracao(const QString& coluna);
double ProximoSequencial(const QString& sequencia);

void ExcluirClausulaIn(int chave);
void InserirClausulaIn(int chave, const QVariant& valor);

void MarcarUtilizacaoLayout(const QString& conexao, double idLayout);

QString NomeEstacao();
// The computer's own name: the host name's first label, at most 15 characters.
QString NomeComputador();
QString HexParaTexto(const QByteArray& hex);
inline QString HexParaTexto(const QString& hex) { return HexParaTexto(hex.toLatin1()); }

// A name that goes into SQL text must be a plain or dotted identifier (an
// expression such as "upper(ESTACAO)" is allowed for a key column).
void ValidarNomeSql(const QString& nome, bool permiteExpressao = false);

}  // namespace vorka
