// Reading a station's configuration file line by line, and libpq connection-string helpers.
#include "StationConfig.h"

#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QStringList>

namespace {

// A name listed here also needs a branch in readStationConfig(): without one it would be accepted
// with any non-empty value and then dropped without a word. Matching is case-sensitive, so "DB" is
// an unknown key.
const QStringList kKeys {QStringLiteral("db"), QStringLiteral("workstation"), QStringLiteral("line"),
    QStringLiteral("language"), QStringLiteral("company"), QStringLiteral("recycle-minutes"),
    QStringLiteral("db-statement-timeout-ms"), QStringLiteral("db-lock-timeout-ms"), QStringLiteral("status-file"),
    QStringLiteral("listen"), QStringLiteral("log-days"), QStringLiteral("label-retry-ms"),
    QStringLiteral("label-max-lag-ms"), QStringLiteral("label-queue-warn"), QStringLiteral("printer-status")};
const QStringList kRequired {QStringLiteral("db"), QStringLiteral("workstation"), QStringLiteral("line")};

} // namespace

bool conninfoHasPassword(const QString &conninfo)
{
    // The string is cut at spaces and only the start of each piece is compared, in any case, so
    // "password = x" is caught by its first piece although that piece holds no equals sign.
    for (const QString &parte : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (parte.trimmed().startsWith(QLatin1String("password"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString conninfoValue(const QString &conninfo, const QString &key)
{
    // The first piece whose key matches wins: with "host=a port=5432" the key "port" gives "5432".
    // The key is compared case-sensitively.
    for (const QString &parte : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only the first equals sign separates key from value, so a value may contain others.
        const int eq = parte.indexOf(QLatin1Char('='));
        if (eq > 0 && parte.left(eq).trimmed() == key)
            return parte.mid(eq + 1).trimmed();
    }
    return QString();
}

QString conninfoWithout(const QString &conninfo, const QString &key)
{
    QStringList kept;
    // Every piece with this key is dropped, not just the first, and the rest are joined by single
    // spaces: "host=a  port=1 user=b" without "port" becomes "host=a user=b".
    for (const QString &parte : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = parte.indexOf(QLatin1Char('='));
        // A piece without an equals sign has no key to compare and is kept.
        if (eq < 0 || parte.left(eq).trimmed() != key)
            kept << parte;
    }
    return kept.join(QLatin1Char(' '));
}

// QSettings would turn a value with commas into a list and cannot say which line is wrong; the
// format is small enough to read line by line.
std::optional<StationConfig> readStationConfig(const QString &path, QString *error)
{
    // Line number 0 marks a fault of the whole file, such as a missing key, and leaves the number
    // out of the message. The caller's error pointer is written unchecked, so it must not be null.
    const auto fail = [&](int lineNo, const QString &what) -> std::optional<StationConfig> {
        *error = lineNo > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(what)
                            : QStringLiteral("%1: %2").arg(path, what);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(0, QStringLiteral("não foi possível ler o arquivo de configuração (%1)").arg(file.errorString()));

    StationConfig config;
    QSet<QString> seen;
    int lineNo = 0;
    while (!file.atEnd()) {
        // Counted before blank lines and comments are skipped, so the number in a message matches
        // what an editor shows.
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A # counts as a comment only at the start of a line; after a value it belongs to the
        // value, so "line = 3 # x" is refused as an invalid number.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Splitting at the first equals sign keeps a connection string whole: "db = host=a
        // dbname=b" gives the value "host=a dbname=b". A line without one is taken as a key with
        // no value and refused below.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (!kKeys.contains(key))
            return fail(lineNo, QStringLiteral("chave desconhecida \"%1\"").arg(key));
        if (value.isEmpty())
            return fail(lineNo, QStringLiteral("chave \"%1\" sem valor").arg(key));
        if (seen.contains(key))
            return fail(lineNo, QStringLiteral("chave \"%1\" repetida").arg(key));
        seen.insert(key);

        bool ok = true;
        if (key == QLatin1String("db")) {
            if (conninfoHasPassword(value))
                return fail(lineNo,
                    QStringLiteral("chave \"db\" com senha; use ~/.pgpass, PGPASSFILE ou PGPASSWORD do serviço"));
            config.conninfo = value;
        } else if (key == QLatin1String("workstation")) {
            config.workstation = value;
        } else if (key == QLatin1String("line")) {
            config.line = value.toLongLong(&ok);
            // Zero is accepted, negative numbers are not, so the default of -1 never leaves this
            // function in a returned configuration.
            ok = ok && config.line >= 0;
        } else if (key == QLatin1String("language")) {
            const int n = value.toInt(&ok);
            ok = ok && n >= 1 && n <= 3;
            config.language = n;
        } else if (key == QLatin1String("company")) {
            const int n = value.toInt(&ok);
            ok = ok && n > 0;
            config.company = n;
        } else if (key == QLatin1String("recycle-minutes")) {
            // The upper limit keeps the product in range: 35000 minutes are 2,100,000,000 ms,
            // below the int maximum of 2,147,483,647, while 36000 would exceed it.
            const int n = value.toInt(&ok);
            // The timer counts milliseconds in an int.
            ok = ok && n > 0 && n <= 35000;
            // Stored before the check, here as in the other branches; a bad value goes no further,
            // because the failure below discards the whole configuration.
            config.recycleMinutes = n;
        } else if (key == QLatin1String("db-statement-timeout-ms") || key == QLatin1String("db-lock-timeout-ms")) {
            const qint64 n = value.toLongLong(&ok);
            ok = ok && n >= 0 && n <= 3600000;
            (key == QLatin1String("db-lock-timeout-ms") ? config.lockTimeoutMs : config.statementTimeoutMs) = n;
        } else if (key == QLatin1String("status-file")) {
            config.statusFile = value;
        } else if (key == QLatin1String("listen")) {
            // Only a literal IPv4 or IPv6 address parses; a host name gives a null address and is
            // refused.
            ok = !QHostAddress(value).isNull();
            config.listen = value;
        } else if (key == QLatin1String("log-days")) {
            const int n = value.toInt(&ok);
            ok = ok && n >= 0 && n <= 36500;
            config.logDays = n;
        } else if (key == QLatin1String("label-retry-ms") || key == QLatin1String("label-max-lag-ms")) {
            const int n = value.toInt(&ok);
            ok = ok && n >= 0 && n <= 3600000;
            (key == QLatin1String("label-retry-ms") ? config.labelRetryMs : config.labelMaxLagMs) = n;
        } else if (key == QLatin1String("label-queue-warn")) {
            const int n = value.toInt(&ok);
            ok = ok && n >= 0 && n <= 1000000;
            config.labelQueueWarn = n;
        } else if (key == QLatin1String("printer-status")) {
            ok = value == QLatin1String("on") || value == QLatin1String("off");
            // "off" stores false, which stays distinct from a key left out, whose optional remains
            // empty.
            config.printerStatus = value == QLatin1String("on");
        }
        if (!ok)
            return fail(lineNo, QStringLiteral("valor inválido para a chave \"%1\": %2").arg(key, value));
    }
    // Checked once the whole file is read, since keys may come in any order. An empty file ends
    // here, reported as lacking "db".
    for (const QString &key : kRequired) {
        if (!seen.contains(key))
            return fail(0, QStringLiteral("falta a chave \"%1\"").arg(key));
    }
    return config;
}
