// The simulator's script files (messages and directives, bad and unreadable files) and its box
// generator: pre-labels, reading strings, Aplipack batches and seeded weights.
#include "Script.h"
#include "Wire.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <stdexcept>

using sim::Message;
using sim::Step;

namespace {

// One line per step: "send A|B" (the messages written at once, kinds as letters), "sleep N",
// "disconnect".
QStringList describe(const sim::Script &script)
{
    QStringList out;
    for (const Step &s : script) {
        if (s.kind == Step::Kind::Sleep) {
            out << QStringLiteral("sleep %1").arg(s.ms);
        } else if (s.kind == Step::Kind::Disconnect) {
            out << QStringLiteral("disconnect");
        } else {
            QStringList parts;
            for (const Message &m : s.messages) {
                // Kinds other than box, no-read and repeat fall through to G, the letter that
                // garbage gets. The letter shows a wrong classification even when the bytes are
                // right.
                const char *kind = m.kind == Message::Kind::Box ? "B"
                    : m.kind == Message::Kind::NoRead           ? "N"
                    : m.kind == Message::Kind::Repeat           ? "R"
                                                                : "G";
                parts << QLatin1String(kind) + u':' + sim::printable(m.bytes);
            }
            out << QStringLiteral("send ") + parts.join(u'|');
        }
    }
    return out;
}

// Returns the text of the std::invalid_argument that parseScript throws. A script that parses
// gives "no error", which matches none of the expected texts, and an exception of another type
// escapes and fails the test.
std::string errorOf(const QString &text)
{
    try {
        sim::parseScript(text);
    } catch (const std::invalid_argument &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(SimScript, FileOfMessagesAndDirectives)
{
    // CRLF and LF endings are mixed and the last line has no ending. Comment and blank lines give
    // no step. Blanks around a message are trimmed, but garbage loses just the one blank after its
    // directive: of the two before açaí one stays, and so does the trailing one. The repeat sends
    // the no-read's bytes again, and the pair puts A1 and the garbage in one step.
    const QString text = QStringLiteral("# boxes of line 3\r\n"
                                        "0000202011000003101R1012%20350g\r\n"
                                        "\r\n"
                                        "   00NO LEIDO020201012 20.35  \n"
                                        "#!repeat\n"
                                        "#!sleep 250\n"
                                        "#!pair\n"
                                        "A1\n"
                                        "#!garbage  açaí\\r\\n\\x00\\\\ \n"
                                        "#!disconnect\n"
                                        "# the end\n"
                                        "B2");
    EXPECT_EQ(describe(sim::parseScript(text)),
        (QStringList {
            "send B:0000202011000003101R1012%20350g",
            "send N:00NO LEIDO020201012 20.35",
            "send R:00NO LEIDO020201012 20.35",
            "sleep 250",
            "send B:A1|G: açaí\\r\\n\\x00\\\\ ",
            "disconnect",
            "send B:B2",
        }));
    // Garbage goes out in the controller's code page, escapes as raw bytes.
    const sim::Script script = sim::parseScript(QStringLiteral("#!garbage ç\\xff"));
    // In Windows-1252 ç is the single byte 0xe7, where UTF-8 would take two.
    EXPECT_EQ(script[0].messages[0].bytes, QByteArray("\xe7\xff"));
}

TEST(SimScript, BadFilesNameTheLine)
{
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("A\n#!sleep\n"), "line 2: #!sleep needs a number of milliseconds"},
        {QStringLiteral("#!sleep -5"), "line 1: #!sleep needs a number of milliseconds"},
        {QStringLiteral("#!repeat\nA"), "line 1: #!repeat before any message"},
        {QStringLiteral("A\n#!pair\nB\n"), "line 2: #!pair must be followed by two messages"},
        {QStringLiteral("#!pair\nA\n#!sleep 5\nB"), "line 3: #!pair must be followed by two messages"},
        {QStringLiteral("#!pair\n#!pair\nA\nB"), "line 2: #!pair must be followed by two messages"},
        {QStringLiteral("A\n\n#!disconect"), "line 3: unknown directive \"#!disconect\""},
        {QStringLiteral("#!disconnect now"), "line 1: unknown directive \"#!disconnect now\""},
        {QStringLiteral("#!garbage"), "line 1: #!garbage needs a text"},
        {QStringLiteral("#!garbage a\\q"), "line 1: unknown escape in \"a\\q\""},
        {QStringLiteral("#!garbage \\x4"), "line 1: unknown escape in \"\\x4\""},
    };
    for (const auto &[text, error] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(errorOf(text), error);
    }
}

TEST(SimScript, UnreadableFileNamesTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("caixas.txt"));
    try {
        sim::readScriptFile(missing);
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        // Position 0 pins the start of the text, the path included, and leaves open whatever
        // follows it.
        EXPECT_EQ(std::string(e.what()).find(("cannot read " + missing).toStdString()), 0u) << e.what();
    }
}

