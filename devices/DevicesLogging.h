#pragma once

// The device layer's logging categories: trumo.devices.<kind>, byte dumps in the <kind>.wire
// sub-category, off unless asked for (QT_LOGGING_RULES="trumo.devices.*.wire.debug=true").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcController) // trumo.devices.controller
Q_DECLARE_LOGGING_CATEGORY(lcControllerWire) // trumo.devices.controller.wire
Q_DECLARE_LOGGING_CATEGORY(lcReader) // trumo.devices.reader
Q_DECLARE_LOGGING_CATEGORY(lcReaderWire) // trumo.devices.reader.wire
Q_DECLARE_LOGGING_CATEGORY(lcScale) // trumo.devices.scale
Q_DECLARE_LOGGING_CATEGORY(lcScaleWire) // trumo.devices.scale.wire
Q_DECLARE_LOGGING_CATEGORY(lcPorts) // trumo.devices.ports (port names, settings file)
