// The station's error table (rows, PDF, logo, preview, symbols read back by libdmtx) and the
// accounting inconsistency report, printed to PDF and read back.
#include "DataMatrix.h"
#include "ErrorTableReport.h"
#include "Errors.h"
#include "JanelaTeste.h"
#include "Preview.h"
#include "ProcessarContabilizacaoInconsistencia.h"
#include "ProducaoAutomatizada.h"
#include "RelatoriosEstacao.h"
#include "Rotinas.h"
#include "TestDatabase.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dmtx.h>
#include <gtest/gtest.h>

namespace {

// Runs the station's two printed reports from database to paper and reads the result back. Most of
// the tests open a real window on the test database, then print to a PDF in a temporary directory
// and search its text, or trigger the preview and inspect it while it is modal. The expected code
// list below is shared by the error table tests, and two helpers count live previews and decode
// symbol pictures. Rows a test changes through SQL must be written before the window reads them,
// because the checks compare against what was loaded at that moment.
const QStringList kCodigos = [] {
    QStringList c;
    // Padded to four digits, so 1 gives ERROR_0001 and 23 gives ERROR_0023. Order matters, since
    // the list is compared as a whole with the rows read from the query.
    for (int n = 1; n <= 23; ++n)
        c << QString("ERROR_%1").arg(n, 4, 10, QChar('0'));
    // These numbers already have four digits. Together with the first run they make 23 + 8 = 31
    // codes.
    for (int n = 9992; n <= 9999; ++n)
        c << QString("ERROR_%1").arg(n);
    return c;
}();

// The search goes through all descendants, so 0 means the preview is really destroyed. One merely
// scheduled with deleteLater would still be counted until the event loop ran.
int previews(QWidget *dono)
{
    return int(dono->findChildren<TF_Preview *>().size());
}

// What libdmtx reads back from a picture of the symbol.
QByteArray decodifica(const QImage &imagem)
{
    // Three bytes per pixel in red, green, blue order, the layout announced to libdmtx by
    // DmtxPack24bppRGB.
    QImage rgb = imagem.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    // QImage pads each scan line to a multiple of four bytes, while the buffer handed to libdmtx
    // is packed. A picture 10 pixels wide has 32-byte lines, of which the 30 real ones are copied.
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    // libdmtx keeps a pointer to these bytes and does not copy them, so pixels must stay alive and
    // unchanged until the image is destroyed.
    DmtxImage *img = dmtxImageCreate(
        reinterpret_cast<unsigned char *>(pixels.data()), rgb.width(), rgb.height(), DmtxPack24bppRGB);
    dmtxImageSetProp(img, DmtxPropImageFlip, DmtxFlipNone);
    DmtxDecode *dec = dmtxDecodeCreate(img, 1);
    // Stays empty when no region is found or the region does not decode, so the caller's
    // comparison with the expected text fails instead of crashing.
    QByteArray lido;
    // A picture of the symbol alone: the scan ends by itself, quickly, with no time limit.
    if (DmtxRegion *reg = dmtxRegionFindNext(dec, nullptr)) {
        if (DmtxMessage *msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
            // The length comes from outputIdx, the number of bytes written, because the output
            // buffer may be larger than the message.
            lido = QByteArray(reinterpret_cast<const char *>(msg->output), int(msg->outputIdx));
            dmtxMessageDestroy(&msg);
        }
        dmtxRegionDestroy(&reg);
    }
    // The decoder refers to the image, so it goes first.
    dmtxDecodeDestroy(&dec);
    dmtxImageDestroy(&img);
    return lido;
}

} // namespace

