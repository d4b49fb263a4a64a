#pragma once

#include <QLoggingCategory>

// The logging category of the module's windows and dialogs.
Q_DECLARE_LOGGING_CATEGORY(lcUi) // trumo.ui
