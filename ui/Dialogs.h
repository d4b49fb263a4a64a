#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ui {

inline const QString kCaptionAdvertencia = QStringLiteral(".:: Advertência ::.");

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
    // The error window: the user's wording and the technical message.
    virtual void error(const QString &text, const QString &technical) = 0;

    // The implementation in use: headless on the offscreen platform, widgets otherwise.
    static Dialogs &instance();
    // Replaces it (tests); the caller keeps ownership; nullptr restores the default.
    static void setInstance(Dialogs *dialogs);
};

// Writes each dialog to standard output as one line and acknowledges it at once.
class HeadlessDialogs : public Dialogs
{
public:
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override;
    void error(const QString &text, const QString &technical) override;
};

// Shows real windows, modally, on the user-interface thread.
class WidgetDialogs : public Dialogs
{
public:
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override;
    void error(const QString &text, const QString &technical) override;
};

// Keeps every dialog as "caption|text" (tests assert on them).
class RecordingDialogs : public Dialogs
{
public:
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override;
    void error(const QString &text, const QString &technical) override;
    QStringList shown;
};

// Runs f on the user-interface thread and waits for it (directly when already there).
void runOnUiThread(const std::function<void()> &f);

} // namespace ui
