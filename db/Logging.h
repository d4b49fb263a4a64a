#pragma once

#include <QLoggingCategory>

// The database layer's logging categories.
Q_DECLARE_LOGGING_CATEGORY(lcSql) // trumo.sql (statements)
Q_DECLARE_LOGGING_CATEGORY(lcDb) // trumo.db (sessions, shared routines)
