#include "common/rotinas_banco.h"

#include "common/banco.h"
#include "common/erros.h"
#include "common/formato.h"

#include <QHostInfo>
#include <QRegularExpression>

namespace vorka {

void ValidarNomeSql(const QString& nome, bool permiteExpressao) {
    static const QRegularExpression ident(QStringLiteral(R"(^\s*[A-Za-z_][A-Za-z0-9_$#]*(\.[A-Za-z_][A-Za-z0-9_$#]*)*\s*$)"));
    static const QRegularExpression expr(
        QStringLiteral(R"(^\s*[A-Za-z_][A-Za-z0-9_$#]*\s*\(\s*[A-Za-z_][A-Za-z0-9_$#.]*\s*\)\s*$)"));
    if (ident.match(nome).hasMatch()) return;
    if (permiteExpressao && expr.match(nome).hasMatch()) return;
    throw EVorka(QStringLiteral("Nome inválido: \"%1\".").arg(nome));
}

QDateTime DataHoraServidor() {
    // The time of this statement: inside a transaction localtimestamp would
    // answer the transaction's start, before any lock wait.
    Consulta q;
    q.Recurso(QStringLiteral("Q_DataHoraServidor")).Open();
    return q.Campo(QStringLiteral("Data")).toDateTime();
}

QVariant EmpresaAtual() {
    // A pooler in transaction mode keeps no session setting for us.
    if (PoolingPorTransacao()) return EmpresaDaSessao();
    Consulta q;
    q.Recurso(QStringLiteral("Q_EmpresaAtual")).Open();
    const QVariant v = q.Campo(QStringLiteral("EMPRESA"));
    if (v.isNull()) return QVariant();
    return QVariant(v.toLongLong());
}

QString NomeEmpresa(double codigoEmpresa) {
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    Consulta q;
    q.Recurso(QStringLiteral("Q_NomeEmpresa"))
        .Bind(QStringLiteral("empresa"), codigoEmpresa)
        .Open();
    return q.Campo(QStringLiteral("NOME")).toString().toUpper();
}

std::optional<QImage> LogotipoEmpresa() {
    try {
        Consulta q;
        q.Recurso(QStringLiteral("Q_LogotipoEmpresa")).Open();
        if (q.IsEmpty()) return std::nullopt;
        const QVariant v = q.Campo(QStringLiteral("LOGOTIPO"));
        if (v.isNull()) return std::nullopt;
        QImage img;
        if (!img.loadFromData(v.toByteArray())) return std::nullopt;
        return img;
    } catch (...) {
        return std::nullopt;
    }
}

QString UsuarioBanco() {
    // The login user, whatever role is enabled.
    Consulta q;
    q.Recurso(QStringLiteral("Q_UsuarioBanco")).Open();
    return q.Campo(QStringLiteral("USER")).toString();
}

QVariant BuscarValor(const QString& tabela, const QString& coluna, const QString& colunaChave,
                     const QString& condicao, const QVariant& valorChave) {
    ValidarNomeSql(tabela);
    ValidarNomeSql(coluna);
    ValidarNomeSql(colunaChave, true);
    // The key travels as text and the server reads it in the key column's
    // own type, so numbers compare as numbers and the column's index serves.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :1").arg(coluna, tabela, colunaChave);
    if (!condicao.isEmpty()) sql += QStringLiteral("\nAND (%1)").arg(condicao);
    QString chave = VarToStr(valorChave);
    switch (valorChave.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // the server reads numbers with the full stop
        chave.replace(FormatSettings().DecimalSeparator, u'.');
        break;
    default:
        break;
    }
    Consulta q;
    // an empty key is NULL, as on the original database: no row, no error
    q.SQL(sql).Bind(QStringLiteral("1"), chave.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(chave)).Open();
    if (q.IsEmpty()) return QVariant();
    return q.Campo(0);
}

QVariant ValorConfiguracao(const QString& coluna) {
    ValidarNomeSql(coluna);
    Consulta q;
    q.SQL(QStringLiteral("SELECT %1 FROM VORKA.CONFIG_VORKA").arg(coluna)).Open();
    if (q.IsEmpty()) return QVariant();
    return q.Campo(0);
}

double ProximoSequencial(const QString& sequencia) {
    const QString nome = sequencia.trimmed();
    try {
        ValidarNomeSql(nome);
        Consulta q;
        q.Recurso(QStringLiteral("Q_ProximoSequencial")).Bind(QStringLiteral("seq"), nome.toLower()).Open();
        return q.Campo(QStringLiteral("SEQUENCIAL")).toDouble();
    } catch (...) {
        throw EVorka(QStringLiteral("Sequence %1 não existe!").arg(nome));
    }
}

void ExcluirClausulaIn(int chave) {
    Consulta q;
    q.Recurso(QStringLiteral("Q_ExcluirClausulaIn")).Bind(QStringLiteral("Chave"), chave).ExecSQL();
}

void InserirClausulaIn(int chave, const QVariant& valor) {
    // one statement per column of the clause, each with its conversion
    QString recurso;
    QString cast;
    switch (valor.isNull() ? QMetaType::UnknownType : valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        recurso = QStringLiteral("Q_InserirClausulaInNumero");
        cast = QStringLiteral("numeric");
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        recurso = QStringLiteral("Q_InserirClausulaInData");
        cast = QStringLiteral("timestamp");
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        recurso = QStringLiteral("Q_InserirClausulaInTexto");
        cast = QStringLiteral("varchar");
        break;
    default:
        throw EVorka(QStringLiteral("Tipo de dado inválido!"));
    }
    // The value travels as text in the session's formats; convert it here the
    // way the server would with those formats.
    QString texto = VarToStr(valor);
    if (cast == u"numeric") texto.replace(FormatSettings().DecimalSeparator, u'.');
    Consulta q;
    q.Recurso(recurso)
        .Bind(QStringLiteral("CHAVE"), chave)
        .Bind(QStringLiteral("DADOS"), texto)
        .ExecSQL();
}

void MarcarUtilizacaoLayout(const QString& conexao, double idLayout) {
    Consulta q(conexao);
    q.Recurso(QStringLiteral("Q_MarcarUtilizacaoLayout"))
        .Bind(QStringLiteral("ID_LAYOUT_EXP"), idLayout)
        .Open();
}

QString NomeComputador() {
    QString nome = QHostInfo::localHostName();
    nome = nome.section(u'.', 0, 0);
    return nome.left(15);
}

QString NomeEstacao() {
    const QString valor = qEnvironmentVariable("ClientName");
    const QString t = valor.trimmed();
    const bool inutil = t.isEmpty() || t == u"Console" || t == u"MS Sans Serif" || t.size() < 4 ||
                        valor.contains(u'?') || valor.contains(QChar(0x00FF));
    return (inutil ? NomeComputador() : valor).toUpper();
}

QString HexParaTexto(const QByteArray& hex) {
    const qsizetype nBytes = hex.size() / 2;
    QByteArray buf(nBytes, '\0');
    for (qsizetype i = 0; i < nBytes; ++i) {
        bool ok = false;
        const int b = hex.mid(i * 2, 2).toInt(&ok, 16);
        if (!ok) break;  // callers hand hexadecimal text only; the rest stays zero
        buf[i] = static_cast<char>(b);
    }
    const qsizetype nChars = nBytes / 2;
    QString r(nChars, QChar());
    for (qsizetype i = 0; i < nChars; ++i)
        r[i] = QChar(static_cast<char16_t>(static_cast<uchar>(buf[i * 2]) | (static_cast<uchar>(buf[i * 2 + 1]) << 8)));
    return r;
}

}  // namespace vorka
