#pragma once

// The accounting-inconsistency window: a grid of the inconsistencies the host recorded, and their
// printed report.
#include "Query.h"
#include "Report.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QSqlRecord>

#include <vector>

class QLabel;
class QPrinter;
class QTableView;
class QToolButton;

// Rows of a statement as a read-only table: one column per field, with its caption.
class TRegistrosModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Coluna
    {
        QString titulo;
        QString campo;
    };
    TRegistrosModel(std::vector<Coluna> colunas, QObject *parent = nullptr);

    // Copies every row of the open statement.
    void carrega(db::Query &q);
    const std::vector<QSqlRecord> &registros() const { return m_registros; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A field's text as the grid and the reports show it: numbers and dates in the regional
    // format, the time of day only when there is one.
    static QString texto(const QVariant &valor);

private:
    std::vector<Coluna> m_colunas;
    std::vector<QSqlRecord> m_registros;
};

class TF_ProcessarContabilizacaoInconsistencia;

// "Relação Inconsistências Contabilização": the window's rows with the full description.
class TRelatorioInconsistencia : public ui::BandedReport
{
public:
    explicit TRelatorioInconsistencia(TF_ProcessarContabilizacaoInconsistencia &janela);

    QString title() const override;
    QPageLayout pageLayout() const override;

    // Header texts, copied in before each printing.
    QString pplbEmpresa;
    QString pplbPeriodo;

protected:
    void fetch() override;
    int rowCount() const override { return int(m_linhas.size()); }
    qreal headerHeight() const override;
    qreal footerHeight() const override;
    qreal rowHeight(QPaintDevice &device, int row) const override;
    void paintHeader(ui::Pagina &pagina, const QRectF &area, int page) override;
    void paintRow(ui::Pagina &pagina, const QRectF &area, int row) override;
    void paintFooter(ui::Pagina &pagina, const QRectF &area, int page, int pages) override;

private:
    TF_ProcessarContabilizacaoInconsistencia &m_janela;
    std::vector<QSqlRecord> m_linhas;
};

// The accounting inconsistencies the host recorded, with their report.
class TF_ProcessarContabilizacaoInconsistencia : public QDialog
{
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    db::Query Q_Inconsistencia;
    TRegistrosModel *DS_Inconsistencia;
    QTableView *cxGrid1;
    QLabel *lblTotal;
    QToolButton *B_Imprime;
    QToolButton *B_Sair;
    TRelatorioInconsistencia Relatorio;

    // Report header texts: the session company's name and today's period.
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Reopens Q_Inconsistencia and shows its rows.
    void reabre();
    // Prints the report on the default printer.
    void B_ImprimeClick();
    // Prints the report on the given printer (a PDF file in tests).
    void imprime(QPrinter &printer);
    void RelatorioBeforePrint();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
};
