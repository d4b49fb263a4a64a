// The module against the test database: DBSync's session parameters, the clock check, the date
// format, the shared library's exports, the session company and the localizer.
#include "Connections.h"
#include "DataModule_Library.h"
#include "Errors.h"
#include "Localizer.h"
#include "Modulo.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Checks the module's functions against the test database and, where no database is needed,
// directly. The main case writes rows to trumo.trumo_session as a host would, calls DBSync on the
// host connection and looks for the outcome in db::Connections, the language dispatcher and the
// application's translator. That state is shared by the whole process, so it outlasts a test and
// can reach the next one. publish puts its arguments into the SQL text unescaped, so they must not
// contain quotes.
void publish(const QString &name, int order, const QString &value)
{
    testdb::exec(QStringLiteral("insert into trumo.trumo_session (name, n_value, c_value) values ('%1', %2, '%3')")
                     .arg(name)
                     .arg(order)
                     .arg(value));
}
} // namespace

TEST(DBSync, SessionRowsBecomeTheParameterListInOrderAndAreDeleted)
{
    // Published out of order on purpose: the numbers 3, 1, 2, 4 must come back sorted, with the
    // *BDE* prefix removed. OUTRO*BDE*X has the lowest number and the mark in the middle of its
    // name, so it would head the list if the prefix were matched anywhere but at the start.
    publish("*BDE*USER NAME", 3, "demo");
    publish("*BDE*LANGUAGE", 1, "3");
    publish("*BDE*DEFAULT COMPANY", 2, "2");
    publish("*BDE*LANGUAGE", 4, "2");
    publish("OUTRO*BDE*X", 0, "nao");
    publish("HOST_ROW", 5, "fica");

    modulo::DBSync(&testdb::host());

    EXPECT_EQ(db::Connections::parameters(),
        (QStringList {"LANGUAGE=3", "DEFAULT COMPANY=2", "USER NAME=demo", "LANGUAGE=2"}));
    // The lookup ignores case. LANGUAGE stands in the list as 3 and later as 2, so taking the last
    // line would give another language.
    EXPECT_EQ(db::Connections::parameter("language"), "3") << "the first of two lines wins";
    EXPECT_EQ(modulo::dataModule()->siLangDispatcher_Main.activeLanguageName(), "English");
    EXPECT_EQ(db::Connections::sessionCompany(), 2);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo.trumo_session where name like '*BDE*%'").toInt(), 0);
    // The two are OUTRO*BDE*X and HOST_ROW, which means the table has to be empty when the test
    // begins.
    EXPECT_EQ(testdb::scalar("select count(*) from trumo.trumo_session").toInt(), 2)
        << "rows the module does not own stay";
    EXPECT_EQ(QCoreApplication::translate("TF_ProducaoAutomatizada", "Linha de Produção"), "Production Line");

    // A second call reads only what the host published again.
    publish("*BDE*LANGUAGE", 1, "x");
    modulo::DBSync(&testdb::host());
    // The list is replaced, not extended: DEFAULT COMPANY and USER NAME from the first call are
    // gone, and the company falls back with them.
    EXPECT_EQ(db::Connections::parameters(), QStringList {"LANGUAGE=x"});
    EXPECT_EQ(modulo::dataModule()->siLangDispatcher_Main.activeLanguageName(), "Portuguese");
    EXPECT_EQ(db::Connections::sessionCompany(), 1) << "DEFAULT COMPANY missing: company 1";
    EXPECT_EQ(QCoreApplication::translate("TF_ProducaoAutomatizada", "Linha de Produção"), "Linha de Produção");
}

TEST(DBSync, ParameterFallbacks)
{
    struct Caso
    {
        QString valor;
        int idioma;
        double empresa;
    };
    // A language must be a whole number while a company may have a fraction, so "2.5" gives
    // language 1 but company 2.5. Blanks around a number are accepted, and empty or non-numeric
    // text gives 1 for both.
    const Caso casos[] = {{"", 1, 1}, {"x", 1, 1}, {"2", 2, 2}, {"2.5", 1, 2.5}, {" 3 ", 3, 3}};
    for (const Caso &c : casos) {
        EXPECT_EQ(idiomaDoParametro(c.valor), c.idioma) << c.valor.toStdString();
        EXPECT_EQ(empresaDoParametro(c.valor), c.empresa) << c.valor.toStdString();
    }
}

