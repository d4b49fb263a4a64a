// The station window's logging categories.
#include "WindowLogging.h"

Q_LOGGING_CATEGORY(lcJanela, "trumo.station", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPainel, "trumo.station.painel", QtInfoMsg)
