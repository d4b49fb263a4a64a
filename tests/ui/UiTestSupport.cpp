// Helpers of the window tests: answering modal windows, screenshots, a PDF's text and page count.
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace uitest {

// Returns at once; the polling needs a running event loop, such as the modal window's own, so a
// test calls this before the call that blocks.
void quandoModal(std::function<void(QWidget *)> operador)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, operador] {
        QPointer<QWidget> w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // Stopped before operador runs: operador may spin the event loop itself (QTest::qWait
        // does), and another tick would call it again on the same window.
        timer->stop();
        timer->deleteLater();
        operador(w);
        // The QPointer turns null if closing the window also deleted it, so a deleted window
        // counts as closed.
        if (w && w->isVisible()) {
            ADD_FAILURE() << "the modal window " << w->objectName().toStdString() << " stayed open";
            w->close();
        }
    });
    timer->start();
}

void salvaTela(QWidget *w, const QString &nome)
{
    const QString dir = qEnvironmentVariable("TRUMO_SCREENSHOTS");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(nome + QStringLiteral(".png")));
}

QString textoPdf(const QString &arquivo, bool layout)
{
    QProcess p;
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    // "-" as the output file makes pdftotext write to standard output, which is read below.
    args << arquivo << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext";
    return QString::fromUtf8(p.readAllStandardOutput());
}

int paginasPdf(const QString &arquivo)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {arquivo});
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdfinfo";
    const auto m
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    // -1 means that no "Pages:" line was printed, which keeps a failed run apart from any real
    // count.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString semQuebras(const QString &texto)
{
    // pdftotext hands ligatures over as such ("ﬁ").
    return texto.normalized(QString::NormalizationForm_KC).simplified();
}

} // namespace uitest
