#pragma once

// The line simulator's logging categories.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTorfresmaWire) // linha_sim.torfresma.wire
Q_DECLARE_LOGGING_CATEGORY(lcAplipackWire) // linha_sim.aplipack.wire
Q_DECLARE_LOGGING_CATEGORY(lcSerialWire) // linha_sim.serial.wire
Q_DECLARE_LOGGING_CATEGORY(lcSimPlcWire) // linha_sim.asuan.wire
Q_DECLARE_LOGGING_CATEGORY(lcSimPrinter) // linha_sim.printer
Q_DECLARE_LOGGING_CATEGORY(lcSimPrinterWire) // linha_sim.printer.wire
