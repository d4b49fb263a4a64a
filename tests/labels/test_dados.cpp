// Label data: the parameters of a job, the ZPL route and the export route end to end.
#include "ArquivoSeguro.h"
#include "Errors.h"
#include "GeraEtiquetaProducao.h"
#include "LabelsTestSupport.h"
#include "LeituraLinha.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace labels;
using labelstest::LabelsTest;

namespace {

// Runs label jobs from TGeraEtiquetaTesteira::CriarEtq down to the bytes that a test printer or
// the CUPS spooler receives, over the ZPL, export and UNICODE routes. Campo and Registro describe
// an export layout, which layoutExportacao stores in the layout tables; caixaLombo builds the job
// that a test then varies. A test stores its layout or takes one of the demo's, creates the job
// and waits for its conclusion with aguarda. After that it compares the printed bytes, the
// messages shown and the recorded uses of the layout. The naming of the export file is tested
// apart, with a fake clock and a fake check for taken names.
struct Campo
{
    const char *tipo;
    QString conteudo;
    QString formato = QString();
    int tamanho = 0;
    bool elimina = false;
};
// One record of a layout. Its place in the list becomes ordem, counted from 1, and the same holds
// for the fields in campos, so the order in the test is the order of printing.
struct Registro
{
    bool fixo;
    QList<Campo> campos;
};

// Doubles the quotes inside the text, so that a layout's SQL, which has literals of its own, can
// be stored as a value: select 'y' becomes 'select ''y'''.
QString literal(const QString &s)
{
    QString t = s;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// An export layout (novo_layout 0, or null when asked) with its records and fields.
void layoutExportacao(int id, const QString &sql, const QList<Registro> &registros, bool novoNulo = false)
{
    // The id fills both %1 markers, so layout 923 is described as EXPORTACAO 923, the text its
    // error message shows later. The SQL goes in with the last arg() call, which fills its two
    // markers in one pass, so a percent sign in the SQL is not taken for a marker.
    testdb::exec(QStringLiteral("insert into trumo_ven.layout_exp (id_layout_exp, descricao, novo_layout, ativo, sql) "
                                "values (%1, 'EXPORTACAO %1', %2, 1, %3)")
                     .arg(id)
                     .arg(novoNulo ? QStringLiteral("null") : QStringLiteral("0"), literal(sql)));
    int r = 0;
    for (const Registro &registro : registros) {
        ++r;
        // Ids are built from the parent's id: record 2 of layout 920 is 92002 and its first field
        // 9200201. They stay unique as long as a layout has fewer than 100 records and a record
        // fewer than 100 fields.
        const int idRegistro = id * 100 + r;
        testdb::exec(QStringLiteral("insert into trumo_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, "
                                    "ordem, fixo) values (%1, %2, %3, %4)")
                         .arg(idRegistro)
                         .arg(id)
                         .arg(r)
                         .arg(registro.fixo ? 1 : 0));
        int f = 0;
        for (const Campo &c : registro.campos) {
            ++f;
            // A null formato and a tamanho of 0 are stored as SQL null, not as an empty text or a
            // zero size.
            testdb::exec(
                QStringLiteral("insert into trumo_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, "
                               "ordem, tipo, formato, tamanho, conteudo, elimina_espaco_vazio) "
                               "values (%1, %2, %3, %4, %5, %6, %7, %8)")
                    .arg(idRegistro * 100 + f)
                    .arg(idRegistro)
                    .arg(f)
                    .arg(literal(QString::fromLatin1(c.tipo)),
                        c.formato.isNull() ? QStringLiteral("null") : literal(c.formato),
                        c.tamanho ? QString::number(c.tamanho) : QStringLiteral("null"), literal(c.conteudo))
                    .arg(c.elimina ? 1 : 0));
        }
    }
}

// A job of the demo's lombo box on line 3.
TEtiqueta caixaLombo(qint64 layout, const QString &porta, const QString &numero)
{
    TEtiqueta e = labelstest::trabalho(layout, porta, numero);
    e.codigoProduto = QStringLiteral("20201");
    e.sequencialProduto = 3;
    e.qtdPC = 8;
    e.pesoLiquido = 15.12;
    // Gross weight is net plus both tares: 15.12 + 0.5 + 0.3 = 15.92. It is set by hand, so a test
    // that changes one of them has to change the others too.
    e.pesoBruto = 15.92;
    e.taraCaixa = 0.5;
    e.taraEmbalagem = 0.3;
    // The four dates differ from one another, so a parameter filled from the wrong one shows up in
    // the output.
    e.dataProducao = QDateTime(QDate(2024, 12, 5), QTime(0, 0));
    e.dataImpressa = QDateTime(QDate(2024, 12, 6), QTime(0, 0));
    e.dataValidade = QDateTime(QDate(2025, 12, 5), QTime(0, 0));
    e.dataAbate = QDateTime(QDate(2024, 12, 4), QTime(0, 0));
    e.codigoFabricaCodBar = QStringLiteral("003");
    return e;
}

// Google Test builds a new fixture for each test, so the printer starts without jobs and
// aguardaTrabalhos(1) means the first job of that test. SetUp prepares the base fixture and then
// calls registraUsos, for the tests that compare usos().
class LabelData : public LabelsTest
{
protected:
    void SetUp() override
    {
        LabelsTest::SetUp();
        labelstest::registraUsos();
    }
    labelstest::Impressora impressora;
};

} // namespace

// Every parameter of the table, with its type and source, reaches a ZPL layout that names it.
TEST_F(LabelData, ZplRouteGivesEveryParameter)
{
    struct Parametro
    {
        const char *nome;
        // Null where the bind is text: the server chooses its type, so the test leaves it
        // unchecked.
        const char *tipo; // as the server sees the bind
        const char *valor;
    };
    // The order matters, since columns, template and checks all follow it and the printed values
    // are matched by position. Some names share a source: DATA repeats the production date and
    // PESO the net weight. CODIGO_FABRICA is text, which keeps the zeros of 003.
    const Parametro tabela[] = {
        {"ID_LOTE_ENTRADA", "numeric", "4711"},
        {"NUMERO_CAIXA", nullptr, "00000153003"},
        {"ID_IDIOMA", "numeric", "2"},
        {"MAQUINA", nullptr, "1"},
        {"DATA_IMPRESSA", "timestamp without time zone", "2024-12-06 00:00:00"},
        {"DATA_PRODUCAO", "timestamp without time zone", "2024-12-05 00:00:00"},
        {"DATA", "timestamp without time zone", "2024-12-05 00:00:00"},
        {"PESO", "numeric", "15.12"},
        {"NUMERO_LOTE", "numeric", "7"},
        {"DATA_VALIDADE", "timestamp without time zone", "2025-12-05 00:00:00"},
        {"QUANTIDADE", "numeric", "8"},
        {"CODIGO_PRODUTO", nullptr, "20201"},
        {"TARA_CAIXA", "numeric", "0.5"},
        {"TARA_EMBALAGEM", "numeric", "0.3"},
        {"PESO_BRUTO", "numeric", "15.92"},
        {"PESO_LIQUIDO", "numeric", "15.12"},
        {"SEQUENCIAL_PRODUTO", "numeric", "3"},
        {"CODIGO_EMPRESA", "numeric", "1"},
        {"EMPRESA", "numeric", "1"},
        {"CLIENTE", "numeric", "99"},
        {"CODIGO_FABRICA", nullptr, "003"},
        {"PRODUTO_SIMILAR", nullptr, "20202"},
        {"SEQUENCIAL_PRODUTO_SIMILAR", "numeric", "4"},
        {"ID_CARCACA_PESAGEM", "numeric", "55"},
        {"CRACHA", nullptr, "A12"},
        {"DATA_ABATE", "timestamp without time zone", "2024-12-04 00:00:00"},
        {"EMPRESA_CONECTADA", "numeric", "1"},
        {"ID_PALLET", "numeric", "66"},
        {"ID_GANCHEIRA", "numeric", "77"},
        {"BANDA", "bigint", "2"},
        {"RASTREABILIDADE", nullptr, "RAST-1"},
        {"ID_TABELA_PCP", "numeric", "1003"},
        {"ID_ITEM_TABELA_PCP", "numeric", "2003"},
    };
    // Each column "NAME" holds "type=value" of its bind (text binds are left for the server to type).
    QStringList colunas;
    QString modelo;
    for (const Parametro &p : tabela) {
        // For ID_LOTE_ENTRADA the column gives numeric=4711. The coalesce keeps the type visible
        // for a null bind, where the concatenation would otherwise turn the whole column null.
        colunas
            << QStringLiteral("pg_typeof(:%1)::text || '=' || coalesce(cast(:%1 as text), '') as \"%1\"").arg(p.nome);
        // The semicolon after each placeholder lets the printed text be split back into one entry
        // per parameter.
        modelo += QStringLiteral("<<%1>>;").arg(p.nome);
    }
    labelstest::layoutZpl(910, QStringLiteral("select ") + colunas.join(QStringLiteral(", ")), modelo);

    TEtiqueta e = caixaLombo(910, impressora.porta(), QStringLiteral("00000153003"));
    e.idLoteEntrada = 4711;
    e.idIdioma = 2;
    e.numeroLote = 7;
    e.codigoCliente = 99;
    e.codigoProdutoSimilar = QStringLiteral("20202");
    e.sequencialProdutoSimilar = 4;
    e.idCarcacaPesagem = 55;
    e.cracha = QStringLiteral("A12");
    e.idPallet = 66;
    e.idGancheira = 77;
    e.banda = 2;
    e.rastreabilidade = QStringLiteral("RAST-1");
    e.idTabelaPcp = 1003;
    e.idItemTabelaPcp = 2003;
    // 42 must not appear in the output: CODIGO_EMPRESA, EMPRESA and EMPRESA_CONECTADA are all
    // expected to be 1.
    e.codigoEmpresa = 42; // the line's company wins
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e);
    ASSERT_TRUE(labelstest::aguarda(fim));
    ASSERT_TRUE(fim->etiquetaImpressa()) << mensagens->textos().join(" / ").toStdString();
    const QStringList valores = QString::fromUtf8(impressora.aguardaTrabalhos(1).value(0)).trimmed().split(';');
    // The template ends in a semicolon, so the split leaves one empty entry after the last
    // parameter. The assertion also guards the indexing in the loop below.
    ASSERT_EQ(valores.size(), int(std::size(tabela)) + 1);
    for (int i = 0; i < int(std::size(tabela)); ++i) {
        const QString tipo = valores[i].section('=', 0, 0);
        // Takes everything after the first equals sign, so the value may hold further ones.
        EXPECT_EQ(valores[i].section('=', 1), tabela[i].valor) << tabela[i].nome;
        if (tabela[i].tipo) {
            EXPECT_EQ(tipo, tabela[i].tipo) << tabela[i].nome;
        }
    }
    EXPECT_EQ(labelstest::usos(), QList<double> {910});
}

