#pragma once

// Barcode symbols as the renderer draws them: a row of bars and spaces, or a matrix of dark
// modules.
#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Code 128 follows the printer's own subset rules (start codes and invocation codes in the field
// data); DataMatrix symbols with FNC1 come from libdmtx, the other symbologies from libzint.
namespace zpl {

struct LinearSymbol
{
    // Bar and space widths, alternating and starting with a bar. In modules, or, when
    // twoWidths is set, 1 for a narrow and 2 for a wide element (drawn with the ^BY ratio).
    std::vector<quint8> elements;
    bool twoWidths = false;
    QString text; // interpretation line
    // Module ranges [first, last) whose bars run down into the interpretation line (EAN guards).
    QList<QPair<int, int>> guards;
};

struct MatrixSymbol
{
    int rows = 0;
    int cols = 0;
    std::vector<bool> dark; // row-major
    bool at(int r, int c) const { return dark[size_t(r) * size_t(cols) + size_t(c)]; }
};

// ^BC modes: 'N' (invocation codes), 'U' (UCC case), 'A' (automatic), 'D' (UCC/EAN with
// application identifiers in parentheses). checkDigit: the ^BC "UCC check digit" parameter.
// Fails (false, error set) when the data cannot be encoded.
bool code128(const QByteArray &data, char mode, bool checkDigit, LinearSymbol *out, QString *error);
// Code 128 symbol values (start, data, check, stop) for data in mode N: used by the tests to
// compare against an independent encoder.
std::vector<int> code128Values(const QByteArray &data, bool checkDigit, QString *text, QString *error);

bool ean13(const QByteArray &data, LinearSymbol *out, QString *error);
bool code39(const QByteArray &data, bool checkDigit, LinearSymbol *out, QString *error);
bool interleaved2of5(const QByteArray &data, bool checkDigit, LinearSymbol *out, QString *error);

// eccLevel: 'L', 'M', 'Q' or 'H'.
bool qrCode(const QByteArray &data, char eccLevel, MatrixSymbol *out, QString *error);
// fnc1: where FNC1 goes, as positions in data (ascending; an FNC1 goes before the byte at that
// position, data.size() puts one at the end). An FNC1 at 0 makes the symbol GS1. The FNC1s are
// encoded exactly there, whatever the data between them; any byte value is data.
bool dataMatrix(const QByteArray &data, const QList<qsizetype> &fnc1, MatrixSymbol *out, QString *error);

} // namespace zpl
