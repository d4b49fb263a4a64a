#pragma once

// The model of the station grid, and the colour of a row from its message.

#include "Query.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QSqlRecord>

#include <optional>
#include <vector>

// Background of a grid row: the colour of the error its message carries (CodigosErro.h).
std::optional<QColor> corMensagem(const QVariant &mensagem, const QColor &erroGeral, const QColor &caixaUsada);

// The day's station records of one line (0: every line), newest first, fetched a page of 28
// rows at a time as the view scrolls.
class MainTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 28;

    struct Column
    {
        const char *field;
        const char *caption;
        int width; // 0: takes the rest
        bool number; // ",0.000;-,0.000"
        bool rightHeader;
    };
    static const std::vector<Column> &columns();

    explicit MainTableModel(QObject *parent = nullptr);

    void setColours(const QColor &erroGeral, const QColor &caixaUsada);
    // Close, bind, open: the first page is fetched at once.
    void refresh(const QDate &dataCriacao, double idLinhaProducao);
    void close();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The field's value in a row (by name, case-insensitive), for display and tests.
    QVariant campo(int row, const QString &field) const;
    QString displayText(int row, int column) const;

private:
    struct Linha
    {
        // The row's values in the statement's column order: a record per row would carry every
        // field's name and type again (a day's grid scrolled to its end holds thousands).
        QVariantList valores;
        std::optional<QColor> cor; // from its message, worked out once
    };
    std::vector<Linha> fetchPage(int offset);
    int indice(const QString &field) const;

    db::Query m_query;
    std::vector<Linha> m_rows;
    QHash<QString, int> m_indices; // lower-case field name -> position in the rows' records
    std::vector<int> m_colunas; // column -> position in the rows' records (-1: none)
    bool m_atEnd = true;
    // The day and line of the rows shown.
    QDate m_dataMostrada;
    double m_linhaMostrada = -1;
    QColor m_erroGeral;
    QColor m_caixaUsada;
};
