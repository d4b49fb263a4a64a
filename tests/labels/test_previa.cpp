// Label previews: a registered box's label and a station record's error label assembled as their
// jobs assemble them, drawn, and read back by independent decoders; nothing is sent or recorded.
#include "DadosEtiqueta.h"
#include "Errors.h"
#include "ImpressaoEstacao.h"
#include "TestDatabase.h"
#include "ZplTestSupport.h"

#include <gtest/gtest.h>

using namespace labels;

namespace {

const QString kAlias = QStringLiteral("Data_Base");

QString falhaDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const trumo::Error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QList<QByteArray> previa(double layout, const QString &caixa, const QString &resolucao = QString())
{
    return TextosEtiqueta(EtiquetaParaPrevia(layout, caixa, kAlias), kAlias, resolucao);
}

} // namespace

// The demo box label at each resolution: one label of the template's size whose Code 128 and
// DataMatrix carry the box number and whose GS1-128 carries the GTIN, net weight, production date
// and box number of the box's stock entry. The layout's use date stays as it was.
TEST(Previa, DemoBoxLabelDecodesBackToTheBoxAtEveryResolution)
{
    testdb::exec("update trumo_ven.layout_exp set data_utilizacao = null where id_layout_exp = 1");
    const QString caixa = QStringLiteral("00000003001");
    const QString gs1 = testdb::scalar(
        QStringLiteral(
            "select '01' || lpad(p.codigo_barra, 14, '0') || '3103' || lpad(round(le.peso * 1000)::text, 6, '0') "
            "|| '11' || to_char(le.data_producao, 'YYMMDD') || '10' || le.numero_caixa "
            "from trumo_pcp.lote_entrada le join trumo_ven.produto p using (sequencial_produto) "
            "where le.numero_caixa = '%1'")
            .arg(caixa))
                            .toString();
    ASSERT_EQ(gs1.size(), 2 + 14 + 4 + 6 + 2 + 6 + 2 + caixa.size());

    const struct
    {
        const char *codigo;
        int dpi;
        int lado;
    } resolucoes[] = {{"1", 203, 812}, {"2", 300, 1200}, {"3", 600, 2400}};
    for (const auto &r : resolucoes) {
        const QList<QByteArray> textos = previa(1, caixa, QString::fromLatin1(r.codigo));
        ASSERT_EQ(textos.size(), 1) << r.dpi;
        EXPECT_FALSE(textos[0].contains("<<")) << "every marker substituted";
        EXPECT_TRUE(textos[0].contains("20,110")) << "the net weight as the label shows it";
        zpl::ZplRenderResult resultado;
        const QImage imagem = zpltest::render(textos[0], r.dpi, &resultado);
        EXPECT_EQ(imagem.size(), QSize(r.lado, r.lado)) << r.dpi;
        EXPECT_TRUE(resultado.skipped.isEmpty()) << r.dpi;
        QStringList lidos = zpltest::zbarDecode(imagem);
        lidos.sort();
        EXPECT_EQ(lidos, (QStringList {QStringLiteral("CODE-128:") + caixa, QStringLiteral("CODE-128:") + gs1}))
            << r.dpi;
        EXPECT_EQ(zpltest::dmtxDecode(imagem, zpltest::dataMatrixField(textos[0])), QStringList {caixa}) << r.dpi;
    }
    EXPECT_TRUE(testdb::scalar("select data_utilizacao from trumo_ven.layout_exp where id_layout_exp = 1").isNull())
        << "a preview is not a use of the layout";
}

