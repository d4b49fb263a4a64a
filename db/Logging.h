#pragma once

#include <QLoggingCategory>

// Every logging category of the module, the host and the simulator, in one place. Device
// objects log under trumo.devices.<kind>; byte dumps go to the <kind>.wire sub-category, off
// unless asked for (QT_LOGGING_RULES="trumo.devices.*.wire.debug=true").

// Database layer, shared routines.
Q_DECLARE_LOGGING_CATEGORY(lcSql) // trumo.sql
Q_DECLARE_LOGGING_CATEGORY(lcDb) // trumo.db
// Windows and dialogs of the module.
Q_DECLARE_LOGGING_CATEGORY(lcUi) // trumo.ui
// The station window, the reading thread and its units.
Q_DECLARE_LOGGING_CATEGORY(lcStation) // trumo.station
Q_DECLARE_LOGGING_CATEGORY(lcCiclo) // trumo.ciclo
Q_DECLARE_LOGGING_CATEGORY(lcOrdem) // trumo.ordem
Q_DECLARE_LOGGING_CATEGORY(lcNumeracao) // trumo.numeracao
Q_DECLARE_LOGGING_CATEGORY(lcLote) // trumo.lote
// Devices.
Q_DECLARE_LOGGING_CATEGORY(lcController) // trumo.devices.controller
Q_DECLARE_LOGGING_CATEGORY(lcControllerWire) // trumo.devices.controller.wire
Q_DECLARE_LOGGING_CATEGORY(lcReader) // trumo.devices.reader
Q_DECLARE_LOGGING_CATEGORY(lcReaderWire) // trumo.devices.reader.wire
Q_DECLARE_LOGGING_CATEGORY(lcScale) // trumo.devices.scale
Q_DECLARE_LOGGING_CATEGORY(lcScaleWire) // trumo.devices.scale.wire
Q_DECLARE_LOGGING_CATEGORY(lcPlc) // trumo.devices.plc
Q_DECLARE_LOGGING_CATEGORY(lcPlcWire) // trumo.devices.plc.wire
Q_DECLARE_LOGGING_CATEGORY(lcPrinter) // trumo.devices.printer
Q_DECLARE_LOGGING_CATEGORY(lcPrinterWire) // trumo.devices.printer.wire
// Labels.
Q_DECLARE_LOGGING_CATEGORY(lcLabels) // trumo.labels
// The stand-in host.
Q_DECLARE_LOGGING_CATEGORY(lcHost) // trumo.host
