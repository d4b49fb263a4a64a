#pragma once

// What travels between a line controller and the station: the two message layouts, the
// station's replies and the 8-bit code page both sides speak.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sim {

// One box as the line sees it. `preLabel` is the pre-label's 10-digit serial for reading
// strings and its 7-character alphanumeric id for Aplipack messages.
struct Box
{
    QString productCode;
    QString preLabel;
    int pieces = 0;
    int grams = 0;
    QChar temperature = u'R';
    QChar lineType = u'1';
    // Sent in front of the piece count; the station does not read it.
    QChar spare = u'0';
};

// The builders throw std::invalid_argument when a field does not fit its positions.
QString readingString(const Box &box);
QString aplipackMessage(const Box &box);
// The same message with the pre-label field replaced by "NO LEIDO".
QString aplipackNoReadMessage(const Box &box);
// Kilograms in exactly 5 characters with a "." ("9.875", "20.35", "123.4"), rounded.
QString aplipackWeight(int grams);

inline const QString kReplyOk = QStringLiteral("200: Transação OK");
inline const QString kReplyErrorPrefix = QStringLiteral("400: ");

// Replies carry no terminator, so text that arrives in one burst may hold several; they are
// cut in front of every "200: Transação OK" and every "400: ERROR_".
QStringList splitReplies(const QString &burst);

QByteArray toWindows1252(const QString &text);

// The escape of a simulator text that starts at text[i], a backslash: \r \n \t and \\ give their
// character, \xHH a raw byte (*byte, else -1). Leaves i on the escape's last character; false for
// an unknown or cut-off escape.
bool decodeEscape(const QString &text, qsizetype &i, QChar *character, int *byte);
QString fromWindows1252(const QByteArray &bytes);
// Bytes for a report line: Windows-1252 text with control characters written as \r, \n, \xHH.
QString printable(const QByteArray &bytes);

} // namespace sim
