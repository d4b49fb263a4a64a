#pragma once

// Printer fonts and the text side of field data: ^FH escapes, ^CI character sets and the
// resident fonts (the scalable font 0 and the bitmap fonts A to H at their cell sizes).
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

namespace zpl {

// A resident font at one size: the cell every character sits in and the face drawn in it.
struct TextStyle
{
    QFont font;
    double cellHeight = 0; // dots
    double baseline = 0; // from the top of the cell
    double cellWidth = 0; // bitmap fonts: dots a character takes, gap included; 0 for font 0
    bool scalable = true;

    double advance(const QString &text) const;
};

// name: the ^A font letter ('0', 'A' to 'H'; other names fall back to font 0 and say so in
// note). height, width: as given to ^A or ^CF in dots (0 = not given).
TextStyle textStyle(char name, int height, int width, int dpi, QString *note = nullptr);

// Bitmap font cell at a resolution: matrix height and width and the gap after each character.
struct BitmapCell
{
    int height;
    int width;
    int gap;
};
bool bitmapCell(char name, int dpi, BitmapCell *cell);

// ^FH: indicator followed by two hex digits becomes that byte; anything else stays as it is.
QByteArray unescapeHex(const QByteArray &data, char indicator);
// ^CI: 28 UTF-8, 29/30 UTF-16 big/little endian, 27 Windows-1252, 0 to 13 (and any other)
// the printer's code page 850.
QString decodeText(const QByteArray &bytes, int characterSet);

} // namespace zpl
