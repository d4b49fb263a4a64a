// The station's labels: layout choice, the box label job from the cycle's values, error labels.
#include "ImpressaoEstacao.h"
#include "Impressora.h"
#include "LabelsTestSupport.h"
#include "OrdemProducaoStatements.h"
#include "Query.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace labels;
using labelstest::LabelsTest;

namespace {

// The detail record of the demo's lombo (product 20201), in the order given.
TDetalhesEtiqueta lombo(std::optional<qint64> ordem = std::nullopt)
{
    // Fields not set here keep their defaults. Without an order the record has no order item to
    // look up.
    TDetalhesEtiqueta d;
    d.codigo_produto = QStringLiteral("20201");
    d.id_tabela_pcp = ordem;
    return d;
}

class StationLabels : public LabelsTest
{
protected:
    labelstest::Impressora impressora;
};

} // namespace

// Order item first (its reprocess layout on RP lines when the company asks), the material's
// active layout otherwise; a null item layout gives 0 without falling back.
TEST_F(StationLabels, LayoutChoice)
{
    // The preparo statements change the database for the rest of the test, so the cases depend on
    // their order: a case sees what the earlier ones changed.
    struct Caso
    {
        const char *nome;
        QString preparo;
        const char *operacao;
        int informar;
        bool detalheAberto;
        qint64 ordem; // the detail record's order
        qint64 esperado;
    };
    // For order 1003 the item gives layout 1 and its reprocess layout is 4, which needs both
    // operation RP and informar 1. RE skips the item and takes the material's layout 2. Order 9999
    // has no item, so the material decides as well. The null item case first makes layout 2 active
    // again: a fall-back to the material would then return 2, and the expected 0 shows that there
    // is none.
    const Caso casos[] = {
        {"reprocess layout", "", "RP", 1, true, 1003, 4},
        {"item layout when the company does not ask", "", "RP", 0, true, 1003, 1},
        {"item layout on other lines", "", "D", 1, true, 1003, 1},
        {"material layout on RE lines", "update trumo_mat.material set id_layout_exp = 2 where sequencial_produto = 3",
            "RE", 1, true, 1003, 2},
        {"material layout without an item in the order", "", "D", 0, true, 9999, 2},
        {"inactive material layout", "update trumo_ven.layout_exp set ativo = 0 where id_layout_exp = 2", "D", 0, true,
            9999, 0},
        {"null item layout, no fall-back",
            "update trumo_ven.layout_exp set ativo = 1 where id_layout_exp = 2;"
            "update trumo_pcp.item_tabela_pcp set id_layout_exp = null where id_item_tabela_pcp = 2003",
            "D", 0, true, 1003, 0},
        {"no detail record", "", "D", 0, false, 1003, 0},
    };
    for (const Caso &c : casos) {
        if (!c.preparo.isEmpty())
            testdb::exec(c.preparo);
        // Stays empty when no detail record is open, which gives layout 0 even though an order is
        // named.
        std::optional<TDetalhesEtiqueta> d;
        if (c.detalheAberto)
            d = lombo(c.ordem);
        EXPECT_EQ(BuscaLayout(d, c.operacao, c.informar), c.esperado) << c.nome;
    }
}

