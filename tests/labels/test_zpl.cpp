// Layout parameters, ZPL rendering and the printer routes of the direct output.
#include "Cups.h"
#include "Errors.h"
#include "EtiquetaZPL.h"
#include "Impressora.h"
#include "LabelsTestSupport.h"
#include "Query.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <optional>

using namespace labels;
using labelstest::LabelsTest;

namespace {

// Runs a callable and returns the text of the exception it throws, so that a test can compare a
// failure message in one expectation. The text is read as UTF-8 because the messages carry
// accents. A call that ends normally gives "<sem falha>", which makes a missing failure show up as
// a mismatch and also lets DrawingSurfaceRoute assert success. Something thrown that does not
// derive from std::exception passes through and fails the test.
QString falhaDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<sem falha>");
}

} // namespace

TEST(ParametrosEtiqueta, FirstMatchIgnoringCaseInInsertionOrder)
{
    TParametrosEtiquetaList lista;
    lista.Add(new TParametrosEtiqueta {QStringLiteral("PESO"), 1.5, ftFloat});
    // Differs from the first entry in case alone. The count of 3 shows that the list keeps such a
    // duplicate, and the lookup below gives 1.5 rather than 2.5, so a later duplicate cannot
    // override an earlier one.
    lista.Add(new TParametrosEtiqueta {QStringLiteral("peso"), 2.5, ftFloat});
    lista.Add(new TParametrosEtiqueta {QStringLiteral("NUMERO_CAIXA"), QStringLiteral("123"), ftString});
    EXPECT_EQ(lista.Count(), 3);
    ASSERT_NE(lista.GetParam(QStringLiteral("Peso")), nullptr);
    EXPECT_EQ(lista.GetParam(QStringLiteral("Peso"))->valor.toDouble(), 1.5);
    // Pointers are compared here: the lookup must return the stored entry itself, at zero-based
    // index 2, and not a copy.
    EXPECT_EQ(lista.Params(QStringLiteral("numero_caixa")), lista.Items(2));
    EXPECT_EQ(lista.GetParam(QStringLiteral("DATA")), nullptr);
}