// A plant's 4 x 6 inch template at 600 dpi, previewed for a registered box as its job would
// print it: the whole label down to its foot, the GS1 DataMatrix with FNC1 where the template
// puts it (after the fixed-length GTIN too), the QR code placed by ^FO lower by the ^BY height and
// the digits under a ^BY3 Code 128 three times font A's.
TEST(Previa, TallLabelAt600DpiAsThePrinterPrintsIt)
{
    testdb::exec(
        "insert into trumo_ven.layout_exp (id_layout_exp, descricao, novo_layout, ativo, id_idioma, sql, "
        "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) values (9, 'CAIXA 4 X 6', 1, 1, 1, "
        "'select cast(:NUMERO_CAIXA as varchar(30)) as \"NUMERO_CAIXA\", lpad(p.codigo_barra, 14, ''0'') as \"GTIN\" "
        "from trumo_ven.produto p where p.codigo_produto = :CODIGO_PRODUTO', '^XA^XZ', '^XA^XZ', "
        "'^XA^CI28^PW2400^LL3600^LH0,0"
        "^FO90,90^BY3^BCN,300,Y,N,N^FD<<NUMERO_CAIXA>>^FS"
        "^FO1500,90^BXN,12,200,,,,_^FD_101<<GTIN>>_110<<NUMERO_CAIXA>>^FS"
        "^FO90,3000^BY3,3,40^BQN,2,10^FDQA,<<NUMERO_CAIXA>>^FS"
        "^FO0,3580^GB2400,20,20^FS^XZ')");
    const QString caixa = QStringLiteral("00000003001");
    const QString gtin
        = testdb::scalar(QStringLiteral("select lpad(p.codigo_barra, 14, '0') from trumo_pcp.lote_entrada "
                                        "le join trumo_ven.produto p using (sequencial_produto) "
                                        "where le.numero_caixa = '%1'")
                             .arg(caixa))
              .toString();
    ASSERT_EQ(gtin.size(), 14);

    const QList<QByteArray> textos = previa(9, caixa, QStringLiteral("3"));
    ASSERT_EQ(textos.size(), 1);
    zpl::ZplRenderResult resultado;
    const QImage imagem = zpltest::render(textos[0], 600, &resultado);
    EXPECT_EQ(imagem.size(), QSize(2400, 3600));
    EXPECT_TRUE(zpltest::dark(imagem, 1200, 3599)) << "the rule at the label's foot";
    EXPECT_TRUE(resultado.warnings.isEmpty()) << resultado.warnings.join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(zpltest::dmtxDecode(imagem.copy(1400, 0, 1000, 700), '#'),
        QStringList {QStringLiteral("#01") + gtin + QStringLiteral("#10") + caixa});

    const QRect areaQr(0, 2900, 2400, 650);
    EXPECT_EQ(zpltest::inkBounds(imagem, areaQr).top(), 3040);
    EXPECT_EQ(zpltest::zbarDecode(imagem.copy(areaQr)), QStringList {QStringLiteral("QR-Code:") + caixa});

    const QRect barras = zpltest::inkBounds(imagem, QRect(0, 0, 1400, 390));
    EXPECT_EQ(barras.bottom(), 389);
    EXPECT_NEAR(zpltest::inkBounds(imagem, QRect(0, 391, 1400, 200)).height(), 21, 1);
    EXPECT_EQ(zpltest::zbarDecode(imagem.copy(0, 0, 1400, 600)), QStringList {QStringLiteral("CODE-128:") + caixa});
}

// Another layout for the same box (the export one builds its ZPL from records), a station record
// for an error layout, and every way a preview cannot be made.
TEST(Previa, ExportAndErrorLayoutsAndFailures)
{
    const QList<QByteArray> exportacao = previa(2, QStringLiteral("00000003001"));
    ASSERT_EQ(exportacao.size(), 1);
    EXPECT_TRUE(exportacao[0].contains("00000003001")) << exportacao[0].toStdString();
    EXPECT_FALSE(exportacao[0].contains('\r') || exportacao[0].contains('\n'));

    const QString registro = testdb::scalar("select min(id_producao_automatica) from trumo_pcp.producao_automatica "
                                            "where mensagem_erro like 'ERROR_0004%'")
                                 .toString();
    ASSERT_FALSE(registro.isEmpty());
    const QList<QByteArray> erro = previa(3, registro, QStringLiteral("1"));
    ASSERT_EQ(erro.size(), 1);
    EXPECT_TRUE(erro[0].contains("ERROR_0004")) << erro[0].toStdString();
    EXPECT_EQ(zpltest::dmtxDecode(zpltest::render(erro[0]), zpltest::dataMatrixField(erro[0])), QStringList {registro});

    const struct
    {
        double layout;
        const char *caixa;
        const char *falha;
    } casos[] = {
        {1, "99999999999",
            "Caixa 99999999999 não encontrada: nenhuma entrada de estoque com esse número de caixa nem registro da "
            "estação com esse identificador"},
        {1, "CX-1",
            "Caixa CX-1 não encontrada: nenhuma entrada de estoque com esse número de caixa nem registro da estação "
            "com esse identificador"},
        {77, "00000003001", "Verifique a existência do Layout Informado(77)!"},
        {5, "00000003001", "O Layout Informado(5) encontra-se inativo! Por favor, verifique!"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(falhaDe([&] { previa(c.layout, QString::fromUtf8(c.caixa)); }), QString::fromUtf8(c.falha))
            << c.layout << " " << c.caixa;

    // A reversed stock entry is no longer the box.
    testdb::exec("update trumo_pcp.lote_entrada set estorno = 1 where numero_caixa = '00000004001'");
    EXPECT_TRUE(falhaDe([] { previa(1, QStringLiteral("00000004001")); }).startsWith("Caixa 00000004001 não"));
}