// A ZPL layout's failure is shown and the label is not printed; a ZPL layout prints to the port
// even for a spooler job.
TEST_F(LabelData, ZplRouteFailureIsShownAndThePortIsAlwaysUsed)
{
    // The SQL names a parameter that the print routine does not supply, so the job stops before
    // anything reaches the port.
    labelstest::layoutZpl(911, "select :NAO_PREVISTO as \"X\"", "<<X>>");
    TEtiqueta e = caixaLombo(911, impressora.porta(), QStringLiteral("1"));
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e);
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_FALSE(fim->etiquetaImpressa());
    EXPECT_FALSE(fim->etiqueta().retornoValidacaoTesteira);
    const auto m = mensagens->todas();
    // Unlike an error in an export layout, which adds a second message naming the layout, this
    // failure shows a single one.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto,
        "Parâmetro (NAO_PREVISTO) informado no SQL do Layout de Etiqueta (911) não previsto na "
        "Rotina de Impressão");
    EXPECT_EQ(m[0].fonte, 20);
    EXPECT_TRUE(m[0].som);

    labelstest::layoutZpl(912, "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\"", "^XA^FD<<N>>^XZ");
    TEtiqueta spool = caixaLombo(912, impressora.porta(), QStringLiteral("spool"));
    spool.usaSpoolImpressora = true;
    ASSERT_TRUE(labelstest::aguarda(TGeraEtiquetaTesteira::CriarEtq(spool)));
    // The failed job above sent nothing, so this is the printer's first job. The line end is not
    // in the template; it is added when the label is sent.
    EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), "^XA^FDspool^XZ\r\n");
}

