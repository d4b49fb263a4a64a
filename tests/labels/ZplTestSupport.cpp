// Labels rendered for a test and read back: dark dots, ink bounds and bands, zbar and libdmtx
// decoding, and where a format's DataMatrix is.
#include "ZplTestSupport.h"

#include <QPainter>
#include <QRegularExpression>

#include <dmtx.h>
#include <gtest/gtest.h>
#include <zbar.h>

namespace zpltest {
using namespace zbar;

QImage render(const QByteArray &zpl, int dpi, zpl::ZplRenderResult *result)
{
    // A wrong label count fails the test but does not stop it: result is still filled in, and
    // value(0) gives a null image when there is no label at all.
    zpl::ZplRenderResult r = zpl::renderZpl(zpl, dpi);
    EXPECT_EQ(r.labels.size(), 1) << zpl.constData();
    if (result)
        *result = r;
    return r.labels.value(0);
}

bool dark(const QImage &image, int x, int y)
{
    // Points outside the picture count as light, so callers may probe past its edges.
    if (!image.rect().contains(x, y))
        return false;
    return qGray(image.pixel(x, y)) < 128;
}

QRect inkBounds(const QImage &image, const QRect &area)
{
    const QRect a = area.isNull() ? image.rect() : area.intersected(image.rect());
    // right stays at -1 until a dark dot is found, which is how the return below tells an empty
    // area from a real one.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (dark(image, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Both corners are inclusive: a single dot at (5,5) gives a rectangle one dot wide and high.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QList<QPair<int, int>> inkBands(const QImage &image, const QRect &area)
{
    QList<QPair<int, int>> bands;
    // Unlike in inkBounds, a null area here gives no bands rather than the whole picture.
    const QRect a = area.intersected(image.rect());
    int start = -1;
    // The loop runs one row past the area, and that row counts as blank, to close a band touching
    // the bottom. With rows 0 to 9 and ink on 3-4 and 8-9, the second band is closed at y = 10 as
    // [8, 9].
    for (int y = a.top(); y <= a.bottom() + 1; ++y) {
        bool ink = false;
        for (int x = a.left(); y <= a.bottom() && x <= a.right() && !ink; ++x)
            ink = dark(image, x, y);
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            bands.append({start, y - 1});
            start = -1;
        }
    }
    return bands;
}

namespace {

// Grey bytes with a white margin: decoders want a quiet zone around the symbol.
QImage withMargin(const QImage &image, int margin)
{
    QImage out(image.width() + 2 * margin, image.height() + 2 * margin, QImage::Format_Grayscale8);
    out.fill(255);
    QPainter p(&out);
    p.drawImage(margin, margin, image.convertToFormat(QImage::Format_Grayscale8));
    p.end();
    return out;
}

} // namespace

QStringList zbarDecode(const QImage &image)
{
    const QImage g = withMargin(image, 40);
    QByteArray bytes;
    // QImage pads its lines to four bytes while zbar expects them packed: a picture 101 dots wide
    // has 104-byte lines. Copying width() bytes per row drops the padding.
    for (int y = 0; y < g.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(g.constScanLine(y)), g.width());
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // ZBAR_NONE applies the setting to all symbologies at once.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *z = zbar_image_create();
    zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(z, unsigned(g.width()), unsigned(g.height()));
    // With no cleanup handler zbar does not take over the buffer, so bytes must outlive z.
    zbar_image_set_data(z, bytes.constData(), unsigned(bytes.size()), nullptr);
    zbar_scan_image(scanner, z);
    QStringList out;
    for (const zbar_symbol_t *s = zbar_image_first_symbol(z); s; s = zbar_symbol_next(s)) {
        // The explicit length keeps data that contains zero bytes whole.
        const QByteArray data(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
        out << QString::fromLatin1(zbar_get_symbol_name(zbar_symbol_get_type(s))) + QLatin1Char(':')
                + QString::fromLatin1(data);
    }
    // The symbols belong to the image, so it is destroyed only after their text has been copied.
    zbar_image_destroy(z);
    zbar_image_scanner_destroy(scanner);
    return out;
}

QRect dataMatrixField(const QByteArray &zpl)
{
    // ^BX must follow ^FO directly. "^FO30,40^BXN,4" captures 30, 40 and a module of 4 dots,
    // giving an 88 by 88 rectangle at (30,40).
    static const QRegularExpression field(QStringLiteral("\\^FO(\\d+),(\\d+)\\^BX[NRIB]?,(\\d+)"));
    const QRegularExpressionMatch m = field.match(QString::fromLatin1(zpl));
    if (!m.hasMatch()) {
        ADD_FAILURE() << "no DataMatrix field placed with ^FO in " << zpl.constData();
        return QRect();
    }
    const int module = m.captured(3).toInt();
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), 22 * module, 22 * module);
}

QStringList dmtxDecode(const QImage &image, int fnc1)
{
    return dmtxDecode(image, QRect(), fnc1);
}

QStringList dmtxDecode(const QImage &image, const QRect &area, int fnc1)
{
    // libdmtx follows every edge it meets: a whole label's text and bars cost it a minute, a
    // symbol's own area milliseconds. So it scans all it is given, with no time limit, and is
    // given the symbol's area.
    const QImage part = area.isNull() ? image : image.copy(area.intersected(image.rect()));
    const QImage g = withMargin(part, 20);
    QByteArray bytes;
    for (int y = 0; y < g.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(g.constScanLine(y)), g.width());
    QStringList out;
    // libdmtx keeps a pointer to these pixels instead of copying them, so bytes must stay alive
    // and unchanged until the image is destroyed.
    DmtxImage *img
        = dmtxImageCreate(reinterpret_cast<unsigned char *>(bytes.data()), g.width(), g.height(), DmtxPack8bppK);
    DmtxDecode *dec = dmtxDecodeCreate(img, 1);
    dmtxDecodeSetProp(dec, DmtxPropFnc1, fnc1);
    while (DmtxRegion *reg = dmtxRegionFindNext(dec, nullptr)) {
        // A region that looks like a symbol but does not decode gives null; it adds nothing to the
        // list, yet still has to be destroyed.
        if (DmtxMessage *msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
            out << QString::fromLatin1(reinterpret_cast<const char *>(msg->output), int(msg->outputIdx));
            dmtxMessageDestroy(&msg);
        }
        dmtxRegionDestroy(&reg);
    }
    // The decoder refers to the image, so it goes first.
    dmtxDecodeDestroy(&dec);
    dmtxImageDestroy(&img);
    return out;
}

} // namespace zpltest
