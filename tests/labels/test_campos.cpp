// Export-layout fields as SQL expressions and the export query they make.
#include "CampoLayout.h"
#include "Errors.h"
#include "Query.h"

#include <gtest/gtest.h>

using namespace labels;

namespace {

// Checks how a layout field turns into a SELECT expression and how such expressions are joined
// into the export query. campo() builds a field in memory and tipoColuna() supplies the column
// types, so the first two tests compare SQL text without a database. The last test hands
// MontarCampoLayout an opened query instead and runs the SQL that comes out. N is the NLS argument
// expected in a TO_CHAR over a number; its inner quotes are doubled because it sits inside an SQL
// literal.
const QString N = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

TCampoLayout campo(int registro, const char *tipo, const QString &conteudo, bool fixo, bool elimina,
    const QVariant &tamanho = QVariant(), const QVariant &formato = QVariant())
{
    TCampoLayout c;
    c.ORDEM_REGISTRO = registro;
    c.TIPO = QString::fromLatin1(tipo);
    c.CONTEUDO = conteudo;
    c.FIXO = fixo ? 1 : 0;
    c.ELIMINA_ESPACO_VAZIO = elimina ? 1 : 0;
    // TAMANHO and FORMATO stay null variants unless a case passes them, as in a table row without
    // a size or format.
    c.TAMANHO = tamanho;
    c.FORMATO = formato;
    return c;
}

// The data query's columns: PESO a number, DATA a date, NOME a text, FOTO binary.
QMetaType tipoColuna(const QString &nome)
{
    if (nome == QLatin1String("PESO"))
        return QMetaType(QMetaType::Double);
    if (nome == QLatin1String("DATA"))
        return QMetaType(QMetaType::QDateTime);
    if (nome == QLatin1String("NOME") || nome == QLatin1String("NO\"ME"))
        return QMetaType(QMetaType::QString);
    if (nome == QLatin1String("FOTO"))
        return QMetaType(QMetaType::QByteArray);
    // A lookup of a name outside the list ends the test with this exception, so a constant such as
    // ABC passes only if its text is not looked up as a column.
    throw std::runtime_error("Field not found");
}

} // namespace

TEST(CampoLayout, ExpressionOfEveryKind)
{
    struct Caso
    {
        const char *nome;
        TCampoLayout c;
        QString expressao;
        bool unicode;
    };
    // The cases fix the precedence of the flags. ELIMINA_ESPACO_VAZIO beats FIXO: the constant of
    // size 5 gives TRIM without RPAD when both are set. A fixed number is trimmed inside RPAD,
    // because TO_CHAR puts a blank for the sign in front and would shift the digits. The alias is
    // X plus ORDEM_REGISTRO, so fields of one record share it, and a U field on a text column adds
    // UNICODE.
    const Caso casos[] = {
        {"fixed constant", campo(1, "C", "ABC", true, false, 5), "RPAD('ABC', 5) AS X1", false},
        {"fixed constant trimmed", campo(1, "C", "ABC", true, true, 5), "TRIM('ABC') AS X1", false},
        {"constant with a quote", campo(1, "", "O'BRIEN", false, false), "'O''BRIEN' AS X1", false},
        {"constant when TIPO is lower case", campo(1, "v", "PESO", false, false), "'PESO' AS X1", false},
        {"number, variable, trimmed", campo(2, "V", "PESO", false, true, QVariant(), "990D00"),
            "TRIM(TO_CHAR(\"PESO\", '990D00', " + N + ")) AS X2", false},
        {"number, variable", campo(2, "V", "PESO", false, false, QVariant(), "990D00"),
            "TO_CHAR(\"PESO\", '990D00', " + N + ") AS X2", false},
        {"number, fixed", campo(1, "V", "PESO", true, false, 8, "990D000"),
            "RPAD(TRIM(TO_CHAR(\"PESO\", '990D000', " + N + ")), 8) AS X1", false},
        {"date, fixed", campo(1, "V", "DATA", true, false, 10, "DD/MM/YYYY"),
            "RPAD(TO_CHAR(\"DATA\", 'DD/MM/YYYY'), 10) AS X1", false},
        {"date, variable, trimmed", campo(4, "V", "DATA", false, true, QVariant(), "DD/MM/YYYY"),
            "TRIM(TO_CHAR(\"DATA\", 'DD/MM/YYYY')) AS X4", false},
        {"text, fixed", campo(3, "V", "NOME", true, false, 20), "RPAD(\"NOME\", 20) AS X3", false},
        {"text, variable", campo(3, "V", "NOME", false, false), "\"NOME\" AS X3", false},
        {"UNICODE text", campo(3, "U", "NOME", false, false), "\"NOME\" AS X3UNICODE", true},
        {"UNICODE text, trimmed", campo(3, "U", "NOME", true, true, 20), "TRIM(\"NOME\") AS X3UNICODE", true},
        {"quote inside a column label", campo(1, "V", "NO\"ME", false, false), "\"NO\"\"ME\" AS X1", false},
        {"unsupported type left out", campo(1, "V", "FOTO", false, false), "", false},
        {"unsupported UNICODE field still marks the label", campo(1, "U", "FOTO", false, false), "", true},
    };
    for (const Caso &c : casos) {
        const TExpressaoCampo r = MontarCampoLayout(c.c, tipoColuna);
        EXPECT_EQ(r.expressao, c.expressao) << c.nome;
        EXPECT_EQ(r.unicode, c.unicode) << c.nome;
    }
}