// The demo's export layout: fixed and variable records become ZPL lines, joined and sent in
// Windows-1252 to the port; the export file is gone afterwards.
TEST_F(LabelData, ExportRouteEndToEnd)
{
    // Layout 2 comes with the demo data, so nothing is stored first.
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(caixaLombo(2, impressora.porta(), "00000153003"));
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_TRUE(fim->etiquetaImpressa()) << mensagens->textos().join(" / ").toStdString();
    // The blanks after 20201 are part of the expected text: padding from a fixed field has to
    // survive the joining of the lines. The line end appears once, after ^XZ, and not between
    // records.
    const QString esperado
        = QStringLiteral("^XA^CI27^PW812^LL812^LH0,0"
                         "^FO30,30^A0N,34,34^FDFrigorífico Vale Verde Ltda^FS^FO30,90^A0N,44,44^FDLOMBO "
                         "SUINO CONGELADO CX 15KG^FS"
                         "^FO30,160^A0N,30,30^FDPeso líquido: 15,120 kg   Peso bruto: 15,920 kg   Peças: 8^FS"
                         "^FO30,205^A0N,30,30^FDProdução: 05/12/2024   Validade: 05/12/2025^FS"
                         "^FO30,250^A0N,30,30^FDCaixa 00000153003   20201    ^FS"
                         "^FO30,300^BY3^BCN,120,Y,N,N^FD00000153003^FS"
                         "^XZ\r\n");
    EXPECT_EQ(DeAnsi(impressora.aguardaTrabalhos(1).value(0)), esperado);
    // The comparison above gives a readable difference on failure; this one checks the bytes
    // themselves, in which each accented letter takes one byte.
    EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), ParaAnsi(esperado));
    // The wildcard also catches a name with the time added, and QDir::System lists entries that
    // are not regular files, such as broken links.
    EXPECT_TRUE(QDir(PastaExportacao()).entryList({"etiqueta_00000153003*"}, QDir::Files | QDir::System).isEmpty());
    EXPECT_EQ(labelstest::usos(), QList<double> {2});
}

