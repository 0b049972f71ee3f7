#pragma once
// The statistics panel beside the production grid: the figures of the chosen
// day and line (TEstatisticasLinha), read on a label worker's thread and
// connection at most once a second, shown in large type for the floor.
#include "production/estatisticas_linha.h"
#include "ui/ritmo_pedidos.h"

#include <QFrame>
#include <memory>

class QLabel;
class QTableWidget;

namespace vorka {

// Boxes per quarter-hour of the day as bars, painted.
class TGraficoQuartos : public QWidget {
    Q_OBJECT
public:
    explicit TGraficoQuartos(QWidget* pai = nullptr);
    void Definir(const QVector<qint64>& quartos);
    const QVector<qint64>& Quartos() const { return m_quartos; }
    QSize sizeHint() const override { return {480, 160}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVector<qint64> m_quartos;
};

class TPainelEstatisticas : public QFrame {
    Q_OBJECT
public:
    explicit TPainelEstatisticas(QWidget* pai = nullptr);
    ~TPainelEstatisticas() override;

    static constexpr int kIntervaloMs = 1000;

    // Asks for the figures of the day and line; never waits. Requests closer
    // than kIntervaloMs are joined into one.
    void Atualizar(const QDate& data, const QVariant& linha);
    // True while a refresh is asked for, waiting its turn or running.
    bool Atualizando() const { return m_ritmo.Ocupado(); }
    const TEstatisticas& Atuais() const { return m_atuais; }
    void RetraduzirTextos();

signals:
    // Figures arrived and are shown (or the read failed).
    void atualizado();

protected:
    void changeEvent(QEvent* e) override;

private:
    struct Leitor;
    void Pedir();
    void Mostrar(const TEstatisticas& e);

    std::shared_ptr<Leitor> m_leitor;
    QDate m_data;       // what the next refresh reads
    QVariant m_linha;
    TRitmoPedidos m_ritmo;
    TEstatisticas m_atuais;

    QLabel* m_titulo = nullptr;
    QLabel* m_resumo = nullptr;
    QLabel* m_porHora = nullptr;
    QLabel* m_tituloGrafico = nullptr;
    TGraficoQuartos* m_grafico = nullptr;
    QTableWidget* m_codigos = nullptr;
    QTableWidget* m_produtos = nullptr;
};

}  // namespace vorka
