#pragma once

// The operator's dialogs: real windows, printed lines when headless, or recorded in tests; and the
// hops to the user-interface thread.
#include "Legendas.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

namespace ui {

using trumo::kCaptionAdvertencia;

// Every operator dialog of the module goes through here, so that the station runs and is
// tested without a display. Callable from any thread: a worker's dialog is shown by the
// user-interface thread while the worker waits for the operator.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A message box with a single OK button.
    virtual void warning(const QString &caption, const QString &text) = 0;
    // The module's standard message window (red bold text, "Ok").
    virtual void standardMessage(const QString &text, int fontSize) = 0;
    // The same, sounding the error sound first when som is true.
    virtual void standardMessage(const QString &text, int fontSize, bool /*som*/) { standardMessage(text, fontSize); }
    // The error window: the user's wording and the technical message.
    virtual void error(const QString &text, const QString &technical) = 0;
    // One of the module's own windows, modally (preview, inconsistencies); returns its result.
    // Runs on the user-interface thread, where the window lives.
    virtual int showModal(QDialog &window);

    // The implementation in use: headless on the offscreen platform, widgets otherwise.
    static Dialogs &instance();
    // Replaces it (tests); the caller keeps ownership; nullptr restores the default.
    static void setInstance(Dialogs *dialogs);
};

// Writes each dialog to standard output as one line and acknowledges it at once.
class HeadlessDialogs : public Dialogs
{
public:
    using Dialogs::standardMessage;
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override;
    void error(const QString &text, const QString &technical) override;
    // Prints "[janela] caption" and returns at once (rejected).
    int showModal(QDialog &window) override;
};

// Shows real windows, modally, on the user-interface thread.
class WidgetDialogs : public Dialogs
{
public:
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override;
    void standardMessage(const QString &text, int fontSize, bool som) override;
    // The module's error window (TF_Erro).
    void error(const QString &text, const QString &technical) override;
};

// Keeps every dialog as "caption|text" (tests assert on them): warnings as "caption|text",
// standard messages as "mensagem|text", errors as "erro|text|technical", windows as
// "janela|caption".
class RecordingDialogs : public Dialogs
{
public:
    using Dialogs::standardMessage;
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override;
    void error(const QString &text, const QString &technical) override;
    // Records the window, then lets onShowModal (if set) act as the operator on it; its result
    // (rejected without it) is the window's.
    int showModal(QDialog &window) override;
    QStringList shown;
    std::function<int(QDialog &)> onShowModal;
};

// Runs f on the user-interface thread and waits for it (directly when already there).
void runOnUiThread(const std::function<void()> &f);
// Runs f on the user-interface thread later, without waiting for it (a message that must not hold
// its caller).
void postToUiThread(std::function<void()> f);

} // namespace ui
