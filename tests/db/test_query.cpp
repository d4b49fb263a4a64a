// Statements and sessions on the test database: binds, rows, errors, prepared statements shared
// per session, each thread's own session, lost sessions and time-outs, and the schema loader.
#include "Connections.h"
#include "Errors.h"
#include "HostDb.h"
#include "Query.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <thread>

using db::Query;

TEST(QueryBinds, NamesInOrderSkippingQuotesCommentsCastsAndBodies)
{
    Query q;
    q.setSql(QStringLiteral("select :b, ':x', \":y\", a::text, $$ :z $$ -- :c\n"
                            "/* :d */ from t where x = :A and y = :b and z = :1 and w := 3"));
    EXPECT_EQ(q.paramNames(), (QStringList {"b", "A", "1"}));
}

TEST(QueryBinds, ValuesStayUntilSetAgainAlsoAcrossANewText)
{
    Query q;
    q.setSql(QStringLiteral("select :a::numeric + :b::numeric as s"));
    q.setReal("a", 1.5);
    q.setReal("B", 2);
    q.open();
    EXPECT_DOUBLE_EQ(q.field("S").toDouble(), 3.5);
    q.setReal("a", 10);
    q.open();
    EXPECT_DOUBLE_EQ(q.field("s").toDouble(), 12);
    q.setSql(QStringLiteral("select :b::numeric * 2 as d, :c::text is null as c_nulo"));
    q.open();
    EXPECT_DOUBLE_EQ(q.field("d").toDouble(), 4);
    EXPECT_TRUE(q.field("c_nulo").toBool()) << "a bind never set travels as null";
}

TEST(QueryBinds, TypedValuesReachTheServerAsTheirTypes)
{
    Query q;
    q.setSql(QStringLiteral("select case when :r = 0 then 'zero' else 'x' end as c, :r as r, "
                            "pg_typeof(:i)::text as ti, pg_typeof(:d)::text as td, "
                            "pg_typeof(:dt)::text as tdt, :dt as dt, :t as t, :vazio::text is null as vazio"));
    q.setReal("r", 10.25);
    q.setInteger("i", 42);
    q.setDate("d", QDate(2026, 12, 15));
    q.setDateTime("dt", QDateTime(QDate(2026, 12, 15), QTime(5, 59, 1)));
    q.setText("t", QStringLiteral("O'Brien; drop table x; -- \\ é"));
    q.setText("vazio", QString(""));
    q.open();
    EXPECT_EQ(q.field("c").toString(), "x");
    EXPECT_DOUBLE_EQ(q.field("r").toDouble(), 10.25);
    EXPECT_EQ(q.field("ti").toString(), "bigint");
    EXPECT_EQ(q.field("td").toString(), "date");
    EXPECT_EQ(q.field("tdt").toString(), "timestamp without time zone");
    EXPECT_EQ(q.field("dt").toDateTime(), QDateTime(QDate(2026, 12, 15), QTime(5, 59, 1)));
    EXPECT_EQ(q.field("t").toString(), QStringLiteral("O'Brien; drop table x; -- \\ é"));
    EXPECT_TRUE(q.field("vazio").toBool()) << "empty text is null, as on the host";
}

TEST(QueryBinds, SettingAnUnknownBindFails)
{
    Query q;
    q.setSql(QStringLiteral("select :a"));
    EXPECT_THROW(q.setText("b", "x"), trumo::Error);
}