// Markers of the columns in column order: found in exact case, replaced ignoring case.
TEST(MarcadoresZPL, SubstitutionRules)
{
    struct Caso
    {
        const char *nome;
        QString modelo;
        // A list of pairs and not a map, because the column order decides whether a marker inside
        // a replaced value is itself replaced.
        QList<std::pair<QString, QVariant>> colunas;
        QString esperado;
    };
    // In the cascading case column A turns "<<A>>" into "x<<B>>" and column B, handled next, makes
    // it "xy". With the template "<<B>>", column A has already had its turn when B brings in
    // "<<A>>", so that marker stays. For UNICODE, 41004200 is the bytes 41 00 42 00, low byte
    // first, hence U+0041 and U+0042, "AB". In 4100420 the digits after 4100 do not fill a second
    // unit, so "A" alone remains.
    const Caso casos[] = {
        {"value as text", "^FD<<NUMERO>>^FS<<NUMERO>>", {{"NUMERO", "00000153003"}}, "^FD00000153003^FS00000153003"},
        {"missing column stays", "^FD<<PESO>>|<<LOTE>>", {{"PESO", "1"}}, "^FD1|<<LOTE>>"},
        {"lower-case marker alone is kept", "^FD<<peso>>", {{"PESO", "9"}}, "^FD<<peso>>"},
        {"both cases replaced when the exact one is there", "<<peso>>/<<PESO>>", {{"PESO", "9"}}, "9/9"},
        {"cascading into a later column", "<<A>>", {{"A", "x<<B>>"}, {"B", "y"}}, "xy"},
        {"no cascading into an earlier column", "<<B>>", {{"A", "y"}, {"B", "x<<A>>"}}, "x<<A>>"},
        {"UNICODE pairs of UTF-16LE", "<<UNICODE T>>", {{"T", "41004200"}}, "AB"},
        {"UNICODE odd digit dropped", "<<UNICODE T>>", {{"T", "4100420"}}, "A"},
        {"UNICODE accented", "<<UNICODE T>>", {{"T", "4100E700E3006F00"}}, "Ação"},
        {"null is empty", "[<<X>>]", {{"X", QVariant()}}, "[]"},
        {"numbers in the regional format", "<<P>> <<I>>", {{"P", 12.5}, {"I", 7}}, "12,5 7"},
        {"large numbers never in exponent form", "<<P>>", {{"P", 1e20}}, "100000000000000000000"},
        {"dates, time only when not midnight", "<<D>> <<H>>",
            {{"D", QDateTime(QDate(2024, 12, 5), QTime(0, 0))},
                {"H", QDateTime(QDate(2024, 12, 5), QTime(10, 15, 30))}},
            "05/12/2024 05/12/2024 10:15:30"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(SubstituiMarcadores(c.modelo, c.colunas), c.esperado) << c.nome;
}

TEST(PortaImpressora, RouteByName)
{
    struct Caso
    {
        QString porta;
        // Changes which upper-case name means drawing: TSPRN draws when it is false, PRN when it
        // is true.
        bool prn;
        RotaPorta rota;
    };
    const Caso casos[] = {
        {"GENERIC", false, RotaPorta::Spooler},
        {"generic", false, RotaPorta::Spooler},
        {"Generic", true, RotaPorta::Spooler},
        {"TSPRN", false, RotaPorta::Desenho},
        {"tsprn", false, RotaPorta::Arquivo},
        {"PRN", false, RotaPorta::Arquivo},
        {"PRN", true, RotaPorta::Desenho},
        {"prn", true, RotaPorta::Arquivo},
        {"tcp://127.0.0.1:9100", false, RotaPorta::Tcp},
        {"TCP://zebra:9100", true, RotaPorta::Tcp},
        {"/dev/usb/lp0", false, RotaPorta::Arquivo},
        {"LPT1", false, RotaPorta::Arquivo},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(RotaDaPorta(c.porta, c.prn), c.rota) << c.porta.toStdString();

    // An address needs a host and an explicit port from 1 to 65535, so 0 and 70000 are refused. A
    // lone trailing slash is tolerated, but a path or a query makes the address invalid.
    const std::pair<QString, std::optional<std::pair<QString, int>>> enderecos[] = {
        {"tcp://127.0.0.1:9100", std::pair<QString, int> {"127.0.0.1", 9100}},
        {"TCP://zebra-linha3:6101/", std::pair<QString, int> {"zebra-linha3", 6101}},
        {"tcp://127.0.0.1", std::nullopt},
        {"tcp://127.0.0.1:0", std::nullopt},
        {"tcp://127.0.0.1:70000", std::nullopt},
        {"tcp://:9100", std::nullopt},
        {"tcp://127.0.0.1:9100/fila?x=1", std::nullopt},
        {"/dev/usb/lp0", std::nullopt},
    };
    for (const auto &[porta, esperado] : enderecos) {
        const auto e = EnderecoDaPorta(porta);
        // Stops the test when the two disagree on presence, since the block below dereferences
        // esperado after testing e alone.
        ASSERT_EQ(e.has_value(), esperado.has_value()) << porta.toStdString();
        if (e) {
            EXPECT_EQ(e->host, esperado->first);
            EXPECT_EQ(e->porta, esperado->second);
        }
    }
}

// Paths: one line in UTF-8 with CR LF, the contents replaced; blank text sends nothing; every
// failing step has its message.
TEST(EnvioDireto, PathsAndTheirFailures)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("porta.prn"));
    EnviarDadosImpressora(QStringLiteral("^XA^FDPeças^XZ"), arquivo);
    // A second, different text to the same path: the file must then hold this one alone, so the
    // route truncates and does not append.
    EnviarDadosImpressora(QStringLiteral("^XA^FDSegunda^XZ"), arquivo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("^XA^FDSegunda^XZ\r\n"));
    // The same QFile is opened again below, and open fails on a file that is still open.
    f.close();
    EnviarDadosImpressora(QStringLiteral("^XA^FDPeças^XZ"), arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QStringLiteral("^XA^FDPeças^XZ\r\n").toUtf8());

    const QString vazio = pasta.filePath(QStringLiteral("vazio.prn"));
    // The file must not even be created, so blank text has to be detected before the path is
    // opened.
    EnviarDadosImpressora(QStringLiteral("  \r\n\t"), vazio);
    EXPECT_FALSE(QFile::exists(vazio));

    // TSPRN in lower case is a file of that name.
    ASSERT_TRUE(QDir::setCurrent(pasta.path()));
    // The name is relative, so it resolves against the current directory set just above.
    EnviarDadosImpressora(QStringLiteral("texto"), QStringLiteral("tsprn"));
    EXPECT_TRUE(QFile::exists(pasta.filePath(QStringLiteral("tsprn"))));

    // The parent directory is missing, so opening is the step that fails.
    EXPECT_EQ(falhaDe([] { EnviarDadosImpressora("x", "/nao/existe/porta"); }),
        "Problemas ao abrir a porta /nao/existe/porta da impressora !");
    // On Linux /dev/full opens normally and refuses writes with "no space left", which reaches the
    // sending failure and not the opening one.
    EXPECT_EQ(
        falhaDe([] { EnviarDadosImpressora("x", "/dev/full"); }), "Problemas ao enviar dados para a impressora !");
}

// Raw TCP printers: the bytes arrive whole; a refused connection, a broken address and a printer
// that stops reading each fail with their message, in bounded time.
TEST(EnvioDireto, RawTcpPrinters)
{
    labelstest::Impressora impressora;
    EnviarDadosImpressora(QStringLiteral("^XA^FDAção^XZ"), impressora.porta());
    const auto trabalhos = impressora.aguardaTrabalhos(1);
    ASSERT_EQ(trabalhos.size(), 1);
    EXPECT_EQ(trabalhos[0], QStringLiteral("^XA^FDAção^XZ\r\n").toUtf8());

    // Finds a port that refuses connections: the server listens on one chosen by the system, and
    // closing it at the end of the block leaves the number without a listener.
    quint16 livre = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        livre = s.serverPort();
    }
    const QString recusa = QStringLiteral("tcp://127.0.0.1:%1").arg(livre);
    EXPECT_EQ(falhaDe([&] { EnviarDadosImpressora("x", recusa); }),
        "Problemas ao abrir a porta " + recusa + " da impressora !");
    // Without a port number no address can be made of the name, and the message differs from that
    // of a refused connection.
    EXPECT_EQ(falhaDe([] { EnviarDadosImpressora("x", "tcp://127.0.0.1"); }),
        "Problemas ao abrir conexão com a porta tcp://127.0.0.1 da impressora !");

    labelstest::Impressora parada(sim::PrinterBehaviour::Stall);
    setTemposImpressora({3000, 300});
    QElapsedTimer relogio;
    relogio.start();
    // 16,777,216 ASCII characters, one byte each in UTF-8. A short text would fit in the socket
    // buffers and seem sent although the printer reads nothing; this size forces the sender to
    // wait for the reader.
    const QString grande(16 * 1024 * 1024, QLatin1Char('x'));
    EXPECT_EQ(falhaDe([&] { EnviarDadosImpressora(grande, parada.porta()); }),
        "Problemas ao enviar dados para a impressora !");
    EXPECT_LT(relogio.elapsed(), 10000) << "a stalled printer must not hold the sender";
}

