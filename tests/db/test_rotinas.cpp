// The host routines on the test database: server clock, session user and company, value lookups,
// settings, sequences, IN clauses, company name and logo, layout use, station name, text helpers.
#include "Connections.h"
#include "Errors.h"
#include "Rotinas.h"
#include "TestDatabase.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace trumo;

TEST(Rotinas, ServerClockUserAndCompany)
{
    const QDateTime servidor = DataHoraServidor();
    EXPECT_LT(std::abs(servidor.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(servidor.time().msec(), 0) << "seconds precision, like the host's clock";
    EXPECT_EQ(UsuarioSessao(), qEnvironmentVariable("PGUSER").toUpper());
    EXPECT_EQ(EmpresaSessao(), 1);
    // EmpresaSessao has already answered 1, so the 3 shows that it follows a change made on the
    // session and does not hold on to its first answer.
    testdb::exec("select trumo.pkg_trumo_set_empresa(3)");
    EXPECT_EQ(EmpresaSessao(), 3);
}

TEST(Rotinas, BuscaValor)
{
    // The key stays a bind, :1, and an empty extra condition adds nothing. A given one goes in
    // parentheses, so that one with an "or" in it cannot loosen the key test.
    EXPECT_EQ(BuscaValorSql("T", "C", "K", ""), "SELECT C FROM T WHERE K = :1");
    EXPECT_EQ(BuscaValorSql("T", "C", "K", "X = 1"), "SELECT C FROM T WHERE K = :1\nAND (X = 1)");

    EXPECT_EQ(BuscaValor("TRUMO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", "10101").toString(),
        testdb::scalar("select descricao from trumo_ven.produto where codigo_produto = '10101'").toString());
    EXPECT_TRUE(BuscaValor("TRUMO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", "99999999").isNull());
    EXPECT_TRUE(BuscaValor("TRUMO_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "1 = 0", "10101").isNull());
    // Pasted into the text, this key would make the condition RAZAO_SOCIAL = 'x' or '1'='1', true
    // for every row, and a company name would come back instead of null.
    EXPECT_TRUE(BuscaValor("TRUMO_FIS.EMPRESA", "RAZAO_SOCIAL", "RAZAO_SOCIAL", "", "x' or '1'='1").isNull())
        << "the key value is a bind, never part of the statement";
}

TEST(Rotinas, LeConfiguracao)
{
    testdb::exec("update trumo.config_trumo set utiliza_rendimento = 1");
    EXPECT_EQ(LeConfiguracao("utiliza_rendimento").toInt(), 1);
    // With the table empty there is no row to read: the setting comes back as null, not as an
    // error.
    testdb::exec("delete from trumo.config_trumo");
    EXPECT_TRUE(LeConfiguracao("utiliza_rendimento").isNull());
}

TEST(Rotinas, ProximoSequencial)
{
    const double a = ProximoSequencial("trumo_pcp.sq_lote_entrada");
    // Blanks around the name are dropped. Each call draws a number, so the second gives the first
    // plus one as long as nothing else draws in between.
    EXPECT_EQ(ProximoSequencial("  trumo_pcp.sq_lote_entrada "), a + 1);
    for (const QString &nome :
        {QStringLiteral(" trumo_pcp.sq_nada "), QStringLiteral("x'); drop table trumo.config_trumo; --")}) {
        try {
            ProximoSequencial(nome);
            FAIL() << "no error for " << nome.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), "Sequence " + nome.trimmed() + " não existe!");
        }
    }
    // Had the drop inside the second name run as SQL, this count would fail. The LeConfiguracao
    // test empties the same table, so the 1 also needs its row back in place.
    EXPECT_EQ(testdb::scalar("select count(*) from trumo.config_trumo").toInt(), 1);
}

TEST(Rotinas, ClausulaInColumnByKindOfValue)
{
    LimpaClausulaIn(9);
    // The C++ type of the value picks the column: double, int and short go to numero, QDate and
    // QDateTime to data, text to caracter.
    InsereClausulaIn(9, 1234.5);
    InsereClausulaIn(9, int(7));
    InsereClausulaIn(9, QVariant::fromValue<short>(3));
    InsereClausulaIn(9, QDate(2026, 12, 15));
    InsereClausulaIn(9, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    InsereClausulaIn(9, QStringLiteral("abc"));
    InsereClausulaIn(8, QStringLiteral("outra chave"));
    EXPECT_EQ(
        testdb::scalar("select string_agg(numero::text, ',' order by numero) from trumo.clausula_in where chave = 9")
            .toString(),
        "3,7,1234.5");
    EXPECT_EQ(testdb::scalar("select string_agg(to_char(data, 'YYYY-MM-DD HH24:MI:SS'), ',' order by data) from "
                             "trumo.clausula_in where chave = 9")
                  .toString(),
        "2026-01-02 03:04:05,2026-12-15 00:00:00");
    EXPECT_EQ(
        testdb::scalar("select caracter from trumo.clausula_in where chave = 9 and caracter is not null").toString(),
        "abc");

    // The type decides, not the value: 5 fits an int, yet as qint64 or unsigned it is refused.
    for (const QVariant &invalido : {QVariant(), QVariant(qint64(5)), QVariant(5u), QVariant(true)}) {
        try {
            InsereClausulaIn(9, invalido);
            FAIL() << "accepted " << invalido.typeName();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), "Tipo de dado inválido!");
        }
    }
    // Three numbers, two dates and one text make 6, so the refused values left no row.
    EXPECT_EQ(testdb::scalar("select count(*) from trumo.clausula_in where chave = 9").toInt(), 6);
    LimpaClausulaIn(9);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo.clausula_in where chave = 9").toInt(), 0);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo.clausula_in where chave = 8").toInt(), 1);
}

