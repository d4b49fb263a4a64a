// The Debian package: built with cpack from this build, unpacked into a throw-away root (never
// installed on the machine), its contents, dependencies, maintainer scripts and service unit
// checked there; and the unpacked station set up for a workstation with its documented command,
// then run with the unit's own command and settings against a database server of the test's own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

Outcome run(const QString &program, const QStringList &args, int timeoutMs = 240000,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
    const std::function<void()> &inChild = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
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

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QString write(const QString &path, const QString &text)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
    return path;
}

QString userName()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// A PostgreSQL 15 server of the test's own, in its folder, on a Unix socket only, with peer
// authentication: this process's account logs in as itself (the administrator) and, through an
// ident map, as the station's role trumo-estacao, as the service's own account would.
class PrivateServer
{
public:
    static constexpr const char *kBin = "/usr/lib/postgresql/15/bin/";

    explicit PrivateServer(const QString &folder) : m_folder(folder), m_port(freePort()) { }
    ~PrivateServer()
    {
        if (m_started)
            as({QLatin1String(kBin) + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data(), QStringLiteral("-m"),
                QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // Empty when it runs, else why not.
    QString start()
    {
        QDir().mkpath(m_folder);
        QDir().mkpath(socketDir());
        if (::geteuid() == 0) {
            // PostgreSQL refuses to run as root: the unprivileged account "nobody" runs it, and
            // must reach its folder through the test's.
            m_runner = QStringLiteral("nobody");
            // Every folder above it is the test's (0700) up to the system's temporary folder.
            const QString topo = QFileInfo(QDir::tempPath()).absoluteDir().absolutePath();
            for (QString p = QFileInfo(m_folder).absolutePath(); p.size() > topo.size() && p.startsWith(topo);
                 p = QFileInfo(p).absolutePath())
                ::chmod(QFile::encodeName(p).constData(), 0711);
            const Outcome own
                = run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:"), m_folder});
            if (own.code != 0)
                return own.err;
        }
        const Outcome init = as({QLatin1String(kBin) + QStringLiteral("initdb"), QStringLiteral("-D"), data(),
            QStringLiteral("-U"), userName(), QStringLiteral("-E"), QStringLiteral("UTF8"),
            QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-A"), QStringLiteral("peer")});
        if (init.code != 0)
            return init.out + init.err;
        // Files of the server's account: written through it.
        const QString conf
            = QStringLiteral("listen_addresses = ''\nport = %1\nunix_socket_directories = '%2'\nfsync = off\n"
                             "synchronous_commit = off\nfull_page_writes = off\nshared_buffers = 32MB\n")
                  .arg(m_port)
                  .arg(socketDir());
        // The role "senha" logs in with a password, which nobody gave it.
        const QString hba = QStringLiteral("local all senha scram-sha-256\nlocal all all peer map=estacao\n");
        const QString ident = QStringLiteral("estacao %1 %1\nestacao %1 trumo-estacao\n").arg(userName());
        for (const auto &[name, text, append] : {std::tuple {QStringLiteral("postgresql.conf"), conf, true},
                 std::tuple {QStringLiteral("pg_hba.conf"), hba, false},
                 std::tuple {QStringLiteral("pg_ident.conf"), ident, false}}) {
            const Outcome w = as({QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("printf '%s' \"$1\" %2 \"$2\"").arg(append ? QStringLiteral(">>") : QStringLiteral(">")),
                QStringLiteral("sh"), text, QDir(data()).filePath(name)});
            if (w.code != 0)
                return w.err;
        }
        const Outcome up = as({QLatin1String(kBin) + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data(),
            QStringLiteral("-l"), QDir(m_folder).filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
            QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")});
        if (up.code != 0)
            return up.out + up.err;
        m_started = true;
        return QString();
    }

    QString socketDir() const { return QDir(m_folder).filePath(QStringLiteral("run")); }
    int port() const { return m_port; }
    QString conninfo(const QString &db, const QString &user = QString()) const
    {
        return QStringLiteral("host=%1 port=%2 dbname=%3").arg(socketDir()).arg(m_port).arg(db)
            + (user.isEmpty() ? QString() : QStringLiteral(" user=") + user);
    }
    // psql as the administrator; the rows it prints.
    Outcome sql(const QString &db, const QString &statements) const
    {
        return run(QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), conninfo(db), QStringLiteral("-c"),
                statements},
            60000);
    }

private:
    QString data() const { return QDir(m_folder).filePath(QStringLiteral("data")); }
    Outcome as(const QStringList &command) const
    {
        if (m_runner.isEmpty())
            return run(command.front(), command.mid(1), 120000);
        return run(QStringLiteral("runuser"),
            QStringList {QStringLiteral("-u"), m_runner, QStringLiteral("--")} + command, 120000);
    }

    QString m_folder;
    int m_port;
    QString m_runner;
    bool m_started = false;
};

// What of the unit's confinement a process can apply to itself, in the child before it runs
// the station: the unit's umask, no new privileges, no capabilities after exec (root included),
// no writable code (kernels from 6.3 on), and sockets of the unit's address families only.
// Only async-signal-safe calls: this runs between fork and exec.
void confineLikeTheUnit()
{
    ::umask(0077);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    for (int cap = 0; cap <= 63; ++cap)
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    ::prctl(65 /* PR_SET_MDWE */, 1 /* PR_MDWE_REFUSE_EXEC_GAIN */, 0, 0, 0);
    static sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA)),
    };
    static sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0);
}

// systemd's side of sd_notify.
class NotifySocket
{
public:
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    ~NotifySocket() { ::close(m_fd); }
    const QString &path() const { return m_path; }
    const QStringList &receive()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_states << QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return m_states;
    }

private:
    QString m_path;
    int m_fd = -1;
    QStringList m_states;
};

