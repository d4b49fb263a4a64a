#pragma once

// The module's printed reports: drawing on a page in millimetres, reports laid out once and painted
// page by page, and banded reports over one list of rows.
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QImage;
class QPainter;
class QPaintDevice;
class QPrinter;

namespace ui {

// The maker's line printed at the foot of the module's reports.
inline const QString kLinhaFabricante = QStringLiteral("Brivanto - Tecnologia para a indústria da carne");

// Drawing on a page in millimetres from the paper's top-left corner, converted to the pixels of
// the painter's device, so that one layout serves the preview, printers and PDF files.
class Pagina
{
public:
    explicit Pagina(QPainter &painter);
    QPainter &painter() { return m_p; }
    qreal px(qreal mm) const { return mm * m_dpiX / 25.4; }
    QRectF rect(const QRectF &mm) const;
    void text(const QRectF &mm, int flags, const QString &texto, const QFont &fonte, const QColor &cor = Qt::black);
    void line(qreal x1, qreal y1, qreal x2, qreal y2, qreal larguraMm = 0.2, const QColor &cor = Qt::black);
    void frame(const QRectF &mm, qreal larguraMm = 0.2, const QColor &cor = Qt::black);
    void fill(const QRectF &mm, const QColor &cor);
    // The picture scaled into the rectangle, keeping its proportions, at its left and centred
    // vertically.
    void image(const QRectF &mm, const QImage &imagem);

private:
    QPainter &m_p;
    qreal m_dpiX;
    qreal m_dpiY;
};

// Height in millimetres of text set in a column larguraMm wide on device.
qreal alturaTexto(
    QPaintDevice &device, const QFont &fonte, qreal larguraMm, const QString &texto, int flags = Qt::TextWordWrap);

// A report: its data is taken and its pages laid out once (generation), then painted page by
// page on any printer, the preview's included.
class Report
{
public:
    virtual ~Report() = default;

    virtual QString title() const = 0;
    // Paper, orientation and margins.
    virtual QPageLayout pageLayout() const = 0;

    // Takes the data and lays out the pages for the device's resolution.
    void generate(QPaintDevice &device);
    bool generated() const { return m_generated; }
    int pageCount() const { return m_pageCount; }
    // Generations since the report was created.
    int generations() const { return m_generations; }
    // When the report was last generated: the printing date of its footers.
    const QDateTime &printedAt() const { return m_printedAt; }

    // Gives the printer the report's paper; painting starts at the paper's corner.
    void setUp(QPrinter &printer) const;
    // Paints the generated pages on the printer (nothing before a generation).
    void paint(QPrinter &printer);
    // Generates for the printer and paints there: direct printing and PDF files.
    void print(QPrinter &printer);

    // Progress texts while pages are painted ("Imprimindo página 1 de 2").
    std::function<void(const QString &)> onStatus;

protected:
    // Lays out the pages; returns how many there are (at least one).
    virtual int layout(QPaintDevice &device) = 0;
    virtual void paintPage(Pagina &pagina, int page) = 0;

private:
    bool m_generated = false;
    int m_pageCount = 0;
    int m_generations = 0;
    QDateTime m_printedAt;
};

// A report over one list of rows: a header and a footer on every page and the rows in between,
// each as tall as its content.
class BandedReport : public Report
{
protected:
    // Takes the rows (first step of a generation).
    virtual void fetch() = 0;
    virtual int rowCount() const = 0;
    // Heights in millimetres; the header includes the column heads.
    virtual qreal headerHeight() const = 0;
    virtual qreal footerHeight() const = 0;
    virtual qreal rowHeight(QPaintDevice &device, int row) const = 0;
    virtual void paintHeader(Pagina &pagina, const QRectF &area, int page) = 0;
    virtual void paintRow(Pagina &pagina, const QRectF &area, int row) = 0;
    virtual void paintFooter(Pagina &pagina, const QRectF &area, int page, int pages) = 0;

    // The paper inside the margins, in millimetres.
    QRectF contentRect() const;

private:
    int layout(QPaintDevice &device) final;
    void paintPage(Pagina &pagina, int page) final;

    struct Linha
    {
        int row;
        qreal y;
        qreal h;
    };
    std::vector<std::vector<Linha>> m_pages;
};

} // namespace ui