TEST(DBSync, ADatabaseWithoutTheSchemaReportsTheServerMessage)
{
    QSqlDatabase admin = testdb::open("postgres", "admin_vazio");
    const QString nome = testdb::name() + "_vazio";
    // Clears what an interrupted run may have left, as the create below fails if the database
    // exists.
    QSqlQuery(admin).exec("drop database if exists " + nome);
    ASSERT_TRUE(QSqlQuery(admin).exec("create database " + nome));
    {
        // The block ends the life of this handle before removeDatabase, which Qt wants called with
        // no QSqlDatabase of that connection still in use. The connection is closed first so that
        // the database can be dropped.
        QSqlDatabase vazio = testdb::open(nome, "vazio");
        try {
            modulo::DBSync(&vazio);
            FAIL() << "no error";
        } catch (const trumo::DatabaseError &e) {
            EXPECT_TRUE(e.message().contains("trumo_session")) << e.message().toStdString();
        }
        vazio.close();
    }
    QSqlDatabase::removeDatabase("vazio");
    testdb::dropDatabase(nome);
    // DBSync was last called on a connection that has been removed, so the shared connections are
    // pointed at the host database again for the tests that follow.
    db::Connections::adopt(testdb::host());
}

TEST(Modulo, ClockCheckAtItsBoundaries)
{
    const QDateTime local(QDate(2026, 12, 15), QTime(12, 0, 0));
    // Three hours apart still agrees, in both directions: 10800 seconds pass and 10801 do not.
    EXPECT_FALSE(modulo::relogiosDivergem(local.addSecs(3 * 3600), local));
    EXPECT_FALSE(modulo::relogiosDivergem(local.addSecs(-3 * 3600), local));
    EXPECT_TRUE(modulo::relogiosDivergem(local.addSecs(3 * 3600 + 1), local));
    EXPECT_TRUE(modulo::relogiosDivergem(local.addSecs(-3 * 3600 - 1), local));
    EXPECT_FALSE(modulo::relogiosDivergem(local, local));
}

TEST(Modulo, ShortDateFormatIsDayFirst)
{
    // Both numbers are below 13, so a month-first format would give 03/04/2026 and be noticed.
    // QLocale() is the process's default locale, which has to be set before this test runs.
    EXPECT_EQ(QLocale().toString(QDate(2026, 3, 4), QLocale::ShortFormat), "04/03/2026");
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 3), "1.234,500");
}

TEST(Modulo, TheSharedLibraryExportsTheThreeEntryPoints)
{
    QLibrary lib(QStringLiteral(PA_MODULE_FILE));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    // resolve looks symbols up by their plain C names, so an entry point with a C++ mangled name
    // would not be found.
    for (const char *nome : {"DBSync", "Ex_F_ProducaoAutomatizada", "LibExit"})
        EXPECT_NE(lib.resolve(nome), nullptr) << nome;
}

TEST(DataModule, SetEmpresaSetsTheSessionCompanyForEverySession)
{
    modulo::dataModule()->SetEmpresa(4);
    // The company is checked in the database and in the module's own copy, which must agree.
    EXPECT_EQ(testdb::scalar("select trumo.pkg_trumo_get_empresa()").toInt(), 4);
    EXPECT_EQ(db::Connections::sessionCompany(), 4);
}

TEST(Localizer, LanguagesFromTheFileAndIndexClamped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("traducaodevexpress.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Portuguese is second in the list, at index 1, and has a single key. A key without an entry
    // gives back the default text passed in.
    f.write("[Languages]\nCount=2\n0=English\n1=Portuguese\n[Portuguese]\nNoData=Sem dados\n");
    f.close();

    TcxLocalizer loc;
    ASSERT_TRUE(loc.loadFromFile(path));
    EXPECT_EQ(loc.languages(), (QStringList {"English", "Portuguese"}));
    loc.setActive(true);
    loc.setLanguageIndex(1);
    EXPECT_EQ(loc.translate("NoData", "No data"), "Sem dados");
    EXPECT_EQ(loc.translate("Other", "Other"), "Other");
    // Past the end goes to the last language, so 5 becomes 1, and -7 becomes 0. -1 is not clamped:
    // it means no language, and translate then returns the default even for a key the file has.
    loc.setLanguageIndex(5);
    EXPECT_EQ(loc.languageIndex(), 1);
    loc.setLanguageIndex(-7);
    EXPECT_EQ(loc.languageIndex(), 0);
    loc.setLanguageIndex(-1);
    EXPECT_EQ(loc.languageIndex(), -1);
    EXPECT_EQ(loc.translate("NoData", "No data"), "No data");

    TcxLocalizer ausente;
    EXPECT_FALSE(ausente.loadFromFile(dir.filePath("nada.ini")));
    ausente.setLanguageIndex(1);
    EXPECT_EQ(ausente.languageIndex(), -1) << "no languages: nothing to select";
}
