#pragma once

// DataMatrix symbols for the module's reports (the error table's codes).
#include <QByteArray>
#include <QRectF>

#include <vector>

class QImage;
class QPainter;

namespace ui {

// A DataMatrix (ECC 200) symbol as its grid of modules, encoded by libdmtx.
class DataMatrix
{
public:
    // The symbol for data; a null symbol when it cannot be encoded (too long).
    static DataMatrix encode(const QByteArray &data);

    bool isNull() const { return m_rows == 0; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Row 0 is the top (timing pattern); column 0 the left (solid edge).
    bool dark(int row, int column) const { return m_modules[size_t(row * m_columns + column)]; }

    // Paints the dark modules, square, into the largest square of target (vector shapes).
    void paint(QPainter &painter, const QRectF &target) const;
    // The symbol in black on white, moduleSize pixels a module, with a quiet zone of quiet
    // modules around it.
    QImage toImage(int moduleSize, int quiet = 2) const;

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<bool> m_modules;
};

} // namespace ui
