#pragma once

// The logging categories of the PLC tags ("Asuan" lines): the handshake and the library calls.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlc) // trumo.devices.plc
Q_DECLARE_LOGGING_CATEGORY(lcPlcWire) // trumo.devices.plc.wire
