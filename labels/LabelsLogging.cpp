// Definitions of the label and printer logging categories.
#include "LabelsLogging.h"

Q_LOGGING_CATEGORY(lcPrinter, "trumo.devices.printer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrinterWire, "trumo.devices.printer.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLabels, "trumo.labels", QtInfoMsg)
