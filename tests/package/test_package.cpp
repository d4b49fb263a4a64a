// The Debian package: built with cpack from this build, unpacked into a throw-away root (never
// installed on the machine), its contents, dependencies, maintainer scripts and service unit
// checked there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

Outcome run(const QString &program, const QStringList &args, int timeoutMs = 240000)
{
    QProcess p;
    p.start(program, args);
    Outcome r;
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = program + QStringLiteral(": did not run or timed out");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(Package, HoldsTheStationWithItsDependenciesAndAVerifiedUnit)
{
    QTemporaryDir dir;
    const Outcome cpack = run(QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            QStringLiteral(PA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), dir.path()});
    ASSERT_EQ(cpack.code, 0) << cpack.out.toStdString() << cpack.err.toStdString();
    const QStringList debs = QDir(dir.path()).entryList({QStringLiteral("trumo-estacao_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1);
    const QString deb = dir.filePath(debs.front());

    // Outcome-time dependencies by Debian package name: the linked libraries (found by
    // dpkg-shlibdeps) and what is loaded at run time.
    const Outcome fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(fields.code, 0) << fields.err.toStdString();
    for (const char *pacote :
        {"libqt6core6", "libqt6widgets6", "libqt6sql6 ", "libqt6charts6", "libqt6serialport6", "libqt6sql6-psql",
            "libpq5", "libmodbus5", "libsystemd0", "libcups2", "libdmtx0b", "fonts-dejavu-core", "adduser"})
        EXPECT_TRUE((fields.out + QLatin1Char(' ')).contains(QString::fromLatin1(pacote)))
            << pacote << " missing from Depends: " << fields.out.toStdString();

    const QString root = dir.filePath(QStringLiteral("root"));
    const Outcome extract = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    ASSERT_EQ(extract.code, 0) << extract.err.toStdString();
    const QString lib = root + QStringLiteral("/usr/lib/trumo-estacao/");
    for (const QString &f : {lib + "trumo_host", lib + "linha_sim", lib + "libproducao_automatizada.so",
             lib + "libwtclient.so", root + "/usr/share/trumo-estacao/hostdb/schema/00_trumo.sql",
             root + "/usr/share/trumo-estacao/hostdb/schema/50_trumo_pcp.sql",
             root + "/usr/share/trumo-estacao/hostdb/demo.sql",
             root + "/usr/share/trumo-estacao/translations/producao_automatizada_es.qm",
             root + "/usr/share/trumo-estacao/translations/producao_automatizada_en.qm",
             root + "/usr/lib/systemd/system/trumo-estacao@.service",
             root + "/usr/share/doc/trumo-estacao/examples/LINHA3.conf",
             root + "/usr/share/doc/trumo-estacao/README.md"})
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    // The commands on the path lead to the private folder, where the host finds its module.
    for (const char *programa : {"trumo_host", "linha_sim"}) {
        const QFileInfo link(root + QStringLiteral("/usr/bin/") + QLatin1String(programa));
        EXPECT_TRUE(link.isSymLink()) << programa;
        EXPECT_EQ(link.canonicalFilePath(), QFileInfo(lib + QLatin1String(programa)).canonicalFilePath());
    }
    const Outcome ctl
        = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, dir.filePath(QStringLiteral("ctl"))});
    ASSERT_EQ(ctl.code, 0);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ctl/postinst"))).isExecutable());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ctl/prerm"))).isExecutable());

    // The installed host runs from its folder, and takes the example configuration: with the
    // database pointed nowhere, it gets past the file and fails at the connection.
    const Outcome version = run(lib + QStringLiteral("trumo_host"), {QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("trumo_host "))) << version.out.toStdString();
    const Outcome example = run(lib + QStringLiteral("trumo_host"),
        {QStringLiteral("--config"), root + QStringLiteral("/usr/share/doc/trumo-estacao/examples/LINHA3.conf"),
            QStringLiteral("--db"), QStringLiteral("host=%1 dbname=nada").arg(dir.filePath(QStringLiteral("nosocket"))),
            QStringLiteral("--headless"), QStringLiteral("--start")});
    EXPECT_EQ(example.code, 2) << example.err.toStdString();
    EXPECT_TRUE(example.err.contains(QStringLiteral("conectar"))) << example.err.toStdString();

    // The unit, as systemd reads it, for the instance of the example, in the throw-away root (its
    // ExecStart must be the unpacked host). The root gets this machine's systemd units beside the
    // package's, for the targets the unit is ordered against.
    const Outcome units = run(QStringLiteral("cp"),
        {QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("/lib/systemd/system/."),
            root + QStringLiteral("/usr/lib/systemd/system/")});
    ASSERT_EQ(units.code, 0) << units.err.toStdString();
    const Outcome verify = run(QStringLiteral("systemd-analyze"),
        {QStringLiteral("verify"), QStringLiteral("--man=no"), QStringLiteral("--generators=no"),
            QStringLiteral("--root=") + root, QStringLiteral("trumo-estacao@LINHA3.service")});
    EXPECT_EQ(verify.code, 0) << verify.out.toStdString() << verify.err.toStdString();
    EXPECT_FALSE(verify.err.contains(QStringLiteral("trumo-estacao"))) << verify.err.toStdString();
}
