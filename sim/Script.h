#pragma once

// What a simulated controller sends, in order: messages, pauses and dropped connections, from
// a file or made up from a few settings.
#include <QByteArray>
#include <QList>
#include <QString>

namespace sim {

struct Message
{
    enum class Kind { Box, NoRead, Repeat, Garbage };
    QByteArray bytes;
    Kind kind = Kind::Box;
};

struct Step
{
    enum class Kind { Send, Sleep, Disconnect };
    Kind kind = Kind::Send;
    // Send: one message, or two written at once.
    QList<Message> messages;
    // Sleep.
    int ms = 0;
};

using Script = QList<Step>;

// A file holds one message a line; blank lines and lines starting with "#" are skipped, and
// "#!" lines are directives:
//   #!disconnect        drop the connection here (the Torfresma side connects again)
//   #!garbage TEXT      send TEXT as a message; \r \n \t \\ and \xHH are escapes
//   #!pair              write the next two messages in one write
//   #!repeat            send the previous message again
//   #!sleep MS          send nothing for MS milliseconds
// Both throw std::invalid_argument naming the line at fault.
Script parseScript(const QString &text);
Script readScriptFile(const QString &path);

enum class Layout { ReadingString, Aplipack };

struct Generator
{
    QString productCode;
    // A reading string's 10-digit serial or an Aplipack message's 7-character id; the
    // trailing digits count up from box to box.
    QString firstPreLabel;
    int count = 1;
    int minGrams = 0;
    int maxGrams = 0;
    int pieces = 0;
    QChar temperature = u'R';
    QChar lineType = u'1';
    quint32 seed = 1;
    // Every n-th box is sent as "NO LEIDO" (Aplipack only); 0: never.
    int noReadEvery = 0;
    // Every n-th box is sent twice in a row; 0: never.
    int repeatEvery = 0;
};

// Throws std::invalid_argument for settings that make no valid message.
Script generate(const Generator &g, Layout layout);

// The pre-label after `id`: its trailing digits plus one, same width.
QString nextPreLabel(const QString &id);

int messageCount(const Script &script);

} // namespace sim
