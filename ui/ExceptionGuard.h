#pragma once

// The one place where exceptions that escape the module's slots, timers and event handlers
// end: Qt cannot carry them through its event loop, so every entry from Qt into the module runs
// through guarded(), which hands them to the installed handler (the error window).
#include <QString>

#include <exception>
#include <functional>

namespace ui {

using ExceptionHandler = std::function<void(const QString &message)>;

void setExceptionHandler(ExceptionHandler handler);
// The message of the exception being handled (inside a catch block).
QString currentExceptionMessage();
// Hands the exception being handled to the handler.
void handleCurrentException();

template <typename F> void guarded(F &&f) noexcept
{
    try {
        f();
    } catch (...) {
        handleCurrentException();
    }
}

} // namespace ui
