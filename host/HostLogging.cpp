#include "HostLogging.h"

Q_LOGGING_CATEGORY(lcHost, "trumo.host", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHostService, "trumo.host.service", QtInfoMsg)