// The cycle's values become the box label job.
TEST_F(StationLabels, BoxLabelJobFromTheCyclesValues)
{
    TDadosEtiquetaCaixa dados;
    // The leading blank is deliberate: the box label job keeps the port as it is, while
    // ImpressaoErro trims it.
    dados.portaImpressora1 = QStringLiteral(" tcp://127.0.0.1:9100");
    dados.codigoFabrica = QStringLiteral("003");
    dados.FCodigoProduto = QStringLiteral("20201");
    dados.FPecas = QStringLiteral("08");
    dados.Peso_Gravar = 15.12;
    // The total tare of 0.8 is what gross weight adds to net: 15.12 + 0.8 = 15.92. The two parts
    // below go into the job separately, 0.3 as taraEmbalagem and 0.5 as taraCaixa.
    dados.taraAgregada = 0.8;
    dados.tara_embalagem = 0.3;
    dados.peso_embalagem_externa = 0.5;
    dados.vLinhaProducao = 3;
    dados.Operacao = QStringLiteral("D");
    dados.Origem = QStringLiteral("P");
    dados.numero_lote = QStringLiteral("L001");
    dados.data_producao = QDateTime(QDate(2024, 12, 5), QTime(0, 0));
    dados.p_data = QDateTime(QDate(2024, 12, 5), QTime(0, 0));
    // Used as long as idioma is unset; the second half of the test sets idioma to 2, which then
    // wins.
    dados.idioma_padrao = 3;
    dados.detalhes = lombo(1003);
    dados.detalhes->sequencial_produto = 3;
    dados.detalhes->id_item_tabela_pcp = 2003;
    // With no expiry date in the record, the date is counted from production: 5 December 2024 plus
    // 30 days is 4 January 2025.
    dados.detalhes->dias_validade = 30;
    dados.detalhes->data_abate = QDateTime(QDate(2024, 12, 1), QTime(0, 0));

    TEtiqueta e = MontaEtiquetaCaixa(1, QStringLiteral("00000153003"), dados);
    EXPECT_TRUE(e.imprimeTesteira);
    EXPECT_FALSE(e.usaSpoolImpressora);
    EXPECT_EQ(e.qtdEtiquetas, 1);
    EXPECT_EQ(e.numeroCaixa, "00000153003");
    EXPECT_EQ(e.portaImpressora, " tcp://127.0.0.1:9100") << "the box label's port as stored";
    EXPECT_EQ(e.idLayoutImpressao, 1);
    EXPECT_EQ(e.idLinhaProducao, 3);
    EXPECT_EQ(e.codigoFabricaCodBar, "003");
    EXPECT_TRUE(e.dataBaseName.isEmpty());
    EXPECT_EQ(e.sequencialProduto, 3);
    EXPECT_EQ(e.codigoProduto, "20201");
    EXPECT_EQ(e.qtdPC, 8);
    EXPECT_DOUBLE_EQ(e.pesoLiquido, 15.12);
    // Compared with a tolerance because the gross weight is a sum in binary floating point; the
    // tares are copied values and can be compared exactly.
    EXPECT_DOUBLE_EQ(e.pesoBruto, 15.92);
    EXPECT_EQ(e.taraEmbalagem, 0.3);
    EXPECT_EQ(e.taraCaixa, 0.5);
    EXPECT_EQ(e.dataProducao, QDateTime(QDate(2024, 12, 5), QTime(0, 0)));
    EXPECT_EQ(e.dataImpressa, QDateTime(QDate(2024, 12, 5), QTime(0, 0)));
    EXPECT_EQ(e.dataValidade, QDateTime(QDate(2025, 1, 4), QTime(0, 0))) << "production date plus the item's days";
    EXPECT_EQ(e.dataAbate, QDateTime(QDate(2024, 12, 1), QTime(0, 0)));
    EXPECT_EQ(e.numeroLote, 0) << "a lot number that is not a number";
    EXPECT_EQ(e.idTabelaPcp, 1003);
    EXPECT_EQ(e.idItemTabelaPcp, 2003);
    EXPECT_EQ(e.idIdioma, 3);
    // Values the cycle does not supply stay unset, which is not the same as 0 or an empty text.
    EXPECT_TRUE(!e.codigoCliente && !e.codigoProdutoSimilar);

    // The same data with other inputs: no piece count gives 0, and a lot number with a decimal
    // comma is read as 12.5. The record still has its slaughter date, so the null date checked
    // below comes from operation RE.
    dados.FPecas.clear();
    dados.numero_lote = QStringLiteral("12,5");
    dados.idioma = 2;
    dados.Operacao = QStringLiteral("RE");
    e = MontaEtiquetaCaixa(1, QStringLiteral("1"), dados);
    EXPECT_EQ(e.qtdPC, 0);
    EXPECT_EQ(e.numeroLote, 12.5);
    EXPECT_EQ(e.idIdioma, 2);
    EXPECT_TRUE(e.dataAbate.isNull()) << "no slaughter date on RE lines";
    EXPECT_EQ(e.idLayoutImpressao, 1) << "RE lines take the material's layout";

    // What cannot be filled fails the preparation (ERROR_9992 for the cycle); no product, no label.
    QString motivo;
    dados.Operacao = QStringLiteral("D");
    // An empty variant stands for a cycle without a production date. It is filled again before the
    // next check, so that the next failure has a cause of its own.
    dados.data_producao = QVariant();
    EXPECT_EQ(ImprimeEtiqueta(1, "1", dados, &motivo), ResultadoEtiquetaCaixa::FalhaPreparacao);
    EXPECT_FALSE(motivo.isEmpty());
    dados.data_producao = QDateTime(QDate(2024, 12, 5), QTime(0, 0));
    dados.detalhes.reset();
    EXPECT_EQ(ImprimeEtiqueta(1, "1", dados), ResultadoEtiquetaCaixa::FalhaPreparacao);
    // With the product's days removed and a detail record that has neither an expiry date nor
    // days, the expiry date has nothing to be counted from.
    testdb::exec("update trumo_ven.produto set dias_validade = null where codigo_produto = '20201'");
    dados.detalhes = lombo();
    EXPECT_EQ(ImprimeEtiqueta(1, "1", dados), ResultadoEtiquetaCaixa::FalhaPreparacao);
    // A code of blanks counts as no product. The answer is SemEtiqueta and not a failure, though
    // the data that made the last call fail is still in place.
    dados.FCodigoProduto = QStringLiteral("  ");
    EXPECT_EQ(ImprimeEtiqueta(1, "1", dados), ResultadoEtiquetaCaixa::SemEtiqueta);
    // None of the calls above may have left a job running.
    EXPECT_EQ(TGeraEtiquetaTesteira::emExecucao(), 0);
}

