#pragma once

// The window listing the labels the workstation owes, from which the operator reprints them.

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
namespace labels {
class LivroEtiquetas;
}

// The labels the workstation owes, as the operator chooses what to reprint: each box's number,
// when it was registered, its product, its net weight and why its label is owed, in box order.
// The chosen labels, or all of them, go to the ledger's reprint (in box order, after the live
// labels); the window closes then.
class TF_EtiquetasDevidas : public QDialog
{
    Q_OBJECT
public:
    TF_EtiquetasDevidas(labels::LivroEtiquetas *livro, const QString &estacao, QWidget *parent = nullptr);

    // Reads the owed labels again.
    void Atualiza();
    // The stock entries of the rows chosen, in box order.
    QList<double> Selecionadas() const;
    // What was asked for (empty: nothing).
    const QList<double> &Pedidas() const { return m_pedidas; }

    QLabel *lblTotal;
    QTableView *grade;
    QPushButton *btnReimprimirSelecionadas, *btnReimprimirTodas, *btnFechar;

    // Rows shown at most; the reprint of all takes every owed label, shown or not.
    static constexpr int kLinhas = 5000;

private:
    void Reimprime(const QList<double> &ids);

    labels::LivroEtiquetas *m_livro;
    QString m_estacao;
    QStandardItemModel *m_modelo;
    int m_total = 0;
    QList<double> m_pedidas;
};
