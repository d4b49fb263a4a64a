// Box numbers: the number picture, and the number made from the sequence, the company's picture
// and the line's factory code in the test database.
#include "Numeracao.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

// Checks the formatting of a number on its own first, then whole box numbers drawn through the
// test database. FormataNumero needs no connection, while the GeraNumeroCaixa tests work on the
// rows, sequence and factory code they set through testdb::exec, so testdb::setUp() must have run
// before them. Each case of the box number test rewrites the data it depends on, which keeps the
// cases independent of their order.
TEST(Numeracao, PicturePadsButNeverCuts)
{
    struct Caso
    {
        qint64 valor;
        QString mascara, esperado;
    };
    const Caso casos[] = {
        {1234, "00000000", "00001234"},
        {123456789, "00000000", "123456789"},
        {1234, "0000000000", "0000001234"},
        {7, "000", "007"},
        {12, "##-###", "-12"},
        {1234, "CX-000000", "CX-001234"},
        {0, "#", ""},
        {5, "", "5"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(FormataNumero(c.valor, c.mascara), c.esperado) << c.valor << " " << c.mascara.toStdString();
}

namespace {
struct Fixture
{
    QVariant mascara; // null: no picture
    int imprimeEmpresa;
    QString codigoFabrica;
    qint64 proximo;
    // When true no parameter row is inserted, so the case's mascara and imprimeEmpresa go unused.
    bool semParametros;
    QString esperado;
};

// The value goes between the quotes as it stands, so a case must not contain a single quote.
QString sqlTexto(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(v.toString());
}
} // namespace

TEST(Numeracao, BoxNumberFromSequencePictureAndFactoryCode)
{
    // With picture "0000000000", 1234 becomes 0000001234, and factory code "7" is appended as 007.
    // Without a parameter row the number falls back to eight digits and no factory code, although
    // the line has "12".
    const Fixture casos[] = {
        {QVariant(), 0, "001", 1234, false, "00001234"},
        {QString("0000000000"), 1, "7", 1234, false, "0000001234007"},
        {QVariant(), 0, "001", 123456789, false, "123456789"},
        {QVariant(), 1, "", 1234, false, ""},
        {QVariant(), 1, "7A", 1234, false, ""},
        {QString("0000"), 1, "12", 1234, true, "00001234"},
    };
    for (const Fixture &c : casos) {
        testdb::exec(
            QStringLiteral("update trumo_pcp.linha_producao set codigo_fabrica = %1 where id_linha_producao = 1")
                .arg(sqlTexto(c.codigoFabrica.isEmpty() ? QVariant() : QVariant(c.codigoFabrica))));
        testdb::exec("delete from trumo_pcp.parametro_numero_etiqueta where codigo_empresa = 1");
        if (!c.semParametros)
            testdb::exec(QStringLiteral("insert into trumo_pcp.parametro_numero_etiqueta (codigo_empresa, "
                                        "formato_numero_caixa, imprime_empresa) values (1, %1, %2)")
                             .arg(sqlTexto(c.mascara))
                             .arg(c.imprimeEmpresa));
        // setval marks its value as already used, so setting 1233 makes the next draw 1234.
        testdb::exec(QStringLiteral("select setval('trumo_pcp.sq_numero_caixa', %1)").arg(c.proximo - 1));
        EXPECT_EQ(GeraNumeroCaixa(1), c.esperado) << c.esperado.toStdString();
        EXPECT_EQ(testdb::scalar("select last_value from trumo_pcp.sq_numero_caixa").toLongLong(), c.proximo)
            << "the value is drawn, and lost when the number cannot be made";
    }
}

TEST(Numeracao, MissingSequenceGivesAnEmptyNumber)
{
    testdb::exec("drop sequence trumo_pcp.sq_numero_caixa");
    EXPECT_EQ(GeraNumeroCaixa(1), "");
}

TEST(Numeracao, FactoryCodeIsReportedToTheCaller)
{
    testdb::exec("update trumo_pcp.linha_producao set codigo_fabrica = '042' where id_linha_producao = 1");
    QString fabrica = "antes";
    GeraNumeroCaixa(1, "Data_Base", &fabrica);
    EXPECT_EQ(fabrica, "042");
    // The marker is put back because "042" from the first call could not show whether the second
    // one wrote anything.
    fabrica = "antes";
    GeraNumeroCaixa(1, "alias_inexistente", &fabrica);
    EXPECT_EQ(fabrica, "antes") << "a failed read keeps what the caller held";
}
