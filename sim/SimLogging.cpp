// The line simulator's logging categories and their default levels.
#include "SimLogging.h"

// Defines the simulator's logging categories: the wire categories stay quiet until debug output is
// switched on, while the printer's own category shows informational messages by default.
Q_LOGGING_CATEGORY(lcTorfresmaWire, "linha_sim.torfresma.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAplipackWire, "linha_sim.aplipack.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSerialWire, "linha_sim.serial.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSimPlcWire, "linha_sim.asuan.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSimPrinter, "linha_sim.printer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSimPrinterWire, "linha_sim.printer.wire", QtWarningMsg)
