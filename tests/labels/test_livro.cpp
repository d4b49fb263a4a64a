// The owed-label ledger: a registered box's label stays owed in the database until a printer has
// acknowledged it, and owed labels are printed in box order, each once, when the printer is there.
#include "Impressora.h"
#include "LabelsTestSupport.h"
#include "LivroEtiquetas.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpSocket>

#include <functional>

using namespace labels;
using labelstest::Impressora;
using labelstest::LabelsTest;

namespace {

// Rows of the ledger for the demo's registered boxes (stock entries 1 to 14), owed by the demo
// workstation; layout "null": chosen when printed.
void deve(std::initializer_list<int> entradas, const QString &layout = QStringLiteral("null"))
{
    for (const int e : entradas)
        testdb::exec(QStringLiteral("insert into trumo_pcp.etiqueta_caixa (id_lote_entrada, numero_caixa, estacao, "
                                    "id_linha_producao, id_layout_exp) select id_lote_entrada, numero_caixa, "
                                    "'DEMO-ESTACAO', id_linha_producao, %2 from trumo_pcp.lote_entrada "
                                    "where id_lote_entrada = %1")
                         .arg(e)
                         .arg(layout));
}

QVariant coluna(int entrada, const char *nome)
{
    return testdb::scalar(
        QStringLiteral("select %1 from trumo_pcp.etiqueta_caixa where id_lote_entrada = %2").arg(nome).arg(entrada));
}

QString situacoes()
{
    return testdb::scalar("select string_agg(id_lote_entrada || ':' || situacao, ' ' order by id_lote_entrada) "
                          "from trumo_pcp.etiqueta_caixa")
        .toString();
}

// Serves this thread's events (label jobs show their messages here) until the condition holds.
bool aguarda(const std::function<bool()> &condicao, int prazoMs = labelstest::kPrazoMs)
{
    QDeadlineTimer prazo(prazoMs);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The box number a box label carries in its first Code 128.
QString numeroNaEtiqueta(const QByteArray &zpl)
{
    static const QRegularExpression codigo(QStringLiteral("\\^BC[^^]*\\^FD([^^]*)\\^FS"));
    return codigo.match(QString::fromUtf8(zpl)).captured(1);
}

QStringList numeros(const QList<QByteArray> &trabalhos)
{
    QStringList n;
    for (const QByteArray &t : trabalhos)
        n << numeroNaEtiqueta(t);
    return n;
}

class Livro : public LabelsTest
{
protected:
    std::unique_ptr<LivroEtiquetas> livro(const QString &porta)
    {
        auto l = std::make_unique<LivroEtiquetas>();
        l->configura({QStringLiteral("DEMO-ESTACAO"), porta});
        return l;
    }
};

} // namespace

// A printer that is off: the first owed label fails (shown once to the operator, its cause and
// attempts recorded) and is tried again, quietly, while the later ones keep their turn; once the
// printer is back, the reprint prints every one in box order, each once, and a ledger started
// afterwards (a station restarted) finds nothing owed.
TEST_F(Livro, OfflinePrinterThenBackPrintsEveryOwedLabelOnceInBoxOrder)
{
    Impressora impressora;
    impressora.comportamento(sim::PrinterBehaviour::Offline);
    deve({9, 10, 11});
    auto l = livro(impressora.porta());
    l->acorda();
    ASSERT_TRUE(aguarda([] { return coluna(9, "tentativas").toInt() >= 2; })) << situacoes().toStdString();
    EXPECT_EQ(coluna(9, "situacao").toString(), "falha");
    EXPECT_TRUE(coluna(9, "causa")
                    .toString()
                    .startsWith("Problemas ao abrir a porta " + impressora.porta() + " da impressora ! ("))
        << coluna(9, "causa").toString().toStdString();
    EXPECT_EQ(situacoes(), "9:falha 10:fila 11:fila") << "the later labels wait for their turn";
    EXPECT_EQ(l->pendentes(), 3);
    EXPECT_EQ(
        mensagens->textos(), QStringList {"Problemas ao abrir a porta " + impressora.porta() + " da impressora !"})
        << "the operator hears of it once; the attempts after are logged";

    impressora.comportamento(sim::PrinterBehaviour::Accept);
    l->reimprimePendentes();
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(3)), (QStringList {"00000009003", "00000010003", "00000011003"}));
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 0; }));
    EXPECT_EQ(situacoes(), "9:impressa 10:impressa 11:impressa");
    EXPECT_GE(coluna(9, "tentativas").toInt(), 3);
    EXPECT_TRUE(coluna(9, "causa").isNull());
    EXPECT_EQ(coluna(10, "tentativas").toInt(), 1);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.etiqueta_caixa where data_impressao is null").toInt(), 0);

    l.reset();
    auto depois = livro(impressora.porta());
    depois->acorda();
    ASSERT_TRUE(aguarda([&] { return depois->pendentes() == 0; }));
    EXPECT_EQ(impressora.trabalhos().size(), 3) << "a label recorded printed is never printed again";
}

