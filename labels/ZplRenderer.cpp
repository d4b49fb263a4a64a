// The ZPL renderer: the printer's state from format to format, and fields, text, boxes, graphics
// and barcodes drawn into one picture per label, with what was skipped.
#include "ZplRenderer.h"

#include "ZplBarcode.h"
#include "ZplGraphic.h"
#include "ZplParser.h"
#include "ZplText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

namespace zpl {

namespace {

// Upper clamp for positions, sizes and label dimensions. Sums of a few such values, as in
// fieldOrigin, stay far inside the range of int.
constexpr int kMaxCoordinate = 32000;
constexpr qsizetype kMaxFieldData = 3072; // the printer's own limit for one field

// Commands that only steer the printer (media, speed, darkness, memory, status): the picture
// does not change, so they are neither drawn nor reported.
const QSet<QByteArray> &noEffect()
{
    // Looked up only after the names that are handled, so adding a drawn command here would not
    // switch it off. Built once, on first use.
    static const QSet<QByteArray> s {"PQ", "PR", "MD", "MM", "MN", "MT", "JU", "JZ", "SZ", "SS", "XB", "JJ", "JT", "SD",
        "TA", "JA", "JS", "JL", "JC", "JD", "JE", "PS", "PL", "PH", "PP", "PF", "JB", "JR", "HS", "HI", "HM", "HH",
        "HB", "HD", "HU", "HZ", "WC", "WD", "WF", "JI", "JW", "KL", "KN", "KP", "MF", "ML", "MP", "MW", "NC", "NI",
        "NN", "NP", "NS", "NT", "PA", "PN", "RO", "SC", "SE", "SL", "SO", "SP", "SQ", "SR", "ST", "SX", "TO", "WR",
        "WS", "ID", "EG", "JF", "JH", "JG", "JP", "JO", "JX"};
    return s;
}

// Reads the number as a double, so "30.7" gives 30 and "1e3" gives 1000. Empty, unreadable or
// infinite text gives the fallback, which is returned unclamped: callers pass -1 or 0 as a mark
// for "not given".
int toInt(const QByteArray &text, int fallback, int lo, int hi)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return fallback;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return fallback;
    return int(std::clamp(v, double(lo), double(hi)));
}

// Only the first character of the trimmed text counts, so "b" and "BLACK" both give 'B'.
char letter(const QByteArray &text, char fallback)
{
    const QByteArray t = text.trimmed().toUpper();
    return t.isEmpty() ? fallback : t[0];
}

// A letter other than Y, in either case, means no; only empty text takes the fallback.
bool yes(const QByteArray &text, bool fallback)
{
    const char c = letter(text, fallback ? 'Y' : 'N');
    return c == 'Y';
}

// An unknown letter gives the fallback just as empty text does. Callers that pass 0 can tell "not
// given" from 'N' and use the ^FW orientation later.
char orientationOf(const QByteArray &text, char fallback)
{
    const char c = letter(text, fallback);
    return (c == 'N' || c == 'R' || c == 'I' || c == 'B') ? c : fallback;
}

// Rotation of a field's own coordinates onto the label, clockwise as ZPL names them.
QTransform rotation(char orientation)
{
    // With y growing downwards, 'R' maps (10, 0) to (0, 10) and (0, 5) to (-5, 0). Results may be
    // negative; place moves the turned box back to the field's origin.
    switch (orientation) {
    case 'R':
        return QTransform(0, 1, -1, 0, 0, 0);
    case 'I':
        return QTransform(-1, 0, 0, -1, 0, 0);
    case 'B':
        return QTransform(0, -1, 1, 0, 0, 0);
    default:
        return QTransform();
    }
}

// Settings that hold from format to format until changed.
struct PrinterState
{
    // The ^CF font, used by fields without ^A and, for its size, by an ^A that names the same font
    // without a height.
    char cfFont = 'A';
    int cfHeight = 9;
    int cfWidth = 5;
    // The ^FW defaults, for fields and barcodes that give no orientation or justification of their
    // own.
    char fwOrientation = 'N';
    int fwJustify = 0;
    // The ^BY values: module width in dots, ratio of wide to narrow, and bar height. The height
    // also sets how far a ^FO QR code drops, and the DataMatrix module size when that is 0.
    int byModule = 2;
    double byRatio = 3.0;
    int byHeight = 10;
    int homeX = 0;
    int homeY = 0;
    int characterSet = 0;
    // Stays -1 until ^PW or ^LL is seen; labelSize then works from the default inches in the
    // options.
    int printWidth = -1;
    int labelLength = -1;
    // This and mirror are applied to the finished picture, so fields are laid out as if unturned.
    char printOrientation = 'N';
    bool mirror = false;
    int labelTop = 0;
    int labelShift = 0;
    bool reverseAll = false;
    // Graphics downloaded with ~DG, by their full name ("R:LOGO.GRF").
    QHash<QString, QImage> graphics;
};

constexpr int kMaxStoredGraphics = 64;

// "LOGO" and "R:LOGO.GRF" name the same stored graphic.
QString graphicName(const QByteArray &text)
{
    // "E:LOGO" becomes "E:LOGO.GRF", while a name with both a drive and an extension is only
    // trimmed and upper-cased. Storing and recalling must both go through here to arrive at the
    // same key.
    QString name = QString::fromLatin1(text.trimmed()).toUpper();
    if (!name.contains(QLatin1Char(':')))
        name.prepend(QStringLiteral("R:"));
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".GRF");
    return name;
}

// ~DG: an ASCII hex graphic kept for ^XG and ^IM during this rendering.
void storeGraphic(PrinterState &printer, const Command &c, const RenderOptions &options, QStringList *warnings)
{
    const QList<QByteArray> p = splitParams(c, 4);
    QStringList notes;
    GraphicLimits limits;
    // maxBytes counts one byte a dot, as while painting; an image with one bit a dot gets an
    // eighth of it.
    limits.maxBytes = std::max<qint64>(1, options.maxBytes / 8);
    const QString name = graphicName(p.value(0));
    const QImage image = decodeGraphic('A', toInt(p.value(1), 0, 0, std::numeric_limits<int>::max()),
        toInt(p.value(2), 0, 0, std::numeric_limits<int>::max()), p.value(3), &notes, limits);
    for (const QString &note : notes)
        warnings->append(QStringLiteral("~DG (posição %1): %2").arg(c.offset).arg(note));
    if (image.isNull())
        return;
    // A name already stored may be replaced even when the table is full.
    if (!printer.graphics.contains(name) && printer.graphics.size() >= kMaxStoredGraphics) {
        warnings->append(QStringLiteral("~DG (posição %1): mais de %2 gráficos; %3 não guardado")
                             .arg(c.offset)
                             .arg(kMaxStoredGraphics)
                             .arg(name));
        return;
    }
    // Stored graphics share the memory of one finished picture.
    qint64 stored = image.sizeInBytes();
    // The graphic about to be replaced is left out of the sum, since its memory is given back.
    for (auto it = printer.graphics.cbegin(); it != printer.graphics.cend(); ++it)
        if (it.key() != name)
            stored += it.value().sizeInBytes();
    if (stored > std::max<qint64>(1, options.maxBytes / 8)) {
        warnings->append(QStringLiteral("~DG (posição %1): gráficos guardados passariam de %2 MB; %3 não guardado")
                             .arg(c.offset)
                             .arg(double(options.maxBytes / 8) / (1 << 20), 0, 'g', 4)
                             .arg(name));
        return;
    }
    printer.graphics.insert(name, image);
}

