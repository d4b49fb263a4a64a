#pragma once

// The stand-in host's logging categories.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHost) // trumo.host
Q_DECLARE_LOGGING_CATEGORY(
    lcHostService) // trumo.host.service (configuration file, systemd notifications, signals, status file)
