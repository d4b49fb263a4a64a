#pragma once

// The logging category of the module's windows and dialogs.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi) // trumo.ui
