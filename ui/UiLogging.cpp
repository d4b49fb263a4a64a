// Definition of the windows' and dialogs' logging category.
#include "UiLogging.h"

Q_LOGGING_CATEGORY(lcUi, "trumo.ui", QtInfoMsg)
