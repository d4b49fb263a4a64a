// The accounting-inconsistency window at work: the grid's model, the report's header, rows and
// footer, and the window's reopening and printing.
#include "ProcessarContabilizacaoInconsistencia.h"

#include "ErroStatements.h"
#include "Errors.h"
#include "ExceptionGuard.h"
#include "Rotinas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Columns of the grid and of the report: caption, field, report width (mm, 0: the rest).
struct ColunaRelatorio
{
    // Accented captions are UTF-8 and are converted as such when painted.
    const char *titulo;
    // Looked up by name in each record, so it must match a column of the query.
    const char *campo;
    qreal largura;
};
// The fixed widths add up to 123 mm; in the 190 mm between the margins of an A4 page this leaves
// 67 mm for the description. The column of width 0 must stay last, because it takes everything up
// to the right edge and is the one whose text wraps.
const ColunaRelatorio kColunas[] = {
    {"Empresa", "CODIGO_EMPRESA", 16},
    {"Data", "DATA", 33},
    {"Chave", "CHAVE", 30},
    {"Espécie", "ESPECIE", 22},
    {"Documento", "DOCUMENTO", 22},
    {"Descrição", "DESCRICAO_ERRO", 0},
};

QFont fonte(qreal pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

// Page margin in millimetres, the same on all four sides.
constexpr qreal kMargem = 10;
constexpr qreal kFolga = 1.2; // vertical padding of a detail row (mm)

} // namespace

// Grid rows -----------------------------------------------------------------------------------

TRegistrosModel::TRegistrosModel(std::vector<Coluna> colunas, QObject *parent)
    : QAbstractTableModel(parent), m_colunas(std::move(colunas))
{
}

// Copies the whole result into memory, so the grid and the report read rows without moving the
// query's cursor. The reset tells the views to start over and also refreshes the total below the
// grid. An empty result leaves an empty model.
void TRegistrosModel::carrega(db::Query &q)
{
    beginResetModel();
    m_registros.clear();
    for (bool ok = q.first(); ok; ok = q.next())
        m_registros.push_back(q.record());
    // The loop has run past the last row; this puts the cursor back on the first.
    q.first();
    endResetModel();
}

int TRegistrosModel::rowCount(const QModelIndex &parent) const
{
    // The rows form a flat table: only the root has children, so a valid parent gets 0 here and in
    // columnCount.
    return parent.isValid() ? 0 : int(m_registros.size());
}

int TRegistrosModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_colunas.size());
}

