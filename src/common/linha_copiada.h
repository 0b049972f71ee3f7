#pragma once
// One row of a query, copied by value, to be read on another thread.
#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace vorka {

// Columns found without regard to case; a missing column reads as a null
// value.
class TLinhaCopiada {
public:
    TLinhaCopiada() = default;
    static TLinhaCopiada DeRegistro(const QSqlRecord& r);

    bool Vazia() const { return m_valores.isEmpty(); }
    bool Tem(const QString& coluna) const { return m_valores.contains(coluna.toUpper()); }
    QVariant Campo(const QString& coluna) const { return m_valores.value(coluna.toUpper()); }
    QVariant operator[](const QString& coluna) const { return Campo(coluna); }
    void Definir(const QString& coluna, const QVariant& valor) { m_valores.insert(coluna.toUpper(), valor); }

private:
    QHash<QString, QVariant> m_valores;
};

}  // namespace vorka
