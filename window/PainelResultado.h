#pragma once

// The panel above the grid with the last box's result and the shift's counts.

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QVariant>

class QLabel;

// What a checkweigher's terminal shows, above the station's grid: the last box's result in large
// type (accepted, or its error code and text in the grid's colour), its net weight, and the
// shift's accepted and rejected boxes. It only shows what it is given: the window feeds it from
// its grid refreshes.
class PainelResultado : public QFrame
{
    Q_OBJECT
public:
    // The newest record of the line and day, as the grid read it.
    struct UltimaCaixa
    {
        QDateTime registro;
        QString serial; // the pre-label
        QString numeroCaixa;
        QVariant mensagem;
        QVariant pesoLiquido;
        bool registrada = false;
    };

    PainelResultado(const QColor &erroGeral, const QColor &caixaUsada, QWidget *parent = nullptr);

    void mostra(const UltimaCaixa &caixa);
    // No record yet on the line and day.
    void mostraNenhuma();
    void mostraContagem(int aceitas, int rejeitadas);
    // The line or day changed: nothing is shown until the grid is read again.
    void limpa();

    // The result block's background (invalid when nothing is shown).
    QColor corResultado() const { return m_cor; }

    QLabel *lblUltima; // when, which box
    QLabel *lblResultado; // "Caixa aceita" or the code
    QLabel *lblMotivo; // the code's text
    QLabel *lblPeso;
    QLabel *lblAceitas;
    QLabel *lblRejeitadas;

    static const QColor kCorAceita;

private:
    void pinta(const QColor &fundo, const QColor &texto);
    QFrame *m_bloco;
    QColor m_erroGeral;
    QColor m_caixaUsada;
    QColor m_cor;
};