TEST(ErrorTable, ListHasEveryCodeInOrderWithItsExamples)
{
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t(janela);
    t.Q_ListError().open();
    QStringList codigos;
    QHash<QString, QStringList> linhas;
    // The first test uses eof so that an empty result skips the body; after that next decides
    // whether another row is there.
    for (bool ok = !t.Q_ListError().eof(); ok; ok = t.Q_ListError().next()) {
        const QString c = t.Q_ListError().field("CODIGO").toString();
        // The list keeps duplicates that the hash would overwrite, so a code returned twice still
        // fails the comparison with kCodigos.
        codigos << c;
        linhas[c] = {t.Q_ListError().field("DESCRICAO").toString(), t.Q_ListError().field("LABEL1").toString(),
            t.Q_ListError().field("LABEL2").toString()};
    }
    EXPECT_EQ(codigos, kCodigos);
    const QString p1 = "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g";
    const QString p2 = "CCCCCCCCCSSSSSSSSSSTPP%12345g";
    EXPECT_EQ(linhas["ERROR_0001"],
        QStringList({"Não leitura de pré-etiqueta na balança", "CB1_Balanza = 0000000000000000000000 Peso = 12345g",
            "0000000000000000000000%12345g"}));
    // mid(1) drops the description and leaves the two label texts.
    EXPECT_EQ(linhas["ERROR_0002"].mid(1),
        QStringList({"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g", "CCCCCCCCCSSSSSSSSSSTPP%00000g"}));
    for (const char *c : {"ERROR_0003", "ERROR_0004", "ERROR_0005", "ERROR_0007", "ERROR_0008", "ERROR_0009"})
        EXPECT_EQ(linhas[c].mid(1), QStringList({p1, p2})) << c;
    EXPECT_EQ(linhas["ERROR_0006"].mid(1), QStringList({p1, "CCCCCCCCCSSSSSSSSSSTPP"}));
    EXPECT_EQ(linhas["ERROR_0010"],
        QStringList({"ERROR_0010: Não leitura de quantidade de peças", p1, "CCCCCCCCCSSSSSSSSSST00%12345g"}));
    EXPECT_EQ(linhas["ERROR_0020"][0], "Caixa selecionada para Coleta de Amostra.");
    EXPECT_EQ(linhas["ERROR_0021"][0], "O.P já atingiu a quantidade de peso programada para este produto.");
    EXPECT_EQ(linhas["ERROR_0022"][0], "Falta pesar o restante da O.P");
    EXPECT_EQ(linhas["ERROR_9993"][0], "Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
    // Index 10 is ERROR_0011, so this covers the 21 codes that have no example labels. A code
    // absent from the hash yields an empty list, which does not equal two empty strings.
    for (const QString &c : kCodigos.mid(10))
        EXPECT_EQ(linhas[c].mid(1), QStringList({"", ""})) << c.toStdString();
}

// The PDF the stand-in host writes: every code, the headers and footers on every page.
TEST(ErrorTable, PdfCarriesEveryCodeOnLetterPages)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("tabela.pdf");
    ImprimeTabelaErrosPdf(pdf);
    const int paginas = uitest::paginasPdf(pdf);
    // With a single page the per-page counts below would prove nothing about repeated headers and
    // footers.
    ASSERT_GE(paginas, 2);
    const QString texto = uitest::textoPdf(pdf);
    // The description of ERROR_0010 begins with its own code, so that code is printed twice, once
    // in its column and once in the text.
    for (const QString &c : kCodigos)
        EXPECT_EQ(texto.count(c), c == "ERROR_0010" ? 2 : 1) << c.toStdString();
    EXPECT_EQ(texto.count("Tabela de Erros do PLC / ERP"), paginas);
    EXPECT_EQ(texto.count("Código DataMatrix"), paginas);
    EXPECT_EQ(texto.count("Descrição do Erro"), paginas);
    EXPECT_EQ(texto.count("Brivanto"), paginas);
    for (int p = 1; p <= paginas; ++p)
        EXPECT_TRUE(texto.contains(QString("Página %1 de %2").arg(p).arg(paginas))) << p;
    EXPECT_TRUE(texto.contains(QDate::currentDate().toString("dd/MM/yyyy")));
    EXPECT_TRUE(
        uitest::semQuebras(texto).contains("Utilização de peso padrão fora do limite mínimo e máximo permitidos"));
    EXPECT_TRUE(texto.contains("CCCCCCCCCSSSSSSSSSST00%12345g"));

    QProcess info;
    info.start("pdfinfo", {pdf});
    // Also false when pdfinfo cannot be started, which stops the test before its output is read.
    ASSERT_TRUE(info.waitForFinished());
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("612 x 792 pts (letter)"));

    // The directories in this path are never created, so the file cannot be opened and the failure
    // has to reach the caller as an exception.
    EXPECT_THROW(ImprimeTabelaErrosPdf(dir.filePath("nao/existe/tabela.pdf")), trumo::Error);
}

