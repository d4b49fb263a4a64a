// The simulator's wire texts: box layouts against the station's Aplipack composition, codes in
// the reading string, weights, fields that do not fit, reply splitting and Windows-1252.
#include "Wire.h"

#include <QLocale>

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using sim::Box;

namespace {

// How the station turns an Aplipack message into a reading string: product code through a
// number to 9 digits, the pre-label's serial, "R1", positions 17-19, "%", kg with the regional
// comma times 1000, "g".
QString stationComposition(const QString &message, const QString &serial)
{
    // This locale writes a decimal comma and groups thousands with a point, so the weight 20.35
    // has to become 20,35 to be read, and the grouped result 20.350 loses its point to give 20350.
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QString kg = message.mid(20, 5);
    kg.replace(kg.indexOf(u'.'), 1, u',');
    bool ok = false;
    const double grams = br.toDouble(kg, &ok) * 1000;
    EXPECT_TRUE(ok) << message.toStdString();
    // Going through a number drops the field's leading zeros before padding: 020201 becomes 20201,
    // then 000020201. The serial comes from the caller, since the message holds the alphanumeric
    // id instead.
    return QString::number(message.mid(10, 6).toLongLong()).rightJustified(9, u'0') + serial.rightJustified(10, u'0')
        + QStringLiteral("R1") + message.mid(16, 3) + u'%'
        + br.toString(grams, 'f', QLocale::FloatingPointShortest).remove(br.groupSeparator()) + u'g';
}

} // namespace

