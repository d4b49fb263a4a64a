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
// DataMatrix symbols libdmtx finds, each FNC1 given back as the character fnc1.
QStringList dmtxDecode(const QImage &image, int fnc1 = 0x1d);

} // namespace zpltest
