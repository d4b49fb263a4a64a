#pragma once

#include <QLoggingCategory>

// The logging categories of the station window, the reading thread and its units.
Q_DECLARE_LOGGING_CATEGORY(lcStation) // trumo.station
Q_DECLARE_LOGGING_CATEGORY(lcCiclo) // trumo.ciclo
Q_DECLARE_LOGGING_CATEGORY(lcOrdem) // trumo.ordem
Q_DECLARE_LOGGING_CATEGORY(lcNumeracao) // trumo.numeracao
Q_DECLARE_LOGGING_CATEGORY(lcPainel) // trumo.station.painel (the shift panel)