TEST(SimWire, BoxLayoutsAndTheStationsAplipackComposition)
{
    struct Case
    {
        Box box;
        QString idAlfa;
        QString reading;
        QString aplipack;
    };
    // The weights fit the five-character field without rounding, as a new case must: 10005 g would
    // travel as 10.01 and come back as 10010. Leading zeros in a product code do not count, so
    // 000010101 fits the six-digit field.
    const Case cases[] = {
        {{"20201", "1000003101", 12, 20350}, "P300101", "0000202011000003101R1012%20350g", "00P300101 020201012 20.35"},
        {{"12345", "4711", 12, 10350}, "A000001", "0000123450000004711R1012%10350g", "00A000001 012345012 10.35"},
        {{"000010101", "1000001101", 0, 9875}, "P100101", "0000101011000001101R1000%9875g",
            "00P100101 010101000 9.875"},
        {{"999999", "9999999999", 99, 123400}, "ZZZZZZZ", "0009999999999999999R1099%123400g",
            "00ZZZZZZZ 999999099 123.4"},
        {{"1", "1", 1, 0}, "1234567", "0000000010000000001R1001%0g", "001234567 000001001 0.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reading.toStdString());
        EXPECT_EQ(sim::readingString(c.box), c.reading);
        Box alfa = c.box;
        alfa.preLabel = c.idAlfa;
        const QString message = sim::aplipackMessage(alfa);
        EXPECT_EQ(message, c.aplipack);
        // Two zeros, 7 of id, a blank, 6 of product, 3 of pieces, a blank and 5 of weight.
        EXPECT_EQ(message.size(), 25);
        EXPECT_EQ(stationComposition(message, c.box.preLabel), c.reading);

        const QString noRead = sim::aplipackNoReadMessage(alfa);
        EXPECT_TRUE(noRead.contains(QStringLiteral("NO LEIDO")));
        // "00NO LEIDO" fills the same ten characters as the zeros, the id and the blank, so the
        // fields after it keep their positions.
        EXPECT_EQ(noRead.mid(10), message.mid(10));
    }
}

TEST(SimWire, ReadingStringCarriesTheGivenCodesAtPositions20To22)
{
    // The last three values replace the R, 1 and 0 seen in the other cases. The blank is kept as a
    // character, so the pieces stay at positions 23 and 24.
    Box box {"20202", "1000004101", 14, 15000, u'C', u'2', u' '};
    EXPECT_EQ(sim::readingString(box), "0000202021000004101C2 14%15000g");
}

TEST(SimWire, AplipackWeightIsFiveCharactersRoundedHalfUp)
{
    // The point takes one of the five places, so decimals give way as the weight grows. 10005 g is
    // 10.005 kg and rounds up to 10.01; 99995 g would round to 100.00, a character too long, and
    // goes out as 100.0. 999950 g would need 1000.0, so nullptr marks it as refused.
    const std::pair<int, const char *> cases[] = {
        {9999, "9.999"},
        {9996, "9.996"},
        {10004, "10.00"},
        {10005, "10.01"},
        {20355, "20.36"},
        {99994, "99.99"},
        {99995, "100.0"},
        {999949, "999.9"},
        {999950, nullptr},
        {-1, nullptr},
    };
    for (const auto &[grams, text] : cases) {
        SCOPED_TRACE(grams);
        if (text)
            EXPECT_EQ(sim::aplipackWeight(grams), QString::fromLatin1(text));
        else
            EXPECT_THROW(sim::aplipackWeight(grams), std::invalid_argument);
    }
}

TEST(SimWire, FieldsThatDoNotFitAreRefused)
{
    using Change = std::function<void(Box &)>;
    const std::pair<const char *, Change> reading[] = {
        {"10-digit product", [](Box &b) { b.productCode = "1234567890"; }},
        {"letters in product", [](Box &b) { b.productCode = "12A45"; }},
        {"empty product", [](Box &b) { b.productCode = ""; }},
        {"11-digit serial", [](Box &b) { b.preLabel = "10000031010"; }},
        {"letters in serial", [](Box &b) { b.preLabel = "P300101"; }},
        {"100 pieces", [](Box &b) { b.pieces = 100; }},
        {"negative pieces", [](Box &b) { b.pieces = -1; }},
        {"negative weight", [](Box &b) { b.grams = -5; }},
    };
    for (const auto &[what, change] : reading) {
        SCOPED_TRACE(what);
        Box b {"20201", "1000003101", 12, 20350};
        change(b);
        EXPECT_THROW(sim::readingString(b), std::invalid_argument);
    }
    // The limits differ from the reading string's: P300101 was refused there as a serial, while
    // here the id needs exactly seven characters and no blank. 01234567 fails on the seven digits
    // after its zero.
    const std::pair<const char *, Change> aplipack[] = {
        {"7-digit product", [](Box &b) { b.productCode = "01234567"; }},
        {"letters in product", [](Box &b) { b.productCode = "12A45"; }},
        {"6-character id", [](Box &b) { b.preLabel = "P30010"; }},
        {"8-character id", [](Box &b) { b.preLabel = "P3001010"; }},
        {"id with a blank", [](Box &b) { b.preLabel = "P3 0101"; }},
        {"100 pieces", [](Box &b) { b.pieces = 100; }},
        {"1000 kg", [](Box &b) { b.grams = 1000000; }},
    };
    for (const auto &[what, change] : aplipack) {
        SCOPED_TRACE(what);
        Box b {"20201", "P300101", 12, 20350};
        change(b);
        EXPECT_THROW(sim::aplipackMessage(b), std::invalid_argument);
    }
}

TEST(SimWire, RepliesAreCutAtEachReplyStart)
{
    const QString ok = QStringLiteral("200: Transação OK");
    const QString e9992 = QStringLiteral("400: ERROR_9992: Erro na impressão da etiqueta testeira");
    const QString e0008 = QStringLiteral("400: ERROR_0008: Peso abaixo do permitido");
    // Replies follow each other without a separator. Text before the first start is kept as an
    // entry of its own, a bare "200:" inside a reply does not cut it, and empty input gives an
    // empty list, not a list of one empty text.
    const std::pair<QString, QStringList> cases[] = {
        {ok, {ok}},
        {ok + e9992, {ok, e9992}},
        {e0008 + ok, {e0008, ok}},
        {e0008 + e9992 + ok, {e0008, e9992, ok}},
        {QStringLiteral("lixo") + ok, {QStringLiteral("lixo"), ok}},
        {QStringLiteral("400: sem código 200: outra"), {QStringLiteral("400: sem código 200: outra")}},
        {QString(), {}},
    };
    for (const auto &[burst, replies] : cases) {
        SCOPED_TRACE(burst.toStdString());
        EXPECT_EQ(sim::splitReplies(burst), replies);
    }
}

TEST(SimWire, Windows1252BothWays)
{
    const QString text = QStringLiteral("Transação não € ç");
    // The euro sign is 0x80 in Windows-1252 but that byte is a control code in Latin-1, so this
    // tells the two apart.
    const QByteArray bytes("Transa\xe7\xe3o n\xe3o \x80 \xe7");
    EXPECT_EQ(sim::toWindows1252(text), bytes);
    EXPECT_EQ(sim::fromWindows1252(bytes), text);
    // The backslash is doubled so that a real one can't be taken for the start of an escape; 0xe9
    // is decoded to é and not escaped.
    EXPECT_EQ(sim::printable(QByteArray("a\r\n\\\x01\xe9", 6)), QStringLiteral("a\\r\\n\\\\\\x01é"));
}
