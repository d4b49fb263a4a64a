// Simulator scripts: parsing a script file with its directives, and generating boxes from a few
// settings.
#include "Script.h"

#include "Wire.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <stdexcept>

namespace sim {

namespace {

// Turns script text into a list of steps, or makes such a list up from a few settings. When
// parsing, each line becomes a call on one builder, which carries what must outlive a line: the
// last message and how far an open pair has come. The builder is asked for the result at the end,
// since a pair can still be unfinished then. Generated scripts skip the builder and append their
// steps directly, moving the pre-label on from box to box. Bad input is reported by throwing
// std::invalid_argument, so no partial script is returned.
[[noreturn]] void invalidLine(int line, const QString &what)
{
    throw std::invalid_argument(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString());
}

// Ordinary text is gathered in runs and converted to Windows-1252, while an escape that yields a
// byte goes out unconverted.
QByteArray unescape(const QString &text, int line)
{
    QByteArray out;
    QString plain;
    auto flush = [&] {
        out += toWindows1252(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            plain += text[i];
            continue;
        }
        QChar character;
        int byte = -1;
        if (!decodeEscape(text, i, &character, &byte))
            invalidLine(line, QStringLiteral("unknown escape in \"%1\"").arg(text));
        if (byte < 0) {
            plain += character;
        } else {
            // The text gathered so far must go out first, or the byte would land ahead of it.
            flush();
            out += char(byte);
        }
    }
    flush();
    return out;
}

// Zero is allowed. A missing argument fails the conversion, so a bare "#!sleep" is refused as
// well.
int positive(const QString &text, int line, const QString &what)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0)
        invalidLine(line, QStringLiteral("%1 needs a number of milliseconds").arg(what));
    return n;
}

// Builds the steps, folding "#!pair" into one step of two messages.
class ScriptBuilder
{
public:
    // m_pairOpen counts the messages a pair still needs: 2 after pair(), 1 once the first has
    // opened its step, 0 otherwise. "#!pair", A, B, C thus gives two steps, {A, B} and {C}.
    void message(Message m)
    {
        if (m_pairOpen == 1) {
            m_script.last().messages << m;
            m_pairOpen = 0;
        } else {
            m_script << Step {Step::Kind::Send, {m}, 0};
            if (m_pairOpen == 2)
                m_pairOpen = 1;
        }
        // Garbage and repeats are remembered too, so "#!repeat" after garbage sends the garbage
        // again.
        m_last = m.bytes;
    }
    // Takes the steps without messages. One of these inside a pair would come between two messages
    // meant for a single write.
    void other(Step s, int line)
    {
        if (m_pairOpen)
            invalidLine(line, QStringLiteral("#!pair must be followed by two messages"));
        m_script << s;
    }
    void pair(int line)
    {
        if (m_pairOpen)
            invalidLine(line, QStringLiteral("#!pair must be followed by two messages"));
        m_pairOpen = 2;
        m_pairLine = line;
    }
    // Goes through message(), so a repeat can fill either place of a pair: "#!pair", A, "#!repeat"
    // writes A twice at once.
    void repeat(int line)
    {
        if (m_last.isNull())
            invalidLine(line, QStringLiteral("#!repeat before any message"));
        message({m_last, Message::Kind::Repeat});
    }
    // A pair cut short by the end of the text is reported at its own line, as no later line is at
    // fault.
    Script finish()
    {
        if (m_pairOpen)
            invalidLine(m_pairLine, QStringLiteral("#!pair must be followed by two messages"));
        return m_script;
    }

private:
    Script m_script;
    QByteArray m_last;
    int m_pairOpen = 0;
    int m_pairLine = 0;
};

} // namespace