// Fixture for the layout tests. GoogleTest builds a new object for each test, so the parameter
// list starts empty every time. The uses recorded while printing are read back through
// labelstest::usos().
class LayoutZPL : public LabelsTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, which would not run without the explicit call.
        LabelsTest::SetUp();
        labelstest::registraUsos();
    }
    TParametrosEtiquetaList lista;
    labelstest::Impressora impressora;
};

// One label and one use date per row of the data query, in order; none for no rows.
TEST_F(LayoutZPL, OneLabelAndOneUseDatePerRow)
{
    // The parameter sets the number of rows: generate_series(1, 0) yields none and
    // generate_series(1, 3) yields three, with no change to the layout.
    labelstest::layoutZpl(901,
        "select n as \"N\", 'linha ' || n as \"TEXTO\" "
        "from generate_series(1, cast(:QUANTIDADE as integer)) n order by n",
        "^XA^FD<<N>>-<<TEXTO>>^XZ");
    lista.Add(new TParametrosEtiqueta {QStringLiteral("QUANTIDADE"), 0, ftFloat});
    // No rows is a success and not a failure: the result is true although nothing is printed.
    EXPECT_TRUE(lista.ImprimirLayoutZPL(impressora.porta(), 901));
    EXPECT_TRUE(labelstest::usos().isEmpty());

    // Edits the stored entry through the pointer. Adding a second QUANTIDADE would have no effect,
    // as the lookup returns the first match.
    lista.GetParam(QStringLiteral("QUANTIDADE"))->valor = 3;
    EXPECT_TRUE(lista.ImprimirLayoutZPL(impressora.porta(), 901));
    const auto trabalhos = impressora.aguardaTrabalhos(3);
    ASSERT_EQ(trabalhos.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(trabalhos[i], QStringLiteral("^XA^FD%1-linha %1^XZ\r\n").arg(i + 1).toUtf8());
    EXPECT_EQ(labelstest::usos(), (QList<double> {901, 901, 901}));
}

// The workstation's resolution picks the template; an unknown code prints nothing yet records
// the use of every row; a workstation without settings prints at 203 dpi.
TEST_F(LayoutZPL, TemplateOfTheWorkstationsResolution)
{
    // The query gives two rows and the three templates have distinct prefixes, so a printed line
    // tells both its row and the template used.
    testdb::exec("insert into trumo_ven.layout_exp (id_layout_exp, descricao, novo_layout, sql, layout_etiqueta, "
                 "layout_etiqueta_300dpi, layout_etiqueta_600dpi) values (902, 'R', 1, "
                 "'select 1 as \"N\" union all select 2', 'T203 <<N>>', 'T300 <<N>>', 'T600 <<N>>')");
    struct Caso
    {
        const char *resolucao; // null: the column is null
        const char *estacao;
        QList<QByteArray> esperados;
    };
    // The last case stores resolution 3 but prints as another workstation, and the T203 output
    // shows that the stored value is not applied there.
    const Caso casos[] = {
        {"1", "DEMO-ESTACAO", {"T203 1\r\n", "T203 2\r\n"}},
        {"2", "DEMO-ESTACAO", {"T300 1\r\n", "T300 2\r\n"}},
        {"3", "DEMO-ESTACAO", {"T600 1\r\n", "T600 2\r\n"}},
        {"4", "DEMO-ESTACAO", {}},
        {nullptr, "DEMO-ESTACAO", {}},
        {"3", "OUTRA-ESTACAO", {"T203 1\r\n", "T203 2\r\n"}},
    };
    // The printer and the use records accumulate over the cases, so both counts are carried along.
    // After the first case antes is 2; the second waits for 4 jobs and compares those from index 2
    // on.
    int antes = 0;
    int usosAntes = 0;
    for (const Caso &c : casos) {
        // Without a where clause the update reaches every row of the table. A null has to be
        // written unquoted, hence the two forms.
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set resolucao_impressora_zebra = %1")
                         .arg(c.resolucao ? QStringLiteral("'%1'").arg(c.resolucao) : QStringLiteral("null")));
        // The workstation is taken from this environment variable, which must be set before
        // printing.
        qputenv("ClientName", c.estacao);
        EXPECT_TRUE(lista.ImprimirLayoutZPL(impressora.porta(), 902));
        const auto trabalhos = impressora.aguardaTrabalhos(antes + int(c.esperados.size()));
        EXPECT_EQ(trabalhos.mid(antes), c.esperados) << (c.resolucao ? c.resolucao : "null") << " " << c.estacao;
        antes = int(trabalhos.size());
        EXPECT_EQ(labelstest::usos().size(), usosAntes + 2) << "one use per row, printed or not";
        usosAntes = int(labelstest::usos().size());
    }
}

