#pragma once

// The simulator's "Asuan" PLC: a Modbus TCP server that shows the station one box at a time.
#include "Controller.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QVector>

#include <atomic>
#include <optional>

class QSocketNotifier;
struct _modbus;
struct _modbus_mapping_t;

namespace sim {

struct PlcOptions
{
    QString host = QStringLiteral("127.0.0.1");
    // 0 picks a free port (serverPort() tells which).
    quint16 port = 0;
    int intervalMs = 500;
    // Holding-register addresses: the PLC's flag (the station's identifier tag), the
    // station's flag (its write tag) and the first of the 32 character registers (its data
    // tag). The server serves every register from 0 to the highest of them.
    int plcFlag = 100;
    int stationFlag = 101;
    int data = 200;
    // A box the station has not taken this long after its flag went up is "não lida".
    int takeTimeoutMs = 5000;
    // After the last box, how long to keep serving before the run ends.
    int holdMs = 500;
    // Misbehaviour on request.
    bool neverLower = false; // the PLC's flag stays at 1 after the station took the box
    int lettersEvery = 0; // every n-th box: its first register holds the letter "A" itself
    int dropEvery = 0; // every n-th box: the connection drops while the station reads it
    int slowMs = 0; // every reply goes out this late
};

// The PLC of an "Asuan" line as a Modbus TCP server (libmodbus) on the event loop. It holds the
// station's flag, its own flag and the 32 character registers of the box it shows. A box goes
// up when the station's flag is 1 and no box is shown: its characters (one code a register,
// 0 for none) and then the PLC's flag at 1. When the station writes 0 to its flag the box is
// taken and the PLC's flag goes down; when the station writes 1 again the box is done and the
// next one may go up. Only the station's flag may be written; other writes are refused.
class PlcServer : public Controller
{
    Q_OBJECT
public:
    PlcServer(PlcOptions options, Script script, QObject *parent = nullptr);
    ~PlcServer() override;

    void start() override;
    void stop() override;
    QString summary() const override;
    quint16 serverPort() const { return m_port; }

    // For tests and benchmarks, on the server's thread.
    quint16 registerValue(int address) const;
    // Every value the station wrote to its flag, in order.
    const QVector<int> &stationFlagWrites() const { return m_stationWrites; }
    // Reads that touched the character registers.
    int dataReads() const { return m_dataReads; }
    // Replies (and refusals) sent so far.
    int repliesSent() const { return m_replies; }
    // Slow replies from now on (0: at once).
    void setSlowMs(int ms) { m_options.slowMs = ms; }
    // The PLC goes away (its connections dropped, nothing listening on its port) or comes back
    // on the same port, its registers as they were.
    void setOffline(bool offline);
    bool isOffline() const { return m_offline; }
    // From any thread.
    quint64 requestCount() const { return m_requests.load(); }

    int boxesTaken() const { return m_taken; }
    int boxesNotTaken() const { return m_notTaken; }
    int rereads() const { return m_rereads; }
    int drops() const { return m_drops; }

signals:
    // Once a box is over: "lida em N ms", "não lida", with notes of misbehaviour.
    void boxDone(int number, const QString &text, const QString &outcome);
    // The PLC's flag went up for a box (its number) and the station took it after `ms`.
    void boxTaken(int number, double ms);
    // Every write of the station's flag.
    void stationFlagWritten(int value);

protected:
    bool readyToSend() const override;
    void send(const QList<Message> &messages, const QByteArray &wire, int first) override;
    void drop() override;
    void allSent() override;
    void moreToSend() override;

private:
    struct Box
    {
        int number = 0;
        QByteArray bytes;
        bool letters = false;
        bool dropMidway = false;
        bool dropped = false;
        int takes = 0;
        QElapsedTimer shown;
        double takenMs = 0;
    };
    struct Request
    {
        int client;
        QByteArray query;
    };

    void accept();
    void readFrom(int client);
    void handle(int client, const QByteArray &query);
    bool reply(const uint8_t *query, int length);
    void closeClient(int client);
    void show(Box box);
    void stationFlagChanged(int value);
    void next();
    void finishBox(const QString &outcome);
    void notTaken();
    void finishIfDone();
    void setRegister(int address, quint16 value);
    bool listen();

    PlcOptions m_options;
    _modbus *m_ctx = nullptr;
    _modbus_mapping_t *m_map = nullptr;
    int m_listen = -1;
    quint16 m_port = 0;
    QSocketNotifier *m_listenNotifier = nullptr;
    QMap<int, QSocketNotifier *> m_clients;
    QTimer m_takeTimer;
    QTimer m_hold;
    QList<Box> m_pending;
    std::optional<Box> m_shown;
    std::optional<Box> m_last; // the box still up when the PLC never lowers its flag
    bool m_allSent = false;
    bool m_offline = false;
    int m_boxNumber = 0;
    QVector<int> m_stationWrites;
    int m_dataReads = 0;
    int m_replies = 0;
    std::atomic<quint64> m_requests {0};
    int m_taken = 0;
    int m_notTaken = 0;
    int m_rereads = 0;
    int m_drops = 0;
    int m_letters = 0;
};

} // namespace sim