Script parseScript(const QString &text)
{
    ScriptBuilder b;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Blank lines and comments count too, so the number in an error matches the file.
        const int n = i + 1;
        QString raw = lines[i];
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QStringLiteral("#!"))) {
            if (line.startsWith(u'#'))
                continue;
            // Messages go out trimmed. The kind follows from the text alone, and the match is
            // case-sensitive.
            b.message({toWindows1252(line),
                line.contains(QStringLiteral("NO LEIDO")) ? Message::Kind::NoRead : Message::Kind::Box});
            continue;
        }
        // The name ends at the first space: "#!sleep 500" gives "sleep" and "500". A directive
        // that takes no argument but has one falls through to the unknown-directive error.
        const QString directive = line.mid(2).section(u' ', 0, 0);
        const QString argument = line.mid(2 + directive.size()).trimmed();
        if (directive == QStringLiteral("disconnect") && argument.isEmpty()) {
            b.other({Step::Kind::Disconnect, {}, 0}, n);
        } else if (directive == QStringLiteral("sleep")) {
            b.other({Step::Kind::Sleep, {}, positive(argument, n, QStringLiteral("#!sleep"))}, n);
        } else if (directive == QStringLiteral("pair") && argument.isEmpty()) {
            b.pair(n);
        } else if (directive == QStringLiteral("repeat") && argument.isEmpty()) {
            b.repeat(n);
        } else if (directive == QStringLiteral("garbage")) {
            // The text runs to the end of the line as written, blanks included.
            const QString garbage = raw.mid(raw.indexOf(QStringLiteral("#!garbage")) + 9).mid(1);
            // One separator after the name has been dropped, so two blanks before the text leave
            // one in it, and a single blank with nothing after it counts as no text.
            if (garbage.isEmpty())
                invalidLine(n, QStringLiteral("#!garbage needs a text"));
            b.message({unescape(garbage, n), Message::Kind::Garbage});
        } else {
            invalidLine(n, QStringLiteral("unknown directive \"%1\"").arg(line));
        }
    }
    return b.finish();
}

Script readScriptFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::invalid_argument(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    try {
        return parseScript(QString::fromUtf8(f.readAll()));
    } catch (const std::invalid_argument &e) {
        throw std::invalid_argument(QStringLiteral("%1: %2").arg(path, QString::fromStdString(e.what())).toStdString());
    }
}

QString nextPreLabel(const QString &id)
{
    // Walks back over the trailing digits; what precedes them is kept as it is.
    qsizetype start = id.size();
    while (start > 0 && id[start - 1].isDigit())
        --start;
    const QString digits = id.mid(start);
    if (digits.isEmpty())
        throw std::invalid_argument(QStringLiteral("pre-label \"%1\" does not end in digits").arg(id).toStdString());
    // Padding restores the leading zeros: "A0099" gives 100, then "A0100". After "A999" the result
    // is four digits wide and is refused below.
    const QString next = QString::number(digits.toULongLong() + 1).rightJustified(digits.size(), u'0');
    if (next.size() > digits.size())
        throw std::invalid_argument(QStringLiteral("pre-labels run out after \"%1\"").arg(id).toStdString());
    return id.left(start) + next;
}

Script generate(const Generator &g, Layout layout)
{
    if (g.count < 0 || g.minGrams < 0 || g.maxGrams < g.minGrams || g.noReadEvery < 0 || g.repeatEvery < 0)
        throw std::invalid_argument("count, weights and intervals must be positive, the weight range in order");
    if (g.noReadEvery && layout != Layout::Aplipack)
        throw std::invalid_argument("\"NO LEIDO\" messages are Aplipack messages");
    // The same settings and seed give the same weights on every run.
    QRandomGenerator random(g.seed);
    Script script;
    QString preLabel = g.firstPreLabel;
    for (int i = 1; i <= g.count; ++i) {
        Box box {g.productCode, preLabel, g.pieces, 0, g.temperature, g.lineType};
        // The upper bound is exclusive, hence the plus one. A fixed weight draws no random number.
        box.grams = g.minGrams == g.maxGrams ? g.minGrams : int(random.bounded(g.minGrams, g.maxGrams + 1));
        Message m;
        if (layout == Layout::ReadingString) {
            m = {toWindows1252(readingString(box)), Message::Kind::Box};
        } else if (g.noReadEvery && i % g.noReadEvery == 0) {
            aplipackMessage(box); // the id must still be valid for the boxes that are read
            m = {toWindows1252(aplipackNoReadMessage(box)), Message::Kind::NoRead};
        } else {
            m = {toWindows1252(aplipackMessage(box)), Message::Kind::Box};
        }
        script << Step {Step::Kind::Send, {m}, 0};
        // The repeat is a step of its own, not a pair, and copies whatever was just sent, a "NO
        // LEIDO" message included.
        if (g.repeatEvery && i % g.repeatEvery == 0)
            script << Step {Step::Kind::Send, {{m.bytes, Message::Kind::Repeat}}, 0};
        // Nothing is computed after the last box, so two boxes from "A998" end on "A999" without
        // an error.
        if (i < g.count)
            preLabel = nextPreLabel(preLabel);
    }
    return script;
}

// Counts messages, not steps: a pair adds two, a sleep or a disconnect none.
int messageCount(const Script &script)
{
    int n = 0;
    for (const Step &s : script)
        n += s.messages.size();
    return n;
}

} // namespace sim
