// trumo_host --preview-label: pictures without a database or display, one line on failure.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Result of one finished child process. An exitCode of -1 marks a run that did not exit normally,
// so a crash cannot pass for exit code 0.
struct HostRun
{
    int exitCode = -1;
    QString out;
    // Standard error without its empty lines, so size() is the number of messages and a trailing
    // newline does not add one.
    QStringList errLines;
};

HostRun host(const QStringList &args)
{
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so the copy starts from the current
    // one and drops a single variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGDATABASE")); // nothing here may need a database
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TRUMO_HOST_PROGRAM), args);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function returning HostRun.
    EXPECT_TRUE(p.waitForFinished(60000));
    HostRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.errLines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

TEST(PreviewLabel, WritesOnePicturePerFormatAndListsWhatItLeftOut)
{
    QTemporaryDir dir;
    const QString zpl = dir.filePath(QStringLiteral("caixa.zpl"));
    QFile f(zpl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The unknown ^ZZ1 starts at byte 37: 3 for ^XA, 6 each for ^PW400 and ^LL200, 8 for ^FO10,10,
    // 11 for ^GB50,50,50 and 3 for ^FS. The output check expects that number.
    f.write("^XA^PW400^LL200^FO10,10^GB50,50,50^FS^ZZ1^XZ\n^XA^PW400^LL200^FO10,10^A0N,30,30^FDCaixa 2^FS^XZ\n");
    f.close();
    const QString png = dir.filePath(QStringLiteral("caixa.png"));
    const HostRun r = host({QStringLiteral("--preview-label"), zpl, QStringLiteral("--out"), png,
        QStringLiteral("--dpi"), QStringLiteral("300")});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ignorado: ^ZZ (posição 37): comando não suportado")))
        << r.out.toStdString();
    // The first picture keeps the name given to --out; the second is read from the same name with
    // -2 before the extension.
    const QImage first(png), second(dir.filePath(QStringLiteral("caixa-2.png")));
    ASSERT_EQ(first.size(), QSize(400, 200));
    ASSERT_EQ(second.size(), QSize(400, 200));
    // The box border is as thick as the box, so it is solid from dot 10 to 59 and (30,30) lies
    // inside it.
    EXPECT_LT(qGray(first.pixel(30, 30)), 128);
    // QImage stores whole dots per metre, so 300 dpi comes back slightly rounded, hence the
    // tolerance.
    EXPECT_NEAR(first.dotsPerMeterX() * 0.0254, 300, 1);
}

TEST(PreviewLabel, FailsWithOneLine)
{
    QTemporaryDir dir;
    const QList<QStringList> cases {
        {QStringLiteral("--preview-label"), dir.filePath(QStringLiteral("missing.zpl")), QStringLiteral("--out"),
            dir.filePath(QStringLiteral("x.png"))},
        {QStringLiteral("--preview-label"), dir.filePath(QStringLiteral("missing.zpl"))},
        {QStringLiteral("--preview-label"), QStringLiteral("x.zpl"), QStringLiteral("--out"), QStringLiteral("x.png"),
            QStringLiteral("--dpi"), QStringLiteral("250")},
    };
    for (const QStringList &args : cases) {
        const HostRun r = host(args);
        EXPECT_NE(r.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(QLatin1Char('\n')).toStdString();
    }
    // A picture that cannot be written.
    QFile f(dir.filePath(QStringLiteral("ok.zpl")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The input is readable here, which leaves the output path as the thing that fails.
    f.write("^XA^XZ");
    f.close();
    const HostRun r = host({QStringLiteral("--preview-label"), f.fileName(), QStringLiteral("--out"),
        dir.filePath(QStringLiteral("no/such/dir/x.png"))});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
