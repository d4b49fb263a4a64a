#pragma once

// Rendering small labels and reading them back: dots, ink bounds, decoded barcodes.

#include "ZplRenderer.h"

#include <QImage>
#include <QRect>
#include <QStringList>

namespace zpltest {

// The one label of a format (fails the test when there is not exactly one).
QImage render(const QByteArray &zpl, int dpi = 203, zpl::ZplRenderResult *result = nullptr);

bool dark(const QImage &image, int x, int y);
// Smallest rectangle holding every dark dot inside area (whole picture when area is null).
QRect inkBounds(const QImage &image, const QRect &area = QRect());
// Rows of area that hold ink, as runs [first, last].
QList<QPair<int, int>> inkBands(const QImage &image, const QRect &area);

// Every barcode zbar finds: "CODE-128:data", "EAN-13:...", "QR-Code:..." (data as Latin-1).
QStringList zbarDecode(const QImage &image);
// DataMatrix symbols libdmtx finds in the picture, or in area of it, scanning all it is given,
// with no time limit: give a label's symbol area, since a whole label costs libdmtx a minute.
// Each FNC1 comes back as the character fnc1.
QStringList dmtxDecode(const QImage &image, int fnc1 = 0x1d);
QStringList dmtxDecode(const QImage &image, const QRect &area, int fnc1 = 0x1d);
// Where a format's first DataMatrix (^FOx,y^BX) is: its origin and room for a symbol of up to 22
// modules a side; a null rectangle, and a failure, when there is none.
QRect dataMatrixField(const QByteArray &zpl);

} // namespace zpltest