// Every failure carries its message with the layout id as a plain number.
TEST_F(LayoutZPL, FailureMessages)
{
    struct Caso
    {
        const char *nome;
        QString preparo;
        QString resolucao;
        QString esperado;
    };
    const QString insere
        = QStringLiteral("insert into trumo_ven.layout_exp (id_layout_exp, descricao, novo_layout, sql, "
                         "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) values ");
    // In the blank-template cases the other two templates are filled, so the message can come only
    // from the one the resolution selects. A space, a null and an empty string all count as blank.
    // A layout with novo_layout 0 is reported exactly like a missing one.
    const Caso casos[] = {
        {"no layout", "", "1", "Layout Etiqueta (1234) não localizado. Por favor verifique."},
        {"export layout", insere + "(1234, 'E', 0, 'select 1', 'x', 'x', 'x')", "1",
            "Layout Etiqueta (1234) não localizado. Por favor verifique."},
        {"blank query", insere + "(1234, 'E', 1, '  ', 'x', 'x', 'x')", "1",
            "O campo Comando SQL do Layout Etiqueta (1234) está vazio. Por favor verifique."},
        {"blank 203", insere + "(1234, 'E', 1, 'select 1', ' ', 'x', 'x')", "1",
            "O campo Código ZPL 203 dpi do Layout Etiqueta (1234) está vazio. Por favor verifique."},
        {"blank 300", insere + "(1234, 'E', 1, 'select 1', 'x', null, 'x')", "2",
            "O campo Código ZPL 300 dpi do Layout Etiqueta (1234) está vazio. Por favor verifique."},
        {"blank 600", insere + "(1234, 'E', 1, 'select 1', 'x', 'x', '')", "3",
            "O campo Código ZPL 600 dpi do Layout Etiqueta (1234) está vazio. Por favor verifique."},
        {"parameter not provided", insere + "(1234, 'E', 1, 'select :Peso as p, :Lote as l', 'x', 'x', 'x')", "1",
            "Parâmetro (Lote) informado no SQL do Layout de Etiqueta (1234) não previsto na Rotina de "
            "Impressão"},
        {"value that cannot be bound", insere + "(1234, 'E', 1, 'select :Peso as p', 'x', 'x', 'x')", "1",
            "Atenção Problemas no parâmetro Peso com valor abc e tipo de dados 6"},
    };
    // Serves the last two cases. :Peso finds PESO ignoring case, yet the message spells the name
    // as the SQL does. Where :Lote is missing too, the missing name is reported although "abc"
    // could not be bound as a number either. The 6 in the message is the numeric value of ftFloat.
    lista.Add(new TParametrosEtiqueta {QStringLiteral("PESO"), QStringLiteral("abc"), ftFloat});
    for (const Caso &c : casos) {
        // Removes the row of the previous case, as they share the id 1234.
        testdb::exec("delete from trumo_ven.layout_exp where id_layout_exp = 1234");
        if (!c.preparo.isEmpty())
            testdb::exec(c.preparo);
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set resolucao_impressora_zebra = '%1'")
                         .arg(c.resolucao));
        EXPECT_EQ(falhaDe([&] { lista.ImprimirLayoutZPL(impressora.porta(), 1234); }), c.esperado) << c.nome;
    }
    // None of the failures above may have sent a partial label.
    EXPECT_TRUE(impressora.trabalhos().isEmpty());

    // The database's own message for a query it refuses.
    testdb::exec("delete from trumo_ven.layout_exp where id_layout_exp = 1234;" + insere
        + "(1234, 'E', 1, 'select * from tabela_que_nao_existe', 'x', 'x', 'x')");
    // Only the table name is checked, because the rest of the wording belongs to the database
    // server.
    EXPECT_TRUE(falhaDe([&] { lista.ImprimirLayoutZPL(impressora.porta(), 1234); }).contains("tabela_que_nao_existe"));
}