// Collects what the commands up to ^FS say about one field. Nothing is drawn until flushField,
// which then puts a fresh Field in its place, so no setting carries over to the next field.
struct Field
{
    bool hasOrigin = false;
    bool baseline = false; // ^FT
    bool originFromLast = false;
    int x = 0;
    int y = 0;
    // -1 falls back to the ^FW justification.
    int justify = -1;
    bool hasFont = false;
    char fontName = '0';
    // 0 falls back to the ^FW orientation.
    char fontOrientation = 0;
    // 0 lets fieldStyle take the ^CF size if the fonts match.
    int fontHeight = 0;
    int fontWidth = 0;
    bool block = false; // ^FB
    int blockWidth = 0;
    int blockLines = 1;
    int blockSpacing = 0;
    char blockJustify = 'L';
    int blockIndent = 0;
    bool textBlock = false; // ^TB
    char textBlockOrientation = 0;
    int textBlockWidth = 0;
    int textBlockHeight = 0;
    bool hex = false;
    char hexIndicator = '_';
    bool reverse = false;
    bool hasData = false;
    QByteArray data;
    qsizetype dataOffset = 0;
    bool hasElement = false;
    // A copy of the barcode, graphic or shape command, kept because it is drawn only at ^FS, once
    // the data and the ^FR that may follow it are known.
    Command element;
};

// Draws one format. The caller runs begin, then command for the commands in order, then finish.
// Commands fill m_field or change m_printer, ^FS draws through flushField, and text, shapes,
// graphics and barcodes all reach the picture through place. The result, options and printer state
// are borrowed and must outlive this object; the printer state passes on to the next format.
class LabelRenderer
{
public:
    LabelRenderer(ZplRenderResult &result, const RenderOptions &options, int dpi, PrinterState &printer)
        : m_result(result), m_options(options), m_dpi(dpi), m_printer(printer)
    {
    }

    // The label as ^PW and ^LL (or the default size) describe it, in dots.
    static QSize labelSize(const PrinterState &printer, const RenderOptions &options, int dpi)
    {
        const int w = printer.printWidth > 0
            ? printer.printWidth
            : std::clamp(int(std::lround(options.defaultWidthInches * dpi)), 1, kMaxCoordinate);
        const int h = printer.labelLength > 0
            ? printer.labelLength
            : std::clamp(int(std::lround(options.defaultLengthInches * dpi)), 1, kMaxCoordinate);
        return QSize(w, h);
    }

    // The picture drawn for a label: whole, or cut at the bottom to the dots maxBytes holds.
    static QSize pictureSize(const QSize &label, const RenderOptions &options)
    {
        // With a bound of 1,000,000 and a label of 812 x 1624, the height becomes 1,000,000 / 812
        // = 1231 rows. The width is cut only when a single row passes the bound, and the height
        // never drops below 1.
        const qint64 maxDots = std::max<qint64>(1, options.maxBytes);
        const int w = int(std::min<qint64>(label.width(), maxDots));
        const int h = int(std::clamp<qint64>(maxDots / w, 1, label.height()));
        return QSize(w, h);
    }

    void begin()
    {
        const QSize want = labelSize(m_printer, m_options, m_dpi);
        const QSize size = pictureSize(want, m_options);
        if (size != want)
            warn(QStringLiteral("etiqueta de %1 x %2 pontos passa de %3 MB ao ser desenhada (um byte por ponto): "
                                "cortada em %4 x %5")
                     .arg(want.width())
                     .arg(want.height())
                     .arg(double(m_options.maxBytes) / (1 << 20), 0, 'g', 4)
                     .arg(size.width())
                     .arg(size.height()));
        m_image = QImage(size, QImage::Format_Grayscale8);
        m_image.fill(Qt::white);
        m_painter.begin(&m_image);
        // Without antialiasing the paint stays pure black and white, which toMono relies on: it
        // looks at one bit of each pixel.
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    }

    QImage finish()
    {
        // A last field without ^FS is still drawn.
        if (m_field.hasData || m_field.hasElement)
            flushField();
        m_painter.end();
        QImage out = toMono(m_image);
        if (m_printer.mirror)
            out = out.mirrored(true, false);
        // Mirroring both ways is a turn by 180 degrees. With ^PM as well, the two horizontal flips
        // cancel and only the vertical one remains.
        if (m_printer.printOrientation == 'I')
            out = out.mirrored(true, true);
        const int dpm = int(std::lround(m_dpi / 0.0254));
        out.setDotsPerMeterX(dpm);
        out.setDotsPerMeterY(dpm);
        return out;
    }

