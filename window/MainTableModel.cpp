// The grid's model: its columns, the day's records read a page at a time, their display text
// and their row colours.
#include "MainTableModel.h"

#include "CodigosErro.h"
#include "ExceptionGuard.h"
#include "Exibicao.h"
#include "ProducaoAutomatizadaStatements.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QLocale>

// Serves the grid the records of one day and production line, read in pages of kPageSize. refresh
// binds the date and line and reads the first page; the view then pulls more through canFetchMore
// and fetchMore, with the number of rows held as the next offset, until a short page sets m_atEnd.
// Each row keeps its raw field values and a colour that corMensagem derives once from the
// message's error code. data() turns the values into text on request, so the stored ones stay as
// read.
std::optional<QColor> corMensagem(const QVariant &mensagem, const QColor &erroGeral, const QColor &caixaUsada)
{
    switch (station::CorDoCodigo(station::CodigoDaMensagem(mensagem))) {
    case station::CorErro::Geral:
        return erroGeral;
    case station::CorErro::CaixaUsada:
        return caixaUsada;
    case station::CorErro::Nenhuma:
        break;
    }
    return std::nullopt;
}

const std::vector<MainTableModel::Column> &MainTableModel::columns()
{
    // The captions are only marked for translation here; headerData translates them on each call,
    // so this static table doesn't fix the language.
    static const std::vector<Column> cols {
        {"data_criacao", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Registro"), 142, false, false},
        {"id_pre_etiqueta", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Serial"), 61, false, false},
        {"codigo_produto", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Produto"), 70, false, false},
        {"descproduto", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Descrição"), 203, false, false},
        {"peso", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Peso Bruto"), 96, true, true},
        {"tara", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Tara"), 65, true, true},
        {"peso_liquido", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Peso Liquido"), 105, true, true},
        {"qtd_pecas", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Qtd"), 54, false, true},
        {"op", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "OP"), 83, false, true},
        {"numero_caixa", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Número"), 89, false, false},
        {"mensagem", QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Mensagem"), 0, false, false},
    };
    return cols;
}

MainTableModel::MainTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The statement is set once; each page reopens it with other parameter values.
    m_query.setSql(QString::fromUtf8(station::sql::MainTable));
}

void MainTableModel::setColours(const QColor &erroGeral, const QColor &caixaUsada)
{
    m_erroGeral = erroGeral;
    m_caixaUsada = caixaUsada;
    const int mensagem = indice(QStringLiteral("mensagem"));
    // Colours are stored in the rows, so those already read must be worked out again.
    for (Linha &l : m_rows)
        l.cor = corMensagem(mensagem < 0 ? QVariant() : l.valores.value(mensagem), m_erroGeral, m_caixaUsada);
    // An empty model has no valid index to announce.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void MainTableModel::close()
{
    beginResetModel();
    m_query.close();
    m_rows.clear();
    // Keeps the view from asking a closed table for more rows.
    m_atEnd = true;
    // Forgetting the day and line means the next refresh can't count as the same grid.
    m_dataMostrada = QDate();
    m_linhaMostrada = -1;
    endResetModel();
}

void MainTableModel::refresh(const QDate &dataCriacao, double idLinhaProducao)
{
    m_query.close();
    // The date and line stay bound in the query, and fetchMore relies on them for the later pages.
    m_query.setDate(QStringLiteral("data_criacao"), dataCriacao);
    m_query.setReal(QStringLiteral("id_linha_producao"), idLinhaProducao);
    const bool mesmaGrade = dataCriacao == m_dataMostrada && idLinhaProducao == m_linhaMostrada;
    std::vector<Linha> linhas;
    try {
        // Read into a local before the reset begins, so a failure leaves the model's rows intact
        // and no reset half done.
        linhas = fetchPage(0);
    } catch (...) {
        // A refresh of the same day and line that failed (the database away, a lock past its
        // time-out) leaves the rows shown until the next one; no further page joins them.
        m_atEnd = true;
        // Rows of another day or line would be shown under the new choice, so they are removed.
        if (!mesmaGrade) {
            beginResetModel();
            m_rows.clear();
            endResetModel();
        }
        // The caller still gets the error, whether the rows were kept or cleared.
        throw;
    }
    beginResetModel();
    m_rows = std::move(linhas);
    m_dataMostrada = dataCriacao;
    m_linhaMostrada = idLinhaProducao;
    endResetModel();
}

std::vector<MainTableModel::Linha> MainTableModel::fetchPage(int offset)
{
    m_query.setInteger(QStringLiteral("limite"), kPageSize);
    m_query.setInteger(QStringLiteral("deslocamento"), offset);
    m_query.open();
    // Filled on the first read only, which holds because the statement, and so its fields, never
    // changes afterwards.
    if (m_indices.isEmpty()) {
        // Where each field sits in the rows, once, rather than searched by name for every cell.
        const QSqlRecord &campos = m_query.record();
        // Lower case here and in indice() makes the lookup by name ignore case.
        for (int i = 0; i < campos.count(); ++i)
            m_indices.insert(campos.fieldName(i).toLower(), i);
        m_colunas.clear();
        // Runs parallel to columns(): the grid column's number gives the field's place, or -1 for
        // a field the query lacks, which is shown blank.
        for (const Column &c : columns())
            m_colunas.push_back(indice(QString::fromLatin1(c.field)));
    }
    const int mensagem = indice(QStringLiteral("mensagem"));
    std::vector<Linha> page;
    page.reserve(kPageSize);
    const int campos = m_query.record().count();
    // open() already stands on the first record, so the loop tests eof() first and calls next()
    // only after a row is taken; starting with next() would lose that row.
    for (bool ok = !m_query.eof(); ok; ok = m_query.next()) {
        Linha l;
        l.valores.reserve(campos);
        for (int i = 0; i < campos; ++i)
            l.valores.push_back(m_query.field(i));
        l.cor = corMensagem(mensagem < 0 ? QVariant() : l.valores.value(mensagem), m_erroGeral, m_caixaUsada);
        page.push_back(std::move(l));
    }
    m_query.close();
    // A full page may have more behind it. When the total is an exact multiple of kPageSize, one
    // further read returns nothing and ends the paging here.
    m_atEnd = int(page.size()) < kPageSize;
    return page;
}

int MainTableModel::indice(const QString &field) const
{
    return m_indices.value(field.toLower(), -1);
}

bool MainTableModel::canFetchMore(const QModelIndex &parent) const
{
    // Only the invisible root has rows; a valid parent would be a cell, which has no children.
    return !parent.isValid() && !m_atEnd;
}

void MainTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Called by the view from inside Qt: a failure ends here, at the error window.
    std::vector<Linha> page;
    try {
        page = fetchPage(int(m_rows.size()));
    } catch (...) {
        // While canFetchMore is true the view keeps asking, so the failing query and its error
        // window would repeat. The next successful read sets the flag anew.
        m_atEnd = true;
        ui::handleCurrentException();
        return;
    }
    // An empty page can't be announced: the last row would come before the first.
    if (page.empty())
        return;
    const int first = int(m_rows.size());
    // Both ends are inclusive: 200 rows held and a page of 50 announce rows 200 to 249.
    beginInsertRows({}, first, first + int(page.size()) - 1);
    m_rows.insert(m_rows.end(), page.begin(), page.end());
    endInsertRows();
}

int MainTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MainTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant MainTableModel::campo(int row, const QString &field) const
{
    // A row out of range, like an unknown field, gives an empty variant instead of an error.
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const int i = indice(field);
    return i < 0 ? QVariant() : m_rows[row].valores.value(i);
}

QString MainTableModel::displayText(int row, int column) const
{
    const Column &c = columns()[column];
    // m_colunas is empty until the first page has been read; the cell is then blank.
    const int i = column < int(m_colunas.size()) ? m_colunas[column] : -1;
    const QVariant v = i < 0 || row < 0 || row >= int(m_rows.size()) ? QVariant() : m_rows[row].valores.value(i);
    // Tested before any conversion, since a null number would turn into 0 and be shown as a real
    // value.
    if (v.isNull())
        return QString();
    // Comes before the test for doubles, so these columns get three decimals in the shown
    // language: 1.5 is 1,500 in Portuguese and 1.500 in English.
    if (c.number)
        return station::LocaleExibicao().toString(v.toDouble(), 'f', 3);
    // This pattern is the same in every language.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (v.typeId() == QMetaType::Double)
        return trumo::NumeroTexto(v.toDouble());
    // Translated only for display; campo() still returns the message as stored.
    if (qstrcmp(c.field, "mensagem") == 0)
        return station::MensagemExibida(v.toString());
    return v.toString();
}

QVariant MainTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::ToolTipRole: {
        // Rows are one line: the whole text is here.
        const QString texto = displayText(index.row(), index.column());
        // An empty variant means no tool tip.
        return texto.isEmpty() ? QVariant() : QVariant(texto);
    }
    case Qt::TextAlignmentRole:
        if (columns()[index.column()].number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
        // A row without a colour gives nothing, which leaves the view's own background.
        if (index.row() < int(m_rows.size()) && m_rows[index.row()].cor)
            return *m_rows[index.row()].cor;
        return {};
    default:
        return {};
    }
}

QVariant MainTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QCoreApplication::translate("TF_ProducaoAutomatizada", columns()[section].caption);
    // Headings have their own alignment flag, separate from the one that aligns and formats the
    // cells.
    if (role == Qt::TextAlignmentRole && columns()[section].rightHeader)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}
