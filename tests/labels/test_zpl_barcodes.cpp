// Barcodes drawn by the renderer and read back by independent decoders (zbar, libdmtx).
#include "ZplBarcode.h"
#include "ZplTestSupport.h"

#include <gtest/gtest.h>
#include <zint.h>

using namespace zpltest;

namespace {

struct DecodeCase
{
    const char *name;
    QByteArray field; // placed at ^FO40,40 on a 600 x 400 label
    const char *expected;
};

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decode, ReadsBackTheData)
{
    zpl::ZplRenderResult r;
    const QImage image = render("^XA^PW600^LL400^FO40,40" + GetParam().field + "^XZ", 203, &r);
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(zbarDecode(image), QStringList {QString::fromLatin1(GetParam().expected)});
}

INSTANTIATE_TEST_SUITE_P(Zpl, Decode,
    ::testing::Values(DecodeCase {"code128_subset_b", "^BY2^BCN,80,Y,N,N^FDCaixa-123 ok^FS", "CODE-128:Caixa-123 ok"},
        DecodeCase {"code128_subset_c_and_back", "^BY2^BCN,80^FD>;123456>6AB^FS", "CODE-128:123456AB"},
        DecodeCase {"code128_invocation_characters", "^BY2^BCN,80^FDa>0b>=c^FS", "CODE-128:a>b~c"},
        DecodeCase {"code128_automatic", "^BY2^BCN,80,Y,N,N,A^FD12345678ABC90^FS", "CODE-128:12345678ABC90"},
        DecodeCase {"code128_check_digit", "^BY2^BCN,80,Y,N,Y^FD>;1234567^FS", "CODE-128:12345670"},
        DecodeCase {"gs1_128_start_c_fnc1", "^BY2^BCN,80^FD>;>80107891234567895>810LOTE7^FS",
            "CODE-128:0107891234567895\x1d"
            "10LOTE7"},
        // (01) has a fixed length: no separator after it.
        DecodeCase {"gs1_128_ucc_ean_mode", "^BY2^BCN,80,Y,N,N,D^FD(01)07891234567895(10)LOTE7(21)S1^FS",
            "CODE-128:010789123456789510LOTE7\x1d"
            "21S1"},
        DecodeCase {
            "sscc_ucc_case_mode", "^BY2^BCN,80,Y,N,N,U^FD0078912340000000001^FS", "CODE-128:00789123400000000019"},
        DecodeCase {"code128_rotated", "^BY2^BCR,80^FDROT-42^FS", "CODE-128:ROT-42"},
        DecodeCase {"code128_inverted", "^BY2^BCI,80^FDINV-42^FS", "CODE-128:INV-42"},
        DecodeCase {"ean13", "^BY2^BEN,80^FD789123456789^FS", "EAN-13:7891234567895"},
        DecodeCase {"code39", "^BY2,3^B3N,N,80^FDCAIXA-42^FS", "CODE-39:CAIXA-42"},
        DecodeCase {"code39_ratio_2", "^BY3,2.0^B3N,N,80^FDABC^FS", "CODE-39:ABC"},
        DecodeCase {"interleaved_2_of_5", "^BY3,2.5^B2N,80^FD12345670^FS", "I2/5:12345670"},
        DecodeCase {"qr", "^BQN,2,5^FDQA,CX0001;PESO=20,35^FS", "QR-Code:CX0001;PESO=20,35"},
        DecodeCase {"qr_manual_byte_mode", "^BQN,2,5^FDHM,B0005ABCDE^FS", "QR-Code:ABCDE"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZplBarcode, BarsStandOnTheTypesetBaseline)
{
    const QImage image = render("^XA^PW400^LL300^BY2^FT20,200^BCN,100,N^FDABC^FS^XZ");
    const QRect bars = inkBounds(image);
    EXPECT_EQ(bars.left(), 20);
    EXPECT_EQ(bars.bottom(), 199);
    EXPECT_EQ(bars.top(), 100);
    // Code 128 without the interpretation line: start, 3 characters, check at 11 modules, stop at 13.
    EXPECT_EQ(bars.width(), 2 * (11 * 5 + 13));
    const QImage withText = render("^XA^PW400^LL300^BY2^FO20,20^BCN,100,Y^FDABC^FS^XZ");
    EXPECT_GT(inkBounds(withText).bottom(), 20 + 100 + 5);
}

// The Code 128 patterns checked against libzint's own subset B encoder.
TEST(ZplBarcode, Code128PatternsMatchAnIndependentEncoder)
{
    for (const QByteArray &data : {QByteArray("Hello, World!"), QByteArray(" !\"#$%&'()*+,-./0123456789:;<=>?@"),
             QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"), QByteArray("abcdefghijklmnopqrstuvwxyz{|}~")}) {
        zpl::LinearSymbol ours;
        QString error;
        QByteArray escaped = data;
        escaped.replace(">", ">0").replace("^", "><").replace("~", ">=");
        ASSERT_TRUE(zpl::code128(">:" + escaped, 'N', false, &ours, &error)) << error.toStdString();
        EXPECT_EQ(ours.text, QString::fromLatin1(data));

        zint_symbol *z = ZBarcode_Create();
        z->symbology = BARCODE_CODE128B;
        ASSERT_LT(ZBarcode_Encode(z, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())),
            ZINT_ERROR);
        std::vector<quint8> theirs;
        int run = 0;
        bool bar = true;
        for (int x = 0; x < z->width; ++x) {
            const bool set = (z->encoded_data[0][x >> 3] >> (x & 7)) & 1;
            if (set == bar) {
                ++run;
            } else {
                theirs.push_back(quint8(run));
                bar = !bar;
                run = 1;
            }
        }
        theirs.push_back(quint8(run));
        ZBarcode_Delete(z);
        EXPECT_EQ(ours.elements, theirs) << data.constData();
    }
}

TEST(ZplBarcode, DataMatrixReadsBack)
{
    const QImage image = render("^XA^PW400^LL400^FO20,20^BXN,6,200^FDCAIXA 0001 PESO 20,35^FS^XZ");
    EXPECT_EQ(dmtxDecode(image), QStringList {QStringLiteral("CAIXA 0001 PESO 20,35")});
    // GS1: the escape character introduces FNC1, first as the GS1 flag, then as separators.
    const QImage gs1 = render("^XA^PW400^LL400^FO20,20^BXN,6,200,,,,_^FD_101078912345678951012AB_121XYZ^FS^XZ");
    EXPECT_EQ(dmtxDecode(gs1),
        QStringList {QStringLiteral("\x1d"
                                    "01078912345678951012AB\x1d"
                                    "21XYZ")});
    // Module size from ^BY's height when ^BX gives none; rotated symbols still read.
    const QImage rotated = render("^XA^PW400^LL400^BY2,3,100^FO20,20^BXR,,200^FDROT^FS^XZ");
    EXPECT_EQ(dmtxDecode(rotated), QStringList {QStringLiteral("ROT")});
}

struct Fnc1Case
{
    const char *name;
    QByteArray data; // ^FD of a GS1 DataMatrix with '_' as its escape character
    QByteArray decoded; // read back with every FNC1 as '#'
};

class DataMatrixFnc1 : public ::testing::TestWithParam<Fnc1Case>
{
};

// FNC1 is encoded exactly where the data puts it, whatever the application identifiers.
TEST_P(DataMatrixFnc1, WhereTheDataPutsIt)
{
    zpl::ZplRenderResult r;
    const QImage image = render("^XA^PW400^LL400^FO20,20^BXN,6,200,,,,_^FD" + GetParam().data + "^FS^XZ", 203, &r);
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dmtxDecode(image, '#'), QStringList {QString::fromLatin1(GetParam().decoded)});
}

INSTANTIATE_TEST_SUITE_P(Zpl, DataMatrixFnc1,
    ::testing::Values(
        Fnc1Case {"after_a_fixed_length_ai", "_10107891234567895_11012AB_121XYZ", "#0107891234567895#1012AB#21XYZ"},
        Fnc1Case {"none_where_the_data_has_none", "_10107891234567895310300203515240514_110L1",
            "#0107891234567895310300203515240514#10L1"},
        Fnc1Case {"first_element_without_an_ai", "_1LOTE-7_1X", "#LOTE-7#X"},
        Fnc1Case {"in_data_that_is_not_gs1", "CX_142", "CX#42"},
        Fnc1Case {"a_separator_byte_stays_data", "_110AB_d029CD",
            "#10AB\x1d"
            "CD"},
        Fnc1Case {"bytes_beyond_ascii", "_110P\xc9SO", "#10P\xc9SO"}),
    [](const auto &info) { return std::string(info.param.name); });

// A QR code placed by ^FO prints lower by the ^BY bar height (a printer setting that outlives its
// format); placed by ^FT it stands on the baseline.
TEST(ZplBarcode, QrCodeAtTheFieldOriginSinksByTheBarHeight)
{
    const QByteArray qr = "^BQN,2,4^FDQA,CX0001^FS";
    struct
    {
        QByteArray zpl;
        int top;
    } cases[] = {{"^XA^PW300^LL300^FO40,40" + qr + "^XZ", 50}, {"^XA^PW300^LL300^BY2,3,60^FO40,40" + qr + "^XZ", 100},
        {"^XA^BY2,3,25^XZ^XA^PW300^LL300^FO40,40" + qr + "^XZ", 65}};
    for (const auto &c : cases) {
        const zpl::ZplRenderResult r = zpl::renderZpl(c.zpl, 203);
        const QImage image = r.labels.last();
        const QRect ink = inkBounds(image);
        EXPECT_EQ(ink.topLeft(), QPoint(40, c.top)) << c.zpl.constData();
        EXPECT_EQ(zbarDecode(image), QStringList {QStringLiteral("QR-Code:CX0001")});
    }
    const QRect typeset = inkBounds(render("^XA^PW300^LL300^BY2,3,60^FT40,200" + qr + "^XZ"));
    EXPECT_EQ(typeset.left(), 40);
    EXPECT_EQ(typeset.bottom(), 199);
}

// The digits under a barcode are font A magnified by the module width: 7 dots high at ^BY1,
// 14 at ^BY2, 21 at ^BY3 ...
TEST(ZplBarcode, InterpretationLineGrowsWithTheModuleWidth)
{
    for (int module : {1, 2, 3, 4}) {
        const QImage image
            = render("^XA^PW900^LL300^BY" + QByteArray::number(module) + "^FO20,20^BCN,50,Y,N,N^FD>;123456^FS^XZ");
        const QRect bars = inkBounds(image, QRect(0, 0, 900, 70));
        const QRect digits = inkBounds(image, QRect(0, 71, 900, 229));
        EXPECT_NEAR(digits.height(), 7 * module, 1) << "^BY" << module;
        // Centred under the bars, six digits in cells of 6 dots a magnification.
        EXPECT_NEAR(digits.center().x(), bars.center().x(), module + 1) << "^BY" << module;
        EXPECT_GE(digits.width(), 32 * module - 1) << "^BY" << module;
        EXPECT_LE(digits.width(), 36 * module) << "^BY" << module;
        EXPECT_EQ(zbarDecode(image), QStringList {QStringLiteral("CODE-128:123456")}) << "^BY" << module;
    }
}

} // namespace
