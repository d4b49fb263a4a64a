#pragma once

// Setting up a workstation's login in the host database (--grant-workstation).
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// What a workstation's login needs in the host database before the station runs there: the
// login role (created without a password when missing), membership of trumo_user, and its
// registration on the workstation's lines and their companies. Run by the database's owner.
struct WorkstationGrant
{
    QString workstation;
    QString role;
    QList<qint64> lines; // 0: every line the station offers
    std::optional<int> company; // also registered when given
};

// Does it all in one transaction; returns one line per thing done or worth knowing (a
// workstation without peripheral settings). Throws trumo::Error, nothing changed, when a line
// does not exist or the server refuses.
QStringList grantWorkstation(QSqlDatabase &db, const WorkstationGrant &grant);
