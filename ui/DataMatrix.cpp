// DataMatrix symbols: libdmtx's encoding read into a grid of modules, painted as vector shapes or
// drawn into an image.
#include "DataMatrix.h"

#include <QImage>
#include <QPainter>

#include <dmtx.h>

namespace ui {

// Turns bytes into a grid of dark and light modules and draws that grid. encode has libdmtx render
// a grey image with one pixel per module and thresholds it into m_modules, row by row. paint reads
// the grid back through dark and emits rectangles, and toImage sizes a raster and lets paint fill
// it. A failed encoding leaves zero rows, which paint and toImage test before they divide or
// allocate.
DataMatrix DataMatrix::encode(const QByteArray &data)
{
    DataMatrix symbol;
    if (data.isEmpty())
        return symbol;
    DmtxEncode *enc = dmtxEncodeCreate();
    if (!enc)
        return symbol;
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    dmtxEncodeSetProp(enc, DmtxPropPixelPacking, DmtxPack8bppK);
    // libdmtx takes a non-const pointer, so it gets a copy of its own and the caller's data stays
    // untouched.
    QByteArray bytes = data;
    if (dmtxEncodeDataMatrix(enc, int(bytes.size()), reinterpret_cast<unsigned char *>(bytes.data())) == DmtxPass
        && enc->image) {
        // One pixel a module, stored from the top row down.
        const int w = dmtxImageGetProp(enc->image, DmtxPropWidth);
        const int h = dmtxImageGetProp(enc->image, DmtxPropHeight);
        // Source rows are stepped by their size in bytes, which may exceed w, while m_modules is
        // packed: with 12 columns, module (1, 2) lands at index 14.
        const int stride = dmtxImageGetProp(enc->image, DmtxPropRowSizeBytes);
        symbol.m_rows = h;
        symbol.m_columns = w;
        symbol.m_modules.resize(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                symbol.m_modules[size_t(y * w + x)] = enc->image->pxl[y * stride + x] < 128;
    }
    // Also reached when encoding fails. It frees the image too, so the modules must be copied out
    // before.
    dmtxEncodeDestroy(&enc);
    return symbol;
}

void DataMatrix::paint(QPainter &painter, const QRectF &target) const
{
    if (isNull())
        return;
    // The smaller ratio keeps modules square; a 10 by 10 symbol in a 100 by 60 target gets modules
    // of 6 and leaves 40 free on the right.
    const qreal module = std::min(target.width() / m_columns, target.height() / m_rows);
    const QPointF origin = target.topLeft();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // One rectangle per run of dark modules in a row.
    for (int r = 0; r < m_rows; ++r) {
        int c = 0;
        while (c < m_columns) {
            if (!dark(r, c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < m_columns && dark(r, c))
                ++c;
            painter.drawRect(
                QRectF(origin.x() + start * module, origin.y() + r * module, (c - start) * module, module));
        }
    }
    painter.restore();
}

QImage DataMatrix::toImage(int moduleSize, int quiet) const
{
    if (isNull())
        return {};
    // The quiet zone counts on both sides: 10 columns, quiet 2 and moduleSize 4 give (10 + 4) * 4
    // = 56 pixels, with the symbol starting at pixel 8.
    const int w = (m_columns + 2 * quiet) * moduleSize;
    const int h = (m_rows + 2 * quiet) * moduleSize;
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p, QRectF(quiet * moduleSize, quiet * moduleSize, m_columns * moduleSize, m_rows * moduleSize));
    p.end();
    return image;
}

} // namespace ui