    void command(const Command &c)
    {
        // Remembered so that warn can name the command and its position. It points into the
        // caller's list, which must stay alive while the format is drawn.
        m_current = &c;
        const QByteArray &n = c.name;
        // Input that ends inside a two-letter name is reported here; a command cut in its payload
        // still has its full name and goes on to its branch.
        if (c.truncated && n.size() < 2 && n != "A") {
            skip(c, QStringLiteral("comando truncado"));
            return;
        }
        const QList<QByteArray> p = splitParams(c, n == "FD" || n == "FV" || n == "FX" ? 1 : 16);
        if (n == "FO" || n == "FT") {
            m_field.hasOrigin = true;
            m_field.baseline = n == "FT";
            // A ^FT with both coordinates empty continues from m_nextBaseline; one given
            // coordinate is enough to place it, the other then being 0.
            m_field.originFromLast = n == "FT" && p.value(0).trimmed().isEmpty() && p.value(1).trimmed().isEmpty();
            m_field.x = toInt(p.value(0), 0, 0, kMaxCoordinate);
            m_field.y = toInt(p.value(1), 0, 0, kMaxCoordinate);
            m_field.justify = toInt(p.value(2), -1, 0, 2);
        } else if (n == "FD" || n == "FV") {
            // The last data command before ^FS wins, and its bytes stay as typed until fieldBytes
            // reads them.
            m_field.hasData = true;
            m_field.data = c.params;
            m_field.dataOffset = c.offset;
        } else if (n == "SN") {
            // Serialized field: the label shows its starting value.
            m_field.hasData = true;
            m_field.data = p.value(0);
            m_field.dataOffset = c.offset;
        } else if (n == "FS") {
            flushField();
        } else if (n == "FH") {
            // Escapes are resolved only when the field is drawn, so ^FH works before or after ^FD.
            m_field.hex = true;
            const QByteArray t = c.params.trimmed();
            m_field.hexIndicator = t.isEmpty() ? '_' : t[0];
        } else if (n == "FR") {
            m_field.reverse = true;
        } else if (n == "FB") {
            m_field.block = true;
            m_field.blockWidth = toInt(p.value(0), 0, 0, kMaxCoordinate);
            m_field.blockLines = toInt(p.value(1), 1, 1, 9999);
            m_field.blockSpacing = toInt(p.value(2), 0, -9999, 9999);
            const char j = letter(p.value(3), 'L');
            m_field.blockJustify = (j == 'C' || j == 'R' || j == 'J') ? j : 'L';
            m_field.blockIndent = toInt(p.value(4), 0, 0, 9999);
        } else if (n == "TB") {
            m_field.textBlock = true;
            m_field.textBlockOrientation = orientationOf(p.value(0), 0);
            m_field.textBlockWidth = toInt(p.value(1), 0, 0, kMaxCoordinate);
            m_field.textBlockHeight = toInt(p.value(2), 0, 0, kMaxCoordinate);
        } else if (n == "A") {
            fontCommand(c);
        } else if (n == "CF") {
            const char f = letter(p.value(0), m_printer.cfFont);
            m_printer.cfFont = f == '@' ? m_printer.cfFont : f;
            m_printer.cfHeight = toInt(p.value(1), m_printer.cfHeight, 1, kMaxCoordinate);
            // A height without a width sets the width to 0 instead of keeping the old one, so a
            // new height is not paired with a width meant for another size.
            m_printer.cfWidth = p.value(2).trimmed().isEmpty() && !p.value(1).trimmed().isEmpty()
                ? 0
                : toInt(p.value(2), m_printer.cfWidth, 0, kMaxCoordinate);
        } else if (n == "FW") {
            m_printer.fwOrientation = orientationOf(p.value(0), m_printer.fwOrientation);
            m_printer.fwJustify = toInt(p.value(1), m_printer.fwJustify, 0, 2);
        } else if (n == "BY") {
            m_printer.byModule = toInt(p.value(0), m_printer.byModule, 1, 10);
            const QByteArray r = p.value(1).trimmed();
            bool ok = false;
            const double ratio = r.toDouble(&ok);
            // An unreadable ratio keeps the old one; a readable one is held between 2 and 3, which
            // keeps wide elements wider than narrow ones.
            if (ok && std::isfinite(ratio))
                m_printer.byRatio = std::clamp(ratio, 2.0, 3.0);
            m_printer.byHeight = toInt(p.value(2), m_printer.byHeight, 1, kMaxCoordinate);
        } else if (n == "LH") {
            m_printer.homeX = toInt(p.value(0), 0, 0, kMaxCoordinate);
            m_printer.homeY = toInt(p.value(1), 0, 0, kMaxCoordinate);
        } else if (n == "CI") {
            const int set = toInt(p.value(0), 0, 0, 36);
            m_printer.characterSet = set;
            if (set > 13 && set != 27 && set != 28 && set != 29 && set != 30)
                warn(QStringLiteral("^CI%1 não suportado: texto lido na página de código 850").arg(set));
        } else if (n == "LR") {
            m_printer.reverseAll = yes(p.value(0), false);
        } else if (n == "PW" || n == "LL" || n == "PO" || n == "PM" || n == "LT" || n == "LS") {
            // The open step in renderZpl has read these ahead to size the picture; a change here
            // can no longer alter that size.
            applyLabelSetting(m_printer, c);
        } else if (n == "FX") {
            // comment
        } else if (n == "GB" || n == "GC" || n == "GD" || n == "GE" || n == "GF" || n == "BC" || n == "BE" || n == "B3"
            || n == "B2" || n == "BX" || n == "BQ") {
            // Only recorded: drawing waits for ^FS, and a later element command in the same field
            // replaces this one.
            m_field.hasElement = true;
            m_field.element = c;
        } else if (n == "FN" || n == "DF" || n == "XF") {
            skip(c, QStringLiteral("formatos armazenados não são desenhados"));
        } else if (c.prefix == '~' && n == "DG") {
            storeGraphic(m_printer, c, m_options, &m_result.warnings);
        } else if (n == "XG" || n == "IM") {
            m_field.hasElement = true;
            m_field.element = c;
        } else if (noEffect().contains(n)) {
            // printer settings only
        } else if (c.truncated) {
            // A truncated command with a known name has already been handled above with the data
            // it had.
            skip(c, QStringLiteral("comando truncado"));
        } else {
            skip(c, QStringLiteral("comando não suportado"));
        }
    }

    // ^PW, ^LL, ^PO, ^PM, ^LT, ^LS: read before the picture is made, since they shape it.
    static void applyLabelSetting(PrinterState &printer, const Command &c)
    {
        // Static because it also runs before a renderer exists, when renderZpl reads ahead through
        // the format.
        const QList<QByteArray> p = splitParams(c, 4);
        const QByteArray &n = c.name;
        if (n == "PW")
            printer.printWidth = toInt(p.value(0), printer.printWidth, 2, kMaxCoordinate);
        else if (n == "LL")
            printer.labelLength = toInt(p.value(0), printer.labelLength, 1, kMaxCoordinate);
        else if (n == "PO")
            printer.printOrientation = letter(p.value(0), 'N') == 'I' ? 'I' : 'N';
        else if (n == "PM")
            printer.mirror = yes(p.value(0), false);
        else if (n == "LT")
            printer.labelTop = toInt(p.value(0), 0, -120, 120);
        else if (n == "LS")
            printer.labelShift = toInt(p.value(0), 0, -9999, 9999);
    }

private:
    void warn(const QString &text)
    {
        // Without a current command, as in begin, the text goes out with no name or position.
        if (m_current)
            m_result.warnings.append(
                QStringLiteral("%1 (posição %2): %3").arg(m_current->display()).arg(m_current->offset).arg(text));
        else
            m_result.warnings.append(text);
    }

    void skip(const Command &c, const QString &reason) { m_result.skipped.append({c.display(), c.offset, reason}); }

    void fontCommand(const Command &c)
    {
        QByteArray params = c.params;
        // A bare ^A picks the ^CF font and, while the height is still 0, its size too.
        if (params.isEmpty()) {
            m_field.hasFont = true;
            m_field.fontName = m_printer.cfFont;
            return;
        }
        char name = params[0];
        if (name >= 'a' && name <= 'z')
            name = char(name - 'a' + 'A');
        if (name == '@') {
            skip(c, QStringLiteral("fontes carregadas por nome não são desenhadas; usada a fonte 0"));
            name = '0';
        }
        Command rest = c;
        rest.params = params.mid(1);
        // "^A0N,30,30" and "^A0,N,30,30" both occur.
        if (rest.params.startsWith(c.delimiter))
            rest.params = rest.params.mid(1);
        const QList<QByteArray> p = splitParams(rest, 4);
        m_field.hasFont = true;
        m_field.fontName = name;
        m_field.fontOrientation = orientationOf(p.value(0), 0);
        m_field.fontHeight = toInt(p.value(1), 0, 0, kMaxCoordinate);
        m_field.fontWidth = toInt(p.value(2), 0, 0, kMaxCoordinate);
    }

    QPointF fieldOrigin() const
    {
        // m_nextBaseline is already in label dots, so home, ^LT and ^LS must not be added again.
        if (m_field.originFromLast)
            return m_nextBaseline;
        return QPointF(
            m_printer.homeX + m_field.x - m_printer.labelShift, m_printer.homeY + m_field.y + m_printer.labelTop);
    }