// Export lines seen in the spooler's job: one line per record per row, records told apart by
// their column labels (X1, X1_1 are one record); a null NOVO_LAYOUT is an export layout.
TEST_F(LabelData, ExportLinesThroughTheSpooler)
{
    ASSERT_FALSE(labelstest::pastaCups().isEmpty());
    // The process id marks this run's jobs, so that the search in the CUPS folder does not pick up
    // one left by another run.
    const QString marca = QStringLiteral("m%1").arg(QCoreApplication::applicationPid());
    // Two records with one field each over two rows: both records of row 1 come before those of
    // row 2, hence a1, b1, a2, b2. The order by makes that sequence certain.
    layoutExportacao(920,
        "select '" + marca + "a' || n as \"A\", 'b' || n as \"B\" from generate_series(1, 2) n order by n",
        {{false, {{"V", "A"}}}, {false, {{"V", "B"}}}});
    // A and B belong to the first record and come out joined as one line ending in xy; C is a
    // record of its own and starts a new line. The last argument stores NOVO_LAYOUT as null.
    layoutExportacao(921, "select '" + marca + "x' as \"A\", 'y' as \"B\", 'z' as \"C\"",
        {{false, {{"V", "A"}, {"V", "B"}}}, {false, {{"V", "C"}}}}, true);
    for (int layout : {920, 921}) {
        // The port names no existing device, so a job sent there instead of to the spooler would
        // fail.
        TEtiqueta e = caixaLombo(layout, QStringLiteral("/nao/usada"), QString::number(layout));
        e.usaSpoolImpressora = true;
        const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e);
        ASSERT_TRUE(labelstest::aguarda(fim));
        EXPECT_TRUE(fim->etiquetaImpressa()) << mensagens->textos().join(" / ").toStdString();
    }
    // Each search text occurs in one of the two jobs: a1 in that of layout 920, xy in that of
    // layout 921, and the latter only once its two fields are joined.
    EXPECT_EQ(labelstest::aguardaTrabalhoCups("trumo-etiquetas", (marca + "a1").toUtf8()),
        (marca + "a1\r\nb1\r\n" + marca + "a2\r\nb2\r\n").toUtf8());
    EXPECT_EQ(
        labelstest::aguardaTrabalhoCups("trumo-etiquetas", (marca + "xy").toUtf8()), (marca + "xy\r\nz\r\n").toUtf8());
}

