#pragma once

// Splits ZPL II text into commands. Knows only how commands are delimited (format and control
// prefixes, ^CC/^CT/^CD, field data running to the next caret, binary ^GF payloads), not what
// they mean: the renderer interprets them.
#include <QByteArray>
#include <QList>
#include <QString>

namespace zpl {

struct Command
{
    char prefix = '^'; // '^' for format commands, '~' for control commands (as typed: ^CC/^CT change them)
    QByteArray name; // upper case: "FO", "GF", "A" (the font command takes one letter)
    QByteArray params; // every byte after the name up to the next command
    qsizetype offset = 0; // byte offset of the prefix in the input
    char delimiter = ','; // parameter delimiter in force (^CD)
    bool truncated = false; // the input ended inside the command's name or payload

    bool isFormat() const { return prefix == '^'; }
    // "^FO", "~DG": how people write the command.
    QString display() const;
};

// Commands in input order. Bytes that belong to no command (blanks, line ends, stray text
// between commands) are dropped.
QList<Command> tokenize(const QByteArray &zpl);

// Parameters of a command split at its delimiter; at most maxParts parts, the last one keeping
// any further delimiters (field data, graphic payloads).
QList<QByteArray> splitParams(const Command &command, int maxParts = 64);

// The value of a hexadecimal digit of either case; -1 for any other byte.
int hexDigit(char c);

} // namespace zpl
