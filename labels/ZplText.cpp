// ZPL text: the resident fonts at their cell sizes for each resolution, ^FH hex escapes and ^CI
// character sets.
#include "ZplText.h"

#include "ZplParser.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringDecoder>

#include <cmath>

namespace zpl {

namespace {

// The scalable font 0 is a bold condensed sans serif; the bitmap fonts are fixed-pitch faces.
QString family(const QStringList &wanted)
{
    // The first wanted family that is installed wins, so the order of the list is the order of
    // preference. With none installed the last name is returned all the same and Qt substitutes a
    // face for it, which is why the list must not be empty.
    const QStringList installed = QFontDatabase::families();
    for (const QString &f : wanted)
        if (installed.contains(f))
            return f;
    return wanted.last();
}

const QString &scalableFamily()
{
    // Looked up once, on the first call, and kept for the process; the initialisation of a static
    // local is thread-safe, so renders on several threads can share it.
    static const QString f = family({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"),
        QStringLiteral("DejaVu Sans")});
    return f;
}

const QString &bitmapFamily()
{
    static const QString f = family({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    return f;
}

QFont baseFont(const QString &familyName, bool bold)
{
    QFont f(familyName);
    f.setBold(bold);
    // Without kerning the advance of a letter does not depend on its neighbour.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Printers set dots, not shades: no grey edges, and reverse printing stays exact.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
    return f;
}

// The face's own width class: QFont stretch factors are relative to 100, so a condensed face
// (75) asked for 100 would come out widened.
int nativeStretch()
{
    // Measures the same five letters with the stretch unset and then at 100. If they take 300 dots
    // unset and 400 at 100, the result is 75, the factor that leaves the face at its natural
    // width. A zero advance gives 100.
    static const int stretch = [] {
        QFont f = baseFont(scalableFamily(), true);
        f.setPixelSize(100);
        const double natural = QFontMetricsF(f).horizontalAdvance(QStringLiteral("ABCDE"));
        f.setStretch(100);
        const double at100 = QFontMetricsF(f).horizontalAdvance(QStringLiteral("ABCDE"));
        return at100 > 0 ? std::clamp(int(std::lround(100.0 * natural / at100)), 25, 200) : 100;
    }();
    return stretch;
}

// Cap height and advance of the fixed-pitch face per pixel of size, measured once.
struct MonoMetrics
{
    double capHeight;
    double advance;
};
const MonoMetrics &monoMetrics()
{
    static const MonoMetrics m = [] {
        QFont f = baseFont(bitmapFamily(), false);
        f.setPixelSize(200);
        const QFontMetricsF fm(f);
        return MonoMetrics {fm.capHeight() / 200.0, fm.horizontalAdvance(QLatin1Char('0')) / 200.0};
    }();
    return m;
}

// Bitmap fonts grow only in whole multiples of their matrix, 1 to 10. For a base of 9, 20 dots
// give 2 and 3 dots still give 1; 0 means the size was not given.
int magnification(int given, int base)
{
    if (given <= 0)
        return 0;
    return std::clamp(int(std::lround(double(given) / base)), 1, 10);
}

// Characters 128-255 of the printer's code page 850.
const QString &codePage850()
{
    static const QString table = [] {
        // Qt may lack this codec, depending on its build; Latin-1 then fills the table. Either way
        // one byte gives one character, so the table has the 128 entries that decodeText()
        // indexes.
        QStringDecoder d("IBM850");
        QByteArray high(128, '\0');
        for (int i = 0; i < 128; ++i)
            high[i] = char(128 + i);
        return d.isValid() ? QString(d.decode(high)) : QString::fromLatin1(high);
    }();
    return table;
}

} // namespace

double TextStyle::advance(const QString &text) const
{
    // A bitmap character takes a full cell whatever its shape, counted in UTF-16 units; font 0 has
    // no cell width and is measured.
    if (!scalable)
        return cellWidth * double(text.size());
    return QFontMetricsF(font).horizontalAdvance(text);
}

bool bitmapCell(char name, int dpi, BitmapCell *cell)
{
    const bool fine = dpi >= 300; // fonts E and H are drawn with more dots on 300 and 600 dpi heads
    switch (name) {
    case 'A':
        *cell = {9, 5, 1};
        return true;
    case 'B':
        *cell = {11, 7, 2};
        return true;
    case 'C':
    case 'D':
        *cell = {18, 10, 2};
        return true;
    case 'E':
        *cell = fine ? BitmapCell {42, 20, 5} : BitmapCell {28, 15, 5};
        return true;
    case 'F':
        *cell = {26, 13, 3};
        return true;
    case 'G':
        *cell = {60, 40, 8};
        return true;
    case 'H':
        *cell = fine ? BitmapCell {34, 22, 8} : BitmapCell {21, 13, 6};
        return true;
    default:
        return false;
    }
}

TextStyle textStyle(char name, int height, int width, int dpi, QString *note)
{
    TextStyle s;
    BitmapCell cell;
    if (bitmapCell(name, dpi, &cell)) {
        // A missing width follows the height's multiple, and a missing height counts as 1. Font D
        // at height 36 without a width gets 2 both ways: a cell 36 high and (10 + 2) * 2 = 24
        // wide, with the baseline at 28.
        const int mh = std::max(1, magnification(height, cell.height));
        int mw = magnification(width, cell.width);
        if (mw == 0)
            mw = height > 0 ? mh : 1;
        s.scalable = false;
        s.cellHeight = cell.height * mh;
        s.cellWidth = (cell.width + cell.gap) * mw;
        // Capitals fill the matrix above its two descender rows.
        s.baseline = std::round(s.cellHeight * 7.0 / 9.0);
        const MonoMetrics &m = monoMetrics();
        // Sizes the face so that its capitals reach from the baseline to the top of the cell:
        // baseline 28 and a cap height of 0.7 give 40 pixels.
        const double pixel = std::max(1.0, s.baseline / m.capHeight);
        s.font = baseFont(bitmapFamily(), name != 'A' && name != 'B');
        s.font.setPixelSize(int(std::lround(pixel)));
        const double glyphWidth = cell.width * mw;
        // Squeezes or widens the glyph to the matrix without its gap, which only cellWidth
        // includes. For 20 dots, an advance of 0.6 and 40 pixels, 100 * 20 / 24 gives 83.
        s.font.setStretch(std::clamp(int(std::lround(100.0 * glyphWidth / (m.advance * pixel))), 1, 4000));
        s.font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        return s;
    }
    if (name != '0' && note)
        *note = QStringLiteral("fonte %1 não residente, usada a fonte 0").arg(QLatin1Char(name));
    const int h = std::clamp(height > 0 ? height : 15, 1, 9600);
    const int w = std::clamp(width > 0 ? width : h, 1, 9600);
    s.cellHeight = h;
    s.font = baseFont(scalableFamily(), true);
    s.font.setPixelSize(h);
    // Equal width and height keep the face's natural width. With a native stretch of 75, height 40
    // and width 20 give 38.
    s.font.setStretch(std::clamp(int(std::lround(nativeStretch() * double(w) / h)), 1, 4000));
    s.baseline = h - QFontMetricsF(s.font).descent();
    return s;
}

QByteArray unescapeHex(const QByteArray &data, char indicator)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // An indicator too near the end to have two characters after it is copied as it stands.
        if (data[i] == indicator && i + 2 < data.size()) {
            const int hi = hexDigit(data[i + 1]);
            const int lo = hexDigit(data[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const int v = hi * 16 + lo;
                out += char(v);
                // Skips the digits, so a decoded byte is never taken for an indicator: with '_',
                // "_5F41" becomes "_41", not "A".
                i += 2;
                continue;
            }
        }
        out += data[i];
    }
    return out;
}

QString decodeText(const QByteArray &bytes, int characterSet)
{
    switch (characterSet) {
    case 28:
        return QString::fromUtf8(bytes);
    case 29:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    case 30:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    case 27: {
        QStringDecoder d("windows-1252");
        return d.isValid() ? QString(d.decode(bytes)) : QString::fromLatin1(bytes);
    }
    default: {
        QString out;
        out.reserve(bytes.size());
        const QString &high = codePage850();
        for (char c : bytes) {
            // Plain char may be signed, and a byte from 128 up would then be negative and miss the
            // table; as uchar, 130 reads entry 2.
            const uchar u = uchar(c);
            out += u < 128 ? QChar(u) : high.at(u - 128);
        }
        return out;
    }
    }
}

} // namespace zpl
