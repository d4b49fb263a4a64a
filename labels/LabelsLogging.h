#pragma once

// The logging categories of label production and the printers' routes.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPrinter) // trumo.devices.printer
Q_DECLARE_LOGGING_CATEGORY(lcPrinterWire) // trumo.devices.printer.wire
Q_DECLARE_LOGGING_CATEGORY(lcLabels) // trumo.labels
