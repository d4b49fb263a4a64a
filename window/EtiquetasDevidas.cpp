// The owed labels' window: its table filled from the ledger, and the reprint of the chosen
// labels or of all of them.
#include "EtiquetasDevidas.h"

#include "Exibicao.h"
#include "LivroEtiquetas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Fills a table with the labels the station owes and passes the chosen ones, or all of them, to
// the ledger's reprint. Each row's first cell carries its stock entry's id under kPapelId, and a
// selection is turned back into ids through that role, not through the text shown. Both reprint
// buttons end in Reimprime, which records the request, calls the ledger and closes the dialog. The
// constructor calls Atualiza last because it needs the model, the grid, the label and the buttons
// to exist.
constexpr int kPapelId = Qt::UserRole + 1;
}

// The ledger is kept as a plain pointer and not owned, so it has to outlive the dialog.
TF_EtiquetasDevidas::TF_EtiquetasDevidas(labels::LivroEtiquetas *livro, const QString &estacao, QWidget *parent)
    : QDialog(parent), m_livro(livro), m_estacao(estacao)
{
    setObjectName(QStringLiteral("F_EtiquetasDevidas"));
    setWindowTitle(tr("Etiquetas pendentes"));
    resize(900, 480);
    auto *root = new QVBoxLayout(this);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setWordWrap(true);
    root->addWidget(lblTotal);
    m_modelo = new QStandardItemModel(0, 5, this);
    m_modelo->setHorizontalHeaderLabels(
        {tr("Caixa"), tr("Registrada em"), tr("Produto"), tr("Peso líquido"), tr("Motivo")});
    grade = new QTableView(this);
    grade->setObjectName(QStringLiteral("grade"));
    grade->setModel(m_modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setWordWrap(false);
    grade->verticalHeader()->hide();
    grade->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(grade, 1);
    auto *botoes = new QHBoxLayout;
    btnReimprimirSelecionadas = new QPushButton(tr("Reimprimir selecionadas"), this);
    btnReimprimirTodas = new QPushButton(tr("Reimprimir todas"), this);
    btnFechar = new QPushButton(tr("Fechar"), this);
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter in the
    // window could start a reprint.
    for (QPushButton *b : {btnReimprimirSelecionadas, btnReimprimirTodas, btnFechar})
        b->setAutoDefault(false);
    botoes->addWidget(btnReimprimirSelecionadas);
    botoes->addWidget(btnReimprimirTodas);
    botoes->addStretch();
    botoes->addWidget(btnFechar);
    root->addLayout(botoes);

    connect(btnReimprimirSelecionadas, &QPushButton::clicked, this, [this] { Reimprime(Selecionadas()); });
    // Asks the ledger again instead of walking the model, which stops at kLinhas rows: with 6000
    // labels owed, 5000 are listed and 6000 are reprinted.
    connect(btnReimprimirTodas, &QPushButton::clicked, this, [this] {
        QList<double> todas;
        for (const labels::EtiquetaDevida &e : labels::ListaEtiquetasDevidas(m_estacao))
            todas << e.idLoteEntrada;
        Reimprime(todas);
    });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    // setModel creates the selection model, so this connection has to come after it.
    connect(grade->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { btnReimprimirSelecionadas->setEnabled(grade->selectionModel()->hasSelection()); });
    Atualiza();
}

void TF_EtiquetasDevidas::Atualiza()
{
    const QList<labels::EtiquetaDevida> devidas = labels::ListaEtiquetasDevidas(m_estacao, {}, kLinhas + 1);
    m_total = labels::EtiquetasDevidas(m_estacao);
    const QLocale local = station::LocaleExibicao();
    // Only the rows go; clear() would take the column headers with them.
    m_modelo->removeRows(0, m_modelo->rowCount());
    for (qsizetype i = 0; i < std::min<qsizetype>(devidas.size(), kLinhas); ++i) {
        const labels::EtiquetaDevida &e = devidas[i];
        auto *caixa = new QStandardItem(e.numeroCaixa);
        caixa->setData(e.idLoteEntrada, kPapelId);
        const QString produto
            = e.codigoProduto.isEmpty() ? QString() : e.codigoProduto + QStringLiteral(" - ") + e.produto;
        // A null weight gives a blank cell, so it can't be mistaken for a weight of zero.
        const QString peso = e.pesoLiquido.isNull() ? QString() : local.toString(e.pesoLiquido.toDouble(), 'f', 3);
        QList<QStandardItem *> linha {caixa,
            new QStandardItem(local.toString(e.registro, QStringLiteral("dd/MM/yyyy HH:mm:ss"))),
            new QStandardItem(produto), new QStandardItem(peso), new QStandardItem(e.causa)};
        linha[3]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        linha[4]->setToolTip(e.causa);
        m_modelo->appendRow(linha);
    }
    grade->resizeColumnsToContents();
    // 5000 owed labels give the plain count; 5001 give the text that says the list is cut.
    lblTotal->setText(m_total > kLinhas
            ? tr("%1 etiquetas pendentes (as primeiras %2 na lista)").arg(m_total).arg(kLinhas)
            : tr("%1 etiquetas pendentes").arg(m_total));
    // The rows were just replaced, so nothing is selected yet.
    btnReimprimirSelecionadas->setEnabled(false);
    btnReimprimirTodas->setEnabled(m_total > 0);
}

QList<double> TF_EtiquetasDevidas::Selecionadas() const
{
    QList<double> ids;
    for (const QModelIndex &i : grade->selectionModel()->selectedRows())
        ids << m_modelo->item(i.row(), 0)->data(kPapelId).toDouble();
    // selectedRows makes no promise about order, so the ids are sorted ascending whatever order
    // the operator clicked in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TF_EtiquetasDevidas::Reimprime(const QList<double> &ids)
{
    // With nothing to reprint the window stays open and the ledger isn't called.
    if (ids.isEmpty())
        return;
    // Set before accept(), so the caller finds the request in Pedidas() once the dialog has
    // closed; closing with Fechar leaves it empty.
    m_pedidas = ids;
    m_livro->reimprime(ids);
    accept();
}
