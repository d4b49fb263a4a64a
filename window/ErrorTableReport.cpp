// The error table report laid out on the page: code, description and example columns, each
// example as text beside its DataMatrix symbol, with header and footer.
#include "ErrorTableReport.h"

#include "Query.h"

#include <QLocale>
#include <QPainter>
#include <QPrinter>

namespace {

// Prints a table of error codes with the rows of a dataset. During generation fetch copies those
// rows into m_linhas, and measuring and painting work from that copy, not from the dataset. The
// header, rowHeight and paintRow share the column split made by colunas. A change to fonts,
// paddings or gaps in paintRow has to be made in rowHeight too, because the layout reserves the
// height that rowHeight returns.
constexpr qreal kMargem = 6.35;
// The column titles end 27 mm down (20 + 7), which leaves 2 mm before the first row.
constexpr qreal kCabecalho = 29;
// The maker's line ends 12 mm down (7.5 + 4.5), inside this height.
constexpr qreal kRodape = 13;
constexpr qreal kLarguraCodigo = 27;
constexpr qreal kLarguraDescricao = 70;
constexpr qreal kSimbolo = 10; // side of a DataMatrix symbol (mm)
constexpr qreal kFolga = 1.2; // padding inside a row (mm)
constexpr qreal kEntreExemplos = 1.2;

QFont fonte(qreal pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

QFont fonteExemplo()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // The hint steers font matching to another fixed-pitch face where this family is not
    // installed.
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(7.5);
    return f;
}

// Code, description and examples columns inside the row area.
struct Colunas
{
    QRectF codigo, descricao, exemplos;
};

Colunas colunas(const QRectF &area)
{
    Colunas c;
    c.codigo = QRectF(area.left(), area.top(), kLarguraCodigo, area.height());
    c.descricao = QRectF(c.codigo.right(), area.top(), kLarguraDescricao, area.height());
    // The examples take what the fixed columns leave: of 203.2 mm between the margins, 203.2 - 27
    // - 70 = 106.2 mm.
    c.exemplos = QRectF(c.descricao.right(), area.top(), area.right() - c.descricao.right(), area.height());
    return c;
}

// Text of an example beside its symbol.
qreal larguraTextoExemplo(const QRectF &exemplos)
{
    // One padding stands before the symbol and two between symbol and text, so a 106.2 mm column
    // leaves 92.6 mm and the text ends at the column's right edge.
    return exemplos.width() - kSimbolo - 3 * kFolga;
}

} // namespace

QString TRelatorioListaErros::title() const
{
    return QStringLiteral("Tabela de Erros do PLC / ERP");
}

QPageLayout TRelatorioListaErros::pageLayout() const
{
    // "Carta": 215.9 x 279.4 mm.
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
        QMarginsF(kMargem, kMargem, kMargem, kMargem), QPageLayout::Millimeter);
}

void TRelatorioListaErros::fetch()
{
    // The hook runs before the dataset is tested and read, so whatever it changes there is still
    // picked up.
    if (BeforePrint)
        BeforePrint();
    // Clearing before the early return makes a missing or closed dataset print an empty table
    // instead of the rows of the previous generation.
    m_linhas.clear();
    if (!DBPipelineListError || !DBPipelineListError->isOpen())
        return;
    db::Query &q = *DBPipelineListError;
    for (bool ok = q.first(); ok; ok = q.next()) {
        m_linhas.push_back(
            {q.field(QStringLiteral("CODIGO")).toString(), q.field(QStringLiteral("DESCRICAO")).toString(),
                q.field(QStringLiteral("LABEL1")).toString(), q.field(QStringLiteral("LABEL2")).toString()});
    }
    // The walk leaves the query's cursor past the last row, so it is put back on the first.
    q.first();
}

// Encodes a text once and keeps the symbol under that text, so repeated labels and later paintings
// reuse it. A null result is kept as well. The reference points into m_simbolos; use it before
// asking for another symbol, since an insertion may move the entries.
const ui::DataMatrix &TRelatorioListaErros::simbolo(const QString &texto)
{
    auto it = m_simbolos.find(texto);
    if (it == m_simbolos.end())
        it = m_simbolos.insert(texto, ui::DataMatrix::encode(texto.toLatin1()));
    return *it;
}

qreal TRelatorioListaErros::headerHeight() const
{
    return kCabecalho;
}

qreal TRelatorioListaErros::footerHeight() const
{
    return kRodape;
}