// Values are checked against their type before they are bound.
TEST(ParametrosEtiqueta, BindingChecksTheType)
{
    // The query is never executed: values are bound and read back with param, so the test needs no
    // table.
    db::Query q;
    q.setSql(QStringLiteral("select :A, :B, :C, :D"));
    // Text is read with a decimal comma, so "12,5" becomes the number 12.5. Parameter D goes the
    // other way, from the number to the text "12,5".
    AtribuiParametro(q, "A", QStringLiteral("12,5"), ftFloat);
    EXPECT_EQ(q.param("A").toDouble(), 12.5);
    AtribuiParametro(q, "B", QStringLiteral("05/12/2024 10:15:30"), ftDateTime);
    EXPECT_EQ(q.param("B").toDateTime(), QDateTime(QDate(2024, 12, 5), QTime(10, 15, 30)));
    // A null passes the check whatever the type and stays null.
    AtribuiParametro(q, "C", QVariant(), ftInteger);
    EXPECT_TRUE(q.param("C").isNull());
    AtribuiParametro(q, "D", 12.5, ftString);
    EXPECT_EQ(q.param("D").toString(), "12,5");
    EXPECT_EQ(falhaDe([&] { AtribuiParametro(q, "B", QStringLiteral("ontem"), ftDateTime); }),
        "Atenção Problemas no parâmetro B com valor ontem e tipo de dados 11");
    // The rejected date appears in the message in the regional format, without its time because it
    // is midnight. The 3 is the numeric value of ftInteger.
    EXPECT_TRUE(falhaDe([&] { AtribuiParametro(q, "A", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), ftInteger); })
        == "Atenção Problemas no parâmetro A com valor 02/01/2024 e tipo de dados 3");
}

