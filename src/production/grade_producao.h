#pragma once
// The production-record grid: its columns, a model that reads the records
// of MainTable a block at a time, and the row colour by error code.
//
// Each block is a query of its own, read whole and closed, that continues
// below the last id shown: nothing stays pending on the host's connection,
// so other statements on it never cut the grid short.
#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace vorka {

// Delphi colour value (0x00BBGGRR) as a colour.
QColor CorDelphi(int valor);

// Code at positions 7 to 10 of a message that contains "ERROR" (0 when not a
// number); nullopt for a null message or one without "ERROR".
std::optional<int> CodigoErroMensagem(const QVariant& mensagem);

// Background of a row: code 5 the "box already used" colour; 9992 (a box
// whose label did not print) its own colour when given; 1 to 4 and 6 to 9999
// the "general errors" colour; else none.
std::optional<QColor> CorLinhaProducao(const QVariant& mensagem, const QColor& cor0005, const QColor& cor9999,
                                       const QColor& cor9992 = QColor());

struct TColunaGrade {
    const char* legenda;   // caption (translated by the grid)
    const char* campo;     // field of MainTable
    enum Exibicao { Texto, DataHora, Peso } exibicao = Texto;
};
const QVector<TColunaGrade>& ColunasGradeProducao();

class TModeloProducao : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TModeloProducao(QObject* pai = nullptr);
    ~TModeloProducao() override;

    // Rows read per block (the grid's buffer).
    static constexpr int kBloco = 28;

    // Closes, binds and opens MainTable; the first block is read at once.
    void Abrir(const QDate& dataCriacao, const QVariant& idLinhaProducao);
    void Fechar();
    bool Aberta() const { return m_aberta; }

    // Colours of the legend squares, read each time a row is drawn.
    std::function<QColor()> Cor0005, Cor9999, Cor9992;

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& i, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation o, int papel = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& pai) const override;
    void fetchMore(const QModelIndex& pai) override;

    // Value of a field of a row already read.
    QVariant Valor(int linha, const QString& campo) const;
    int LinhasLidas() const { return int(m_linhas.size()); }

    static QString TextoCelula(const TColunaGrade& c, const QVariant& v);

private:
    // Up to `limite` records below `antesDe` (null: from the newest).
    QList<QVector<QVariant>> LerBloco(const QVariant& antesDe, int limite, QStringList* campos) const;
    void DefinirCampos(const QStringList& campos);

    bool m_aberta = false;
    QDate m_data;
    QVariant m_linha;
    QList<QVector<QVariant>> m_linhas;
    QVector<int> m_indiceCampo;   // MainTable column of each grid column
    int m_indiceMensagem = -1;
    bool m_fim = true;
    QStringList m_campos;
};

}  // namespace vorka