// The height is that of the tallest column plus a padding above and below, and at least 6 mm. With
// short texts, one example gives 10 + 2.4 = 12.4 mm and two give 10 + 1.2 + 10 + 2.4 = 23.6 mm.
qreal TRelatorioListaErros::rowHeight(QPaintDevice &device, int row) const
{
    const Linha &l = m_linhas[size_t(row)];
    const Colunas c = colunas(contentRect());
    qreal altura = std::max(ui::alturaTexto(device, fonte(9, true), c.codigo.width() - 2 * kFolga, l.codigo),
        ui::alturaTexto(device, fonte(9), c.descricao.width() - 2 * kFolga, l.descricao, Qt::TextWordWrap));
    qreal exemplos = 0;
    for (const QString &label : {l.label1, l.label2}) {
        if (label.isEmpty())
            continue;
        // Wrapping anywhere lets a long label without spaces still break inside its column.
        const qreal texto
            = ui::alturaTexto(device, fonteExemplo(), larguraTextoExemplo(c.exemplos), label, Qt::TextWrapAnywhere);
        // The gap is added only ahead of a second example, so a row with a single label gets none.
        exemplos += (exemplos > 0 ? kEntreExemplos : 0) + std::max(kSimbolo, texto);
    }
    altura = std::max(altura, exemplos);
    return std::max<qreal>(6, altura + 2 * kFolga);
}

void TRelatorioListaErros::paintHeader(ui::Pagina &pagina, const QRectF &area, int)
{
    // Logo at the left, the title across the page, then the column titles.
    pagina.image(QRectF(area.left(), area.top(), 42, 17), ppImage2.picture);
    pagina.text(QRectF(area.left(), area.top(), area.width(), 17), Qt::AlignCenter, title(), fonte(16, true));
    const QRectF titulos(area.left(), area.top() + 20, area.width(), 7);
    pagina.fill(titulos, QColor(222, 228, 240));
    pagina.frame(titulos, 0.25);
    const Colunas c = colunas(titulos);
    // A single title spans the code and description columns, which is why the header has a divider
    // only before the examples.
    const QRectF descricao(c.codigo.left(), titulos.top(), c.codigo.width() + c.descricao.width(), titulos.height());
    pagina.text(descricao.adjusted(kFolga, 0, -kFolga, 0), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Descrição do Erro"), fonte(10, true));
    pagina.text(c.exemplos.adjusted(kFolga, 0, -kFolga, 0), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Código DataMatrix"), fonte(10, true));
    pagina.line(c.exemplos.left(), titulos.top(), c.exemplos.left(), titulos.bottom(), 0.25);
}

void TRelatorioListaErros::paintRow(ui::Pagina &pagina, const QRectF &area, int row)
{
    const Linha &l = m_linhas[size_t(row)];
    const Colunas c = colunas(area);
    // Shading follows the row's index in the whole report, so the alternation carries on across
    // pages. It is painted first, or it would cover the texts.
    if (row % 2)
        pagina.fill(area, QColor(246, 247, 250));
    pagina.text(
        c.codigo.adjusted(kFolga, kFolga, -kFolga, -kFolga), Qt::AlignLeft | Qt::AlignTop, l.codigo, fonte(9, true));
    pagina.text(c.descricao.adjusted(kFolga, kFolga, -kFolga, -kFolga), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        l.descricao, fonte(9));
    qreal y = area.top() + kFolga;
    for (const QString &label : {l.label1, l.label2}) {
        if (label.isEmpty())
            continue;
        const QRectF quadro(c.exemplos.left() + kFolga, y, kSimbolo, kSimbolo);
        const ui::DataMatrix &dm = simbolo(label);
        // An example whose text gave no symbol still prints its text, with the symbol's place left
        // blank.
        if (!dm.isNull())
            dm.paint(pagina.painter(), pagina.rect(quadro));
        const qreal largura = larguraTextoExemplo(c.exemplos);
        // This is the same measure as in rowHeight, taken on the painter's own device, so the
        // examples fill the height reserved for them. Short text is centred against the 10 mm
        // symbol; taller text pushes the next example down.
        const qreal altura = std::max(kSimbolo,
            ui::alturaTexto(*pagina.painter().device(), fonteExemplo(), largura, label, Qt::TextWrapAnywhere));
        pagina.text(QRectF(quadro.right() + 2 * kFolga, y, largura, altura),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, label, fonteExemplo());
        y += altura + kEntreExemplos;
    }
    pagina.line(c.exemplos.left(), area.top(), c.exemplos.left(), area.bottom(), 0.1, QColor(170, 170, 170));
    pagina.line(area.left(), area.bottom(), area.right(), area.bottom(), 0.15, QColor(150, 150, 150));
}

void TRelatorioListaErros::paintFooter(ui::Pagina &pagina, const QRectF &area, int page, int pages)
{
    pagina.line(area.left(), area.top() + 1, area.right(), area.top() + 1, 0.3);
    const QRectF linha(area.left(), area.top() + 2.5, area.width(), 4.5);
    // Pages are counted from zero, so the first of two prints as "Página 1 de 2".
    pagina.text(
        linha, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages), fonte(8));
    // The time is that of the generation, so it is the same on all pages and does not change when
    // they are painted again.
    pagina.text(linha, Qt::AlignRight | Qt::AlignVCenter,
        QLocale().toString(printedAt(), QStringLiteral("dd/MM/yyyy HH:mm:ss")), fonte(8));
    pagina.text(QRectF(area.left(), area.top() + 7.5, area.width(), 4.5), Qt::AlignCenter, ui::kLinhaFabricante,
        fonte(8, true), QColor(0, 0, 128));
}