TEST(QueryRows, NavigationFieldsAndRepeatedLabels)
{
    Query q;
    q.setSql(QStringLiteral("select g as X, g * 2 as x, g * 3 as X from generate_series(1, 3) g order by g"));
    q.open();
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldCount(), 3);
    EXPECT_EQ(q.fieldName(1), "x_1");
    EXPECT_EQ(q.field("X_2").toInt(), 3);
    EXPECT_FALSE(q.eof());
    EXPECT_TRUE(q.next());
    EXPECT_TRUE(q.next());
    EXPECT_EQ(q.field("x").toInt(), 3);
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.field("x").toInt(), 3) << "past the end the last row stays current";
    EXPECT_TRUE(q.seek(0));
    EXPECT_EQ(q.field("x_1").toInt(), 2);
    EXPECT_THROW(q.field("nope"), trumo::Error);

    EXPECT_FALSE(q.seek(7));
    EXPECT_EQ(q.field("x").toInt(), 1) << "a row that is not there leaves the current one";
    EXPECT_EQ(q.record().value(2).toInt(), 3);

    q.setSql(QStringLiteral("select 1 as a where false"));
    q.open();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.field("a").isNull());
    EXPECT_EQ(q.record().count(), 1);

    // Columns of the same name and another type, when the text changes between executions.
    q.setSql(QStringLiteral("select 'texto'::text as a"));
    q.open();
    EXPECT_EQ(q.field("a").toString(), "texto");
    EXPECT_EQ(q.fieldType("a").id(), QMetaType::QString);
    q.close();
    EXPECT_EQ(q.fieldCount(), 0);
}

TEST(QueryErrors, ServerMessageAndStatementTravelWithTheError)
{
    Query q;
    q.setSql(QStringLiteral("select * from trumo.tabela_que_nao_existe"));
    try {
        q.open();
        FAIL() << "no error";
    } catch (const trumo::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains("tabela_que_nao_existe")) << e.message().toStdString();
        EXPECT_TRUE(e.statement().contains("tabela_que_nao_existe"));
    }
    q.setSql(QStringLiteral("select 1 as a"));
    q.open();
    EXPECT_EQ(q.field("a").toInt(), 1) << "the statement is usable after a failure";
}

TEST(QueryExec, RowsAffectedAndAutocommit)
{
    Query q;
    q.setSql(QStringLiteral("update trumo.config_trumo set utiliza_rendimento = :v"));
    q.setInteger("v", 1);
    q.execSql();
    EXPECT_EQ(q.rowsAffected(), 1);
    EXPECT_EQ(testdb::scalar("select utiliza_rendimento from trumo.config_trumo").toInt(), 1)
        << "each statement commits on its own";
}

TEST(Connections, AliasIsFoundWithoutRegardToCase)
{
    EXPECT_EQ(db::Connections::database("data_base").connectionName(),
        db::Connections::database("DATA_BASE").connectionName());
    EXPECT_THROW(db::Connections::database("outro"), trumo::Error);
}

// Another thread works on a session of its own, set up like the module's connections, and
// the session ends with the thread.
TEST(Connections, OtherThreadsGetTheirOwnSetUpSession)
{
    testdb::exec("select trumo.pkg_trumo_set_empresa(1)");
    db::Connections::setSessionCompany(7);
    const int mainPid = testdb::scalar("select pg_backend_pid()").toInt();
    int threadPid = 0;
    QString role, datestyle;
    double empresa = 0;
    std::thread worker([&] {
        Query q;
        q.setSql(QStringLiteral("select pg_backend_pid() as pid, current_user as papel, "
                                "current_setting('DateStyle') as ds, trumo.pkg_trumo_get_empresa() as emp"));
        q.open();
        threadPid = q.field("pid").toInt();
        role = q.field("papel").toString();
        datestyle = q.field("ds").toString();
        empresa = q.field("emp").toDouble();
    });
    worker.join();
    db::Connections::setSessionCompany(1);
    EXPECT_NE(threadPid, 0);
    EXPECT_NE(threadPid, mainPid);
    EXPECT_EQ(role, "trumo_user");
    EXPECT_TRUE(datestyle.contains("DMY"));
    EXPECT_EQ(empresa, 7);
    // The server ends the session's process when it gets to it: a generous wait.
    int alive = 1;
    for (QDeadlineTimer prazo(20000); alive && !prazo.hasExpired();) {
        alive = testdb::scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(threadPid))
                    .toInt();
        if (alive)
            QThread::msleep(20);
    }
    EXPECT_EQ(alive, 0) << "the thread's session closes when the thread ends";
}

