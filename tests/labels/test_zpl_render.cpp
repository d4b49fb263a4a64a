// Small labels rendered and read back dot by dot: shapes, text placement, rotation, blocks,
// character sets, and input the renderer must survive.
#include "ZplTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace zpltest;

namespace {

struct Dot
{
    int x;
    int y;
    bool ink;
};

struct ShapeCase
{
    const char *name;
    QByteArray zpl;
    std::vector<Dot> dots;
};

class Shapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(Shapes, DotsWhereExpected)
{
    // A stored graphic for ^XG and ^IM: one row of eight dots.
    const QImage image = render("~DGR:LOGO.GRF,2,1,FF00^XA^PW200^LL200" + GetParam().zpl + "^XZ");
    for (const Dot &d : GetParam().dots)
        EXPECT_EQ(dark(image, d.x, d.y), d.ink) << "(" << d.x << "," << d.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Zpl, Shapes,
    ::testing::Values(
        ShapeCase {"box_edges", "^FO10,20^GB50,30,3^FS",
            {{10, 20, true}, {59, 49, true}, {12, 30, true}, {13, 30, false}, {57, 30, true}, {56, 30, false},
                {30, 22, true}, {30, 23, false}, {9, 20, false}, {60, 20, false}, {10, 50, false}}},
        ShapeCase {"thick_box_is_filled", "^FO10,20^GB50,30,15^FS", {{35, 35, true}, {60, 35, false}}},
        ShapeCase {"line_keeps_its_thickness", "^FO10,20^GB100,0,4^FS",
            {{10, 20, true}, {109, 23, true}, {50, 24, false}, {110, 20, false}}},
        ShapeCase {"white_box_clears", "^FO0,0^GB100,100,100^FS^FO10,10^GB20,20,20,W^FS",
            {{5, 5, true}, {15, 15, false}, {29, 29, false}, {30, 30, true}}},
        ShapeCase {"reverse_box_inverts", "^FO0,0^GB100,100,100^FS^FO50,50^FR^GB100,100,100^FS",
            {{25, 25, true}, {75, 75, false}, {125, 125, true}, {125, 25, false}}},
        ShapeCase {"rounded_corner_left_open", "^FO10,10^GB80,80,80,B,8^FS",
            {{11, 11, false}, {50, 50, true}, {50, 10, true}}},
        ShapeCase {"label_home_shifts_fields", "^LH30,40^FO10,10^GB10,10,10^FS",
            {{40, 50, true}, {49, 59, true}, {39, 50, false}, {40, 49, false}}},
        ShapeCase {"field_typeset_puts_lower_left", "^FT10,50^GB20,20,20^FS",
            {{10, 30, true}, {10, 49, true}, {10, 50, false}, {10, 29, false}}},
        ShapeCase {"circle", "^FO10,10^GC40,2^FS",
            {{30, 10, true}, {10, 30, true}, {30, 30, false}, {49, 30, true}, {11, 11, false}}},
        ShapeCase {"ellipse", "^FO10,10^GE80,20,2^FS", {{50, 10, true}, {50, 20, false}, {10, 20, true}}},
        ShapeCase {"diagonal_left_leaning", "^FO0,0^GD50,50,4,B,L^FS",
            {{1, 1, true}, {48, 48, true}, {47, 2, false}, {2, 47, false}}},
        ShapeCase {"diagonal_right_leaning", "^FO0,0^GD50,50,4^FS", {{1, 48, true}, {48, 1, true}, {2, 2, false}}},
        ShapeCase {"graphic_field", "^FO20,20^GFA,4,2,1,F0\n81^FS",
            {{20, 20, true}, {23, 20, true}, {24, 20, false}, {20, 21, true}, {21, 21, false}, {27, 21, true}}},
        ShapeCase {"stored_graphic_magnified", "^FO10,10^XGR:LOGO.GRF,2,3^FS",
            {{10, 10, true}, {25, 12, true}, {26, 10, false}, {10, 13, false}}},
        ShapeCase {"stored_graphic_moved", "^FO50,50^IMLOGO^FS", {{50, 50, true}, {57, 50, true}, {58, 50, false}}},
        ShapeCase {"label_reverse", "^FO0,0^GB100,100,100^FS^LRY^FO50,50^GB100,100,100^FS",
            {{75, 75, false}, {125, 125, true}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZplLabel, SizeOrientationAndResolution)
{
    const QImage image = render("^XA^PW300^LL120^FO0,0^GB10,10,10^FS^XZ", 300);
    EXPECT_EQ(image.size(), QSize(300, 120));
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 1);
    const QImage upside = render("^XA^POI^PW100^LL100^FO0,0^GB10,10,10^FS^XZ");
    EXPECT_TRUE(dark(upside, 95, 95));
    EXPECT_FALSE(dark(upside, 5, 5));
    // Without ^PW/^LL: a 4 x 6 inch label.
    EXPECT_EQ(render("^XA^XZ").size(), QSize(812, 1218));
}

// A label is drawn as long as ^LL makes it while its picture fits the memory bound (4 x 6 inches at
// 600 dpi is far inside); beyond the bound it is cut at the bottom, and formats whose pictures
// would pass it together are left out, each said.
TEST(ZplLabel, DrawnWholeWithinTheMemoryBound)
{
    zpl::ZplRenderResult r;
    const QImage tall = render("^XA^PW2400^LL3600^FO0,3590^GB2400,10,10^FS^XZ", 600, &r);
    EXPECT_EQ(tall.size(), QSize(2400, 3600));
    EXPECT_TRUE(dark(tall, 1200, 3599));
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(render("^XA^XZ", 600).size(), QSize(2400, 3600));

    zpl::RenderOptions bound;
    bound.maxBytes = 100 * 1000;
    r = zpl::renderZpl("^XA^PW100^LL1000^FO0,995^GB100,5,5^FS^XZ", 203, bound);
    EXPECT_EQ(r.labels.value(0).size(), QSize(100, 1000));
    EXPECT_TRUE(dark(r.labels.value(0), 50, 999));
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
    r = zpl::renderZpl("^XA^PW100^LL1001^FO0,995^GB100,6,6^FS^XZ", 203, bound);
    EXPECT_EQ(r.labels.value(0).size(), QSize(100, 1000));
    EXPECT_TRUE(r.warnings.join(QLatin1Char('|')).contains(QLatin1String("cortada em 100 x 1000")))
        << r.warnings.join(QLatin1Char('|')).toStdString();
    // One bit a dot: eight such pictures fill the bound, the ninth is not drawn.
    r = zpl::renderZpl(QByteArray("^XA^PW100^LL1000^XZ").repeated(9), 203, bound);
    EXPECT_EQ(r.labels.size(), 8);
    EXPECT_TRUE(r.warnings.join(QLatin1Char('|')).contains(QStringLiteral("formatos não desenhados: 1")))
        << r.warnings.join(QLatin1Char('|')).toStdString();
}

TEST(ZplLabel, OneLabelPerFormat)
{
    const zpl::ZplRenderResult r = zpl::renderZpl("^XA^FO0,0^GB5,5,5^FS^XZ^XA^XZ\n^XA^FO9,9^GB5,5,5^FS^XZ", 203);
    ASSERT_EQ(r.labels.size(), 3);
    EXPECT_TRUE(dark(r.labels[0], 0, 0));
    EXPECT_FALSE(dark(r.labels[1], 0, 0));
    EXPECT_TRUE(dark(r.labels[2], 9, 9));
    EXPECT_TRUE(r.skipped.isEmpty());
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
}

// Font 0 at 40 dots: ^FO is the top of the cell, ^FT the baseline.
TEST(ZplText, OriginTopAndBaseline)
{
    const QRect top = inkBounds(render("^XA^PW300^LL200^FO50,50^A0N,40,40^FDHEH^FS^XZ"));
    EXPECT_GE(top.top(), 50);
    EXPECT_LE(top.top(), 60);
    EXPECT_GE(top.bottom(), 50 + 24);
    EXPECT_LT(top.bottom(), 90);
    EXPECT_GE(top.left(), 50);
    EXPECT_LE(top.left(), 55);

    const QRect base = inkBounds(render("^XA^PW300^LL200^FT50,100^A0N,40,40^FDHEH^FS^XZ"));
    EXPECT_GE(base.bottom(), 97);
    EXPECT_LE(base.bottom(), 99);
    EXPECT_GE(base.top(), 100 - 34);
    EXPECT_LE(base.top(), 100 - 24);
    // The same glyphs, only moved.
    EXPECT_EQ(top.size(), base.size());
}

TEST(ZplText, BitmapFontsKeepTheirCells)
{
    // Font A: 9 dots high, 5 wide plus a 1-dot gap; ^CF magnifies it by whole steps.
    const QRect a = inkBounds(render("^XA^PW300^LL100^FO10,10^AAN,9,5^FDHHHH^FS^XZ"));
    EXPECT_GE(a.top(), 10);
    EXPECT_LE(a.bottom(), 18);
    EXPECT_GT(a.width(), 18);
    EXPECT_LE(a.width(), 24);
    const QRect a2 = inkBounds(render("^XA^PW300^LL100^CFA,18^FO10,10^FDHHHH^FS^XZ"));
    EXPECT_LE(a2.bottom(), 10 + 18);
    EXPECT_GT(a2.height(), a.height() * 3 / 2);
    EXPECT_GT(a2.width(), 36);
    EXPECT_LE(a2.width(), 48);
}

struct RotationCase
{
    char orientation;
    bool tall;
};

class Rotation : public ::testing::TestWithParam<RotationCase>
{
};

// ^FO puts the rotated field's top left corner at the origin; the glyphs' descent side shows
// which way they turned (R: tops to the right, B: to the left, I: down).
TEST_P(Rotation, FieldOriginAndDirection)
{
    const char o = GetParam().orientation;
    const QRect r = inkBounds(render(QByteArray("^XA^PW400^LL400^FO100,100^A0") + o + ",40,40^FDHELLO^FS^XZ"));
    ASSERT_FALSE(r.isNull());
    EXPECT_GE(r.left(), 100);
    EXPECT_GE(r.top(), 100);
    EXPECT_EQ(r.height() > r.width(), GetParam().tall);
    if (o == 'R') {
        EXPECT_GE(r.left(), 105);
        EXPECT_LT(r.right(), 140);
    } else if (o == 'B') {
        EXPECT_LE(r.right(), 135);
    } else if (o == 'I') {
        EXPECT_GE(r.top(), 105);
        EXPECT_LT(r.bottom(), 140);
    } else {
        EXPECT_LE(r.bottom(), 135);
    }
}

INSTANTIATE_TEST_SUITE_P(Zpl, Rotation,
    ::testing::Values(
        RotationCase {'N', false}, RotationCase {'R', true}, RotationCase {'I', false}, RotationCase {'B', true}),
    [](const auto &info) { return std::string(1, info.param.orientation); });

TEST(ZplText, RotatedBaselineOrigin)
{
    // ^FT with R: the baseline starts at the origin and runs down, glyph tops to the right.
    const QRect r = inkBounds(render("^XA^PW400^LL400^FT100,100^A0R,40,40^FDHELLO^FS^XZ"));
    EXPECT_GE(r.left(), 99);
    EXPECT_LE(r.left(), 102);
    EXPECT_GE(r.top(), 100);
    EXPECT_LE(r.top(), 106);
    EXPECT_GT(r.height(), r.width());
    // ^FW sets the orientation of fields that do not give one.
    const QRect w = inkBounds(render("^XA^PW400^LL400^FWR^FO100,100^A0,40,40^FDHELLO^FS^XZ"));
    EXPECT_GT(w.height(), w.width());
}

TEST(ZplText, FieldBlockBreaksLines)
{
    // Forced breaks: three lines of 30 dots.
    const QImage image = render("^XA^PW400^LL200^FO10,10^FB300,3,0,L^A0N,30,30^FDAAA\\&BBB\\&CCC^FS^XZ");
    const auto bands = inkBands(image, QRect(0, 0, 400, 200));
    ASSERT_EQ(bands.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(bands[i].first, 10 + 30 * i);
        EXPECT_LT(bands[i].second, 10 + 30 * (i + 1));
    }
    // Words wrap at the block's width; extra line spacing moves the lines apart.
    const QImage wrapped = render("^XA^PW400^LL300^FO0,0^FB150,5,10,L^A0N,30,30^FDone two three four five^FS^XZ");
    const auto lines = inkBands(wrapped, QRect(0, 0, 400, 300));
    ASSERT_GE(lines.size(), 3);
    EXPECT_GE(lines[1].first, 40);
    EXPECT_LE(inkBounds(wrapped).right(), 150);
    // More text than lines: the rest is printed over the last line.
    const QImage over = render("^XA^PW400^LL300^FO0,0^FB100,2,0,L^A0N,30,30^FDone two three four five six^FS^XZ");
    EXPECT_EQ(inkBands(over, QRect(0, 0, 400, 300)).size(), 2);
}

struct JustifyCase
{
    char justify;
    int expectedLeft;
    int expectedRight;
};

class Justify : public ::testing::TestWithParam<JustifyCase>
{
};

TEST_P(Justify, OneLineInA400DotBlock)
{
    const QRect r = inkBounds(
        render(QByteArray("^XA^PW500^LL100^FO0,0^FB400,1,0,") + GetParam().justify + "^A0N,30,30^FDXX^FS^XZ"));
    const int width = r.width();
    const int left = GetParam().expectedLeft >= 0 ? GetParam().expectedLeft : GetParam().expectedRight - width;
    EXPECT_NEAR(r.left(), left, 4) << r.left() << ".." << r.right();
}

INSTANTIATE_TEST_SUITE_P(Zpl, Justify,
    ::testing::Values(JustifyCase {'L', 0, -1}, JustifyCase {'R', -1, 400}, JustifyCase {'C', 200 - 14, -1}),
    [](const auto &info) { return std::string(1, info.param.justify); });

TEST(ZplText, JustifiedAndHangingIndent)
{
    // Justified: every line but the last runs to the right edge.
    const QImage j
        = render("^XA^PW500^LL200^FO0,0^FB400,3,0,J^A0N,30,30^FDaa bb cc dd ee ff gg hh ii jj kk ll mm^FS^XZ");
    const auto bands = inkBands(j, QRect(0, 0, 500, 200));
    ASSERT_GE(bands.size(), 2);
    EXPECT_GE(inkBounds(j, QRect(0, bands[0].first, 500, bands[0].second - bands[0].first + 1)).right(), 394);
    EXPECT_LT(
        inkBounds(j, QRect(0, bands.last().first, 500, bands.last().second - bands.last().first + 1)).right(), 380);
    // Hanging indent: lines after the first start further right.
    const QImage h = render("^XA^PW500^LL200^FO0,0^FB200,3,0,L,60^A0N,30,30^FDaaaa bbbb cccc dddd eeee^FS^XZ");
    const auto hb = inkBands(h, QRect(0, 0, 500, 200));
    ASSERT_GE(hb.size(), 2);
    EXPECT_LT(inkBounds(h, QRect(0, hb[0].first, 500, hb[0].second - hb[0].first + 1)).left(), 5);
    EXPECT_GE(inkBounds(h, QRect(0, hb[1].first, 500, hb[1].second - hb[1].first + 1)).left(), 60);
}

TEST(ZplText, HexEscapesAndCharacterSets)
{
    const QByteArray head = "^XA^PW300^LL100^FO10,10^A0N,40,40";
    const QImage plain = render(head + "^FDHI^FS^XZ");
    EXPECT_EQ(render(head + "^FH^FD_48_49^FS^XZ"), plain);
    EXPECT_EQ(render(head + "^FH#^FD#48I^FS^XZ"), plain);
    // A broken escape stays as typed.
    EXPECT_NE(render(head + "^FH^FD_4G^FS^XZ"), render(head + "^FD^FS^XZ"));

    // Accented capitals the same whichever way they arrive: UTF-8, UTF-8 through ^FH, code page 850.
    const QImage utf8 = render("^XA^CI28^PW300^LL100^FO10,10^A0N,40,40^FD\xc3\x81\xc3\x87\xc3\x83O^FS^XZ");
    EXPECT_EQ(render("^XA^CI28^PW300^LL100^FO10,10^A0N,40,40^FH^FD_C3_81_C3_87_C3_83O^FS^XZ"), utf8);
    EXPECT_EQ(render("^XA^CI0^PW300^LL100^FO10,10^A0N,40,40^FD\xb5\x80\xc7O^FS^XZ"), utf8);
    EXPECT_EQ(render("^XA^CI27^PW300^LL100^FO10,10^A0N,40,40^FD\xc1\xc7\xc3O^FS^XZ"), utf8);
    EXPECT_NE(render("^XA^PW300^LL100^FO10,10^A0N,40,40^FDACAO^FS^XZ"), utf8);
    // The accent sits above the capital: ink rises above where a plain capital starts.
    EXPECT_LT(inkBounds(utf8).top(), inkBounds(render("^XA^PW300^LL100^FO10,10^A0N,40,40^FDACAO^FS^XZ")).top());
}

TEST(ZplText, ReversePrintedTextOnABlackBar)
{
    const QByteArray bar = "^XA^PW300^LL100^FO0,0^GB300,60,60^FS^FO10,10^A0N,40,40";
    const QImage reversed = render(bar + "^FR^FDHI^FS^XZ");
    EXPECT_TRUE(dark(reversed, 5, 5));
    EXPECT_FALSE(inkBounds(reversed, QRect(0, 0, 300, 60)).isNull());
    int white = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 60; ++x)
            white += !dark(reversed, x, y);
    EXPECT_GT(white, 100);
    // Without ^FR, black text on black leaves the bar whole.
    const QImage plain = render(bar + "^FDHI^FS^XZ");
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_TRUE(dark(plain, x, y));
}

struct BadCase
{
    const char *name;
    QByteArray zpl;
    const char *expected; // part of a warning or of a skipped command's "command: reason"
    int dpi = 203;
};

class BadInput : public ::testing::TestWithParam<BadCase>
{
};

// A picture always comes out, within bounds, and says what it could not draw.
TEST_P(BadInput, StillRendersAndTells)
{
    const BadCase &b = GetParam();
    const zpl::ZplRenderResult r = zpl::renderZpl(b.zpl, b.dpi);
    ASSERT_FALSE(r.labels.isEmpty());
    for (const QImage &image : r.labels) {
        EXPECT_FALSE(image.isNull());
        EXPECT_LE(qint64(image.width()) * image.height(), zpl::RenderOptions().maxBytes);
    }
    QStringList told = r.warnings;
    for (const zpl::SkippedCommand &s : r.skipped)
        told << s.command + QStringLiteral(": ") + s.reason;
    EXPECT_TRUE(told.join(QLatin1Char('|')).contains(QString::fromUtf8(b.expected)))
        << told.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Zpl, BadInput,
    ::testing::Values(BadCase {"empty", "", "nenhum formato"}, BadCase {"no_end", "^XA^FO10,10^GB5,5,5^FS", "sem ^XZ"},
        BadCase {"truncated_command", "^XA^FO10,10^GB5,5,5^FS^X", "^X: comando truncado"},
        BadCase {"unknown_command", "^XA^ZZ12^FO1,1^FDok^FS^XZ", "^ZZ: comando não suportado"},
        BadCase {"stored_formats", "^XA^DFR:X.ZPL^FS^FO10,10^FN1^FS^XZ", "^DF: formatos armazenados"},
        BadCase {"graphic_never_downloaded", "^XA^FO1,1^XGR:A.GRF,1,1^FS^XZ", "gráfico R:A.GRF não foi carregado"},
        BadCase {"download_graphic_short", "~DGLOGO,8,2,FF^XA^FO1,1^XGLOGO^FS^XZ",
            "~DG (posição 0): ^GF: dados mais curtos"},
        BadCase {"huge_and_negative", "^XA^FO-50,99999^GB99999999,-5,3^FS^FO10,10^A0N,-10,99999^FDx^FS^XZ", ""},
        BadCase {"graphic_short", "^XA^FO10,10^GFA,100,100,10,FFFF^FS^XZ", "mais curtos"},
        BadCase {"graphic_long", "^XA^FO10,10^GFA,2,2,1,FFFFFFFF^FS^XZ", "além do declarado"},
        BadCase {"rejected_ean", "^XA^FO10,10^BEN,50^FDABC^FS^XZ", "dados rejeitados"},
        BadCase {"rejected_code39", "^XA^FO10,10^B3N,N,50^FDabc{}^FS^XZ", "dados rejeitados"},
        BadCase {"barcode_without_data", "^XA^FO10,10^BCN,50^FS^XZ", "sem dados"},
        BadCase {"clipped_at_600_dpi", "^XA^PW9999^LL9999^FO0,0^GB9999,9999,9999^FS^XZ", "cortada", 600},
        BadCase {"long_field_data", "^XA^FO0,0^FD" + QByteArray(5000, 'x') + "^FS^XZ", "cortados em 3072"},
        BadCase {"format_after_format_without_end", "^XA^FO0,0^FDa^FS^XA^FDb^FS^XZ", "sem ^XZ"},
        BadCase {"outside_format", "^FO10,10^XA^XZ", "^FO: fora de ^XA"},
        BadCase {"no_start", "^FO10,10^FDtext^FS", "sem ^XA"},
        BadCase {"qr_without_mode", "^XA^FO10,10^BQN,2,4^FDjust text^FS^XZ", "sem nível de correção"},
        BadCase {"unsupported_character_set", "^XA^CI31^FO1,1^FDx^FS^XZ", "^CI31 não suportado"},
        BadCase {"font_by_name", "^XA^FO1,1^A@N,20,20,E:ARIAL.TTF^FDx^FS^XZ", "^A: fontes carregadas"},
        BadCase {"compressed_binary_graphic", "^XA^FO1,1^GFC,4,4,1,abcd^FS^XZ", "binário compactado"}),
    [](const auto &info) { return std::string(info.param.name); });

// Label threads render while the window does: the same picture from any thread, fonts and
// caches first reached from the worker threads themselves (each test runs in a fresh process).
TEST(ZplLabel, RendersOnSeveralThreadsAtOnce)
{
    const QByteArray zpl = "^XA^CI28^PW400^LL300^FO10,10^A0N,40,40^FDSão João^FS^FO10,60^ADN,36,20^FDCAIXA 42^FS"
                           "^FO10,120^BY2^BCN,60^FD>;>80107891234567895^FS^FO300,120^BXN,4,200^FDCX42^FS"
                           "^FO300,200^BXN,4,200,,,,_^FD_10107891234567895_110CX42^FS^XZ";
    QList<QImage> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                results[t] = zpl::renderZpl(zpl, 203).labels.value(0);
        });
    for (auto &t : threads)
        t.join();
    const QImage expected = render(zpl);
    EXPECT_FALSE(inkBounds(expected).isNull());
    for (const QImage &image : results)
        EXPECT_EQ(image, expected);
}

TEST(ZplLabel, ManyFormatsAreCapped)
{
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += "^XA^XZ";
    zpl::RenderOptions options;
    options.maxLabels = 10;
    const zpl::ZplRenderResult r = zpl::renderZpl(many, 203, options);
    EXPECT_EQ(r.labels.size(), 10);
    EXPECT_TRUE(r.warnings.join(QLatin1Char('|')).contains(QLatin1String("200 formatos")));
}

} // namespace