TEST(CampoLayout, ExportQueryText)
{
    QString lista;
    AcrescentaCampo(lista, QStringLiteral("'A' AS X1"));
    // The blank expression adds neither a comma nor a column, so a field left out for its type
    // cannot break the list.
    AcrescentaCampo(lista, QStringLiteral("   "));
    AcrescentaCampo(lista, QStringLiteral("\"NOME\" AS X2"));
    EXPECT_EQ(
        SqlExportacao(lista, QStringLiteral("select 1")), "SELECT 'A' AS X1, \r\"NOME\" AS X2   FROM (select 1) DADOS");
    // The NULL column keeps the statement valid when the list is empty.
    EXPECT_EQ(SqlExportacao(QString(), QStringLiteral("select 1")), "SELECT NULL LINHA FROM (select 1) DADOS");
}

// Against the database: the number format gives a decimal comma, a column the query lacks fails
// with the database layer's message, and a layout without usable fields gives one empty line per
// data row.
TEST(CampoLayout, RunsOnTheDatabase)
{
    db::Query dados;
    dados.setSql(
        QStringLiteral("select cast(:PESO as numeric) as \"PESO\", 'X' as \"NOME\" from generate_series(1, 2)"));
    dados.setReal(QStringLiteral("PESO"), 12.5);
    // Opened before the fields are built, because the type of PESO and NOME is taken from this
    // query.
    dados.open();

    QString lista;
    AcrescentaCampo(
        lista, MontarCampoLayout(campo(2, "V", "PESO", false, true, QVariant(), "990D00"), dados).expressao);
    AcrescentaCampo(lista, MontarCampoLayout(campo(2, "V", "NOME", true, false, 4), dados).expressao);
    db::Query exportacao;
    exportacao.setSql(SqlExportacao(lista, dados.sql()));
    // The export query wraps the text of the data query, :PESO included, so the parameter has to
    // be bound again here.
    exportacao.setReal(QStringLiteral("PESO"), 12.5);
    exportacao.open();
    EXPECT_EQ(exportacao.recordCount(), 2);
    // 12.5 under 990D00 has a blank for the sign and one for the missing hundreds digit; TRIM
    // removes both and N turns the point into a comma.
    EXPECT_EQ(exportacao.field(0).toString(), "12,50");
    EXPECT_EQ(exportacao.field(1).toString(), "X   ");
    // PostgreSQL folds the unquoted alias to lower case, and the second X2 comes back with a
    // suffix that keeps the two names apart.
    EXPECT_EQ(exportacao.fieldName(1), "x2_1") << "both fields of record 2 carry X2";

    // Caught by hand because the message text matters here, which EXPECT_THROW would not compare.
    try {
        MontarCampoLayout(campo(1, "V", "LOTE", false, false), dados);
        ADD_FAILURE() << "LOTE is no column of the data query";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Field 'LOTE' not found");
    }
    // The type is found ignoring case, but the quoted label must match exactly when it runs.
    const TExpressaoCampo minusculo = MontarCampoLayout(campo(1, "V", "peso", false, false, QVariant(), "990"), dados);
    EXPECT_EQ(minusculo.expressao, "TO_CHAR(\"peso\", '990', " + N + ") AS X1");
    db::Query errada;
    // SELECT is written by hand since this expression does not pass through AcrescentaCampo.
    errada.setSql(SqlExportacao(QStringLiteral("SELECT ") + minusculo.expressao, dados.sql()));
    errada.setReal(QStringLiteral("PESO"), 1);
    // The inner query offers "PESO", and PostgreSQL compares the quoted "peso" with its case, so
    // opening fails.
    EXPECT_THROW(errada.open(), trumo::DatabaseError);
    // A constant never asks for a column.
    EXPECT_EQ(MontarCampoLayout(campo(1, "C", "peso", false, false), dados).expressao, "'peso' AS X1");

    db::Query vazia;
    vazia.setSql(SqlExportacao(QString(), dados.sql()));
    vazia.setReal(QStringLiteral("PESO"), 1);
    vazia.open();
    EXPECT_EQ(vazia.recordCount(), 2);
    EXPECT_TRUE(vazia.field(0).isNull());
}