// Several statements in one text (the schema loader's files): a failure in any of them is an
// error of the whole text, and nothing of it stays.
TEST(HostDbLoader, AFailureAnywhereInAMultiStatementTextIsReported)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("quebrado.sql");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("create table trumo.t_multi (a int); insert into trumo.t_multi values (1); select * from nao_existe;");
    f.close();
    try {
        hostdb::runFile(testdb::host(), arquivo);
        FAIL() << "no error";
    } catch (const trumo::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains("nao_existe")) << e.message().toStdString();
    }
    EXPECT_TRUE(testdb::scalar("select to_regclass('trumo.t_multi') is null").toBool());
}

TEST(QueryPrepared, RepreparesWhenABindChangesTypeAndFallsBackWhenTheServerWillNot)
{
    Query q;
    q.setSql(QStringLiteral("select :a + 1 as v"));
    q.setInteger("a", 1);
    q.open();
    EXPECT_EQ(q.field("v").toDouble(), 2);
    q.setReal("a", 1.5);
    q.open();
    EXPECT_EQ(q.field("v").toDouble(), 2.5);

    // An untyped bind with nothing to tell its type cannot be prepared; it still runs.
    q.setSql(QStringLiteral("select :t as t"));
    q.setText("t", "abc");
    q.open();
    EXPECT_EQ(q.field("t").toString(), "abc");
    q.setText("t", "def");
    q.open();
    EXPECT_EQ(q.field("t").toString(), "def");
}

// A text is prepared once per session, whichever statement object runs it, and stays when the
// objects go (no prepare or release per box); objects sharing it keep their own rows; the session
// keeps a bounded number of statements, and one released behind its back is prepared again.
TEST(QueryPrepared, OncePerSessionSharedByEveryObjectAndBounded)
{
    const auto nossas = [] {
        return testdb::scalar("select count(*) from pg_prepared_statements where name like 'trumo_ps_%'").toInt();
    };
    const QString texto = QStringLiteral("select cast(:a as numeric) + 1 as v");
    for (int i = 0; i < 3; ++i) {
        Query q;
        q.setSql(texto);
        q.setReal("a", i);
        q.open();
        EXPECT_EQ(q.field("v").toDouble(), i + 1);
    }
    EXPECT_EQ(nossas(), 1);

    Query um, dois;
    um.setSql(texto);
    dois.setSql(texto);
    um.setReal("a", 10);
    dois.setReal("a", 20);
    um.open();
    dois.open();
    EXPECT_EQ(um.field("v").toDouble(), 11);
    EXPECT_EQ(dois.field("v").toDouble(), 21);
    EXPECT_EQ(nossas(), 1);

    testdb::exec("deallocate all");
    um.open();
    EXPECT_EQ(um.field("v").toDouble(), 11) << "prepared again on the same session";

    const int limite = Query::maxPreparedPerSession();
    for (int i = 0; i < limite + 10; ++i) {
        Query q;
        q.setSql(QStringLiteral("select %1 as n").arg(i));
        q.open();
        ASSERT_EQ(q.field("n").toInt(), i);
    }
    EXPECT_EQ(nossas(), limite);
    EXPECT_EQ(Query::preparedOnSession(db::Connections::database()), limite);
}

namespace {
// Ends a session from outside, as an administrator would, and waits until it is gone.
void encerraSessao(QSqlDatabase &admin, int pid)
{
    QSqlQuery q(admin);
    ASSERT_TRUE(q.exec(QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(pid)))
        << q.lastError().text().toStdString();
}
} // namespace

