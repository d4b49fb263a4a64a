#pragma once

// The logging categories of the station window. Its messages keep the names they always had, so
// that the rules already written for the station still select them.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcJanela) // trumo.station
Q_DECLARE_LOGGING_CATEGORY(lcPainel) // trumo.station.painel (the shift panel)
