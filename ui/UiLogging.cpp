#include "UiLogging.h"

Q_LOGGING_CATEGORY(lcUi, "trumo.ui", QtInfoMsg)
