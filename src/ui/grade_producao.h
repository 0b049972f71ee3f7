#pragma once
// The production-record grid: its columns, a model that reads the records
// of MainTable a block at a time, and the row colour by error code.
//
// Each block is a query of its own, read whole and closed, that continues
// below the last id shown: nothing stays pending on the host's connection,
// so other statements on it never cut the grid short.
//
// The refresh after each reading reads only the records above those shown,
// at most once a second, on a thread of the grid's own (with its own
// connection): the user-interface thread, which also takes the conveyors'
// messages, never waits for it.
#include "ui/ritmo_pedidos.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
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

    // Rows kept at most: older ones are read again when scrolled to.
    static constexpr int kMaxLinhas = 20 * kBloco;
    // Shortest time between two refreshes after readings.
    static constexpr int kIntervaloNovasMs = 1000;
    // How much later than a newer record a record may commit and still
    // reach the grid by the refresh after readings (older ones by scrolling
    // or opening again).
    static constexpr int kAtrasoNovasMs = 10000;

    // Closes, binds and opens MainTable; the first block is read at once.
    void Abrir(const QDate& dataCriacao, const QVariant& idLinhaProducao);
    void Fechar();
    bool Aberta() const { return m_aberta; }

    // The refresh after a reading: the records above the newest shown (the
    // first block when the grid is closed or shows another day or line) are
    // read on the grid's thread, at most once per kIntervaloNovasMs; the
    // rows arrive later through the event loop. Never waits.
    void AtualizarNovas(const QDate& dataCriacao, const QVariant& idLinhaProducao);
    // Tests shorten kIntervaloNovasMs and kAtrasoNovasMs.
    void DefinirEsperasNovas(int intervaloMs, int atrasoMs) {
        m_ritmoNovas.DefinirIntervalo(intervaloMs);
        m_atrasoNovasMs = atrasoMs;
    }
    // True while such a refresh is asked for, waiting its turn or running.
    bool AtualizandoNovas() const { return m_ritmoNovas.Ocupado(); }

    // Colours of the legend squares, read each time a row is drawn; the
    // owner clears it before it goes (rows are drawn without colour then).
    struct Cores {
        QColor e0005, e9999, e9992;
    };
    std::function<Cores()> CoresLegenda;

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

signals:
    // Rows of a refresh after readings were applied (or it failed).
    void novasLidas();

private:
    struct Pagina {
        QStringList campos;
        QList<QVector<QVariant>> linhas;
    };
    struct Leitor;
    // Up to `limite` records of the day and line between `depoisDe` and
    // `antesDe` (null: no bound), newest first.
    static Pagina LerPagina(const QDate& data, const QVariant& linha, const QVariant& antesDe, const QVariant& depoisDe,
                            int limite);
    QList<QVector<QVariant>> LerBloco(const QVariant& antesDe, int limite, QStringList* campos) const;
    void DefinirCampos(const QStringList& campos);
    void PedirNovas();
    void ReceberNovas(const Pagina& p, bool abrir);
    qsizetype Posicao(double id) const;   // where a row of this id goes (rows newest first)
    double Id(int linha) const;
    void Aparar();

    bool m_aberta = false;
    QDate m_data;
    QVariant m_linha;
    QList<QVector<QVariant>> m_linhas;
    QVector<int> m_indiceCampo;   // MainTable column of each grid column
    int m_indiceMensagem = -1;
    bool m_fim = true;
    QStringList m_campos;
    int m_indiceId = -1;

    // Refresh after readings.
    std::shared_ptr<Leitor> m_leitor;   // the grid's thread, made on first use
    quint64 m_geracao = 0;              // bumps on every open: older answers are dropped
    QDate m_dataNovas;                  // what the next refresh reads
    QVariant m_linhaNovas;
    TRitmoPedidos m_ritmoNovas;
    // The newest id shown after each open or refresh, with its time: the
    // next refresh reads above the one shown kAtrasoNovasMs before, so a
    // record committed that much later than a newer one still arrives.
    struct Topo {
        qint64 ms;
        QVariant id;
    };
    QList<Topo> m_topos;
    int m_atrasoNovasMs = kAtrasoNovasMs;
    QElapsedTimer m_relogio;
    QVariant LimiteNovas() const;
    void GuardarTopo();
};

}  // namespace vorka
