// The ZPL tokenizer: commands split at their prefixes (field data and ^GF payloads included) and
// their parameters at the delimiter.
#include "ZplParser.h"

namespace zpl {

namespace {

// ASCII letters only, so the result does not depend on the locale and bytes above 127 pass through
// unchanged.
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Field data and comments run to the next format prefix: a tilde inside them is text.
bool endsOnlyAtFormatPrefix(const QByteArray &name)
{
    return name == "FD" || name == "FV" || name == "FX";
}

// Printers ignore line ends inside commands; layouts are often written one command a line.
QByteArray withoutLineEnds(QByteArray bytes)
{
    if (bytes.contains('\r') || bytes.contains('\n')) {
        bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
    }
    return bytes;
}

} // namespace

QString Command::display() const
{
    return QLatin1Char(prefix) + QString::fromLatin1(name);
}

// One pass over the input with the two prefixes and the delimiter as running state. Each turn
// starts at a prefix and leaves i on the first byte after the command, so a change made by ^CC,
// ^CT or ^CD holds from the next command on.
QList<Command> tokenize(const QByteArray &zpl)
{
    QList<Command> out;
    char formatPrefix = '^';
    char controlPrefix = '~';
    char delimiter = ',';
    const qsizetype n = zpl.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = zpl[i];
        if (c != formatPrefix && c != controlPrefix) {
            ++i;
            continue;
        }
        Command cmd;
        // Stored as '^' or '~' whatever bytes are in force, so the renderer can compare against
        // fixed characters after a ^CC.
        cmd.prefix = c == formatPrefix ? '^' : '~';
        cmd.offset = i;
        cmd.delimiter = delimiter;
        ++i;
        if (i >= n) {
            cmd.truncated = true;
            out.append(cmd);
            break;
        }
        const char first = upper(zpl[i]);
        // "^A0N,30" becomes name "A" with params "0N,30"; the font letter belongs to the
        // parameters.
        if (cmd.prefix == '^' && first == 'A') {
            cmd.name = "A";
            ++i;
        } else if (i + 1 >= n) {
            cmd.name = QByteArray(1, first);
            cmd.truncated = true;
            out.append(cmd);
            break;
        } else {
            cmd.name = QByteArray(1, first) + upper(zpl[i + 1]);
            i += 2;
        }

        // Prefix and delimiter changes take the one byte that follows.
        if (cmd.name == "CC" || cmd.name == "CT" || cmd.name == "CD") {
            // Taken before the general scan, since the byte may itself be a prefix in force, which
            // would end the parameters there.
            if (i >= n) {
                cmd.truncated = true;
                out.append(cmd);
                break;
            }
            const char x = zpl[i++];
            cmd.params = QByteArray(1, x);
            // A line end or blank is consumed but changes nothing.
            if (x != '\r' && x != '\n' && x != ' ') {
                if (cmd.name == "CC")
                    formatPrefix = x;
                else if (cmd.name == "CT")
                    controlPrefix = x;
                else
                    delimiter = x;
            }
            out.append(cmd);
            continue;
        }

        // Binary graphic fields carry exactly their declared byte count, whatever the bytes are.
        if (cmd.name == "GF" && cmd.prefix == '^') {
            // Finds the fourth delimiter, behind which the payload starts: in "B,800,800,100," j
            // stops just after the last comma. A header with fewer delimiters falls through to the
            // general scan, which starts again from i.
            qsizetype j = i;
            int commas = 0;
            while (j < n && commas < 4 && zpl[j] != formatPrefix && zpl[j] != controlPrefix) {
                if (zpl[j] == delimiter)
                    ++commas;
                ++j;
            }
            const QByteArray header = withoutLineEnds(zpl.mid(i, j - i));
            const char kind = header.isEmpty() ? 'A' : upper(header[0]);
            if (commas == 4 && (kind == 'B' || kind == 'C')) {
                const QList<QByteArray> parts = header.split(delimiter);
                bool ok = false;
                const qint64 declared = parts.value(1).trimmed().toLongLong(&ok);
                // Capped at the bytes left: 800 declared with 500 remaining takes 500 and marks
                // the command truncated. An unreadable or non-positive count takes none.
                const qsizetype take = ok && declared > 0 ? qsizetype(std::min<qint64>(declared, n - j)) : 0;
                cmd.params = header + zpl.mid(j, take);
                cmd.truncated = ok && declared > take;
                i = j + take;
                out.append(cmd);
                continue;
            }
        }

        const bool dataOnly = cmd.prefix == '^' && endsOnlyAtFormatPrefix(cmd.name);
        qsizetype j = i;
        while (j < n && zpl[j] != formatPrefix && (dataOnly || zpl[j] != controlPrefix))
            ++j;
        cmd.params = withoutLineEnds(zpl.mid(i, j - i));
        i = j;
        out.append(cmd);
    }
    return out;
}

// With maxParts 5, "A,800,800,100,FF,00" gives four parts and "FF,00" as the fifth. Empty params
// give one empty part, so the list is never empty.
QList<QByteArray> splitParams(const Command &command, int maxParts)
{
    QList<QByteArray> parts;
    const QByteArray &p = command.params;
    qsizetype start = 0;
    while (parts.size() < maxParts - 1) {
        const qsizetype at = p.indexOf(command.delimiter, start);
        if (at < 0)
            break;
        parts.append(p.mid(start, at - start));
        start = at + 1;
    }
    parts.append(p.mid(start));
    return parts;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace zpl