// Shared by the grid and the report, so a value reads the same on screen and on paper. Null
// becomes an empty text.
QString TRegistrosModel::texto(const QVariant &valor)
{
    if (valor.isNull())
        return {};
    const QLocale local;
    switch (valor.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = valor.toDateTime();
        // A time of exactly midnight is taken as "no time" and only the date is shown; any other
        // time is written out to the second.
        return dt.time() == QTime(0, 0) ? local.toString(dt.date(), QStringLiteral("dd/MM/yyyy"))
                                        : local.toString(dt, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return local.toString(valor.toDate(), QStringLiteral("dd/MM/yyyy"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest digits, never in exponent form (an account of 200000 is not 2e+05).
        return local.toString(valor.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return valor.toString();
    }
}

QVariant TRegistrosModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // The value is fetched by field name, so the grid's columns do not depend on the order of the
    // query's columns.
    const QVariant valor = m_registros[size_t(index.row())].value(m_colunas[size_t(index.column())].campo);
    // The tooltip repeats the cell's text, so one cut off by a narrow column can still be read.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return texto(valor);
    // Only Double values are aligned right; other types keep the view's default.
    if (role == Qt::TextAlignmentRole && valor.typeId() == QMetaType::Double)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TRegistrosModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers, other roles and sections out of range go to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_colunas[size_t(section)].titulo;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Report --------------------------------------------------------------------------------------

TRelatorioInconsistencia::TRelatorioInconsistencia(TF_ProcessarContabilizacaoInconsistencia &janela) : m_janela(janela)
{
}

QString TRelatorioInconsistencia::title() const
{
    return QStringLiteral("Relação Inconsistências Contabilização");
}

QPageLayout TRelatorioInconsistencia::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(kMargem, kMargem, kMargem, kMargem),
        QPageLayout::Millimeter);
}

// The rows come from the grid's model, not from a new query, so the report shows what carrega()
// last loaded. The heading texts are refreshed first.
void TRelatorioInconsistencia::fetch()
{
    m_janela.RelatorioBeforePrint();
    m_linhas = m_janela.DS_Inconsistencia->registros();
}

qreal TRelatorioInconsistencia::headerHeight() const
{
    // Millimetres, shared out in paintHeader: title 0 to 9, rule at 10, company 11.5 to 16.5,
    // period 17 to 22 and column captions 24 to 30. A line added there needs more height here.
    return 30;
}

qreal TRelatorioInconsistencia::footerHeight() const
{
    // Room for the rule at 1 mm, the centred line from 2 to 6.5 and the date and page number from
    // 7 to 11.5.
    return 12;
}

namespace {
// Left edge and width (mm) of each report column inside the content area.
std::vector<QRectF> colunasRelatorio(const QRectF &area)
{
    // Header, row measuring and row painting all use these rectangles, which keeps captions and
    // cells lined up. With the area starting at 0 the columns begin at 0, 16, 49, 79, 101 and 123.
    std::vector<QRectF> out;
    qreal x = area.left();
    for (const ColunaRelatorio &c : kColunas) {
        // What is left depends on the columns placed so far, which is why the open width only
        // works in the last column.
        const qreal w = c.largura > 0 ? c.largura : area.right() - x;
        out.emplace_back(x, area.top(), w, area.height());
        x += w;
    }
    return out;
}
} // namespace

// Only the description wraps, so it alone decides the height. The font must stay the one paintRow
// uses, or the measured height no longer fits the painted text.
qreal TRelatorioInconsistencia::rowHeight(QPaintDevice &device, int row) const
{
    const auto colunas = colunasRelatorio(contentRect());
    const QString descricao = m_linhas[size_t(row)].value(QStringLiteral("DESCRICAO_ERRO")).toString();
    const qreal texto = ui::alturaTexto(device, fonte(8), colunas.back().width() - 1, descricao, Qt::TextWordWrap);
    // Never below 5 mm: a text 2 mm high would need 2 + 2.4 = 4.4 and gets 5, while one of 6 mm
    // gets 8.4.
    return std::max<qreal>(5, texto + 2 * kFolga);
}

// The page number is not used: each page carries the same heading with company, period and column
// captions.
void TRelatorioInconsistencia::paintHeader(ui::Pagina &pagina, const QRectF &area, int)
{
    pagina.text(QRectF(area.left(), area.top(), area.width(), 9), Qt::AlignCenter, title(), fonte(14, true));
    pagina.line(area.left(), area.top() + 10, area.right(), area.top() + 10, 0.4);
    pagina.text(QRectF(area.left(), area.top() + 11.5, 22, 5), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Empresa:"), fonte(9, true));
    pagina.text(QRectF(area.left() + 22, area.top() + 11.5, area.width() - 22, 5), Qt::AlignLeft | Qt::AlignVCenter,
        pplbEmpresa, fonte(9));
    pagina.text(QRectF(area.left(), area.top() + 17, 22, 5), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Período:"), fonte(9, true));
    pagina.text(QRectF(area.left() + 22, area.top() + 17, area.width() - 22, 5), Qt::AlignLeft | Qt::AlignVCenter,
        pplbPeriodo, fonte(9));
    // The caption strip is measured up from the bottom of the header, so it sits directly on the
    // first row even if the header's height changes.
    const QRectF cabecalho(area.left(), area.bottom() - 6, area.width(), 6);
    // Filled before the captions are written, since painting it later would cover them.
    pagina.fill(cabecalho, QColor(225, 230, 240));
    const auto colunas = colunasRelatorio(cabecalho);
    for (size_t i = 0; i < colunas.size(); ++i)
        pagina.text(colunas[i].adjusted(0.8, 0, -0.8, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QString::fromUtf8(kColunas[i].titulo), fonte(8, true));
    pagina.line(area.left(), area.bottom(), area.right(), area.bottom(), 0.3);
}

void TRelatorioInconsistencia::paintRow(ui::Pagina &pagina, const QRectF &area, int row)
{
    const QSqlRecord &r = m_linhas[size_t(row)];
    const auto colunas = colunasRelatorio(area);
    for (size_t i = 0; i < colunas.size(); ++i) {
        const QString texto = TRegistrosModel::texto(r.value(QString::fromLatin1(kColunas[i].campo)));
        // Only the last column may wrap; the others are drawn as a single line, matching
        // rowHeight, which measures the description alone.
        const bool ultima = i + 1 == colunas.size();
        // Insets the text from the column's edges; the vertical inset is the padding rowHeight
        // added twice.
        pagina.text(colunas[i].adjusted(0.8, kFolga, -0.8, -kFolga),
            Qt::AlignLeft | Qt::AlignTop | (ultima ? Qt::TextWordWrap : 0), texto, fonte(8));
    }
    pagina.line(area.left(), area.bottom(), area.right(), area.bottom(), 0.1, QColor(160, 160, 160));
}

void TRelatorioInconsistencia::paintFooter(ui::Pagina &pagina, const QRectF &area, int page, int)
{
    pagina.line(area.left(), area.top() + 1, area.right(), area.top() + 1, 0.3);
    pagina.text(QRectF(area.left(), area.top() + 2, area.width(), 4.5), Qt::AlignCenter, ui::kLinhaFabricante,
        fonte(7, true), QColor(0, 0, 128));
    // One line for both texts: the print time at the left edge and the page number at the right.
    const QRectF linha(area.left(), area.top() + 7, area.width(), 4.5);
    pagina.text(linha, Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Emissão: ") + QLocale().toString(printedAt(), QStringLiteral("dd/MM/yyyy HH:mm:ss")), fonte(8));
    // Pages are counted from 0 by the caller, so page 0 prints as 1.
    pagina.text(linha, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Pag.: %1").arg(page + 1), fonte(8));
}

// Window --------------------------------------------------------------------------------------

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : QDialog(parent), Relatorio(*this)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(tr("Inconsistências Contábeis"));
    resize(900, 480);
    // Only sets the statement; the query runs when reabre() opens it, and until then the grid is
    // empty.
    Q_Inconsistencia.setSql(QString::fromUtf8(ui::sql::Q_Inconsistencia));

    B_Imprime = new QToolButton(this);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    B_Imprime->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    B_Imprime->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Sair = new QToolButton(this);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    B_Sair->setText(tr("&Sair"));
    B_Sair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    B_Sair->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(B_Imprime, &QToolButton::clicked, this, [this] { ui::guarded([&] { B_ImprimeClick(); }); });
    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);

    std::vector<TRegistrosModel::Coluna> colunas;
    colunas.push_back({tr("Empresa"), QStringLiteral("CODIGO_EMPRESA")});
    colunas.push_back({tr("Data"), QStringLiteral("DATA")});
    colunas.push_back({tr("Chave"), QStringLiteral("CHAVE")});
    colunas.push_back({tr("Espécie"), QStringLiteral("ESPECIE")});
    colunas.push_back({tr("Documento"), QStringLiteral("DOCUMENTO")});
    // The grid shows DESCRICAO while the report prints and measures DESCRICAO_ERRO, so a change to
    // the query has to keep both fields.
    colunas.push_back({tr("Descrição"), QStringLiteral("DESCRICAO")});
    // Owned by the window through its parent; the report reads its rows through the same pointer.
    DS_Inconsistencia = new TRegistrosModel(std::move(colunas), this);

    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(DS_Inconsistencia);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    // Widths in pixels for the first five columns; the sixth stretches over the rest.
    const int larguras[] = {70, 140, 130, 100, 100};
    for (int i = 0; i < 5; ++i)
        cxGrid1->setColumnWidth(i, larguras[i]);

    // The grid's footer: the row count under the first column.
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    QFont negrito = lblTotal->font();
    negrito.setBold(true);
    lblTotal->setFont(negrito);
    // carrega() ends in a model reset, so each reload updates the count without a call of its own.
    connect(DS_Inconsistencia, &QAbstractItemModel::modelReset, this,
        [this] { lblTotal->setText(QStringLiteral("Total:") + QLocale().toString(DS_Inconsistencia->rowCount())); });
    // No reset has happened yet, so the first text is set by hand.
    lblTotal->setText(QStringLiteral("Total:0"));

    auto *barra = new QHBoxLayout;
    barra->addWidget(B_Imprime);
    barra->addStretch();
    barra->addWidget(B_Sair);
    auto *root = new QVBoxLayout(this);
    root->addLayout(barra);
    root->addWidget(cxGrid1, 1);
    root->addWidget(lblTotal);

    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    // Starting values for the report's heading: the session's company, and a period that begins
    // and ends on the current day as DataHoraServidor() gives it.
    sEmpresaContabil = trumo::NomeEmpresa(trumo::EmpresaSessao());
    const QString hoje = QLocale().toString(trumo::DataHoraServidor().date(), QStringLiteral("dd/MM/yyyy"));
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::reabre()
{
    // Closed first so that opening runs the statement again and picks up rows changed since.
    Q_Inconsistencia.close();
    Q_Inconsistencia.open();
    DS_Inconsistencia->carrega(Q_Inconsistencia);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    // Copied at print time rather than at creation, so a company or period set in the meantime
    // appears on paper.
    Relatorio.pplbEmpresa = sEmpresaContabil;
    Relatorio.pplbPeriodo = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // Checked before the report starts; the error travels to guarded() in the button's connection,
    // which hands it to the error window.
    if (!printer.isValid() || printer.printerName().isEmpty())
        throw trumo::Error(tr("Nenhuma impressora padrão está instalada."));
    imprime(printer);
}

// Prints on a printer prepared by the caller, without the check for a default printer that
// B_ImprimeClick makes.
void TF_ProcessarContabilizacaoInconsistencia::imprime(QPrinter &printer)
{
    Relatorio.print(printer);
}

void TF_ProcessarContabilizacaoInconsistencia::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on to the next control, except inside grids and memos.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // May be null when nothing has the focus; the casts then give null too, and Enter moves to
        // the next control.
        QWidget *foco = focusWidget();
        if (!qobject_cast<QAbstractItemView *>(foco) && !qobject_cast<QPlainTextEdit *>(foco)
            && !qobject_cast<QTextEdit *>(foco)) {
            focusNextChild();
            // Returns without the base class, where Enter could press a default button.
            return;
        }
    }
    // All other keys keep the dialog's usual behaviour, such as Escape closing it.
    QDialog::keyPressEvent(event);
}
