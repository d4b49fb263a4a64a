// How a controller's byte stream becomes messages, and how a reading string is read: tables.
#include "LeituraLinha.h"
#include "MessageFramer.h"

#include <gtest/gtest.h>

namespace {

struct Caso
{
    const char *nome;
    MessageFramer::Layout layout;
    std::vector<QByteArray> escritas; // one feed each
    QList<QByteArray> esperadas; // messages after the feeds
    QByteArray pendente; // what a quiet connection then flushes ("" = nothing)
};

// The first 25 characters of a reading are fixed fields, up to the %; the weight follows and its g
// ends the message. In A that is 0000202011000003101R1008% and then 15679g.
const QByteArray A = "0000202011000003101R1008%15679g";
const QByteArray B = "0000202011000003102R1008%15823g";
const QByteArray C = "0000202011000003103R1008%15882g";
// Both are exactly 25 characters long and carry no end mark, so a line end or quiet has to close
// them.
const QByteArray P1 = "00P300101 020201012 20.35";
const QByteArray P2 = "00NO LEIDO020201012 20.11";

// left(27) cuts A two digits into its weight: the framer has to hold the 15 back until 679g comes
// with the next write.
const Caso kCasos[] = {
    {"one reading", MessageFramer::Layout::ReadingString, {A}, {A}, ""},
    {"two readings in one write", MessageFramer::Layout::ReadingString, {A + B}, {A, B}, ""},
    {"three readings in one write", MessageFramer::Layout::ReadingString, {A + B + C}, {A, B, C}, ""},
    {"a reading split over two writes", MessageFramer::Layout::ReadingString, {A.left(20), A.mid(20)}, {A}, ""},
    {"split inside the weight", MessageFramer::Layout::ReadingString, {A.left(27), A.mid(27) + B}, {A, B}, ""},
    {"line ends", MessageFramer::Layout::ReadingString, {A + "\r\n" + B + "\n"}, {A, B}, ""},
    {"blanks before a message", MessageFramer::Layout::ReadingString, {"\r\n  " + A}, {A}, ""},
    {"a g among the first 25 characters does not end it", MessageFramer::Layout::ReadingString,
        {"000020201100000310gR1008%15679g"}, {"000020201100000310gR1008%15679g"}, ""},
    {"no weight: ends when quiet", MessageFramer::Layout::ReadingString, {"0000202011000003201R1008%"}, {},
        "0000202011000003201R1008%"},
    {"a message then a fragment", MessageFramer::Layout::ReadingString, {A + "00002020"}, {A}, "00002020"},
    {"garbage ending in a line end", MessageFramer::Layout::ReadingString, {"abc\x01\r"}, {"abc\x01"}, ""},
    {"aplipack: line ends", MessageFramer::Layout::Aplipack, {P1 + "\r" + P2 + "\r\n" + P1}, {P1, P2}, P1},
    // Never cut at the 25 fields: a longer message is one message, whatever follows the fields.
    {"aplipack: a long not-read text", MessageFramer::Layout::Aplipack,
        {"00 NO LEIDO 0000000 00.00 (etiqueta ilegivel)\r"}, {"00 NO LEIDO 0000000 00.00 (etiqueta ilegivel)"}, ""},
    {"aplipack: a checksum after the fields, ended by quiet", MessageFramer::Layout::Aplipack, {P1 + "*5A"}, {},
        P1 + "*5A"},
    {"aplipack: two messages in one write without an end are one", MessageFramer::Layout::Aplipack, {P1 + P2}, {},
        P1 + P2},
    {"aplipack: line ends and a split", MessageFramer::Layout::Aplipack, {P1.left(10), P1.mid(10) + "\r\n" + P2}, {P1},
        P2},
    {"aplipack: a short message waits for quiet", MessageFramer::Layout::Aplipack, {"00P3001"}, {}, "00P3001"},
    {"aplipack: a short message with a line end", MessageFramer::Layout::Aplipack, {"NO LEIDO\n"}, {"NO LEIDO"}, ""},
};

} // namespace

TEST(MessageFramer, CutsTheStreamIntoWholeMessages)
{
    for (const Caso &c : kCasos) {
        MessageFramer f(c.layout);
        QList<QByteArray> recebidas;
        // The messages from all writes of a case go into one list, so a case fixes their content
        // and order but not which write yields them.
        for (const QByteArray &e : c.escritas)
            recebidas += f.feed(e);
        EXPECT_EQ(recebidas, c.esperadas) << c.nome;
        // flush stands for the connection going quiet. No value and an empty one count as the same
        // here, and nothing may stay pending afterwards.
        const auto resto = f.flush();
        EXPECT_EQ(resto.value_or(QByteArray()), c.pendente) << c.nome;
        EXPECT_FALSE(f.hasPending()) << c.nome;
    }
}

TEST(MessageFramer, PendingTextPastTheLimitIsDiscardedAndFramingGoesOn)
{
    MessageFramer f(MessageFramer::Layout::ReadingString);
    EXPECT_TRUE(f.feed(QByteArray(MessageFramer::kLimit, '7')).isEmpty());
    EXPECT_EQ(f.takeDiscarded(), 0) << "exactly at the limit is still a message in progress";
    EXPECT_TRUE(f.feed("77").isEmpty());
    // The whole pending text is dropped, not just the two bytes past the limit, and reading the
    // count sets it back to 0.
    EXPECT_EQ(f.takeDiscarded(), MessageFramer::kLimit + 2);
    EXPECT_EQ(f.takeDiscarded(), 0);
    // A comes out whole; had any of the 7s stayed behind, they would stand in front of it and
    // shift its fields.
    EXPECT_EQ(f.feed(A), QList<QByteArray>({A}));
}

TEST(LeituraCaixa, ReadsTheFieldsByPosition)
{
    // Counting from 0, the product code is at 0 to 8, the serial at 9 to 18, temperatura at 19,
    // tipoLinha at 20, the pieces at 22 and 23, and the weight from 25; the characters at 21 and
    // 24 go to no field. The first g is taken out of the weight, so 1g2g gives 12g. A string that
    // ends early leaves the later fields empty.
    struct
    {
        QString leitura;
        LeituraCaixa esperada;
    } casos[] = {
        {"000012345000000471"
         "1R1x12%10350g",
            {"000012345", "0000004711", "R", "1", "12", "10350"}},
        {"0000202011000003101R1008%15,5g", {"000020201", "1000003101", "R", "1", "08", "15,5"}},
        {"0000202011000003101R1008%", {"000020201", "1000003101", "R", "1", "08", ""}},
        {"0000202011000003101R1008%1g2g", {"000020201", "1000003101", "R", "1", "08", "12g"}},
        {"00002", {"00002", "", "", "", "", ""}},
        {"", {}},
    };
    for (const auto &c : casos) {
        const LeituraCaixa l = LeituraCaixa::le(c.leitura);
        const auto &e = c.esperada;
        EXPECT_EQ(l.codigoProduto, e.codigoProduto) << c.leitura.toStdString();
        EXPECT_EQ(l.serial, e.serial) << c.leitura.toStdString();
        EXPECT_EQ(l.temperatura, e.temperatura) << c.leitura.toStdString();
        EXPECT_EQ(l.tipoLinha, e.tipoLinha) << c.leitura.toStdString();
        EXPECT_EQ(l.pecas, e.pecas) << c.leitura.toStdString();
        EXPECT_EQ(l.peso, e.peso) << c.leitura.toStdString();
    }
}
