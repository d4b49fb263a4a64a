#pragma once

#include "ZplRenderer.h"

#include <QImage>
#include <QRect>
#include <QStringList>

// Rendering small labels and reading them back: dots, ink bounds, decoded barcodes.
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
// DataMatrix symbols libdmtx finds in area (the whole picture when area is null), scanning all of
// it: give a label's symbol area, since a whole label costs libdmtx a minute. FNC1 after the first
// position comes back as 0x1D.
QStringList dmtxDecode(const QImage &image, const QRect &area = QRect());
// Where a format's first DataMatrix (^FOx,y^BX) is: its origin and room for a symbol of up to 22
// modules a side; a null rectangle, and a failure, when there is none.
QRect dataMatrixField(const QByteArray &zpl);

} // namespace zpltest