    // Draws something laid out in its own coordinates (size, and the point ^FT refers to)
    // at the field's origin and orientation. Returns the transform used.
    QTransform place(char orientation, const QSizeF &size, QPointF anchor, const std::function<void(QPainter &)> &draw)
    {
        // Turns about (0, 0) first and then shifts, so that the anchor, or the corner of the
        // turned box, lands on the origin. For 'R' and a box of 100 x 20 at (50, 60), the turned
        // box spans x from -20 to 0; dx becomes 70 and the field covers x 50 to 70 and y 60 to
        // 160.
        const QTransform rot = rotation(orientation);
        const QPointF origin = fieldOrigin();
        const int justify = m_field.justify >= 0 ? m_field.justify : m_printer.fwJustify;
        QTransform t;
        if (m_field.baseline) {
            // Right justification moves the reference point to the far end of the field before
            // turning, so it follows the field's own direction.
            if (justify == 1)
                anchor.rx() += size.width();
            const QPointF a = rot.map(anchor);
            t = rot * QTransform::fromTranslate(origin.x() - a.x(), origin.y() - a.y());
        } else {
            const QRectF r = rot.mapRect(QRectF(QPointF(0, 0), size));
            // When right-justified, the turned box ends at the origin's x instead of starting
            // there.
            const double dx = justify == 1 ? origin.x() - r.right() : origin.x() - r.left();
            t = rot * QTransform::fromTranslate(dx, origin.y() - r.top());
        }
        const bool reverse = m_field.reverse || m_printer.reverseAll;
        m_painter.save();
        m_painter.setTransform(t);
        // XOR with white flips the dots it covers and XOR with black leaves them alone. That is
        // why the ink turns white and the paper black in reverse: black text under a reversed box
        // comes out white.
        m_painter.setCompositionMode(
            reverse ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
        // Both colours are set just before draw runs, so the callbacks must read them inside draw
        // and not before calling place.
        m_ink = reverse ? QColor(Qt::white) : QColor(Qt::black);
        m_paper = reverse ? QColor(Qt::black) : QColor(Qt::white);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_ink);
        draw(m_painter);
        m_painter.restore();
        return t;
    }

    void flushField()
    {
        // An element wins over plain text: a barcode reads the field's data itself, so the data is
        // not drawn a second time as text.
        if (m_field.hasElement) {
            // A copy, because m_current points to it during the drawing; the pointer is cleared
            // before the copy goes away, so warn never follows a dead one.
            const Command element = m_field.element;
            m_current = &element;
            drawElement(element);
            m_current = nullptr;
        } else if (m_field.hasData) {
            drawText();
        }
        m_field = Field();
    }

    QByteArray fieldBytes()
    {
        QByteArray data = m_field.data;
        // Escapes are resolved before the length cap, so the cap counts the resulting bytes and
        // not the typed ones.
        if (m_field.hex)
            data = unescapeHex(data, m_field.hexIndicator);
        if (data.size() > kMaxFieldData) {
            warn(QStringLiteral("dados do campo cortados em %1 bytes").arg(kMaxFieldData));
            data.truncate(kMaxFieldData);
        }
        return data;
    }

    TextStyle fieldStyle()
    {
        QString note;
        TextStyle s;
        if (m_field.hasFont) {
            int h = m_field.fontHeight, w = m_field.fontWidth;
            // A font named without a size takes the ^CF size when ^CF names the same font.
            if (h == 0 && m_field.fontName == m_printer.cfFont) {
                h = m_printer.cfHeight;
                w = w ? w : m_printer.cfWidth;
            }
            s = textStyle(m_field.fontName, h, w, m_dpi, &note);
        } else {
            s = textStyle(m_printer.cfFont, m_printer.cfHeight, m_printer.cfWidth, m_dpi, &note);
        }
        if (!note.isEmpty())
            warn(note);
        return s;
    }

