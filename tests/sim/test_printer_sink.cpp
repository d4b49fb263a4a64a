// The simulated raw TCP printer: a file per job, refusing, going offline and back, late bytes,
// and linha_sim --mode printer.
#include "PrinterSink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int kDeadlineMs = 20000;

void sendJob(quint16 port, const QByteArray &bytes)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(s.waitForConnected(kDeadlineMs));
    if (!bytes.isEmpty()) {
        s.write(bytes);
        ASSERT_TRUE(s.waitForBytesWritten(kDeadlineMs));
    }
    s.disconnectFromHost();
}

QByteArray read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Every connection is one job in a file of its own; names already taken are skipped, never
// overwritten; a connection that brings nothing is no job.
TEST(PrinterSink, SavesEveryJobToANewFile)
{
    QTemporaryDir dir;
    {
        QFile taken(dir.filePath("etiqueta-0001.zpl"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("older");
    }
    sim::PrinterSinkOptions o;
    o.port = 0;
    o.directory = dir.path();
    sim::PrinterSink sink(o);
    QByteArray hooked;
    sink.afterSave = [&](const QString &, const QByteArray &job) { hooked += job; };
    QSignalSpy saved(&sink, &sim::PrinterSink::jobSaved);
    QString error;
    ASSERT_TRUE(sink.start(&error)) << error.toStdString();

    sendJob(sink.port(), "^XA^FDum^XZ");
    ASSERT_TRUE(saved.wait(kDeadlineMs));
    sendJob(sink.port(), QByteArray());
    sendJob(sink.port(), "^XA^FDdois^XZ");
    while (saved.size() < 2)
        ASSERT_TRUE(saved.wait(kDeadlineMs));

    EXPECT_EQ(saved.at(0).at(1).toString(), dir.filePath("etiqueta-0002.zpl"));
    EXPECT_EQ(read(dir.filePath("etiqueta-0001.zpl")), "older");
    EXPECT_EQ(read(dir.filePath("etiqueta-0002.zpl")), "^XA^FDum^XZ");
    EXPECT_EQ(read(dir.filePath("etiqueta-0003.zpl")), "^XA^FDdois^XZ");
    EXPECT_EQ(hooked, "^XA^FDum^XZ^XA^FDdois^XZ");
    EXPECT_EQ(sink.jobsSaved(), 2);
    EXPECT_EQ(sink.connections(), 3);
}

// A printer that refuses closes every connection at once and saves nothing.
TEST(PrinterSink, RefusingPrinter)
{
    sim::PrinterSinkOptions o;
    o.port = 0;
    o.behaviour = sim::PrinterBehaviour::Refuse;
    sim::PrinterSink sink(o);
    QString error;
    ASSERT_TRUE(sink.start(&error)) << error.toStdString();
    QTcpSocket s;
    QSignalSpy closed(&s, &QTcpSocket::disconnected);
    s.connectToHost(QHostAddress::LocalHost, sink.port());
    ASSERT_TRUE(closed.wait(kDeadlineMs));
    EXPECT_EQ(sink.jobsSaved(), 0);
}

// A printer switched off refuses connections; switched on again it takes jobs on the same port.
TEST(PrinterSink, GoesOfflineAndComesBackOnItsPort)
{
    QTemporaryDir dir;
    sim::PrinterSinkOptions o;
    o.port = 0;
    o.directory = dir.path();
    sim::PrinterSink sink(o);
    QSignalSpy saved(&sink, &sim::PrinterSink::jobSaved);
    QString error;
    ASSERT_TRUE(sink.start(&error)) << error.toStdString();
    const quint16 port = sink.port();

    ASSERT_TRUE(sink.setBehaviour(sim::PrinterBehaviour::Offline, &error));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(s.waitForConnected(kDeadlineMs));
    EXPECT_EQ(s.error(), QAbstractSocket::ConnectionRefusedError);

    ASSERT_TRUE(sink.setBehaviour(sim::PrinterBehaviour::Accept, &error)) << error.toStdString();
    EXPECT_EQ(sink.port(), port);
    sendJob(port, "^XA^FDvolta^XZ");
    ASSERT_TRUE(saved.wait(kDeadlineMs));
    EXPECT_EQ(read(dir.filePath("etiqueta-0001.zpl")), "^XA^FDvolta^XZ");
}

// A sender slow to write after connecting: bytes that reached the sink just as its idle time ran
// out are the job, not an empty connection to drop while the sender counts the label as taken.
TEST(PrinterSink, BytesArrivingAsTheIdleTimeRunsOutAreTheJob)
{
    QTemporaryDir dir;
    sim::PrinterSinkOptions o;
    o.port = 0;
    o.directory = dir.path();
    o.idleMs = 50;
    sim::PrinterSink sink(o);
    QSignalSpy saved(&sink, &sim::PrinterSink::jobSaved);
    QString error;
    ASSERT_TRUE(sink.start(&error)) << error.toStdString();

    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sink.port());
    ASSERT_TRUE(s.waitForConnected(kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.connections() == 1; }, kDeadlineMs));
    // Both timers are due when the loop comes back: this one runs first and writes, so the sink's
    // idle timer runs before the socket is looked at again.
    QTimer::singleShot(0, &sink, [&] {
        s.write("^XA^FDtarde^XZ");
        s.waitForBytesWritten(kDeadlineMs);
        QThread::msleep(20);
    });
    QThread::msleep(200);
    ASSERT_TRUE(saved.wait(kDeadlineMs));
    EXPECT_EQ(read(saved.last().at(1).toString()), "^XA^FDtarde^XZ");
}

// linha_sim --mode printer: one line per job, a summary, and its end after --jobs jobs.
TEST(SimProgram, PrinterSinkMode)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(
        QStringLiteral(LINHA_SIM_PROGRAM), {"--mode", "printer", "--port", "0", "--dir", dir.path(), "--jobs", "2"});
    QString out;
    const QRegularExpression listening(QStringLiteral("escutando em 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch m;
    while (!(m = listening.match(out)).hasMatch()) {
        ASSERT_TRUE(p.waitForReadyRead(kDeadlineMs)) << p.readAllStandardError().toStdString();
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    const quint16 port = quint16(m.captured(1).toUInt());
    sendJob(port, "^XA^FDum^XZ");
    sendJob(port, "^XA^FDdois^XZ");
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    out += QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("etiqueta 1: %1 (11 bytes)").arg(dir.filePath("etiqueta-0001.zpl"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("etiqueta 2: %1 (13 bytes)").arg(dir.filePath("etiqueta-0002.zpl"))))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith("resumo: etiquetas 2, conexões 2\n")) << out.toStdString();

    QProcess bad;
    bad.start(QStringLiteral(LINHA_SIM_PROGRAM), {"--mode", "printer", "--port", "0"});
    ASSERT_TRUE(bad.waitForFinished(kDeadlineMs));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardError().contains("--dir is required"));
}
