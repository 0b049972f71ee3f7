#pragma once
// What the line's scale shows while production runs: the weight now (kg,
// the scale's decimals), whether it is stable, and the weight the last box
// was recorded with. Hidden until a weight arrives (conveyor and PLC lines
// never send one) and again when production stops.
#include <QFrame>

class QLabel;

namespace vorka {

class TPainelPeso : public QFrame {
    Q_OBJECT
public:
    explicit TPainelPeso(QWidget* pai = nullptr);

    void MostrarPeso(double kg, bool estavel, int casas);
    void CaixaGravada(double kg);
    // Production stopped: nothing shown until the next weight.
    void Limpar();

    QLabel* lblPeso = nullptr;
    QLabel* lblEstabilidade = nullptr;
    QLabel* lblUltimaCaixa = nullptr;

protected:
    void changeEvent(QEvent* e) override;

private:
    void retraduzir();
    int m_casas = 3;
    bool m_estavel = false;
    bool m_temPeso = false;
    double m_ultimaCaixa = -1;
};

}  // namespace vorka