TEST(Rotinas, NomeEmpresa)
{
    EXPECT_EQ(NomeEmpresa(1),
        testdb::scalar("select upper(razao_social) from trumo_fis.empresa where codigo_empresa = 1").toString());
    EXPECT_EQ(NomeEmpresa(999), "");
    // The host's connection is let go so that codes 0 and below have to be answered without it.
    // EXPECT does not return on failure, so a failed check still reaches the adopt that takes it
    // back.
    db::Connections::release();
    EXPECT_EQ(NomeEmpresa(0), "<Todas>") << "no database is needed";
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    db::Connections::adopt(testdb::host());
}

TEST(Rotinas, LogotipoEmpresaNeverFails)
{
    EXPECT_FALSE(LogotipoEmpresa().isNull());
    testdb::exec("update trumo_fis.empresa set logotipo = decode('00ff00', 'hex') where codigo_empresa = 1");
    EXPECT_TRUE(LogotipoEmpresa().isNull());
    testdb::exec("update trumo_fis.empresa set logotipo = null where codigo_empresa = 1");
    EXPECT_TRUE(LogotipoEmpresa().isNull());
    testdb::exec("select trumo.pkg_trumo_set_empresa(55)");
    EXPECT_TRUE(LogotipoEmpresa().isNull());
    // This step comes last because the earlier ones update the table. The lookup now has nothing
    // to read from, and still the answer is a null image, not an exception.
    testdb::exec("drop table trumo_fis.empresa cascade");
    EXPECT_TRUE(LogotipoEmpresa().isNull());
}

TEST(Rotinas, RegistraUsoLayout)
{
    testdb::exec("insert into trumo_ven.layout_exp (id_layout_exp, descricao) values (77, 'caixa'), (78, 'outra')");
    RegistraUsoLayout("Data_Base", 77);
    EXPECT_FALSE(testdb::scalar("select data_utilizacao from trumo_ven.layout_exp where id_layout_exp = 77").isNull());
    // Layout 78 is the control: a date here would mean that the update was not held to the given
    // id.
    EXPECT_TRUE(testdb::scalar("select data_utilizacao from trumo_ven.layout_exp where id_layout_exp = 78").isNull());
}

TEST(Rotinas, NomeEstacao)
{
    struct Caso
    {
        QString cliente, computador, esperado;
    };
    // An accepted client name goes to upper case and keeps its outer blanks. The others give way
    // to the computer name, in upper case and cut to 15 characters, as in UM-NOME-DE-COMP.
    const Caso casos[] = {
        {"Console", "maquina-1", "MAQUINA-1"},
        {"ab", "maquina-1", "MAQUINA-1"},
        {"   ", "maquina-1", "MAQUINA-1"},
        {"", "maquina-1", "MAQUINA-1"},
        {"MS Sans Serif", "pc", "PC"},
        {"term?al", "pc", "PC"},
        {QString("termin") + QChar(0xFF), "pc", "PC"},
        {"", "um-nome-de-computador-longo", "UM-NOME-DE-COMP"},
        {"box-t07", "pc", "BOX-T07"},
        {" box1 ", "pc", " BOX1 "},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(NomeEstacao(c.cliente, c.computador), c.esperado) << c.cliente.toStdString();
}

TEST(Rotinas, CaminhoTemporario)
{
    const QString p = CaminhoTemporario();
    EXPECT_TRUE(p.endsWith(QDir::separator()));
    EXPECT_TRUE(QDir(p).exists());
}

TEST(Rotinas, HexParaTexto)
{
    struct Caso
    {
        QByteArray hex;
        QString texto;
    };
    // Four digits make one character, low byte first: 4100 is 0x0041, A. In 4100ZZ004300 the 43
    // after the bad pair is not reached.
    const Caso casos[] = {
        {"41004200", "AB"},
        {"410042000", "AB"}, // an odd last digit is ignored
        {"410042", "A"}, // an odd byte count leaves half a character out
        {"e900", QString(QChar(0xE9))},
        {"4100ZZ004300", "A"}, // decoding stops at the first pair that is not hexadecimal
        {"", ""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(HexParaTexto(c.hex), c.texto) << c.hex.toStdString();
}

TEST(Rotinas, NumbersAsTextNeverInExponentForm)
{
    // QString::number with its default six digits would turn 1000003101 into 1e+09, and 1e20 is
    // past the range of a 64-bit integer, so neither shortcut passes.
    struct
    {
        QVariant valor;
        const char *texto;
    } casos[] = {
        {200000.0, "200000"},
        {1000003101.0, "1000003101"},
        {12.5, "12.5"},
        {-3.0, "-3"},
        {0.0001, "0.0001"},
        {1e20, "100000000000000000000"},
        {QVariant(), ""},
        {QString("abc"), "abc"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(trumo::NumeroTexto(c.valor), c.texto) << c.texto;
}
