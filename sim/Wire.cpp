// Line controllers' texts for the simulator: building reading strings and "Aplipack" messages,
// splitting the station's replies, the Windows-1252 code page and escapes.
#include "Wire.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <stdexcept>

namespace sim {

namespace {

// Turns a Box into message text, cuts received text into single replies, and converts between
// Windows-1252 bytes, printable text and escapes. The field helpers throw std::invalid_argument
// through invalid() rather than produce a field of the wrong width. Both Aplipack builders append
// the same tail, so they differ only in their first ten characters. The spare, temperature and
// line type texts are inserted as given, so their widths are up to the caller.
[[noreturn]] void invalid(const QString &what)
{
    throw std::invalid_argument(what.toStdString());
}

// Accepts ASCII digits only. Empty text is refused, so that digits() does not pad a missing code
// into zeros.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A number in exactly `width` digits: zero-padded, or stripped of surplus leading zeros.
QString digits(const QString &text, int width, const char *field)
{
    // With width 6, "42" becomes "000042" and "000012345" becomes "012345", while "1234567" has no
    // zero to lose and is refused.
    QString n = text;
    while (n.size() > width && n.startsWith(u'0'))
        n.remove(0, 1);
    if (!allDigits(n) || n.size() > width)
        invalid(QStringLiteral("%1 \"%2\" is not a number of at most %3 digits")
                    .arg(QLatin1String(field), text)
                    .arg(width));
    return n.rightJustified(width, u'0');
}

QString pieces(int n)
{
    if (n < 0 || n > 99)
        invalid(QStringLiteral("pieces %1 do not fit in 2 digits").arg(n));
    return QString::number(n).rightJustified(2, u'0');
}

QString aplipackTail(const Box &box)
{
    return digits(box.productCode, 6, "product code") + box.spare + pieces(box.pieces) + u' '
        + aplipackWeight(box.grams);
}

} // namespace

QString readingString(const Box &box)
{
    if (box.grams < 0)
        invalid(QStringLiteral("negative weight"));
    // The weight is not padded: 850 g ends the string as "%850g".
    return digits(box.productCode, 9, "product code") + digits(box.preLabel, 10, "pre-label serial") + box.temperature
        + box.lineType + box.spare + pieces(box.pieces) + u'%' + QString::number(box.grams) + u'g';
}

QString aplipackMessage(const Box &box)
{
    // Positions 1-2 and 10 are not read by the station; they must not be blanks at the ends,
    // which the station trims away.
    if (box.preLabel.size() != 7 || box.preLabel.contains(u' '))
        invalid(QStringLiteral("pre-label id \"%1\" must have 7 characters and no blank").arg(box.preLabel));
    return QStringLiteral("00") + box.preLabel + u' ' + aplipackTail(box);
}

QString aplipackNoReadMessage(const Box &box)
{
    // These ten characters replace "00", the 7-character id and the blank, so the tail starts at
    // the same position in both messages.
    return QStringLiteral("00NO LEIDO") + aplipackTail(box);
}

QString aplipackWeight(int grams)
{
    if (grams < 0)
        invalid(QStringLiteral("negative weight"));
    // Integer rounding: 20.355 kg must not depend on how a double happens to hold it.
    for (int decimals = 3, unit = 1; decimals >= 1; --decimals, unit *= 10) {
        // Each pass drops one decimal until the text has 5 characters: 1234 g gives "1.234"; 20355
        // g is too long as "20.355" and becomes "20.36"; 99995 g rounds to "100.00", still too
        // long, and ends as "100.0". From 999950 g on, nothing fits.
        const qint64 scaled = (qint64(grams) + unit / 2) / unit;
        int scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const QString text
            = QString::number(scaled / scale) + u'.' + QString::number(scaled % scale).rightJustified(decimals, u'0');
        if (text.size() == 5)
            return text;
    }
    invalid(QStringLiteral("weight %1 g does not fit in 5 characters").arg(grams));
}

namespace {
const QString kErrorReplyStart = kReplyErrorPrefix + QStringLiteral("ERROR_");
}

QStringList splitReplies(const QString &burst)
{
    QStringList replies;
    qsizetype start = 0;
    // Starts at 1, since a reply beginning at 0 needs no cut before it. Text ahead of the first
    // recognised start becomes a reply of its own, and an empty burst gives an empty list.
    for (qsizetype i = 1; i < burst.size(); ++i) {
        const QStringView rest = QStringView(burst).mid(i);
        if (rest.startsWith(kReplyOk) || rest.startsWith(kErrorReplyStart)) {
            replies << burst.mid(start, i - start);
            start = i;
        }
    }
    if (start < burst.size())
        replies << burst.mid(start);
    return replies;
}

QByteArray toWindows1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

QString fromWindows1252(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder(bytes);
}

// Control characters become escapes, such as \x02 for byte 2, and a backslash is doubled so that
// it cannot be mistaken for the start of one.
QString printable(const QByteArray &bytes)
{
    QString out;
    for (QChar c : fromWindows1252(bytes)) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Expects i on the backslash and leaves it on the escape's last character, so a caller's loop can
// simply step on. For \x0D, *byte is 13 and *character stays untouched; for the other escapes
// *byte is -1. On failure, including a backslash at the end of the text, i has still moved by one.
bool decodeEscape(const QString &text, qsizetype &i, QChar *character, int *byte)
{
    const auto hex = [](QChar c) {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - '0';
        if (c >= u'a' && c <= u'f')
            return c.unicode() - 'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c.unicode() - 'A' + 10;
        return -1;
    };
    const QChar e = i + 1 < text.size() ? text[i + 1] : QChar();
    ++i;
    *byte = -1;
    if (e == u'r')
        *character = u'\r';
    else if (e == u'n')
        *character = u'\n';
    else if (e == u't')
        *character = u'\t';
    else if (e == u'\\')
        *character = u'\\';
    else if (e == u'x' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
        *byte = hex(text[i + 1]) * 16 + hex(text[i + 2]);
        i += 2;
    } else {
        return false;
    }
    return true;
}

} // namespace sim
