#pragma once

// The database layer's logging categories.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSql) // trumo.sql (statements)
Q_DECLARE_LOGGING_CATEGORY(lcDb) // trumo.db (sessions, shared routines)