// A registered box of line 3, from the cycle's detail record to the label the printer took.
TEST_F(StationLabels, BoxLabelArrivesAtThePrinter)
{
    db::Query d;
    d.setSql(QString::fromUtf8(station::sql::Q_DetalhesProduto));
    d.setReal("ordem_producao", 1003);
    d.setReal("id_item_tabela_pcp", 2003);
    d.setText("codigo_produto", "20201");
    d.setText("origem", "P");
    d.open();
    // Stops here on an empty result, since the fields read below would carry no data and the
    // failure would show up far from its cause.
    ASSERT_FALSE(d.isEmpty());

    TDadosEtiquetaCaixa dados;
    dados.portaImpressora1 = impressora.porta();
    dados.codigoFabrica = QStringLiteral("003");
    dados.FCodigoProduto = QStringLiteral("20201");
    dados.FPecas = QStringLiteral("08");
    dados.Peso_Gravar = 15.12;
    dados.taraAgregada = 0.8;
    dados.vLinhaProducao = 3;
    dados.Operacao = QStringLiteral("D");
    dados.Origem = QStringLiteral("P");
    dados.data_producao = QDateTime(QDate(2024, 12, 5), QTime(0, 0));
    dados.p_data = QDateTime(QDate(2024, 12, 5), QTime(0, 0));
    // What the reading thread takes of its detail record.
    dados.detalhes = TDetalhesEtiqueta {.codigo_produto = d.field("codigo_produto").toString(),
        .sequencial_produto = d.field("sequencial_produto").toLongLong(),
        .id_tabela_pcp = IdOuNulo(d.field("id_tabela_pcp")),
        .id_item_tabela_pcp = IdOuNulo(d.field("id_item_tabela_pcp")),
        .data_validade = d.field("data_validade").toDateTime(),
        .dias_validade = d.field("dias_validade").toDouble(),
        .data_abate = d.field("data_abate").toDateTime()};
    // Enviada tells that the job was handed over, not that it was printed; the wait for the
    // printer follows below.
    ASSERT_EQ(ImprimeEtiqueta(1, QStringLiteral("00000153003"), dados), ResultadoEtiquetaCaixa::Enviada);

    const QString zpl = QString::fromUtf8(impressora.aguardaTrabalhos(1).value(0));
    EXPECT_TRUE(zpl.startsWith("^XA\n^CI28\n^PW812")) << "the 203 dpi template of the demo workstation";
    // The barcode text repeats the job's values in GS1 form: 3103 is net weight in kilograms with
    // three decimals, so 015120 is 15.120 kg; 11 is the production date as year, month and day,
    // 241205; and 10, the lot, holds the box number.
    for (const char *parte : {"^FDFrigorífico Vale Verde Ltda^FS", "^FDSIF 1234 - Inspeção Federal^FS",
             "^FDLOMBO SUINO CONGELADO CX 15KG^FS", "^FDPeso líquido: 15,120 kg   Peso bruto: 15,920 kg^FS",
             "^FDPeças: 8   Produção: 05/12/2024", "^BCN,100,Y,N,N^FD00000153003^FS", "^BXN,6,200^FD00000153003^FS",
             "^FD(01)07890000202019(3103)015120(11)241205(10)00000153003^FS"})
        EXPECT_TRUE(zpl.contains(QString::fromUtf8(parte))) << parte << "\n" << zpl.toStdString();
    // A remaining marker would mean that the template names a column its query does not return.
    EXPECT_FALSE(zpl.contains("<<")) << zpl.toStdString();
    EXPECT_TRUE(mensagens->todas().empty()) << mensagens->textos().join(" / ").toStdString();
}

