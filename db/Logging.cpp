// The database layer's logging categories and their default levels.
#include "Logging.h"

Q_LOGGING_CATEGORY(lcSql, "trumo.sql", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDb, "trumo.db", QtInfoMsg)