TEST(SimGenerator, PreLabelsCountUpInTheirOwnWidth)
{
    // An empty second value marks an id that must be refused. The trailing digits count up with
    // their width and prefix kept: P200199 carries to P200200, while P9 would need a second digit
    // and PRE has none to count.
    const std::pair<QString, QString> cases[] = {
        {"1000003101", "1000003102"},
        {"P200199", "P200200"},
        {"0000000009", "0000000010"},
        {"P9", ""},
        {"PRE", ""},
        {"", ""},
    };
    for (const auto &[id, next] : cases) {
        SCOPED_TRACE(id.toStdString());
        if (next.isEmpty())
            EXPECT_THROW(sim::nextPreLabel(id), std::invalid_argument);
        else
            EXPECT_EQ(sim::nextPreLabel(id), next);
    }
}

TEST(SimGenerator, ReadingStringsForABatch)
{
    sim::Generator g;
    g.productCode = "20201";
    g.firstPreLabel = "1000003101";
    g.count = 3;
    g.pieces = 8;
    g.minGrams = g.maxGrams = 20350;
    g.temperature = u'C';
    // The third of the three boxes is sent again as a step of its own, so four sends come out.
    g.repeatEvery = 3;
    EXPECT_EQ(describe(sim::generate(g, sim::Layout::ReadingString)),
        (QStringList {
            "send B:0000202011000003101C1008%20350g",
            "send B:0000202011000003102C1008%20350g",
            "send B:0000202011000003103C1008%20350g",
            "send R:0000202011000003103C1008%20350g",
        }));

    g.noReadEvery = 2;
    EXPECT_THROW(sim::generate(g, sim::Layout::ReadingString), std::invalid_argument);
    // Back to 0, so that the next refusal can come from the pre-label alone: 9999999999 has no
    // successor in ten digits, and the batch needs two more.
    g.noReadEvery = 0;
    g.firstPreLabel = "9999999999";
    EXPECT_THROW(sim::generate(g, sim::Layout::ReadingString), std::invalid_argument);
}

TEST(SimGenerator, AplipackBatchWithNoReadsAndRepeats)
{
    sim::Generator g;
    g.productCode = "10102";
    g.firstPreLabel = "P200101";
    g.count = 6;
    g.pieces = 10;
    g.minGrams = g.maxGrams = 12500;
    // Boxes 3 and 6 are unread and boxes 2, 4 and 6 are repeated, so six boxes give nine sends.
    // Box 6 falls under both rules, and its repeat carries the no-read text.
    g.noReadEvery = 3;
    g.repeatEvery = 2;
    // An unread box still uses up its pre-label.
    EXPECT_EQ(describe(sim::generate(g, sim::Layout::Aplipack)),
        (QStringList {
            "send B:00P200101 010102010 12.50",
            "send B:00P200102 010102010 12.50",
            "send R:00P200102 010102010 12.50",
            "send N:00NO LEIDO010102010 12.50",
            "send B:00P200104 010102010 12.50",
            "send R:00P200104 010102010 12.50",
            "send B:00P200105 010102010 12.50",
            "send N:00NO LEIDO010102010 12.50",
            "send R:00NO LEIDO010102010 12.50",
        }));
}

TEST(SimGenerator, WeightsStayInRangeAndFollowTheSeed)
{
    sim::Generator g;
    g.productCode = "20201";
    g.firstPreLabel = "1000003101";
    g.count = 50;
    g.minGrams = 18000;
    g.maxGrams = 18004;
    auto weights = [&] {
        QList<int> out;
        for (const Step &s : sim::generate(g, sim::Layout::ReadingString)) {
            const QByteArray b = s.messages[0].bytes;
            // The weight starts after 25 characters: 9 of product, 10 of serial, 3 codes, 2 of
            // pieces and the percent sign. Taking 26 off the size also drops the final g, so a
            // 31-byte message leaves 5 digits.
            out << b.mid(25, b.size() - 26).toInt();
        }
        return out;
    };
    const QList<int> first = weights();
    EXPECT_EQ(first.size(), 50);
    for (int w : first) {
        EXPECT_GE(w, 18000);
        EXPECT_LE(w, 18004);
    }
    EXPECT_TRUE(first.contains(18000) && first.contains(18004)) << "both ends reachable";
    EXPECT_EQ(weights(), first);
    // The check below holds as long as the generator's default seed is not 2.
    g.seed = 2;
    EXPECT_NE(weights(), first);
}