// Error labels: language 14 when none is given, the session's company, the port trimmed; the
// caller waits for the job, which never waits for the print lock.
TEST_F(StationLabels, ErrorLabelWaitsForItsJob)
{
    // Prints the three values under test side by side: box number, language and company.
    labelstest::layoutZpl(930,
        "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\", cast(:ID_IDIOMA as numeric) as \"I\", "
        "cast(:EMPRESA as numeric) as \"E\"",
        "^XA^FD<<N>>|<<I>>|<<E>>^XZ");
    // Held during the whole first call: if the error label's job needed this lock, it could not
    // print while the caller waits for it.
    TravaImpressao().lock();
    EXPECT_TRUE(ImpressaoErro(
        1, QStringLiteral("153"), 0, QStringLiteral("  ") + impressora.porta() + QStringLiteral(" "), 930));
    EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), "^XA^FD153|14|1^XZ\r\n");
    TravaImpressao().unlock();
    EXPECT_TRUE(ImpressaoErro(1, QStringLiteral("154"), 2, impressora.porta(), 930));
    // The printer keeps the jobs it has received, so the wait is for two in total and the new one
    // is at index 1.
    EXPECT_EQ(impressora.aguardaTrabalhos(2).value(1), "^XA^FD154|2|1^XZ\r\n");

    // The demo's error label, of a real rejected record.
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                 "id_pre_etiqueta, "
                 "data_criacao, usuario_criacao, mensagem_erro) values (9001, 3, 1000003101, localtimestamp, 'DEMO', "
                 "'ERROR_0008: Peso abaixo do permitido')");
    // The number passed is the id of the record inserted above, from which layout 3 takes its
    // text. ERROR_0008 is printed in a field of its own, apart from the message after the colon.
    EXPECT_TRUE(ImpressaoErro(1, QStringLiteral("9001"), 0, impressora.porta(), 3));
    const QString erro = QString::fromUtf8(impressora.aguardaTrabalhos(3).value(2));
    EXPECT_TRUE(erro.contains("^FDERROR_0008^FS")) << erro.toStdString();
    EXPECT_TRUE(erro.contains("Peso abaixo do permitido")) << erro.toStdString();
    EXPECT_TRUE(erro.contains("^FDPré-etiqueta 1000003101 - LINHA 3 - TORFRESMA^FS")) << erro.toStdString();
}

// A stop request ends the reading thread's wait for an error label at once; the job goes on. The
// printer stalls and no time-out of the job's comes within the test, so only the stop can end the
// wait, and only the printer's going ends the jobs.
TEST_F(StationLabels, StopRequestEndsTheWait)
{
    // Held by pointer so that the test can take the printer away while the jobs are still sending.
    auto parada = std::make_unique<labelstest::Impressora>(sim::PrinterBehaviour::Stall);
    // The second time-out is ten times the test's own limit, so it cannot be what ends a wait
    // here.
    setTemposImpressora({3000, 10 * labelstest::kPrazoMs});
    // Sixteen million characters are far more than the connection's buffers take, so sending
    // blocks on a printer that does not read.
    labelstest::layoutZpl(931, "select repeat('x', 16000000) as \"X\"", "<<X>>");
    // Both ways of stopping are tried: first the thread's interruption request, then interromper()
    // on the wait object.
    for (bool porEspera : {false, true}) {
        EsperaEtiqueta espera;
        // Written by the reading thread. The plain resultado beside it is read only after wait()
        // has succeeded, when that thread has ended.
        std::atomic<bool> voltou {false};
        bool resultado = false;
        std::unique_ptr<QThread> leitura(QThread::create([&] {
            resultado = ImpressaoErro(1, QStringLiteral("1"), 0, parada->porta(), 931, &espera);
            voltou = true;
        }));
        // Counted before the thread starts, because in the second round the first job still has
        // its connection open; a higher count therefore means the new job has arrived.
        const int conexoes = parada->conexoes();
        leitura->start();
        QDeadlineTimer prazo(labelstest::kPrazoMs);
        // Events are processed between the checks, so whatever needs this thread's event loop can
        // go on while the test waits.
        while (parada->conexoes() == conexoes && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_GT(parada->conexoes(), conexoes) << "the job is stuck on the printer";
        if (porEspera)
            espera.interromper();
        else
            leitura->requestInterruption();
        // The wait has a limit, so a stop that has no effect fails the test instead of hanging it.
        ASSERT_TRUE(leitura->wait(QDeadlineTimer(labelstest::kPrazoMs))) << "the wait did not end";
        EXPECT_TRUE(voltou);
        // True although no label came out: a stopped wait is not reported as a failure.
        EXPECT_TRUE(resultado);
        EXPECT_GE(TGeraEtiquetaTesteira::emExecucao(), 1) << "the job goes on by itself";
    }
    // Both jobs end when the printer goes, visibly.
    parada.reset();
    // Destroying the printer breaks both connections, which lets the blocked sends fail. The wait
    // has to come before the messages are read, since each job shows its own only when it fails.
    EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(labelstest::kPrazoMs)));
    EXPECT_EQ(mensagens->textos(), QStringList(2, QStringLiteral("Problemas ao enviar dados para a impressora !")));
}