    // Lines of a ^FB or ^TB block: words wrapped at width (a word wider than the block is
    // broken), "\&" starts a new line.
    QStringList wrap(const QString &text, const TextStyle &style, double width, int indent, bool breaks)
    {
        QStringList paragraphs;
        if (breaks) {
            QString cur;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A doubled backslash gives one, the four characters "\(*)" are dropped, and a
                // backslash before anything else stays in the text as it is.
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
                    const QChar next = text[i + 1];
                    if (next == QLatin1Char('&')) {
                        paragraphs << cur;
                        cur.clear();
                        ++i;
                        continue;
                    }
                    if (next == QLatin1Char('\\')) {
                        cur += next;
                        ++i;
                        continue;
                    }
                    if (text.mid(i, 4) == QLatin1String("\\(*)")) {
                        i += 3;
                        continue;
                    }
                }
                cur += text[i];
            }
            paragraphs << cur;
        } else {
            paragraphs << text;
        }
        QStringList lines;
        for (const QString &para : paragraphs) {
            // Without a width there is nothing to wrap against, and each paragraph stays one line.
            if (width <= 0) {
                lines << para;
                continue;
            }
            // Runs of blanks shrink to one, since empty parts are skipped and words are joined
            // again with a single blank.
            const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QString line;
            if (words.isEmpty())
                lines << QString();
            for (QString word : words) {
                // Each turn leaves the loop, empties line or shortens word, so it comes to an end
                // even when no character fits.
                for (;;) {
                    // lines is empty only while the block's first line is being built; the indent
                    // applies from the second line on, as it does in drawText.
                    const double avail = width - (lines.isEmpty() ? 0 : indent);
                    const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                    if (style.advance(candidate) <= avail) {
                        line = candidate;
                        break;
                    }
                    if (!line.isEmpty()) {
                        lines << line;
                        line.clear();
                        continue;
                    }
                    // A word wider than the block: as many characters as fit (at least one).
                    qsizetype fit = 1;
                    // With 10 dots a character and 35 available, a ten-letter word gives three
                    // lines of 3 letters, and the last letter goes back to normal wrapping.
                    while (fit < word.size() && style.advance(word.left(fit + 1)) <= avail)
                        ++fit;
                    if (fit >= word.size()) {
                        line = word;
                        break;
                    }
                    lines << word.left(fit);
                    word = word.mid(fit);
                }
            }
            if (!line.isEmpty())
                lines << line;
            // Bounds the number of lines to draw; it is tested between paragraphs, so a single
            // long paragraph may pass it.
            if (lines.size() > 10000)
                break;
        }
        return lines;
    }

    void drawText()
    {
        const QByteArray bytes = fieldBytes();
        const QString text = decodeText(bytes, m_printer.characterSet);
        const TextStyle style = fieldStyle();
        char orientation = m_field.fontOrientation ? m_field.fontOrientation : m_printer.fwOrientation;
        if (m_field.textBlock && m_field.textBlockOrientation)
            orientation = m_field.textBlockOrientation;

        auto drawLine = [&style](QPainter &p, const QString &line, double x, double baseline) {
            if (style.scalable) {
                p.drawText(QPointF(x, baseline), line);
                return;
            }
            // Bitmap fonts: each character centred in its cell.
            const QFontMetricsF fm(style.font);
            for (qsizetype i = 0; i < line.size(); ++i) {
                const QString ch = line.mid(i, 1);
                const double adv = fm.horizontalAdvance(ch);
                p.drawText(QPointF(x + i * style.cellWidth + (style.cellWidth - adv) / 2.0, baseline), ch);
            }
        };

        if (!m_field.block && !m_field.textBlock) {
            const double width = style.advance(text);
            const QTransform t
                = place(orientation, QSizeF(width, style.cellHeight), QPointF(0, style.baseline), [&](QPainter &p) {
                      p.setFont(style.font);
                      p.setPen(m_ink);
                      drawLine(p, text, 0, style.baseline);
                  });
            // Recorded in label dots, so a following ^FT without coordinates goes on right behind
            // this text, even when it is turned. Block text does not update it.
            m_nextBaseline = t.map(QPointF(width, style.baseline));
            return;
        }

        const bool fb = m_field.block;
        const double width = fb ? m_field.blockWidth : m_field.textBlockWidth;
        const int indent = fb ? m_field.blockIndent : 0;
        const double step = style.cellHeight + (fb ? m_field.blockSpacing : 0);
        // ^TB has no line count, so it is the number of cells that fit in the height, at least
        // one: height 100 with cells of 30 gives 3.
        int maxLines
            = fb ? m_field.blockLines : std::max(1, int(m_field.textBlockHeight / std::max(1.0, style.cellHeight)));
        QStringList lines = wrap(text, style, width, indent, fb);
        // ^TB drops the lines that do not fit; ^FB keeps them, to be printed over the last one.
        if (!fb && lines.size() > maxLines)
            lines = lines.mid(0, maxLines);
        const char justify = fb ? m_field.blockJustify : 'L';
        // Sized for maxLines and not for the lines present, so the block's place does not depend
        // on its text. With 3 lines, cells of 30 and spacing 5 it is 2 * 35 + 30 = 100.
        const double blockHeight = std::max(style.cellHeight, (maxLines - 1) * step + style.cellHeight);
        // ^FT refers to the baseline of the last allowed line, so text with fewer lines ends above
        // the reference point.
        place(orientation, QSizeF(std::max(width, 1.0), blockHeight),
            QPointF(0, (maxLines - 1) * step + style.baseline), [&](QPainter &p) {
                p.setFont(style.font);
                p.setPen(m_ink);
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    // Text beyond the last line is printed over it.
                    const double baseline = std::min<qsizetype>(i, maxLines - 1) * step + style.baseline;
                    const double x0 = i > 0 ? indent : 0;
                    const double avail = width - x0;
                    const QString &line = lines[i];
                    const double adv = style.advance(line);
                    const bool last = i == lines.size() - 1;
                    // The last line stays left-aligned, and so does a line of one word, which has
                    // no gap to stretch.
                    if (justify == 'J' && !last && width > 0 && line.count(QLatin1Char(' ')) > 0) {
                        const QStringList words = line.split(QLatin1Char(' '));
                        double wordsWidth = 0;
                        for (const QString &w : words)
                            wordsWidth += style.advance(w);
                        // The free width is shared between the gaps: 200 available and words of
                        // 50, 60 and 40 leave 50 for two gaps, 25 each.
                        const double gap = (avail - wordsWidth) / double(words.size() - 1);
                        double x = x0;
                        for (const QString &w : words) {
                            drawLine(p, w, x, baseline);
                            x += style.advance(w) + gap;
                        }
                        continue;
                    }
                    double x = x0;
                    if (width > 0 && justify == 'C')
                        x = x0 + (avail - adv) / 2.0;
                    else if (width > 0 && justify == 'R')
                        x = x0 + avail - adv;
                    drawLine(p, line, x, baseline);
                }
            });
    }

    void drawElement(const Command &c)
    {
        const QByteArray &n = c.name;
        if (n == "GB" || n == "GC" || n == "GE" || n == "GD")
            drawShape(c);
        else if (n == "GF")
            drawGraphicField(c);
        else if (n == "XG" || n == "IM")
            drawStoredGraphic(c);
        else
            drawBarcode(c);
    }

    // ^XG (with magnification) and ^IM (without) draw a graphic downloaded by ~DG.
    void drawStoredGraphic(const Command &c)
    {
        const QList<QByteArray> p = splitParams(c, 3);
        const QString name = graphicName(p.value(0));
        const auto found = m_printer.graphics.constFind(name);
        if (found == m_printer.graphics.constEnd()) {
            warn(QStringLiteral("gráfico %1 não foi carregado com ~DG").arg(name));
            return;
        }
        const int mx = c.name == "XG" ? toInt(p.value(1), 1, 1, 10) : 1;
        const int my = c.name == "XG" ? toInt(p.value(2), 1, 1, 10) : 1;
        // Changing the colour below detaches this copy, so the stored graphic keeps its own
        // colours.
        QImage ink = *found;
        const QSizeF size(double(ink.width()) * mx, double(ink.height()) * my);
        place('N', size, QPointF(0, size.height()), [&](QPainter &painter) {
            // Colour 1 becomes the current ink while colour 0 stays transparent, so in reverse
            // only the graphic's dots flip the picture.
            ink.setColor(1, m_ink.rgba());
            painter.drawImage(QRectF(QPointF(0, 0), size), ink);
        });
    }

    void drawShape(const Command &c)
    {
        const QList<QByteArray> p = splitParams(c, 8);
        const QByteArray &n = c.name;
        QPainterPath path;
        // With the odd-even rule an inner outline added to the path cuts a hole, which turns a
        // solid shape into a border.
        path.setFillRule(Qt::OddEvenFill);
        QSizeF size;
        bool white = false;
        if (n == "GB") {
            // Read first, because the thickness is both the default and the lower bound for width
            // and height: "^GB200,0,4" gives a line of 200 x 4.
            const int t = toInt(p.value(2), 1, 1, kMaxCoordinate);
            const int w = std::max(t, toInt(p.value(0), t, 0, kMaxCoordinate));
            const int h = std::max(t, toInt(p.value(1), t, 0, kMaxCoordinate));
            white = letter(p.value(3), 'B') == 'W';
            const int rounding = toInt(p.value(4), 0, 0, 8);
            // Degree 8 on a box of 100 x 60 gives 8 * 60 / 16 = 30, half of the shorter side, so
            // the short ends become fully round.
            const double radius = rounding * std::min(w, h) / 16.0;
            path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
            // When the borders of opposite sides meet or overlap, no hole is added and the box is
            // solid.
            if (2 * t < std::min(w, h)) {
                const double inner = std::max(0.0, radius - t);
                path.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), inner, inner);
            }
            size = QSizeF(w, h);
        } else if (n == "GC" || n == "GE") {
            int w, h, t;
            if (n == "GC") {
                w = h = toInt(p.value(0), 3, 3, 4095);
                t = toInt(p.value(1), 1, 1, 4095);
                white = letter(p.value(2), 'B') == 'W';
            } else {
                t = toInt(p.value(2), 1, 1, 4095);
                w = toInt(p.value(0), t, 3, 4095);
                h = toInt(p.value(1), t, 3, 4095);
                white = letter(p.value(3), 'B') == 'W';
            }
            path.addEllipse(QRectF(0, 0, w, h));
            if (2 * t < std::min(w, h))
                path.addEllipse(QRectF(t, t, w - 2 * t, h - 2 * t));
            size = QSizeF(w, h);
        } else { // GD
            const int t = toInt(p.value(2), 1, 1, kMaxCoordinate);
            const int w = std::max(t, toInt(p.value(0), t, 3, kMaxCoordinate));
            const int h = std::max(t, toInt(p.value(1), t, 3, kMaxCoordinate));
            white = letter(p.value(3), 'B') == 'W';
            const char o = letter(p.value(4), 'R');
            // A parallelogram whose ends are t wide measured along x, not across the stroke.
            QPolygonF poly;
            if (o == 'L' || o == '\\')
                poly << QPointF(0, 0) << QPointF(t, 0) << QPointF(w, h) << QPointF(w - t, h);
            else
                poly << QPointF(0, h) << QPointF(t, h) << QPointF(w, 0) << QPointF(w - t, 0);
            path.addPolygon(poly);
            path.closeSubpath();
            size = QSizeF(w, h);
        }
        // Shapes are never rotated; ^FT places their lower left corner.
        place('N', size, QPointF(0, size.height()), [&](QPainter &painter) {
            // White shapes take the paper colour, which in reverse is black and so leaves the
            // picture unchanged under XOR.
            painter.setBrush(white ? m_paper : m_ink);
            painter.drawPath(path);
        });
    }

    void drawGraphicField(const Command &c)
    {
        // Five parts at most, so that delimiters inside the payload stay in the fifth.
        const QList<QByteArray> p = splitParams(c, 5);
        const char format = letter(p.value(0), 'A');
        const qint64 total = toInt(p.value(2), 0, 0, std::numeric_limits<int>::max());
        const qint64 perRow = toInt(p.value(3), 0, 0, std::numeric_limits<int>::max());
        if (format == 'C') {
            skip(c, QStringLiteral("^GF em binário compactado não é desenhado"));
            return;
        }
        QStringList notes;
        GraphicLimits limits;
        limits.maxBytes = std::max<qint64>(1, m_options.maxBytes / 8);
        QByteArray data = p.value(4);
        // Binary data ends at its own declared byte count; the ASCII form is bounded by the
        // decoder instead.
        if (format == 'B')
            data = data.left(
                qsizetype(std::min<qint64>(data.size(), toInt(p.value(1), 0, 0, std::numeric_limits<int>::max()))));
        const QImage graphic = decodeGraphic(format == 'B' ? 'B' : 'A', total, perRow, data, &notes, limits);
        for (const QString &note : notes)
            warn(note);
        if (graphic.isNull())
            return;
        QImage ink = graphic;
        place('N', QSizeF(ink.width(), ink.height()), QPointF(0, ink.height()), [&](QPainter &painter) {
            ink.setColor(1, m_ink.rgba());
            painter.drawImage(QPointF(0, 0), ink);
        });
    }

    // Interpretation line under or over a barcode: the printers grow it with the ^BY module
    // width, font A magnified once per dot of the module (cell height and width in dots).
    TextStyle interpretationStyle(int module)
    {
        static constexpr int kCells[10][2]
            = {{9, 5}, {18, 10}, {27, 15}, {36, 20}, {45, 25}, {54, 30}, {63, 35}, {72, 40}, {81, 45}, {90, 50}};
        // Clamped before indexing; module 2 picks cells 18 high and 10 wide.
        const auto &cell = kCells[std::clamp(module, 1, 10) - 1];
        return textStyle('A', cell[0], cell[1], m_dpi);
    }

    void drawBarcode(const Command &c)
    {
        if (!m_field.hasData) {
            warn(QStringLiteral("código de barras sem dados"));
            return;
        }
        const QByteArray data = fieldBytes();
        const QList<QByteArray> p = splitParams(c, 10);
        const QByteArray &n = c.name;
        const char orientation = orientationOf(p.value(0), m_printer.fwOrientation);
        QString error;
        if (n == "BX" || n == "BQ") {
            drawMatrix(c, p, data, orientation);
            return;
        }
        LinearSymbol symbol;
        int height = m_printer.byHeight;
        bool interpretation = true, above = false, ok = false;
        if (n == "BC") {
            height = toInt(p.value(1), m_printer.byHeight, 1, kMaxCoordinate);
            interpretation = yes(p.value(2), true);
            above = yes(p.value(3), false);
            const bool check = yes(p.value(4), false);
            char mode = letter(p.value(5), 'N');
            // Unknown modes become 'N', the one that reads invocation codes in the data.
            if (mode != 'U' && mode != 'A' && mode != 'D')
                mode = 'N';
            ok = code128(data, mode, check, &symbol, &error);
        } else if (n == "BE") {
            height = toInt(p.value(1), m_printer.byHeight, 1, kMaxCoordinate);
            interpretation = yes(p.value(2), true);
            above = yes(p.value(3), false);
            ok = ean13(data, &symbol, &error);
        } else if (n == "B3") {
            // In ^B3 the check digit comes right after the orientation, which moves the other
            // parameters one place along.
            const bool check = yes(p.value(1), false);
            height = toInt(p.value(2), m_printer.byHeight, 1, kMaxCoordinate);
            interpretation = yes(p.value(3), true);
            above = yes(p.value(4), false);
            ok = code39(data, check, &symbol, &error);
        } else { // B2
            height = toInt(p.value(1), m_printer.byHeight, 1, kMaxCoordinate);
            interpretation = yes(p.value(2), true);
            above = yes(p.value(3), false);
            const bool check = yes(p.value(4), false);
            ok = interleaved2of5(data, check, &symbol, &error);
        }
        if (!ok) {
            warn(QStringLiteral("dados rejeitados pelo código de barras: %1").arg(error));
            return;
        }
        const int module = m_printer.byModule;
        // Module 2 and ratio 2.5 give a wide element of 5 dots; the max keeps it at least one dot
        // wider than a narrow one.
        const int wide = std::max(module + 1, int(std::lround(module * m_printer.byRatio)));
        double width = 0;
        // Must add up the same widths as the drawing loop below, since place aligns the symbol by
        // this total.
        for (quint8 e : symbol.elements)
            width += symbol.twoWidths ? (e > 1 ? wide : module) : double(e) * module;
        const TextStyle textStyle = interpretationStyle(module);
        const double gap = std::max(2, module);
        const double textHeight = interpretation ? textStyle.cellHeight + gap : 0;
        const double barsTop = above ? textHeight : 0;
        const bool ean = !symbol.guards.isEmpty();
        // Guard bars reach half a cell down beside the digits, so they are lengthened only when
        // the text is printed under the bars.
        const double guardDrop = ean && interpretation && !above ? textStyle.cellHeight / 2.0 : 0;
        const QSizeF size(width, height + textHeight);
        // ^FT stands on the foot of the bars, not on that of the text under them.
        place(orientation, size, QPointF(0, barsTop + height), [&](QPainter &painter) {
            double x = 0;
            int moduleIndex = 0;
            for (size_t i = 0; i < symbol.elements.size(); ++i) {
                const quint8 e = symbol.elements[i];
                const double w = symbol.twoWidths ? (e > 1 ? wide : module) : double(e) * module;
                if (i % 2 == 0) {
                    double h = height;
                    for (const auto &[from, to] : symbol.guards)
                        if (moduleIndex >= from && moduleIndex < to)
                            h += guardDrop;
                    painter.fillRect(QRectF(x, barsTop, w, h), m_ink);
                }
                x += w;
                // Guards are ranges of modules, not of dots or elements, so the count runs on over
                // the spaces too.
                moduleIndex += e;
            }
            if (!interpretation)
                return;
            painter.setFont(textStyle.font);
            painter.setPen(m_ink);
            const double baseline = above ? textStyle.baseline : height + gap + textStyle.baseline;
            if (ean && symbol.text.size() == 13) {
                // First digit left of the bars, then six under each half.
                const QString first = symbol.text.left(1);
                // Drawn at a negative x, outside the size given to place, so it does not shift the
                // bars.
                painter.drawText(QPointF(-textStyle.advance(first) - module, baseline), first);
                const QString left = symbol.text.mid(1, 6), right = symbol.text.mid(7, 6);
                // The left half spans 42 modules after the 3 of the start guard; 3 + 42 and 5 for
                // the centre guard put the right half at module 50.
                painter.drawText(QPointF(module * 3 + (module * 42 - textStyle.advance(left)) / 2.0, baseline), left);
                painter.drawText(
                    QPointF(module * 50 + (module * 42 - textStyle.advance(right)) / 2.0, baseline), right);
                return;
            }
            const double adv = textStyle.advance(symbol.text);
            double tx = (width - adv) / 2.0;
            for (qsizetype i = 0; i < symbol.text.size(); ++i) {
                const QString ch = symbol.text.mid(i, 1);
                const double chAdv = QFontMetricsF(textStyle.font).horizontalAdvance(ch);
                painter.drawText(QPointF(tx + (textStyle.cellWidth - chAdv) / 2.0, baseline), ch);
                tx += textStyle.cellWidth;
            }
        });
    }

    void drawMatrix(const Command &c, const QList<QByteArray> &p, const QByteArray &fieldData, char orientation)
    {
        MatrixSymbol symbol;
        QString error;
        bool ok = false;
        int module = 0;
        if (c.name == "BQ") {
            // ^FD carries the error correction level and input mode first: "QA,data", "LM,Bdata".
            const int model = toInt(p.value(1), 2, 1, 2);
            if (model == 1)
                warn(QStringLiteral("QR modelo 1 desenhado como modelo 2"));
            // The default grows with the resolution: 2 at 203 dpi, 3 at 300 and 6 at 600.
            const int defaultMagnification = m_dpi >= 600 ? 6 : m_dpi >= 300 ? 3 : m_dpi >= 200 ? 2 : 1;
            module = toInt(p.value(2), defaultMagnification, 1, 100);
            char ecc = letter(p.value(3), 'Q');
            QByteArray data = fieldData;
            // A valid head such as "QA," overrides the level from ^BQ and is cut off before
            // encoding.
            const QByteArray head = data.left(3).toUpper();
            if (head.size() == 3 && QByteArray("HQML").contains(head[0]) && (head[1] == 'A' || head[1] == 'M')
                && head[2] == ',') {
                ecc = head[0];
                data = data.mid(3);
                if (head[1] == 'M' && !data.isEmpty()) {
                    const char kind = char(toupper(data[0]));
                    // "LM,B0005hello" has lost its head by now; "0005" then gives a length of 5
                    // and "hello" is encoded. An unreadable length takes everything that is left.
                    if (kind == 'B' && data.size() >= 5)
                        data = data.mid(5, toInt(data.mid(1, 4), int(data.size()), 0, int(data.size())));
                    else if (kind == 'N' || kind == 'A' || kind == 'K')
                        data = data.mid(1);
                }
            } else {
                warn(QStringLiteral("dados do QR sem nível de correção e modo (\"QA,\"); lidos como texto"));
            }
            // The level may have come from ^BQ unchecked, so anything else turns into 'Q' before
            // qrCode sees it.
            if (!QByteArray("HQML").contains(ecc))
                ecc = 'Q';
            ok = qrCode(data, ecc, &symbol, &error);
        } else {
            // ^BX: module size, quality (ECC 200 only), escape character for FNC1 ("_1").
            module = toInt(p.value(1), 0, 0, kMaxCoordinate);
            const int quality = toInt(p.value(2), 0, 0, 200);
            if (quality != 200 && !p.value(2).trimmed().isEmpty())
                warn(QStringLiteral("DataMatrix ECC %1 desenhado como ECC 200").arg(quality));
            const QByteArray escapeParam = p.value(6);
            const char escape = escapeParam.isEmpty() ? '~' : escapeParam[0];
            QByteArray data;
            // FNC1 stays where the data puts it: first for GS1, then after any element the
            // template separates, fixed-length or not.
            QList<qsizetype> fnc1;
            for (qsizetype i = 0; i < fieldData.size(); ++i) {
                const char ch = fieldData[i];
                // An escape character that forms no known sequence, or ends the data, is kept as
                // an ordinary byte.
                if (ch == escape && i + 1 < fieldData.size()) {
                    const char next = fieldData[i + 1];
                    if (next == '1') {
                        // The position is counted in the data built so far: with '~' as the
                        // escape, "~10112~134" gives "011234" with FNC1 at 0 and 4.
                        fnc1.append(data.size());
                        ++i;
                        continue;
                    }
                    if (next == escape) {
                        data += escape;
                        ++i;
                        continue;
                    }
                    if ((next == 'd' || next == 'D') && i + 4 < fieldData.size()) {
                        bool digits = true;
                        for (int k = 2; k <= 4; ++k)
                            digits = digits && fieldData[i + k] >= '0' && fieldData[i + k] <= '9';
                        if (digits) {
                            // "~d065" adds the single byte 65; the mask keeps only the low eight
                            // bits of a number above 255.
                            data += char(fieldData.mid(i + 2, 3).toInt() & 0xff);
                            i += 4;
                            continue;
                        }
                    }
                }
                data += ch;
            }
            ok = dataMatrix(data, fnc1, &symbol, &error);
            // A module size of 0, or none, is derived from the ^BY height: 100 dots over 24 rows
            // give 4, and the result is at least 1.
            if (ok && module == 0)
                module = std::max(1, m_printer.byHeight / std::max(1, symbol.rows));
        }
        if (!ok) {
            warn(QStringLiteral("dados rejeitados pelo código de barras: %1").arg(error));
            return;
        }
        // The printers put a QR code placed by ^FO lower by the ^BY bar height (10 dots unless
        // set); by ^FT it stands on its baseline like any other field.
        if (c.name == "BQ" && !m_field.baseline)
            m_field.y += m_printer.byHeight;
        const QSizeF size(double(symbol.cols) * module, double(symbol.rows) * module);
        place(orientation, size, QPointF(0, size.height()), [&](QPainter &painter) {
            for (int r = 0; r < symbol.rows; ++r) {
                int c0 = 0;
                while (c0 < symbol.cols) {
                    if (!symbol.at(r, c0)) {
                        ++c0;
                        continue;
                    }
                    // Dark modules side by side are painted as one rectangle, which cuts down the
                    // number of fills.
                    int c1 = c0;
                    while (c1 < symbol.cols && symbol.at(r, c1))
                        ++c1;
                    painter.fillRect(
                        QRectF(double(c0) * module, double(r) * module, double(c1 - c0) * module, module), m_ink);
                    c0 = c1;
                }
            }
        });
    }

    // Black and white dots, one bit each. The paint holds no other colours, so one bit of the
    // green channel (16-bit pixels) tells them apart; eight pixels make a byte without branches.
    static QImage toMono(const QImage &rgb)
    {
        // Index 1 is black, so a bit is the inverted top bit of the grey value: 255 gives 0 and 0
        // gives 1.
        QImage out(rgb.width(), rgb.height(), QImage::Format_Mono);
        out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        const int width = rgb.width();
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar *src = rgb.constScanLine(y);
            uchar *dst = out.scanLine(y);
            int x = 0;
            // The leftmost dot goes into the highest bit: one black, six white and one black make
            // 0x81.
            for (; x + 8 <= width; x += 8) {
                uint byte = 0;
                for (int k = 0; k < 8; ++k)
                    byte |= ((~uint(src[x + k]) >> 7) & 1u) << (7 - k);
                dst[x >> 3] = uchar(byte);
            }
            // When the width is no multiple of eight, the unused low bits of the last byte stay 0.
            if (x < width) {
                uint byte = 0;
                for (int k = 0; x + k < width; ++k)
                    byte |= ((~uint(src[x + k]) >> 7) & 1u) << (7 - k);
                dst[x >> 3] = uchar(byte);
            }
        }
        return out;
    }

    ZplRenderResult &m_result;
    const RenderOptions &m_options;
    int m_dpi;
    PrinterState &m_printer;
    QImage m_image;
    QPainter m_painter;
    Field m_field;
    // Where the last text field without a block ended, in label dots. It starts at (0, 0) for each
    // format.
    QPointF m_nextBaseline;
    QColor m_ink = Qt::black;
    QColor m_paper = Qt::white;
    const Command *m_current = nullptr;
};

} // namespace