// A printer that accepts the connection and never reads: the label is not printed because its
// bytes sit in a socket buffer. The job fails once no byte was acknowledged for the write
// time-out; the label stays owed with that cause and prints once the printer reads again.
TEST_F(Livro, AStalledPrinterFailsTheLabelAtTheDrainTimeOut)
{
    Impressora impressora(sim::PrinterBehaviour::Stall);
    setTemposImpressora({3000, 300});
    // Longer than the least window a stalled printer offers.
    labelstest::layoutZpl(940, "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\"",
        "^XA^FO10,10^BCN,50,Y,N,N^FD<<N>>^FS^FX" + QString(4000, QLatin1Char('x')) + "^XZ");
    deve({9}, QStringLiteral("940"));
    auto l = livro(impressora.porta());
    l->acorda();
    ASSERT_TRUE(aguarda([] { return coluna(9, "situacao").toString() == "falha"; }));
    const QString causa = coluna(9, "causa").toString();
    EXPECT_TRUE(
        causa.startsWith("Problemas ao enviar dados para a impressora ! (a impressora não recebeu a etiqueta: "))
        << causa.toStdString();
    EXPECT_TRUE(causa.contains("sem confirmação após 300 ms")) << causa.toStdString();
    EXPECT_TRUE(impressora.trabalhos().isEmpty());

    impressora.comportamento(sim::PrinterBehaviour::Accept);
    l->reimprimePendentes();
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {"00000009003"});
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 0; }));
    EXPECT_EQ(coluna(9, "situacao").toString(), "impressa");
    EXPECT_EQ(coluna(9, "id_layout_exp").toInt(), 940);
}

// A label whose layout does not exist fails for itself: it is put aside for a while with its
// cause, and the labels after it are printed meanwhile.
TEST_F(Livro, ALabelThatCannotBeMadeDoesNotHoldUpTheOthers)
{
    Impressora impressora;
    deve({1}, QStringLiteral("77"));
    deve({9, 10});
    auto l = livro(impressora.porta());
    l->acorda();
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(2)), (QStringList {"00000009003", "00000010003"}));
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 1; }));
    EXPECT_EQ(situacoes(), "1:falha 9:impressa 10:impressa");
    EXPECT_EQ(coluna(1, "causa").toString(), "Verifique a existência do Layout Informado(77)!");
    EXPECT_TRUE(testdb::scalar("select proxima_tentativa > localtimestamp from trumo_pcp.etiqueta_caixa "
                               "where id_lote_entrada = 1")
                    .toBool());
}

// The session ends right after the printer took the label (the layout's use is stamped then): the
// label is printed, so it is recorded printed once the database is back and never sent again.
TEST_F(Livro, ALabelPrintedJustBeforeItsSessionEndsIsNotPrintedAgain)
{
    Impressora impressora;
    labelstest::layoutZpl(
        941, "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\"", "^XA^FO10,10^BCN,50,Y,N,N^FD<<N>>^FS^XZ");
    testdb::exec(
        "alter function trumo_ven.pkg_layout_exp_setar_data_utilizacao(numeric) "
        "rename to pkg_layout_exp_setar_data_utilizacao_real;"
        "create function trumo_ven.pkg_layout_exp_setar_data_utilizacao(p numeric) returns void "
        "language plpgsql security definer as $$ begin perform pg_terminate_backend(pg_backend_pid()); end $$");
    deve({9}, QStringLiteral("941"));
    auto l = livro(impressora.porta());
    l->acorda();
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {"00000009003"});
    ASSERT_TRUE(aguarda([&] { return coluna(9, "situacao").toString() == "impressa"; })) << situacoes().toStdString();
    l->reimprimePendentes();
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 0; }));
    l.reset();
    EXPECT_EQ(impressora.trabalhos().size(), 1) << "a label the printer took is never printed again";
}

// Two stations of one workstation print its owed labels together: each box once, in box order.
TEST_F(Livro, TwoLedgersOfOneWorkstationPrintEachBoxOnce)
{
    Impressora impressora;
    deve({9, 10, 11, 12, 13, 14});
    auto a = livro(impressora.porta());
    auto b = livro(impressora.porta());
    a->acorda();
    b->acorda();
    ASSERT_TRUE(aguarda([&] { return a->pendentes() == 0 && b->pendentes() == 0; }, 60000))
        << situacoes().toStdString();
    EXPECT_EQ(numeros(impressora.trabalhos()),
        (QStringList {"00000009003", "00000010003", "00000011003", "00000012004", "00000013004", "00000014004"}));
}

// Bytes written are not a label: a raw TCP label counts as sent only once the printer's side
// acknowledged all of it. A printer that takes the bytes has them; one that stalls fails the
// label.
TEST_F(Livro, ARawLabelIsSentOnlyWhenThePrinterAcknowledgedIt)
{
    setTemposImpressora({3000, 300});
    const QByteArray etiqueta = "^XA^FX" + QByteArray(4000, 'x') + "^XZ";
    const struct
    {
        sim::PrinterBehaviour comportamento;
        bool enviada;
    } casos[] = {
        {sim::PrinterBehaviour::Accept, true},
        {sim::PrinterBehaviour::Stall, false},
    };
    for (const auto &c : casos) {
        Impressora impressora(c.comportamento);
        const auto endereco = EnderecoDaPorta(impressora.porta());
        ASSERT_TRUE(endereco);
        bool enviada = true;
        try {
            EnviaTcp(*endereco, etiqueta);
        } catch (const FalhaImpressora &f) {
            enviada = false;
            EXPECT_EQ(f.passo(), PassoImpressora::Enviar) << f.detalhe().toStdString();
        }
        EXPECT_EQ(enviada, c.enviada) << int(c.comportamento);
        if (c.enviada) {
            EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), etiqueta);
        }
    }
}