// The logo is loaded once per window; one that is missing or not a picture leaves it out.
TEST(ErrorTable, LogoOncePerWindowAndBadLogosLeftOut)
{
    struct Caso
    {
        const char *nome;
        const char *sql;
        bool comLogo;
    };
    // The cases share one database and each change stays for the next, so the order counts:
    // deleting the company comes last because the updates need its row. The third value begins
    // like a GIF file but holds no picture.
    const Caso casos[] = {
        {"demo logo", "select 1", true},
        {"no logo", "update trumo_fis.empresa set logotipo = null", false},
        {"not a picture", "update trumo_fis.empresa set logotipo = 'GIF89a? not really'::bytea", false},
        {"no company", "delete from trumo_fis.empresa", false},
    };
    QTemporaryDir dir;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        testdb::exec(c.sql);
        TF_ProducaoAutomatizada janela;
        const JanelaTeste t(janela);
        t.Q_ListError().open();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QString("%1.pdf").arg(c.nome)));
        t.ppRListError().print(printer);
        // The mark is 1 in all four cases, so it records that loading was attempted, not that a
        // picture was found.
        EXPECT_EQ(t.ppRListError().ppImage2.Tag, 1);
        EXPECT_EQ(!t.ppRListError().ppImage2.picture.isNull(), c.comLogo);
        // ERROR_9999 is the last row, so finding it shows that the table printed to its end with
        // or without a logo.
        EXPECT_TRUE(uitest::textoPdf(printer.outputFileName()).contains("ERROR_9999"));
    }
    // Once per window: a logo changed afterwards is not read again by the same window.
    testdb::exec("update trumo_fis.empresa set logotipo = null");
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t(janela);
    t.Q_ListError().open();
    t.ppRListErrorBeforePrint();
    // The database has no logo at this point, so a second load during print would leave the
    // picture null. This small image surviving shows that the first attempt was the only one.
    t.ppRListError().ppImage2.picture = QImage(4, 4, QImage::Format_RGB32);
    QTemporaryDir outra;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(outra.filePath("x.pdf"));
    t.ppRListError().print(printer);
    EXPECT_FALSE(t.ppRListError().ppImage2.picture.isNull());
}

TEST(ErrorTable, ButtonShowsThePreviewAndReleasesIt)
{
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t(janela);
    for (bool falha : {false, true}) {
        // A new recorder for each pass, so the list of shown dialogs holds just that pass's entry.
        uitest::Gravador g;
        ui::Report *relatorio = nullptr;
        int linhas = 0;
        // Runs in place of the modal display, while the preview still exists. The report pointer
        // and row count are taken here because the preview is gone once the click returns.
        g.dialogos.onShowModal = [&](QDialog &w) -> int {
            auto &preview = dynamic_cast<TF_Preview &>(w);
            relatorio = preview.report();
            linhas = t.Q_ListError().recordCount();
            EXPECT_EQ(preview.parent(), &janela) << "owned by the station window";
            if (falha)
                throw trumo::Error("falhou ao exibir");
            return QDialog::Rejected;
        };
        if (falha)
            EXPECT_THROW(t.btnTabelaErrosClick(), trumo::Error);
        else
            t.btnTabelaErrosClick();
        EXPECT_EQ(g.dialogos.shown, QStringList {"janela|Visualização"});
        EXPECT_EQ(relatorio, &t.ppRListError());
        EXPECT_EQ(linhas, kCodigos.size());
        EXPECT_EQ(previews(&janela), 0) << "released, also when showing fails";
    }
}

// The real preview of the error table, as the operator gets it from the station window.
TEST(ErrorTable, PreviewShowsTheTableAtPageWidth)
{
    uitest::Janelas j;
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t(janela);
    bool visto = false;
    // Registered before the click, since the click blocks until the preview closes.
    uitest::quandoModal([&](QWidget *w) {
        auto *preview = qobject_cast<TF_Preview *>(w);
        // A failed ASSERT leaves just this lambda, not the test. The flag set after it and checked
        // at the end shows that the callback ran on the right window.
        ASSERT_NE(preview, nullptr);
        visto = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->Executed && preview->isMaximized(); }, 10000));
        const int paginas = t.ppRListError().pageCount();
        EXPECT_EQ(preview->ppViewer1->pageCount(), paginas);
        EXPECT_EQ(preview->L_Status->text(), QString("Página 1 de %1").arg(paginas));
        EXPECT_EQ(preview->NumEdit1->text(), "1");
        uitest::salvaTela(preview, "preview_tabela_erros");
        // Closing the preview is what lets the blocked click return.
        preview->B_Sair->click();
    });
    t.btnTabelaErrosClick();
    EXPECT_TRUE(visto);
    // Showing the preview and asking for its page count must reuse one generated report.
    EXPECT_EQ(t.ppRListError().generations(), 1);
}

