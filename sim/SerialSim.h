#pragma once

// The serial side of a line: a label reader and a scale on pseudo-terminal pairs (the station
// opens the slave side by its path), or the scale over TCP, with misbehaviour on request.
#include "Controller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class QSocketNotifier;

namespace sim {

// A pseudo-terminal pair in raw mode: the simulator writes the master side, the station opens
// the slave side by its path. The simulator keeps the slave open as well, so the line stays up
// while the station closes and reopens its port.
class PtyPair : public QObject
{
    Q_OBJECT
public:
    // Throws std::runtime_error when the system gives no pseudo-terminal.
    explicit PtyPair(QObject *parent = nullptr);
    ~PtyPair() override;

    QString slavePath() const { return m_path; }
    bool isOpen() const { return m_master >= 0; }
    // Writes what the line takes now; bytes it cannot take (nobody reading) are dropped.
    qint64 write(const QByteArray &bytes);
    // The device vanishes: both sides close and the station's port fails.
    void vanish();
    // A symbolic link to the slave side (a stable name for settings); removed with the pair.
    bool link(const QString &path);

signals:
    // What the station wrote to its port.
    void received(const QByteArray &bytes);

private:
    void readMaster();

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_link;
    QSocketNotifier *m_notifier = nullptr;
};

// How a scale writes a frame. The pattern is literal text with fields:
//   {E}   the stability character (stableChar or unstableChar)
//   {S}   the sign, "+" or "-"
//   {Wn}  the weight in n digits, zero-padded, with `decimals` implied decimals (12.345 kg, 3
//         decimals, 6 digits: 012345)
//   {Pn}  the weight with a decimal point, right-aligned in n characters (" 12.345")
// and the escapes \r \n \t \\ \xHH.
struct FrameLayout
{
    QString pattern = QStringLiteral("{E}{W6}\\r");
    int decimals = 3;
    QChar stableChar = u'E';
    QChar unstableChar = u'I';
};

// What a faulty scale puts in its weight field: a sign in place of the first character, or a
// letter in place of the last.
enum class WeightFault { None, Sign, Letter };

// Throws std::invalid_argument for a pattern with an unknown field or escape.
void checkLayout(const FrameLayout &layout);
QByteArray buildFrame(const FrameLayout &layout, int grams, bool stable, WeightFault fault = WeightFault::None);

// stable: the box's weight, stable; settle: from the previous weight to the box's over the
// settle time, unstable until there; flicker: a few grams around the weight, never stable;
// sign, letter: the weight field carries a sign or a letter; silent: no frames.
enum class ScaleMode { Stable, Settle, Flicker, Sign, Letter, Silent };
// Throws std::invalid_argument for an unknown name.
ScaleMode scaleModeFromName(const QString &name);

// A scale sending frames at a fixed rate on a pseudo-terminal or to every TCP client.
class ScaleSim : public QObject
{
    Q_OBJECT
public:
    ScaleSim(FrameLayout layout, int periodMs, QObject *parent = nullptr);

    void attach(PtyPair *pty) { m_pty = pty; }
    // A network scale: listens and sends to every client that connects.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 serverPort() const { return m_server.serverPort(); }
    int clientCount() const { return int(m_clients.size()); }

    void setWeight(int grams);
    int weight() const { return m_target; }
    void setMode(ScaleMode mode) { m_mode = mode; }
    void setSettleMs(int ms) { m_settleMs = ms; }
    // Bytes go out one at a time, a millisecond apart.
    void setDribble(bool on) { m_dribble = on; }
    // Every n-th frame is preceded by a few bytes of noise (0: never).
    void setGarbageEvery(int n) { m_garbageEvery = n; }
    void start();
    void stop();
    // The device goes away: the pseudo-terminal vanishes, TCP clients are dropped and no more
    // are taken.
    void vanish();
    int framesSent() const { return m_frames; }

signals:
    void frameSent(const QByteArray &frame);

private:
    void tick();
    void out(const QByteArray &bytes);
    void drain();

    FrameLayout m_layout;
    QTimer m_timer;
    QTimer m_dribbleTimer;
    QElapsedTimer m_dribbleClock;
    QByteArray m_pending;
    QPointer<PtyPair> m_pty;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    ScaleMode m_mode = ScaleMode::Stable;
    int m_target = 0;
    int m_from = 0;
    qint64 m_changedAt = 0;
    int m_settleMs = 1000;
    bool m_dribble = false;
    int m_garbageEvery = 0;
    int m_frames = 0;
    QElapsedTimer m_clock;
};

// A label reader: sends each packet between its start and end texts.
class ReaderSim : public QObject
{
    Q_OBJECT
public:
    explicit ReaderSim(QObject *parent = nullptr);
    void attach(PtyPair *pty) { m_pty = pty; }
    void setStart(const QByteArray &s) { m_start = s; }
    void setEnd(const QByteArray &e) { m_end = e; }
    void setDribble(bool on) { m_dribble = on; }
    void sendPacket(const QString &packet);
    // Bytes as they are, without start or end text.
    void sendRaw(const QByteArray &bytes);

private:
    void out(const QByteArray &bytes);
    void drain();

    QPointer<PtyPair> m_pty;
    QByteArray m_start;
    QByteArray m_end = "\r";
    bool m_dribble = false;
    QByteArray m_pending;
    QTimer m_dribbleTimer;
    QElapsedTimer m_dribbleClock;
};

// A reading string split into what the label reader sends (its first 25 characters) and what the
// scale weighs (the grams before the closing "g"); a text of any other shape is sent by the
// reader as it stands and leaves the scale alone (grams -1).
struct SerialBox
{
    QString packet;
    int grams = -1;
};
SerialBox splitReading(const QString &text);

struct SerialLineOptions
{
    int intervalMs = 4000;
    // The label is read this long after the box reaches the scale.
    int readDelayMs = 200;
    // The last box stays on the scale this long before the run ends.
    int holdMs = 4000;
};

// Plays a script on the serial line: each box puts its weight on the scale and then has its
// label read; "#!garbage" goes out through the reader, "#!disconnect" makes the scale vanish.
class SerialLine : public Controller
{
    Q_OBJECT
public:
    SerialLine(SerialLineOptions options, Script script, ReaderSim *reader, ScaleSim *scale, QObject *parent = nullptr);
    void start() override;
    void stop() override;
    QString summary() const override;

signals:
    void boxSent(int n, const QString &packet, int grams);

protected:
    bool readyToSend() const override { return true; }
    void send(const QList<Message> &messages, const QByteArray &wire, int first) override;
    void drop() override;
    void allSent() override;

private:
    SerialLineOptions m_options;
    ReaderSim *m_reader;
    ScaleSim *m_scale;
    int m_boxes = 0;
    int m_garbage = 0;
};

} // namespace sim