// An inactive export layout: its message, then the layout error with the text of the stop;
// nothing printed, the use still recorded.
TEST_F(LabelData, InactiveExportLayout)
{
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(caixaLombo(5, impressora.porta(), "1"));
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_FALSE(fim->etiquetaImpressa());
    const auto m = mensagens->todas();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].texto, "O Layout Informado(5) encontra-se inativo! Por favor, verifique!");
    EXPECT_EQ(m[0].fonte, 20);
    EXPECT_EQ(m[1].texto,
        "Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r5 - ETIQUETA CAIXA ANTIGA!\r\r"
        "Operação abortada");
    EXPECT_EQ(m[1].fonte, 9);
    EXPECT_TRUE(m[0].som && m[1].som);
    // No waiting is needed to show that nothing was printed, because the job has already
    // concluded.
    EXPECT_TRUE(impressora.trabalhos().isEmpty());
    EXPECT_EQ(labelstest::usos(), QList<double> {5});
}

// An export that finds no rows lists the data query's parameters and reports the label not
// printed, although the job's first copy was; a layout error carries the layout and the cause.
TEST_F(LabelData, ExportWithoutRowsAndLayoutErrors)
{
    // The SQL returns a row only for box number 123. The first copy carries that number and
    // prints; the second gets a new number and finds no rows. NUMERO_CAIXA stands twice in the SQL
    // but is listed and counted once, hence a total of 2.
    layoutExportacao(922,
        "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\" from dual "
        "where :CODIGO_PRODUTO = '20201' and cast(:NUMERO_CAIXA as varchar(30)) = '123'",
        {{false, {{"V", "N"}}}});
    TEtiqueta e = caixaLombo(922, impressora.porta(), "123");
    e.qtdEtiquetas = 2;
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e);
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), "123\r\n");
    // The number produced for the second copy is not known beforehand, so it is read from the
    // conclusion. It must not be empty, or the expected message below would prove nothing.
    const QString segundo = fim->numerosProduzidos().value(1);
    ASSERT_FALSE(segundo.isEmpty());
    const auto m = mensagens->todas();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto,
        "Etiqueta não impressa, faça a pesagem novamente.Layout (922) ! Parametros: NUMERO_CAIXA = " + segundo
            + "\rCODIGO_PRODUTO = 20201\rTotal parametros: 2");
    EXPECT_EQ(m[0].fonte, 20);
    EXPECT_TRUE(m[0].som);
    EXPECT_FALSE(fim->etiquetaImpressa());
    EXPECT_FALSE(fim->etiqueta().retornoValidacaoTesteira);
    // One use per copy, the one without rows included.
    EXPECT_EQ(labelstest::usos(), (QList<double> {922, 922}));

    // A field naming no column of the data query.
    layoutExportacao(923, "select 1 as \"A\"", {{false, {{"V", "LOTE"}}}});
    ASSERT_TRUE(labelstest::aguarda(TGeraEtiquetaTesteira::CriarEtq(caixaLombo(923, impressora.porta(), "9"))));
    // The list still holds the message of the first part, so the new one is at index 1.
    ASSERT_EQ(mensagens->todas().size(), 2u);
    EXPECT_EQ(mensagens->todas()[1].texto,
        "Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r923 - EXPORTACAO 923!\r\rField 'LOTE' "
        "not found");
    EXPECT_EQ(mensagens->todas()[1].fonte, 9);
}