// Splits the input once, then walks the commands, opening a LabelRenderer at ^XA and closing it at
// ^XZ. PrinterState is made here and lives for the whole call, so settings and ~DG graphics carry
// over between formats. Problems in the input end up in warnings and skipped, and the rest is
// still drawn.
ZplRenderResult renderZpl(const QByteArray &zpl, int dpi, const RenderOptions &options)
{
    ZplRenderResult result;
    if (dpi < 100 || dpi > 1200) {
        result.warnings.append(QStringLiteral("resolução de %1 dpi fora de 100 a 1200; usados 203 dpi").arg(dpi));
        dpi = 203;
    }
    const QList<Command> commands = tokenize(zpl);
    PrinterState printer;
    bool hasStart = false;
    // Looked up in advance: without any ^XA, the first format command opens a format by itself.
    for (const Command &c : commands)
        hasStart = hasStart || (c.isFormat() && c.name == "XA");

    std::unique_ptr<LabelRenderer> label;
    int formats = 0;
    int notDrawn = 0; // formats whose pictures would pass the memory bound
    qint64 picturesBytes = 0;
    // Leaves label null for a format beyond maxLabels or the memory bound; the main loop then
    // passes over its commands.
    auto open = [&](qsizetype from) {
        ++formats;
        if (formats > options.maxLabels)
            return;
        // Label size, orientation and shifts hold for the whole format wherever they are.
        for (qsizetype k = from; k < commands.size(); ++k) {
            const Command &c = commands[k];
            // The test k != from lets the scan pass the ^XA it starts on and still stop at the
            // next one, for a format without ^XZ.
            if (c.isFormat() && (c.name == "XZ" || (c.name == "XA" && k != from)))
                break;
            if (c.isFormat()
                && (c.name == "PW" || c.name == "LL" || c.name == "PO" || c.name == "PM" || c.name == "LT"
                    || c.name == "LS"))
                LabelRenderer::applyLabelSetting(printer, c);
        }
        const QSize picture = LabelRenderer::pictureSize(LabelRenderer::labelSize(printer, options, dpi), options);
        const qint64 bytes = qint64(picture.width()) * picture.height() / 8;
        // The first picture is made even if it alone passes the bound, so there is something to
        // return. The sum counts packed bytes of eight dots each.
        if (!result.labels.isEmpty() && picturesBytes + bytes > options.maxBytes) {
            ++notDrawn;
            return;
        }
        picturesBytes += bytes;
        label = std::make_unique<LabelRenderer>(result, options, dpi, printer);
        label->begin();
    };
    bool inFormat = false;
    // Clears inFormat even when label is null, so a format that was not drawn ends like the
    // others.
    auto close = [&] {
        if (label)
            result.labels.append(label->finish());
        label.reset();
        inFormat = false;
    };

    for (qsizetype k = 0; k < commands.size(); ++k) {
        const Command &c = commands[k];
        if (c.isFormat() && c.name == "XA") {
            if (inFormat) {
                result.warnings.append(QStringLiteral("^XA (posição %1): formato anterior sem ^XZ").arg(c.offset));
                close();
            }
            inFormat = true;
            open(k);
            continue;
        }
        if (c.isFormat() && c.name == "XZ") {
            if (inFormat)
                close();
            continue;
        }
        if (!inFormat) {
            if (c.isFormat() && !hasStart) {
                result.warnings.append(QStringLiteral("texto sem ^XA: lido como um formato"));
                inFormat = true;
                // No continue here: the command that opened the format must still be handled by it
                // below.
                open(k);
            } else if (c.isFormat()) {
                result.skipped.append({c.display(), c.offset, QStringLiteral("fora de ^XA...^XZ")});
                continue;
            } else {
                // Graphics may be downloaded between formats, and no renderer is open there to
                // store them.
                if (c.name == "DG")
                    storeGraphic(printer, c, options, &result.warnings);
                else if (!noEffect().contains(c.name))
                    result.skipped.append({c.display(), c.offset, QStringLiteral("comando não suportado")});
                continue;
            }
        }
        if (label)
            label->command(c);
    }
    if (inFormat) {
        result.warnings.append(QStringLiteral("formato sem ^XZ no fim do texto"));
        close();
    }
    if (formats > options.maxLabels)
        result.warnings.append(
            QStringLiteral("%1 formatos; só os %2 primeiros desenhados").arg(formats).arg(options.maxLabels));
    if (notDrawn > 0)
        result.warnings.append(QStringLiteral("formatos não desenhados: %1 (as figuras passariam de %2 MB)")
                                   .arg(notDrawn)
                                   .arg(double(options.maxBytes) / (1 << 20), 0, 'g', 4));
    if (result.labels.isEmpty()) {
        // With no format drawn, open(0) makes a blank label in the size ^PW and ^LL give, reading
        // ahead from the first command.
        result.warnings.append(QStringLiteral("nenhum formato ^XA...^XZ: etiqueta em branco"));
        open(0);
        if (label)
            result.labels.append(label->finish());
        label.reset();
    }
    return result;
}

} // namespace zpl
