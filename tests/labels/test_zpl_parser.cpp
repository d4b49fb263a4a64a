// How ZPL text splits into commands and how graphic field payloads decode.
#include "ZplGraphic.h"
#include "ZplParser.h"

#include <gtest/gtest.h>
#include <zlib.h>

using zpl::Command;

namespace {

// Flattens the commands into one comparable string, each as name[params]@offset, with ! before the
// @ when truncated. Percent encoding makes unprintable bytes visible, such as %00 for a zero byte,
// while the listed ZPL punctuation stays readable; a plus sign becomes %2B.
QString describe(const QList<Command> &commands)
{
    QStringList parts;
    for (const Command &c : commands)
        parts << c.display() + QLatin1Char('[') + QString::fromLatin1(c.params.toPercentEncoding(" ,;:^~_"))
                + QLatin1Char(']') + (c.truncated ? QStringLiteral("!") : QString()) + QLatin1Char('@')
                + QString::number(c.offset);
    return parts.join(QLatin1Char(' '));
}

struct SplitCase
{
    const char *name;
    // A QByteArray, so that input can hold zero bytes; such a case passes its length explicitly,
    // because a plain literal would end at the first zero.
    QByteArray zpl;
    const char *expected;
};

class Tokenize : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(Tokenize, SplitsCommands)
{
    EXPECT_EQ(describe(zpl::tokenize(GetParam().zpl)).toStdString(), GetParam().expected);
}

// Offsets count bytes of the raw input, line ends included: in the lower-case row ^fo starts at 5,
// after ^xa and two line-end bytes. In prefix_change, ^CC takes the plus at byte 3, so the next
// command starts at 4 and the final ^XZ is only parameter text of +XZ. In the binary row the
// 11-byte header is followed by 3 counted data bytes, so their ^ and ~ start no command and ^FS is
// found at 14. Each name becomes part of a test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Zpl, Tokenize,
    ::testing::Values(
        SplitCase {"plain", "^XA^FO10,20^FDHi^FS^XZ", "^XA[]@0 ^FO[10,20]@3 ^FD[Hi]@11 ^FS[]@16 ^XZ[]@19"},
        SplitCase {
            "line_ends_and_lower_case", "^xa\r\n^fo1,2\r\n^fdA\r\nB^fs", "^XA[]@0 ^FO[1,2]@5 ^FD[AB]@13 ^FS[]@20"},
        SplitCase {"font_takes_one_letter", "^A0N,30,20^ADR", "^A[0N,30,20]@0 ^A[DR]@10"},
        SplitCase {"tilde_in_field_data_is_text", "^FDa~b^FS~SD20", "^FD[a~b]@0 ^FS[]@6 ~SD[20]@9"},
        SplitCase {"tilde_ends_other_commands", "^FO1,2~JA", "^FO[1,2]@0 ~JA[]@6"},
        SplitCase {"prefix_change", "^CC++XA+FO5,5+XZ^XZ", "^CC[%2B]@0 ^XA[]@4 ^FO[5,5]@7 ^XZ[^XZ]@13"},
        SplitCase {"delimiter_change", "^CD;^FO1;2", "^CD[;]@0 ^FO[1;2]@4"},
        SplitCase {
            "binary_graphic_keeps_its_bytes", QByteArray("^GFB,3,3,1,^\x00~^FS", 17), "^GF[B,3,3,1,^%00~]@0 ^FS[]@14"},
        SplitCase {"binary_graphic_cut_short", "^GFB,9,9,1,ab", "^GF[B,9,9,1,ab]!@0"},
        SplitCase {"truncated_name", "^XA^F", "^XA[]@0 ^F[]!@3"}, SplitCase {"lone_prefix", "^XA^", "^XA[]@0 ^[]!@3"},
        SplitCase {"stray_text_dropped", "hello ^XA world", "^XA[ world]@6"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZplParams, SplitKeepsTheRestInTheLastPart)
{
    Command c;
    c.params = "1,2,3,4";
    // The limit counts parts, not splits: with 2, the second part keeps its remaining commas.
    EXPECT_EQ(zpl::splitParams(c, 2), (QList<QByteArray> {"1", "2,3,4"}));
    EXPECT_EQ(zpl::splitParams(c), (QList<QByteArray> {"1", "2", "3", "4"}));
    c.params.clear();
    // Empty parameters give one empty part, not an empty list.
    EXPECT_EQ(zpl::splitParams(c), QList<QByteArray> {QByteArray()});
}

// Rows of a decoded graphic as hex text, one row per entry.
QStringList rows(const QImage &image, int bytesPerRow)
{
    QStringList out;
    // Only bytesPerRow bytes are read from each scan line, because QImage pads its lines to a
    // multiple of four bytes and the padding is not part of the graphic.
    for (int y = 0; y < image.height(); ++y)
        out << QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), bytesPerRow).toHex().toUpper());
    return out;
}

