// The installed exception handler, and the message of the exception being handled.
#include "ExceptionGuard.h"

#include "Dialogs.h"
#include "Errors.h"

#include <QMutex>

namespace ui {

namespace {
QMutex g_mutex;
ExceptionHandler g_handler;
} // namespace

void setExceptionHandler(ExceptionHandler handler)
{
    QMutexLocker lock(&g_mutex);
    g_handler = std::move(handler);
}

QString currentExceptionMessage()
{
    try {
        throw;
    } catch (const trumo::Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

void handleCurrentException()
{
    const QString message = currentExceptionMessage();
    ExceptionHandler handler;
    {
        QMutexLocker lock(&g_mutex);
        handler = g_handler;
    }
    try {
        if (handler)
            handler(message);
        else
            Dialogs::instance().error(message, message);
    } catch (...) {
        // The handler itself failed: the operator still sees the original message, and the
        // technical message tells both.
        const QString falha = currentExceptionMessage();
        try {
            Dialogs::instance().error(message, falha == message ? message : message + QStringLiteral("\n") + falha);
        } catch (...) {
        }
    }
}

} // namespace ui
