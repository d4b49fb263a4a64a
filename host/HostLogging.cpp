// The stand-in host's logging categories and their default levels.
#include "HostLogging.h"

Q_LOGGING_CATEGORY(lcHost, "trumo.host", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHostService, "trumo.host.service", QtInfoMsg)