// The unit's command and environment for an instance, with systemd's specifiers resolved to
// folders of the test and the package's paths to the unpacked root.
struct UnitCommand
{
    QStringList command;
    QProcessEnvironment env;
};

UnitCommand unitCommand(
    const QString &unit, const QString &root, const QString &instance, const QString &runtime, const QString &state)
{
    QFile f(unit);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << unit.toStdString();
    const auto resolve = [&](QString text) {
        return text.replace(QStringLiteral("%i"), instance)
            .replace(QStringLiteral("%t"), runtime)
            .replace(QStringLiteral("%S"), state)
            .replace(QStringLiteral("/usr/lib/trumo-estacao/"), root + QStringLiteral("/usr/lib/trumo-estacao/"))
            .replace(QStringLiteral("/etc/trumo/"), root + QStringLiteral("/etc/trumo/"));
    };
    UnitCommand c;
    c.env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "ClientName"})
        c.env.remove(QString::fromLatin1(v));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ExecStart=")))
            c.command = resolve(line.mid(10)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String("Environment="))) {
            for (const QString &pair : resolve(line.mid(12)).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const int eq = pair.indexOf(QLatin1Char('='));
                c.env.insert(pair.left(eq), pair.mid(eq + 1));
            }
        }
    }
    return c;
}

// The package built from this build into dir (empty when cpack failed, with the reason added).
QString buildPackage(const QTemporaryDir &dir)
{
    const Outcome cpack = run(QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            QStringLiteral(PA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), dir.path()});
    EXPECT_EQ(cpack.code, 0) << cpack.out.toStdString() << cpack.err.toStdString();
    const QStringList debs = QDir(dir.path()).entryList({QStringLiteral("trumo-estacao_*.deb")}, QDir::Files);
    EXPECT_EQ(debs.size(), 1);
    return cpack.code == 0 && debs.size() == 1 ? dir.filePath(debs.front()) : QString();
}

} // namespace

TEST(Package, HoldsTheStationWithItsDependenciesAndAVerifiedUnit)
{
    QTemporaryDir dir;
    const QString deb = buildPackage(dir);
    ASSERT_FALSE(deb.isEmpty());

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
    // database pointed nowhere, it gets past the file and fails at the connection (a service,
    // with --start, would wait for it instead).
    const Outcome version = run(lib + QStringLiteral("trumo_host"), {QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("trumo_host "))) << version.out.toStdString();
    const Outcome example = run(lib + QStringLiteral("trumo_host"),
        {QStringLiteral("--config"), root + QStringLiteral("/usr/share/doc/trumo-estacao/examples/LINHA3.conf"),
            QStringLiteral("--db"), QStringLiteral("host=%1 dbname=nada").arg(dir.filePath(QStringLiteral("nosocket"))),
            QStringLiteral("--headless")});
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

    // What the unit leaves the station (systemd's own figure: 0 is locked down, 10 exposed).
    const Outcome security = run(QStringLiteral("systemd-analyze"),
        {QStringLiteral("security"), QStringLiteral("--offline=true"), QStringLiteral("--no-pager"),
            root + QStringLiteral("/usr/lib/systemd/system/trumo-estacao@.service")});
    const auto level
        = QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)")).match(security.out);
    ASSERT_TRUE(level.hasMatch()) << security.out.toStdString() << security.err.toStdString();
    std::cout << "service unit exposure (systemd-analyze security): " << level.captured(1).toStdString() << "\n";
    RecordProperty("exposure", level.captured(1).toStdString());
    EXPECT_LE(level.captured(1).toDouble(), 3.0) << security.out.toStdString();
}

