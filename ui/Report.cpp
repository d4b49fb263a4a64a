// Report drawing and layout: a page's geometry in millimetres, generation, printing and the banded
// layout of rows across pages.
#include "Report.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>

namespace ui {

// Printing runs in three steps: setUp gives the printer its paper, generate has layout build the
// pages for that device, and paint draws them through a Pagina. For a banded report, layout stores
// the index, top and height of the rows in m_pages, and paintPage reads them back, so the row list
// must stay unchanged in between. Geometry is kept in millimetres until a Pagina converts it to
// the pixels of its painter's device.
Pagina::Pagina(QPainter &painter)
    : m_p(painter), m_dpiX(painter.device()->logicalDpiX()), m_dpiY(painter.device()->logicalDpiY())
{
}

QRectF Pagina::rect(const QRectF &mm) const
{
    // An inch is 25.4 mm, so 50.8 mm at 300 dpi becomes 600 pixels; each axis uses its own
    // resolution.
    return QRectF(
        mm.x() * m_dpiX / 25.4, mm.y() * m_dpiY / 25.4, mm.width() * m_dpiX / 25.4, mm.height() * m_dpiY / 25.4);
}

void Pagina::text(const QRectF &mm, int flags, const QString &texto, const QFont &fonte, const QColor &cor)
{
    m_p.save();
    m_p.setFont(fonte);
    m_p.setPen(cor);
    const QRectF r = rect(mm);
    // Text too long for its rectangle is cut instead of running over its neighbours; the extra
    // pixel spares glyph edges that touch the border.
    m_p.setClipRect(r.adjusted(-1, -1, 1, 1));
    m_p.drawText(r, flags, texto);
    m_p.restore();
}

void Pagina::line(qreal x1, qreal y1, qreal x2, qreal y2, qreal larguraMm, const QColor &cor)
{
    m_p.save();
    m_p.setPen(QPen(cor, px(larguraMm)));
    m_p.drawLine(QPointF(x1 * m_dpiX / 25.4, y1 * m_dpiY / 25.4), QPointF(x2 * m_dpiX / 25.4, y2 * m_dpiY / 25.4));
    m_p.restore();
}

void Pagina::frame(const QRectF &mm, qreal larguraMm, const QColor &cor)
{
    m_p.save();
    m_p.setPen(QPen(cor, px(larguraMm)));
    m_p.setBrush(Qt::NoBrush);
    m_p.drawRect(rect(mm));
    m_p.restore();
}

void Pagina::fill(const QRectF &mm, const QColor &cor)
{
    m_p.fillRect(rect(mm), cor);
}

void Pagina::image(const QRectF &mm, const QImage &imagem)
{
    if (imagem.isNull())
        return;
    const QRectF area = rect(mm);
    // A 400 x 100 picture in a 420 x 170 pixel area becomes 420 x 105 and starts 32.5 pixels down.
    QSizeF tamanho = QSizeF(imagem.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF alvo(QPointF(area.left(), area.top() + (area.height() - tamanho.height()) / 2), tamanho);
    m_p.save();
    m_p.setRenderHint(QPainter::SmoothPixmapTransform);
    m_p.drawImage(alvo, imagem);
    m_p.restore();
}

qreal alturaTexto(QPaintDevice &device, const QFont &fonte, qreal larguraMm, const QString &texto, int flags)
{
    if (texto.isEmpty())
        return 0;
    const QFontMetricsF fm(fonte, &device);
    const qreal largura = larguraMm * device.logicalDpiX() / 25.4;
    // The huge height leaves the column width as the only limit, so the result is the full wrapped
    // height.
    const QRectF r = fm.boundingRect(QRectF(0, 0, largura, 1e7), flags, texto);
    return r.height() * 25.4 / device.logicalDpiY();
}

void Report::generate(QPaintDevice &device)
{
    // If layout throws, the flag stays false and paint draws nothing from a half-built report.
    m_generated = false;
    m_printedAt = QDateTime::currentDateTime();
    m_pageCount = std::max(1, layout(device));
    m_generated = true;
    ++m_generations;
}

void Report::setUp(QPrinter &printer) const
{
    printer.setPageLayout(pageLayout());
    printer.setFullPage(true);
    printer.setDocName(title());
}

void Report::paint(QPrinter &printer)
{
    if (!m_generated)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw trumo::Error(
            QCoreApplication::translate("Report", "Não foi possível imprimir em \"%1\".")
                .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    for (int page = 0; page < m_pageCount; ++page) {
        // Beginning the painter already opened the first page, so a new one is needed only from
        // the second on.
        if (page > 0)
            printer.newPage();
        if (onStatus)
            onStatus(
                QCoreApplication::translate("Report", "Imprimindo página %1 de %2").arg(page + 1).arg(m_pageCount));
        Pagina pagina(painter);
        paintPage(pagina, page);
    }
    painter.end();
}

void Report::print(QPrinter &printer)
{
    setUp(printer);
    generate(printer);
    paint(printer);
}

QRectF BandedReport::contentRect() const
{
    const QPageLayout l = pageLayout();
    return l.fullRect(QPageLayout::Millimeter).marginsRemoved(l.margins(QPageLayout::Millimeter));
}

int BandedReport::layout(QPaintDevice &device)
{
    fetch();
    // Starting with one empty page gives a report without rows its header and footer.
    m_pages.assign(1, {});
    const QRectF area = contentRect();
    const qreal topo = area.top() + headerHeight();
    const qreal fim = area.bottom() - footerHeight();
    qreal y = topo;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        // A row taller than a whole page is cut at the page's end.
        const qreal h = std::min(rowHeight(device, row), fim - topo);
        // With topo 35, fim 260 and rows of 100, two rows start at 35 and 135; the third would end
        // at 335, so it opens a page at 35. The second test keeps rounding from leaving a blank
        // page before a row of full height.
        if (y + h > fim && !m_pages.back().empty()) {
            m_pages.emplace_back();
            y = topo;
        }
        m_pages.back().push_back({row, y, h});
        y += h;
    }
    return int(m_pages.size());
}

void BandedReport::paintPage(Pagina &pagina, int page)
{
    const QRectF area = contentRect();
    const int pages = int(m_pages.size());
    paintHeader(pagina, QRectF(area.left(), area.top(), area.width(), headerHeight()), page);
    if (page >= 0 && page < pages) {
        // The stored y is measured from the paper's top, so it needs no offset here.
        for (const Linha &l : m_pages[size_t(page)])
            paintRow(pagina, QRectF(area.left(), l.y, area.width(), l.h), l.row);
    }
    paintFooter(pagina, QRectF(area.left(), area.bottom() - footerHeight(), area.width(), footerHeight()), page, pages);
}

} // namespace ui