TEST(ErrorTable, ExampleSymbolsReadBackAsTheirText)
{
    for (const char *texto : {"CB1_Balanza = 0000000000000000000000 Peso = 12345g", "CCCCCCCCCSSSSSSSSSSTPP%12345g",
             "CCCCCCCCCSSSSSSSSSSTPP", "CCCCCCCCCSSSSSSSSSST00%12345g"}) {
        const ui::DataMatrix dm = ui::DataMatrix::encode(texto);
        ASSERT_FALSE(dm.isNull()) << texto;
        EXPECT_EQ(dm.rows(), dm.columns()) << "square symbols";
        EXPECT_EQ(decodifica(dm.toImage(6)), QByteArray(texto));
    }
    EXPECT_TRUE(ui::DataMatrix::encode({}).isNull());
    // Data Matrix symbols hold far fewer than 5000 bytes at any size, so encoding must give a null
    // symbol.
    EXPECT_TRUE(ui::DataMatrix::encode(QByteArray(5000, 'x')).isNull()) << "beyond the largest symbol";
}

// The inconsistency report: header texts, every row with its whole description, the footer.
TEST(InconsistencyReport, PrintsHeaderRowsWithWholeDescriptionAndFooter)
{
    // 8 times 47 characters plus 17 gives 393, well past the 250 the grid shows.
    const QString longa = QString("Lançamento rejeitado pela integração contábil: ").repeated(8) + "fim da descrição.";
    ASSERT_GT(longa.size(), 250);
    testdb::exec(QString("insert into trumo_fis.inconsistencia_contabilizacao values "
                         "(1, localtimestamp(0), 'LE-77', 'ENTRADA', '77', '%1')")
                     .arg(longa));
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.reabre();
    EXPECT_EQ(janela.lblTotal->text(), "Total:4");
    EXPECT_EQ(janela.DS_Inconsistencia->headerData(5, Qt::Horizontal).toString(), "Descrição");
    // Fourth row, sixth column: the row just inserted, after the three already in the table.
    const QModelIndex ultima = janela.DS_Inconsistencia->index(3, 5);
    EXPECT_EQ(ultima.data().toString(), longa.left(250)) << "the grid shows the first 250 characters";

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("inconsistencias.pdf"));
    janela.imprime(printer);
    const QString texto = uitest::textoPdf(printer.outputFileName());
    // The period follows the server's date, while the issue date checked further down follows this
    // machine's clock.
    const QString hoje = trumo::DataHoraServidor().date().toString("dd/MM/yyyy");
    EXPECT_TRUE(texto.contains("Relação Inconsistências Contabilização"));
    EXPECT_TRUE(texto.contains("Empresa:"));
    EXPECT_TRUE(texto.contains("FRIGORÍFICO VALE VERDE LTDA"));
    EXPECT_TRUE(texto.contains("Período:"));
    EXPECT_TRUE(texto.contains(hoje + " a " + hoje));
    for (const char *cabeca : {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"})
        EXPECT_TRUE(texto.contains(cabeca)) << cabeca;
    for (const char *chave : {"LE-1000001001", "LE-1000001002", "OP-1001", "LE-77"})
        EXPECT_TRUE(texto.contains(chave)) << chave;
    // All 393 characters must be printed although the grid cuts at 250, so the report cannot take
    // its text from the grid cell.
    EXPECT_TRUE(uitest::semQuebras(texto).contains(longa)) << "the whole description, wrapped";
    EXPECT_TRUE(texto.contains("Emissão: " + QDate::currentDate().toString("dd/MM/yyyy")));
    EXPECT_TRUE(texto.contains("Pag.: 1"));
}

TEST(InconsistencyReport, EmptyTablePrintsTheHeadersOnOnePage)
{
    testdb::exec("delete from trumo_fis.inconsistencia_contabilizacao");
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.reabre();
    EXPECT_EQ(janela.lblTotal->text(), "Total:0");
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("vazio.pdf"));
    janela.imprime(printer);
    // No rows still means one page with the title, not an empty document.
    EXPECT_EQ(uitest::paginasPdf(printer.outputFileName()), 1);
    EXPECT_TRUE(uitest::textoPdf(printer.outputFileName()).contains("Relação Inconsistências Contabilização"));
}
