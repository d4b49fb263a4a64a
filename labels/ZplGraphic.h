#pragma once

// Graphic field payloads (^GF) decoded into a one-bit image: ASCII hex with the printer's
// run-length compression, binary bytes, and the base64 forms (:B64: and zlib's :Z64:).
#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace zpl {

struct GraphicLimits
{
    qint64 maxBytes = 2400LL * 2400 / 8; // never decode more than this, whatever is declared
};

// format: 'A' (ASCII hex), 'B' (binary); totalBytes and bytesPerRow as declared by ^GF.
// Returns a Format_Mono image (bit 1 = dot) of bytesPerRow * 8 by rows; rows the data leaves
// out stay blank. Anything odd is described in warnings. A null image when the declaration
// itself cannot be used.
QImage decodeGraphic(char format, qint64 totalBytes, qint64 bytesPerRow, const QByteArray &data, QStringList *warnings,
    const GraphicLimits &limits = {});

} // namespace zpl