// The spooler route through the private CUPS scheduler: a raw job on the first printer whose
// name contains "Generic", in UTF-8; without any printer the route fails with its message.
TEST_F(LabelsTest, SpoolerRouteThroughCups)
{
    ASSERT_FALSE(labelstest::pastaCups().isEmpty());
    // The process id marks the text, so this job can be told from others in the same queue.
    const QString marca = QStringLiteral("spooler-%1").arg(QCoreApplication::applicationPid());
    EnviarDadosImpressora(QStringLiteral("^XA^FDAção ") + marca + QStringLiteral("^XZ"), QStringLiteral("generic"));
    const QByteArray job = labelstest::aguardaTrabalhoCups(QStringLiteral("trumo-generic"), marca.toUtf8());
    // The spooled bytes end at ^XZ, without the CR LF that the file and TCP routes append.
    EXPECT_EQ(job, (QStringLiteral("^XA^FDAção ") + marca + QStringLiteral("^XZ")).toUtf8());
    EXPECT_EQ(cups::ImpressoraAtual(), "trumo-generic") << "the choice stays for later jobs";

    // A spooler that has no printer at all (another thread, another server).
    QString falha;
    // CUPS keeps the server name per thread, so the unusable one set here does not disturb the
    // main thread. The remembered printer is cleared as well, to make the route search for one
    // again.
    std::unique_ptr<QThread> t(QThread::create([&] {
        cupsSetServer("/nao/existe/cups.sock");
        cups::LimpaImpressoraAtual();
        falha = falhaDe([] { EnviarDadosImpressora("x", "GENERIC"); });
    }));
    t->start();
    // The lambda writes falha by reference, so the thread must have ended before the value is
    // read.
    t->wait();
    EXPECT_EQ(falha, "Problemas ao abrir conexão com a porta GENERIC da impressora !");
}

// TSPRN: the text painted on the current printer (a PDF reaches the queue).
TEST_F(LabelsTest, DrawingSurfaceRoute)
{
    ASSERT_FALSE(labelstest::pastaCups().isEmpty());
    // Selects the queue explicitly, so the test does not depend on a choice made by an earlier
    // one.
    ASSERT_TRUE(cups::SelecionaImpressora(QStringLiteral("trumo-generic")));
    const QDir pasta(labelstest::pastaCups());
    // Snapshot of the files already in the folder, so that output from an earlier job is not
    // mistaken for this one.
    const QStringList antes = pasta.entryList({"trumo-generic-*.prn"}, QDir::Files);
    // From a label job's thread, as the jobs print.
    QString falha;
    std::unique_ptr<QThread> t(QThread::create([&] {
        falha = falhaDe([] { EnviarDadosImpressora(QStringLiteral("texto da etiqueta"), QStringLiteral("TSPRN")); });
    }));
    t->start();
    t->wait();
    EXPECT_EQ(falha, "<sem falha>");
    QByteArray novo;
    QDeadlineTimer prazo(labelstest::kPrazoMs);
    // The scheduler writes the file in its own time, so the folder is polled until a new PDF
    // appears or the deadline passes.
    while (novo.isEmpty() && !prazo.hasExpired()) {
        for (const QString &nome : pasta.entryList({"trumo-generic-*.prn"}, QDir::Files)) {
            QFile f(pasta.filePath(nome));
            // peek leaves the read position at the start, so readAll still returns the "%PDF" that
            // is checked at the end. A file without that signature yet is looked at again in the
            // next round.
            if (!antes.contains(nome) && f.open(QIODevice::ReadOnly) && f.peek(4) == "%PDF")
                novo = f.readAll();
        }
        QThread::msleep(20);
    }
    // After a timeout novo is still empty, and the test fails here.
    EXPECT_TRUE(novo.startsWith("%PDF"));
}
