#pragma once

// The logging categories of the reading thread, its units and the line's devices.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStation) // trumo.station
Q_DECLARE_LOGGING_CATEGORY(lcCiclo) // trumo.ciclo
Q_DECLARE_LOGGING_CATEGORY(lcOrdem) // trumo.ordem
Q_DECLARE_LOGGING_CATEGORY(lcNumeracao) // trumo.numeracao
