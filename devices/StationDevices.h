#pragma once

// The devices the reading thread uses through the station window: its line controller's
// connection, the serial devices, their message queues and replies.
#include "Framer.h"
#include "MessageQueue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class DispositivosSerial;

// What the reading thread needs of the devices the station window owns. The thread calls these
// from its own thread; the work runs on the devices' thread, in the order asked, so a reply asked
// for before a release is written before its connection closes.
class StationDevices
{
public:
    // The station's side of a line controller's TCP connection: the server a controller
    // connects to, or the client that connects to the controller.
    enum class Controller { Server, Client };

    virtual ~StationDevices() = default;

    // At a thread's creation, on the devices' thread: the line controller's connection, its
    // messages framed as the line's kind frames them. A failure is the station's warning; the
    // station goes on waiting.
    virtual void openController(
        Controller controller, const QString &host, const QVariant &port, const FramerFactory &framer)
        = 0;
    // At a thread's creation, on the devices' thread: the serial reader and scale.
    virtual DispositivosSerial &serialDevices() = 0;

    // Whole messages of the line controller, in arrival order.
    virtual MessageQueue &controllerMessages(Controller controller) = 0;
    // A reply on the connection the message came from; lost (and logged) when it is gone.
    virtual void replyToController(quint64 connection, const QByteArray &data) = 0;
    // Releases every device, after everything asked before.
    virtual void releaseDevices() = 0;
    // Wakes every wait on the devices' queues (a stop request).
    virtual void wakeWaiters() = 0;
};
