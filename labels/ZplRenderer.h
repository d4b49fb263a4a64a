#pragma once

// Renders ZPL II label formats into pictures at the printer's resolution, so that a label can
// be seen without printing it.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Pure code over QImage/QPainter: it needs a QGuiApplication (the offscreen platform will do) for
// its fonts, keeps no state between calls and may run on any thread, several at once.
namespace zpl {

struct RenderOptions
{
    // Label size when the format gives no ^PW / ^LL.
    double defaultWidthInches = 4.0;
    double defaultLengthInches = 6.0;
    // Memory the pictures may take. A label is drawn on one byte a dot, so it is drawn whole
    // when its dots fit in maxBytes (64 MiB: 4 inches wide at 600 dpi up to 46 inches long) and
    // cut at the bottom beyond; the finished pictures (one bit a dot) of one call stay within
    // maxBytes together, later formats are read but not drawn. Both with a warning.
    qint64 maxBytes = 64LL << 20;
    // Formats after this many are read but not drawn.
    int maxLabels = 50;
};

struct SkippedCommand
{
    QString command; // "^FN", "~DG"
    qsizetype offset = 0; // byte offset in the input
    QString reason;
};

struct ZplRenderResult
{
    // One picture per label format (^XA ... ^XZ), white paper and black dots, dpi set in the
    // picture's dots-per-metre. Never empty: input without any format gives one blank label.
    QList<QImage> labels;
    // Commands that would change the picture but are not drawn, in input order.
    QList<SkippedCommand> skipped;
    // Everything else worth telling: data a symbology rejects, ^GF data of the wrong length,
    // values out of range, clipping. Each names the command and its offset.
    QStringList warnings;
};

// dpi: 203, 300 or 600 (other values are used as given, within 100 to 1200).
ZplRenderResult renderZpl(const QByteArray &zpl, int dpi, const RenderOptions &options = {});

} // namespace zpl