struct GraphicCase
{
    const char *name;
    char format;
    // Declared size in bytes; divided by perRow it gives the expected number of rows, whatever the
    // length of the data.
    int total;
    int perRow;
    QByteArray data;
    QStringList expected;
    const char *warning; // part of the expected warning, or empty
};

class Graphic : public ::testing::TestWithParam<GraphicCase>
{
};

TEST_P(Graphic, Decodes)
{
    const GraphicCase &g = GetParam();
    QStringList warnings;
    const QImage image = zpl::decodeGraphic(g.format, g.total, g.perRow, g.data, &warnings);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(rows(image, g.perRow), g.expected);
    // An empty warning demands silence: any message at all then fails the case.
    if (*g.warning)
        EXPECT_TRUE(warnings.join(QLatin1Char('|')).contains(QString::fromUtf8(g.warning)))
            << warnings.join(QLatin1Char('|')).toStdString();
    else
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('|')).toStdString();
}

// In repeat_counts, J0 means four zeros and fills the first row; the next 0 and IF, three F
// digits, make 0FFF. In row_fill_and_repeat the comma fills the rest of the row with zeros, the
// colon copies the row above and the exclamation mark fills a row with ones. In base64, gX4=
// decodes to the bytes 81 7E.
INSTANTIATE_TEST_SUITE_P(Zpl, Graphic,
    ::testing::Values(GraphicCase {"plain_hex", 'A', 4, 2, "F00F\n0FF0", {"F00F", "0FF0"}, ""},
        GraphicCase {"repeat_counts", 'A', 4, 2, "J00IF", {"0000", "0FFF"}, ""},
        GraphicCase {"row_fill_and_repeat", 'A', 6, 2, "F,:!", {"F000", "F000", "FFFF"}, ""},
        GraphicCase {"short_data_left_blank", 'A', 6, 2, "ABCD", {"ABCD", "0000", "0000"}, "mais curtos"},
        GraphicCase {"long_data_ignored", 'A', 2, 2, "ABCD1234", {"ABCD"}, "além do declarado"},
        GraphicCase {"binary", 'B', 2, 1, QByteArray("\x81\x7e", 2), {"81", "7E"}, ""},
        GraphicCase {"base64", 'A', 2, 1, ":B64:gX4=:1234", {"81", "7E"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZplGraphic, Z64IsInflatedUpToTheDeclaredSize)
{
    QByteArray raw(64, '\0');
    // The first and last bytes are marked so that the partial read can be checked at its start and
    // the full read at its very end.
    raw[0] = char(0xA5);
    raw[63] = char(0x5A);
    // compress needs the buffer's capacity in size and overwrites it with the packed length, which
    // is why the buffer is truncated afterwards.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef *>(packed.data()), &size,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size())),
        Z_OK);
    packed.truncate(int(size));
    QStringList warnings;
    // Declared smaller than the stream: only the declared rows are read.
    const QImage image = zpl::decodeGraphic('A', 32, 4, ":Z64:" + packed.toBase64() + ":abcd", &warnings);
    // 32 declared bytes at 4 a row make 8 rows, although the stream inflates to 64 bytes.
    ASSERT_EQ(image.height(), 8);
    EXPECT_EQ(rows(image, 4).first(), QStringLiteral("A5000000"));
    const QImage whole = zpl::decodeGraphic('A', 64, 4, ":Z64:" + packed.toBase64() + ":abcd", &warnings);
    EXPECT_EQ(rows(whole, 4).last(), QStringLiteral("0000005A"));
    // Both calls append to the same list, so this also shows that declaring less than the stream
    // holds brings no warning.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('|')).toStdString();
}

TEST(ZplGraphic, HugeOrNonsenseDeclarationsStayBounded)
{
    QStringList warnings;
    // A negative total or a zero row width leaves no rows to compute, so the result is a null
    // image.
    EXPECT_TRUE(zpl::decodeGraphic('A', -5, 2, "FF", &warnings).isNull());
    EXPECT_TRUE(zpl::decodeGraphic('A', 10, 0, "FF", &warnings).isNull());
    const QImage big = zpl::decodeGraphic('A', 2000000000, 100, "FF", &warnings);
    ASSERT_FALSE(big.isNull());
    // The product is taken in 64 bits so that the check itself cannot overflow; the declaration
    // asks for 20 million rows of 100 bytes.
    EXPECT_LE(qint64(big.height()) * 100, zpl::GraphicLimits().maxBytes);
    EXPECT_TRUE(warnings.join(QLatin1Char('|')).contains(QLatin1String("cortado")));
    // A million repeat counts in a row cannot run past the declared rows.
    const QImage repeated = zpl::decodeGraphic('A', 4, 2, QByteArray(100000, 'z') + "F", &warnings);
    // Each z counts 400 digits, yet the two declared rows hold only 8, and all of them come out as
    // F.
    EXPECT_EQ(rows(repeated, 2), (QStringList {"FFFF", "FFFF"}));
}

} // namespace
