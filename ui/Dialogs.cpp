// The operator's dialogs in their three forms (windows, printed lines, recorded for tests), and
// running work on the user-interface thread.
#include "Dialogs.h"

#include "Erro.h"
#include "MensagemPadrao.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutex>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace ui {

namespace {
// Delivers operator messages through whichever Dialogs implementation is current, and moves work
// to the application's thread. instance prefers the override and otherwise picks printed lines or
// real windows by the kind of application running. The widget form wraps each window in
// runOnUiThread, so a worker blocks until the operator closes it. g_mutex guards only the override
// pointer, not the dialogs themselves.
QMutex g_mutex;
// Not owned: the object must stay alive until setInstance replaces it.
Dialogs *g_override = nullptr;

void printLine(const QString &line)
{
    // Keeps lines printed by different threads from mixing.
    static QMutex out;
    QMutexLocker lock(&out);
    QTextStream(stdout) << line << Qt::endl;
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1String(" "));
}
} // namespace

Dialogs &Dialogs::instance()
{
    {
        // The lock ends with this block, before the caller shows anything, so code running under a
        // modal dialog can call instance again.
        QMutexLocker lock(&g_mutex);
        if (g_override)
            return *g_override;
    }
    static HeadlessDialogs headless;
    static WidgetDialogs widgets;
    // The cast also fails for a null application or one without widgets, and those cases print
    // instead of opening windows.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return headless;
    return widgets;
}

void Dialogs::setInstance(Dialogs *dialogs)
{
    QMutexLocker lock(&g_mutex);
    g_override = dialogs;
}

void runOnUiThread(const std::function<void()> &f)
{
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the current thread would deadlock, so f is called directly there.
    // Without an application there is no event loop to post to, and f runs on the calling thread.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    // The caller waits here, so f may capture its locals by reference. An exception in f does not
    // travel back to the caller; f has to catch it and hand it over, as TF_Erro::Translate does.
    QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

void postToUiThread(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    // Queued even when already on that thread, so f runs only after control returns to the event
    // loop. It must own what it captures, because the caller's locals may be gone by then.
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

void HeadlessDialogs::warning(const QString &caption, const QString &text)
{
    printLine(QStringLiteral("[dialog] %1: %2").arg(caption, oneLine(text)));
}

void HeadlessDialogs::standardMessage(const QString &text, int)
{
    printLine(QStringLiteral("[mensagem] %1").arg(oneLine(text.trimmed())));
}

void HeadlessDialogs::error(const QString &text, const QString &technical)
{
    printLine(QStringLiteral("[erro] %1").arg(oneLine(text)));
    // The second line is left out when it would only repeat the first.
    if (!technical.isEmpty() && technical != text)
        printLine(QStringLiteral("[erro] técnico: %1").arg(oneLine(technical)));
}

void WidgetDialogs::warning(const QString &caption, const QString &text)
{
    runOnUiThread([&] { QMessageBox::warning(nullptr, caption, text, QMessageBox::Ok); });
}

void WidgetDialogs::standardMessage(const QString &text, int fontSize)
{
    // The base class forwards from three arguments to two; here it goes the other way, with the
    // sound off.
    standardMessage(text, fontSize, false);
}

void WidgetDialogs::standardMessage(const QString &text, int fontSize, bool som)
{
    runOnUiThread([&] { TF_MensagemPadrao::exibe(text, fontSize, som); });
}

void WidgetDialogs::error(const QString &text, const QString &technical)
{
    runOnUiThread([&] { TF_Erro::exibe(text, technical); });
}

int Dialogs::showModal(QDialog &window)
{
    int result = QDialog::Rejected;
    runOnUiThread([&] { result = window.exec(); });
    return result;
}

int HeadlessDialogs::showModal(QDialog &window)
{
    printLine(QStringLiteral("[janela] %1").arg(oneLine(window.windowTitle())));
    return QDialog::Rejected;
}

int RecordingDialogs::showModal(QDialog &window)
{
    shown << QStringLiteral("janela|") + window.windowTitle();
    return onShowModal ? onShowModal(window) : int(QDialog::Rejected);
}

void RecordingDialogs::warning(const QString &caption, const QString &text)
{
    shown << caption + QLatin1Char('|') + text;
}

void RecordingDialogs::standardMessage(const QString &text, int)
{
    shown << QStringLiteral("mensagem|") + text.trimmed();
}

void RecordingDialogs::error(const QString &text, const QString &technical)
{
    // The technical part is recorded even when empty, so such an entry ends in a bar:
    // "erro|text|".
    shown << QStringLiteral("erro|") + text + QLatin1Char('|') + technical;
}

} // namespace ui
