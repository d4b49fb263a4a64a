// The device layer's logging categories and their default levels.
#include "DevicesLogging.h"

// Defines the device layer's log switches: ordinary categories pass information and above by
// default, while wire categories start at warnings, which keeps the controller's debug-level dumps
// silent.
Q_LOGGING_CATEGORY(lcController, "trumo.devices.controller", QtInfoMsg)
Q_LOGGING_CATEGORY(lcControllerWire, "trumo.devices.controller.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReader, "trumo.devices.reader", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReaderWire, "trumo.devices.reader.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScale, "trumo.devices.scale", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScaleWire, "trumo.devices.scale.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPorts, "trumo.devices.ports", QtInfoMsg)
