// Definitions of the reading thread's logging categories.
#include "StationLogging.h"

Q_LOGGING_CATEGORY(lcStation, "trumo.station", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCiclo, "trumo.ciclo", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOrdem, "trumo.ordem", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNumeracao, "trumo.numeracao", QtInfoMsg)