// The unpacked package as the plant's IT person meets it: a database made with its host, the
// station's role set up with the documented command (before it, the service stops for good and
// says why), and the unit's own command, confined as far as a process can confine itself, serving
// line 3: it reaches "Aguardando", answers a box from the controller, prints its label on a
// network printer and stops on SIGTERM.
TEST(Package, InstalledServiceSetsUpAWorkstationAndServesALine)
{
    QTemporaryDir dir;
    const QString deb = buildPackage(dir);
    ASSERT_FALSE(deb.isEmpty());
    const QString root = dir.filePath(QStringLiteral("root"));
    ASSERT_EQ(run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root}).code, 0);
    const QString host = root + QStringLiteral("/usr/lib/trumo-estacao/trumo_host");
    const QString sim = root + QStringLiteral("/usr/lib/trumo-estacao/linha_sim");

    PrivateServer server(dir.filePath(QStringLiteral("pg")));
    const QString down = server.start();
    ASSERT_TRUE(down.isEmpty()) << down.toStdString();
    ASSERT_EQ(server.sql(QStringLiteral("postgres"), QStringLiteral("create database trumo")).code, 0);
    const Outcome init
        = run(host, {QStringLiteral("--db"), server.conninfo(QStringLiteral("trumo")), QStringLiteral("--init-db")});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    // The plant: line 3's controller on a free port, the new workstation's label printer on
    // another (its peripheral settings made from the demo workstation's).
    const quint16 controllerPort = freePort();
    const quint16 printerPort = freePort();
    const Outcome plant = server.sql(QStringLiteral("trumo"),
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3;"
                       "create temporary table p as select * from trumo_pcp.parametro_balanca "
                       " where estacao = 'DEMO-ESTACAO';"
                       "update p set id_parametro_balanca = 90, estacao = 'PKG-ESTACAO', "
                       " porta_impressora_1 = 'tcp://127.0.0.1:%2';"
                       "insert into trumo_pcp.parametro_balanca select * from p;")
            .arg(controllerPort)
            .arg(printerPort));
    ASSERT_EQ(plant.code, 0) << plant.err.toStdString();

    const QString config = root + QStringLiteral("/etc/trumo/estacao/PKG.conf");
    QDir().mkpath(QFileInfo(config).absolutePath());
    write(config,
        QStringLiteral("db = %1\nworkstation = PKG-ESTACAO\nline = 3\nlisten = 127.0.0.1\nlog-days = 30\n")
            .arg(server.conninfo(QStringLiteral("trumo"), QStringLiteral("trumo-estacao"))));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString state = dir.filePath(QStringLiteral("state"));
    UnitCommand unit = unitCommand(root + QStringLiteral("/usr/lib/systemd/system/trumo-estacao@.service"), root,
        QStringLiteral("PKG"), runtime, state);
    ASSERT_GE(unit.command.size(), 2);
    EXPECT_EQ(unit.command.front(), host);
    QDir().mkpath(runtime + QStringLiteral("/trumo-estacao/PKG"));
    QDir().mkpath(state + QStringLiteral("/trumo-estacao/PKG"));
    const auto service = [&](int timeoutMs) {
        return run(unit.command.front(), unit.command.mid(1), timeoutMs, unit.env, confineLikeTheUnit);
    };

    // Before the set-up the service stops for good (78), saying what is missing.
    const Outcome noRole = service(60000);
    EXPECT_EQ(noRole.code, 78) << noRole.err.toStdString();
    EXPECT_TRUE(noRole.err.contains(QStringLiteral("trumo-estacao"))) << noRole.err.toStdString();
    ASSERT_EQ(server.sql(QStringLiteral("postgres"), QStringLiteral("create role \"trumo-estacao\" login")).code, 0);
    const Outcome noGrant = service(60000);
    EXPECT_EQ(noGrant.code, 78) << noGrant.err.toStdString();
    EXPECT_TRUE(noGrant.err.contains(QStringLiteral("permission denied: grant trumo_user to trumo-estacao")))
        << noGrant.err.toStdString();
    EXPECT_FALSE(noGrant.err.contains(QStringLiteral("--init-db"))) << noGrant.err.toStdString();

    // A login that needs a password and has none: where it goes, for this very connection.
    ASSERT_EQ(server.sql(QStringLiteral("postgres"), QStringLiteral("create role senha login")).code, 0);
    const Outcome noPassword = run(host,
        {QStringLiteral("--db"), server.conninfo(QStringLiteral("trumo"), QStringLiteral("senha")),
            QStringLiteral("--headless")},
        60000, unit.env);
    EXPECT_EQ(noPassword.code, 78) << noPassword.err.toStdString();
    EXPECT_TRUE(noPassword.err.contains(
        QStringLiteral("\"%1:%2:trumo:senha:SENHA\" em ").arg(server.socketDir()).arg(server.port())))
        << noPassword.err.toStdString();

    // The documented set-up, as the database's owner, from the station's configuration file.
    const Outcome grant = run(host,
        {QStringLiteral("--grant-workstation"), QStringLiteral("PKG-ESTACAO"), QStringLiteral("--config"), config});
    ASSERT_EQ(grant.code, 0) << grant.err.toStdString();
    EXPECT_TRUE(grant.out.contains(QStringLiteral("trumo_user concedido a trumo-estacao"))) << grant.out.toStdString();
    EXPECT_TRUE(grant.out.contains(QStringLiteral("linha 3 (LINHA 3 - TORFRESMA) liberada para TRUMO-ESTACAO")))
        << grant.out.toStdString();

    QProcess printer;
    printer.start(sim,
        {QStringLiteral("--mode"), QStringLiteral("printer"), QStringLiteral("--port"), QString::number(printerPort),
            QStringLiteral("--dir"), dir.filePath(QStringLiteral("labels")), QStringLiteral("--jobs"),
            QStringLiteral("1"), QStringLiteral("--timeout"), QStringLiteral("180")});
    ASSERT_TRUE(printer.waitForStarted());

    NotifySocket notify(dir.filePath(QStringLiteral("notify")));
    unit.env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    QProcess station;
    station.setProcessEnvironment(unit.env);
    station.setChildProcessModifier(confineLikeTheUnit);
    station.start(unit.command.front(), unit.command.mid(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notify.receive().contains(QStringLiteral("READY=1")); }, 60000))
        << notify.receive().join(' ').toStdString() << QString::fromUtf8(station.readAllStandardError()).toStdString();
    EXPECT_FALSE(notify.receive().filter(QStringLiteral("STATUS=LINHA 3 - TORFRESMA: Aguardando")).isEmpty())
        << notify.receive().join(' ').toStdString();
    // It runs confined: no privileges to gain, none to use, a system call filter.
    QFile proc(QStringLiteral("/proc/%1/status").arg(station.processId()));
    ASSERT_TRUE(proc.open(QIODevice::ReadOnly));
    const QString confined = QString::fromLatin1(proc.readAll());
    for (const char *line : {"NoNewPrivs:\t1", "Seccomp:\t2", "CapEff:\t0000000000000000", "CapBnd:\t0000000000000000"})
        EXPECT_TRUE(confined.contains(QLatin1String(line))) << line << "\n" << confined.toStdString();

    const Outcome box = run(sim,
        {QStringLiteral("--mode"), QStringLiteral("torfresma"), QStringLiteral("--port"),
            QString::number(controllerPort), QStringLiteral("--product"), QStringLiteral("20201"),
            QStringLiteral("--first-pre-label"), QStringLiteral("1000003101"), QStringLiteral("--count"),
            QStringLiteral("1"), QStringLiteral("--pieces"), QStringLiteral("8"), QStringLiteral("--weight-min"),
            QStringLiteral("20.35"), QStringLiteral("--wait-reply")},
        120000);
    EXPECT_EQ(box.code, 0) << box.out.toStdString() << box.err.toStdString();
    EXPECT_TRUE(box.out.contains(QStringLiteral("200"))) << box.out.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !QDir(dir.filePath(QStringLiteral("labels")))
                        .entryList({QStringLiteral("*.zpl")}, QDir::Files)
                        .isEmpty();
        },
        60000))
        << "no label reached the printer: " << QString::fromUtf8(station.readAllStandardError()).toStdString();

    ::kill(pid_t(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(60000));
    const QString err = QString::fromUtf8(station.readAllStandardError());
    EXPECT_EQ(station.exitCode(), 0) << err.toStdString();
    const QString status = runtime + QStringLiteral("/trumo-estacao/PKG/status.json");
    QFile statusFile(status);
    ASSERT_TRUE(statusFile.open(QIODevice::ReadOnly)) << err.toStdString();
    EXPECT_TRUE(statusFile.readAll().contains("\"state\": \"stopped\""));
    // The station's log file went to its state folder, private to its account.
    const QStringList logs = QDir(state + QStringLiteral("/trumo-estacao/PKG"))
                                 .entryList({QStringLiteral("logEsteira*.doc")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1) << err.toStdString();
    struct stat st = {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(state + QStringLiteral("/trumo-estacao/PKG/") + logs.front()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    printer.kill();
    printer.waitForFinished();
}
