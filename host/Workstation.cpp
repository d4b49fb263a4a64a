// Setting up a workstation's login in the host database: its role, membership of trumo_user,
// and its registration on the lines and their companies, in one transaction.
#include "Workstation.h"

#include "Errors.h"
#include "HostStatements.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>

namespace {

// Values are bound by position, so their order must follow the placeholders in the statement.
// Either failure throws, so a query that comes back has been executed.
QSqlQuery run(QSqlDatabase &db, const char *sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    if (!q.prepare(QString::fromUtf8(sql)))
        throw trumo::Error(q.lastError().text().simplified());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    // The server's own message is preferred; the driver's full text stands in when the server gave
    // none, as when the connection is lost.
    if (!q.exec())
        throw trumo::Error(q.lastError().databaseText().simplified().isEmpty()
                ? q.lastError().text().simplified()
                : q.lastError().databaseText().simplified());
    return q;
}

QVariant one(QSqlDatabase &db, const char *sql, const QVariantList &binds)
{
    // No row gives an invalid QVariant, which callers read as false, 0 or an empty string through
    // its conversions.
    QSqlQuery q = run(db, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// A statement the server composed with the role quoted as an identifier.
void runComposed(QSqlDatabase &db, const char *composer, const QString &role)
{
    // Two steps, because a bound parameter can stand for a value but not for an identifier such as
    // a role name: the server returns the finished text, which then runs with nothing bound.
    const QString statement = one(db, composer, {role}).toString();
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw trumo::Error(q.lastError().databaseText().simplified());
}

} // namespace

QStringList grantWorkstation(QSqlDatabase &db, const WorkstationGrant &grant)
{
    // The host's tables keep logins in 30 characters, upper case, as session_user compares them.
    if (grant.role.size() > 30)
        throw trumo::Error(QStringLiteral("o papel %1 tem mais de 30 caracteres").arg(grant.role));
    // Used only in the report lines; the statements bind the role as it was given.
    const QString usuario = grant.role.toUpper();
    QStringList done;
    // Begun outside the try block, as there is nothing to roll back when it fails. PostgreSQL also
    // undoes role creation and grants on rollback, so these belong in the transaction too.
    if (!db.transaction())
        throw trumo::Error(db.lastError().text().simplified());
    try {
        if (!one(db, host::sql::RoleExists, {grant.role}).toBool()) {
            runComposed(db, host::sql::CreateRoleStatement, grant.role);
            done << QStringLiteral("papel %1 criado, sem senha (autenticação peer no socket local; para TCP defina "
                                   "uma senha e guarde-a no .pgpass do serviço)")
                        .arg(grant.role);
        }
        // Asked after the creation step, so a role just created and one that already existed go
        // through the same check.
        if (!one(db, host::sql::RoleIsMember, {grant.role}).toBool()) {
            runComposed(db, host::sql::GrantRoleStatement, grant.role);
            done << QStringLiteral("trumo_user concedido a %1").arg(grant.role);
        } else {
            done << QStringLiteral("%1 já é membro de trumo_user").arg(grant.role);
        }

        // Keyed by line number, so a line reached twice, say by asking for both 0 and 5, is
        // registered and reported once, in ascending order.
        std::map<qint64, QString> lines;
        QSet<int> companies;
        if (grant.company)
            companies.insert(*grant.company);
        for (const qint64 line : grant.lines) {
            QSqlQuery q = run(db, host::sql::WorkstationLines, {line, line});
            bool any = false;
            while (q.next()) {
                any = true;
                lines[q.value(0).toLongLong()] = q.value(2).toString();
                companies.insert(q.value(1).toInt());
            }
            // Throwing here also undoes a role created above. No line is registered until every
            // requested one has been found.
            if (!any)
                throw trumo::Error(
                    QStringLiteral("linha %1 não existe ou não é uma linha automatizada ativa").arg(line));
        }
        for (const auto &[id, name] : lines) {
            run(db, host::sql::RegisterLineUser, {grant.role, id});
            done << QStringLiteral("linha %1 (%2) liberada para %3").arg(id).arg(name, usuario);
        }
        // A QSet has no defined order; sorting makes companies {3, 1} come out as 1, 3 on every
        // run.
        QList<int> sorted(companies.begin(), companies.end());
        std::sort(sorted.begin(), sorted.end());
        for (const int company : sorted) {
            run(db, host::sql::RegisterCompanyUser, {grant.role, company});
            done << QStringLiteral("empresa %1 liberada para %2").arg(company).arg(usuario);
            // Missing peripheral settings only add a warning to the report; the registrations are
            // still committed.
            const qint64 settings = one(db, host::sql::PeripheralSettings, {grant.workstation, company}).toLongLong();
            if (settings == 0)
                done << QStringLiteral("aviso: a estação %1 não tem parametrização de periféricos na empresa %2 "
                                       "(trumo_pcp.parametro_balanca): balança, leitor e impressora vêm dela")
                            .arg(grant.workstation)
                            .arg(company);
            else
                done << QStringLiteral("estação %1: parametrização de periféricos na empresa %2 encontrada")
                            .arg(grant.workstation)
                            .arg(company);
        }
        // Inside the try block, so a refused commit is rolled back and reported like any other
        // failure.
        if (!db.commit())
            throw trumo::Error(db.lastError().text().simplified());
    } catch (...) {
        db.rollback();
        throw;
    }
    return done;
}