// A session the server ends while idle is seen without a round trip and replaced where nothing
// stands on it; ended while in use, it is an error at every statement until the thread replaces
// it (never swapped behind its statements and transaction). Statements that ran on it keep their
// current row and run again on the new session.
TEST(Connections, ALostSessionIsReplacedOnlyWhenAskedAndItsStatementsStayValid)
{
    std::thread worker([] {
        QSqlDatabase admin = testdb::open(testdb::name(), QStringLiteral("admin_sessoes"));
        Query linhas;
        linhas.setSql(QStringLiteral("select g, g * 10 as dez from generate_series(1, 3) g order by g"));
        linhas.open();
        linhas.next();
        Query pid;
        pid.setSql(QStringLiteral("select pg_backend_pid() as pid"));
        pid.open();
        const int primeira = pid.field("pid").toInt();

        encerraSessao(admin, primeira);
        EXPECT_EQ(db::Connections::closeBrokenThreadSessions(), 1);
        EXPECT_EQ(linhas.field("dez").toInt(), 20) << "the row it stood on stays readable";
        EXPECT_EQ(linhas.record().value("g").toInt(), 2);
        EXPECT_FALSE(linhas.next()) << "the rows beyond it went with the session";
        pid.open();
        const int segunda = pid.field("pid").toInt();
        EXPECT_NE(segunda, primeira);
        linhas.open();
        EXPECT_EQ(linhas.recordCount(), 3) << "the same statement object runs on the new session";

        db::Transaction t;
        encerraSessao(admin, segunda);
        for (int i = 0; i < 2; ++i) {
            try {
                pid.open();
                ADD_FAILURE() << "statement " << i << " ran on pid " << pid.field("pid").toInt();
            } catch (const trumo::DatabaseError &e) {
                EXPECT_TRUE(e.connectionLost()) << i << ": " << e.message().toStdString();
            }
        }
        t.rollback();
        db::Connections::reconnect();
        pid.open();
        EXPECT_NE(pid.field("pid").toInt(), segunda);
        EXPECT_EQ(linhas.field("g").toInt(), 1);
        admin.close();
    });
    worker.join();
}

// Every session of the station carries the statement and lock time-outs (the host's from its
// adoption); a statement past either fails as a time-out, not as a lost session, and the session
// goes on.
TEST(Connections, SessionsCarryTheTimeOutsAndOutliveOne)
{
    EXPECT_EQ(testdb::scalar("select current_setting('statement_timeout')").toString(), "10s");
    EXPECT_EQ(testdb::scalar("select current_setting('lock_timeout')").toString(), "3s");

    qputenv("TRUMO_DB_STATEMENT_TIMEOUT_MS", "700");
    qputenv("TRUMO_DB_LOCK_TIMEOUT_MS", "300");
    testdb::exec("create table public.travada (id int primary key); insert into public.travada values (1); "
                 "grant all on public.travada to trumo_user");
    QSqlDatabase trava = testdb::open(testdb::name(), QStringLiteral("trava"));
    QSqlQuery t(trava);
    ASSERT_TRUE(t.exec("begin") && t.exec("select id from public.travada for update"));
    std::thread worker([] {
        Query q;
        q.setSql(QStringLiteral("select current_setting('statement_timeout') as s, "
                                "current_setting('lock_timeout') as l"));
        q.open();
        EXPECT_EQ(q.field("s").toString(), "700ms");
        EXPECT_EQ(q.field("l").toString(), "300ms");
        const struct
        {
            const char *sql, *sqlState;
        } casos[] = {{"update public.travada set id = 1", "55P03"}, {"select pg_sleep(30)", "57014"}};
        for (const auto &c : casos) {
            q.setSql(QString::fromLatin1(c.sql));
            try {
                q.execSql();
                ADD_FAILURE() << c.sql << " ran";
            } catch (const trumo::DatabaseError &e) {
                EXPECT_TRUE(e.timedOut()) << c.sql << ": " << e.message().toStdString();
                EXPECT_FALSE(e.connectionLost()) << c.sql;
                EXPECT_EQ(e.sqlState(), c.sqlState) << c.sql;
                EXPECT_TRUE(trumo::isSessionFailure(e));
            }
            q.setSql(QStringLiteral("select 1 as um"));
            q.open();
            EXPECT_EQ(q.field("um").toInt(), 1) << "the session goes on after " << c.sql;
        }
    });
    worker.join();
    t.exec("rollback");
    trava.close();
    qunsetenv("TRUMO_DB_STATEMENT_TIMEOUT_MS");
    qunsetenv("TRUMO_DB_LOCK_TIMEOUT_MS");
}
