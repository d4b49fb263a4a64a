// The PLC tags' logging categories and their default levels.
#include "OpcLogging.h"

Q_LOGGING_CATEGORY(lcPlc, "trumo.devices.plc", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlcWire, "trumo.devices.plc.wire", QtWarningMsg)