// A layout with a UNICODE field sends every value of every row as one text to the port.
TEST_F(LabelData, UnicodeRouteSendsOneTextToThePort)
{
    // The U field is stored encoded and printed as Ação, so its text is converted on the way. FM9
    // drops the blank that TO_CHAR keeps for the sign, which puts the digit right after the word.
    // The constant closes each row.
    layoutExportacao(924, "select '4100E700E3006F00' as \"T\", n as \"N\" from generate_series(1, 2) n order by n",
        {{false, {{"U", "T"}, {"V", "N", "FM9"}, {"C", "|"}}}});
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(caixaLombo(924, impressora.porta(), "924"));
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_TRUE(fim->etiquetaImpressa());
    // Both rows follow each other without a line break, with a single line end after the last. The
    // bytes are UTF-8, not the Windows-1252 of the ordinary export.
    EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), QStringLiteral("Ação1|Ação2|\r\n").toUtf8());
    EXPECT_TRUE(QDir(PastaExportacao()).entryList({"etiqueta_924*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(mensagens->todas().empty());
}

// Taken names get the time; eleven taken timed names fail; separators never reach the name.
TEST(ArquivoExportacao, TimedNames)
{
    // A fixed clock makes the added time predictable: 5 December 2024, 10:15:30 becomes
    // 051224_10_15_30, placed right after the number.
    const QDateTime hora(QDate(2024, 12, 5), QTime(10, 15, 30));
    struct Caso
    {
        QString numero;
        int ocupados; // how many names in a row are taken
        QString esperado;
    };
    // The plain name is asked first and then the timed ones. With 11 taken, the plain name and ten
    // timed ones fail and the eleventh timed name is used; with 12, that one is taken too and the
    // result is an empty string. In the last case both kinds of slash become underscores while the
    // dots stay, so the name cannot lead to another folder.
    const Caso casos[] = {
        {"123", 0, "/p/etiqueta_123"},
        {"123", 1, "/p/etiqueta_123051224_10_15_30"},
        {"123", 11, "/p/etiqueta_123051224_10_15_30"},
        {"123", 12, ""},
        {"../x/1\\2", 0, "/p/etiqueta_.._x_1_2"},
    };
    for (const Caso &c : casos) {
        int perguntas = 0;
        // The check answers "taken" for the first c.ocupados questions and "free" after that,
        // whatever name it is asked about. The count of questions therefore decides the outcome,
        // even though the fixed clock repeats the same timed name.
        const QString nome = NomeArquivoExportacao(
            "/p/", c.numero, [&](const QString &) { return perguntas++ < c.ocupados; }, [&] { return hora; });
        EXPECT_EQ(nome, c.esperado) << c.numero.toStdString() << " " << c.ocupados;
    }
}

// A planted symbolic link in the export folder is neither followed nor removed, and a folder that
// is itself a link is refused.
TEST_F(LabelData, PlantedLinksAreNeverFollowed)
{
    QTemporaryDir fora;
    const QString vitima = fora.filePath("vitima");
    {
        // The inner scope closes the file, so its content is on disk before the job runs and the
        // later read sees what was written.
        QFile f(vitima);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("intacto");
    }
    // The folder has to exist before a link can be planted in it.
    GarantePastaPrivada(PastaExportacao());
    const QString plantado = PastaExportacao() + "etiqueta_00000999001";
    // A leftover of an earlier run would make QFile::link fail. On a symbolic link, remove deletes
    // the link and not its target.
    QFile::remove(plantado);
    ASSERT_TRUE(QFile::link(vitima, plantado));
    // The box number matches the planted name, so the job finds its first choice taken and has to
    // print through another name.
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(caixaLombo(2, impressora.porta(), "00000999001"));
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_TRUE(fim->etiquetaImpressa()) << mensagens->textos().join(" / ").toStdString();
    QFile f(vitima);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "intacto");
    // The link must still be there: replacing it would have kept the target intact as well, and
    // the check above alone would not notice.
    EXPECT_TRUE(QFileInfo(plantado).isSymLink());
    QFile::remove(plantado);

    const QString atalho = fora.filePath("atalho");
    // This link leads to a real folder that the test may write to, so the refusal comes from its
    // being a link and not from a missing target.
    ASSERT_TRUE(QFile::link(fora.path(), atalho));
    EXPECT_THROW(GarantePastaPrivada(atalho), trumo::Error);
}

// The export file's way to the printer fails visibly: a port that does not open, a spooler
// without printers.
TEST_F(LabelData, ExportFileOutputFailures)
{
    ASSERT_TRUE(labelstest::aguarda(TGeraEtiquetaTesteira::CriarEtq(caixaLombo(2, "/nao/existe/lp0", "1"))));
    ASSERT_EQ(mensagens->todas().size(), 1u);
    EXPECT_EQ(mensagens->todas()[0].texto, "Problemas ao abrir a porta /nao/existe/lp0 da impressora !");
    EXPECT_EQ(mensagens->todas()[0].fonte, 20);

    // Points the CUPS client at a socket that does not exist, so no printer can be found.
    qputenv("CUPS_SERVER", "/nao/existe/cups.sock");
    TEtiqueta spool = caixaLombo(2, "/nao/usada", "2");
    spool.usaSpoolImpressora = true;
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(spool);
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_FALSE(fim->etiquetaImpressa());
    // One message from the port failure above and one from the spooler, so the second has index 1.
    // Its source is 9, while a port that does not open reports 20.
    ASSERT_EQ(mensagens->todas().size(), 2u);
    EXPECT_EQ(mensagens->todas()[1].texto,
        "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
        "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!");
    EXPECT_EQ(mensagens->todas()[1].fonte, 9);
    EXPECT_TRUE(mensagens->todas()[1].som);
}
