// The label ledger: a box's label belongs to the box at the printer. Live labels print in box
// order; a label that could not print while it was the newest is owed, and owed labels print only
// on the operator's demand, as reprints. A raw TCP printer has a label when it says so.
#include "Impressora.h"
#include "LabelsTestSupport.h"
#include "LivroEtiquetas.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

using namespace labels;
using labelstest::Impressora;
using labelstest::LabelsTest;

namespace {

// Ledger rows for the demo's registered boxes (stock entries 1 to 14) of the demo workstation: in
// the live queue of run `execucao`, or owed (execucao 0). Layout "null": chosen when printed.
void linhas(std::initializer_list<int> entradas, int execucao, const QString &layout = QStringLiteral("null"))
{
    const QString estado = execucao ? QStringLiteral("'fila', %1, null").arg(execucao)
                                    : QStringLiteral("'devida', null, 'impressora desligada'");
    for (const int e : entradas)
        testdb::exec(QStringLiteral("insert into trumo_pcp.etiqueta_caixa (id_lote_entrada, numero_caixa, estacao, "
                                    "id_linha_producao, id_layout_exp, situacao, execucao, causa) "
                                    "select id_lote_entrada, numero_caixa, 'DEMO-ESTACAO', id_linha_producao, %2, %3 "
                                    "from trumo_pcp.lote_entrada where id_lote_entrada = %1")
                         .arg(e)
                         .arg(layout, estado));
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

// Serves this thread's events (label messages are posted here) until the condition holds.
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

QString numero(int entrada)
{
    return coluna(entrada, "numero_caixa").toString();
}

class Livro : public LabelsTest
{
protected:
    std::unique_ptr<LivroEtiquetas> livro(const QString &porta, int retentativaMs = 60000)
    {
        auto l = std::make_unique<LivroEtiquetas>();
        ConfiguracaoLivro c;
        c.estacao = QStringLiteral("DEMO-ESTACAO");
        c.portaImpressora = porta;
        c.retentativaMs = retentativaMs;
        l->configura(c);
        // Ready once it holds its run and has counted the owed labels, as a station before its first box.
        EXPECT_TRUE(aguarda([&] { return l->pendentes() >= 0; }));
        return l;
    }
    // A new live label of the ledger's run, as the cycle hands it over.
    static void vive(LivroEtiquetas &l, int entrada, const QString &layout = QStringLiteral("null"))
    {
        linhas({entrada}, l.execucao(), layout);
        l.confirma(entrada);
    }
};

} // namespace

// Live labels print in box order, each once, and leave the queue printed.
TEST_F(Livro, LiveLabelsPrintInBoxOrder)
{
    Impressora impressora;
    auto l = livro(impressora.porta());
    for (const int e : {9, 10, 11})
        linhas({e}, l->execucao());
    l->confirma(11);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(3)), (QStringList {numero(9), numero(10), numero(11)}));
    ASSERT_TRUE(aguarda([] { return situacoes() == "9:impressa 10:impressa 11:impressa"; }))
        << situacoes().toStdString();
    EXPECT_EQ(coluna(9, "tentativas").toInt(), 1);
    EXPECT_FALSE(coluna(9, "data_impressao").isNull());
    EXPECT_TRUE(coluna(9, "execucao").isNull());
    EXPECT_TRUE(aguarda([&] { return l->aguardando() == 0; }));
}

// A printer blip: the newest label's printer fails and it is tried again while it stays the newest;
// once the printer is back it prints, once. The operator hears of the outage once, and the message
// holds nothing: nobody closes it here.
TEST_F(Livro, APrinterBlipIsRiddenOutByTheNewestLabel)
{
    Impressora impressora;
    impressora.comportamento(sim::PrinterBehaviour::Offline);
    auto l = livro(impressora.porta());
    QSignalSpy falhas(l.get(), &LivroEtiquetas::impressoraMudou);
    vive(*l, 9);
    ASSERT_TRUE(aguarda([] { return coluna(9, "tentativas").toInt() >= 2; })) << situacoes().toStdString();
    EXPECT_EQ(coluna(9, "situacao").toString(), "fila");
    EXPECT_TRUE(coluna(9, "causa")
                    .toString()
                    .startsWith("Problemas ao abrir a porta " + impressora.porta() + " da impressora ! ("))
        << coluna(9, "causa").toString().toStdString();
    EXPECT_EQ(
        mensagens->textos(), QStringList {"Problemas ao abrir a porta " + impressora.porta() + " da impressora !"});
    EXPECT_FALSE(l->falhaImpressora().isEmpty());

    impressora.comportamento(sim::PrinterBehaviour::Accept);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {numero(9)});
    ASSERT_TRUE(aguarda([] { return coluna(9, "situacao").toString() == "impressa"; }));
    ASSERT_TRUE(aguarda([&] { return falhas.size() == 2; })) << "the fault, then the printer printing again";
    EXPECT_TRUE(l->falhaImpressora().isEmpty());
    EXPECT_EQ(mensagens->textos().size(), 1);
}

// A failed label stops being the box's once a newer box's label waits, or once its retry time is
// over: it is owed with its cause, and the next box's label goes first. Owed labels are never
// printed by themselves.
TEST_F(Livro, ALabelOvertakenOrOutOfTimeIsOwedAndNeverPrintedByItself)
{
    Impressora impressora;
    impressora.comportamento(sim::PrinterBehaviour::Offline);
    auto l = livro(impressora.porta(), 400);
    vive(*l, 9);
    ASSERT_TRUE(aguarda([] { return coluna(9, "tentativas").toInt() >= 1; }));
    vive(*l, 10);
    ASSERT_TRUE(aguarda([] { return coluna(9, "situacao").toString() == "devida"; })) << situacoes().toStdString();
    EXPECT_TRUE(coluna(9, "causa").toString().startsWith("Problemas ao abrir a porta"));
    // The newest, alone, is owed once its retry time is over.
    ASSERT_TRUE(aguarda([] { return coluna(10, "situacao").toString() == "devida"; })) << situacoes().toStdString();
    EXPECT_GE(coluna(10, "tentativas").toInt(), 1);

    impressora.comportamento(sim::PrinterBehaviour::Accept);
    vive(*l, 11);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {numero(11)});
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 2 && l->aguardando() == 0; }));
    vive(*l, 12);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(2)), (QStringList {numero(11), numero(12)}))
        << "the owed labels stay owed";
    ASSERT_TRUE(aguarda([] { return situacoes() == "9:devida 10:devida 11:impressa 12:impressa"; }))
        << situacoes().toStdString();
}

// With a maximum lag, a label that waited longer than it for the printer is owed instead of
// printed late; a fresher one prints.
TEST_F(Livro, ALabelOlderThanTheMaximumLagIsOwed)
{
    Impressora impressora;
    auto l = std::make_unique<LivroEtiquetas>();
    ConfiguracaoLivro c;
    c.estacao = QStringLiteral("DEMO-ESTACAO");
    c.portaImpressora = impressora.porta();
    c.atrasoMaximoMs = 5000;
    l->configura(c);
    ASSERT_TRUE(aguarda([&] { return l->pendentes() >= 0; }));
    linhas({9}, l->execucao());
    testdb::exec("update trumo_pcp.etiqueta_caixa set data_criacao = localtimestamp - interval '1 minute' "
                 "where id_lote_entrada = 9");
    vive(*l, 10);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {numero(10)});
    ASSERT_TRUE(aguarda([] { return situacoes() == "9:devida 10:impressa"; })) << situacoes().toStdString();
    EXPECT_TRUE(coluna(9, "causa").toString().endsWith("ms de atraso, além do máximo de 5000 ms"))
        << coluna(9, "causa").toString().toStdString();
}

// Owed labels print on the operator's demand only: the chosen ones, in box order, after the live
// labels, each recorded as a reprint; the others stay owed.
TEST_F(Livro, OwedLabelsPrintOnDemandInBoxOrderAsReprints)
{
    Impressora impressora;
    linhas({9, 10, 11}, 0);
    auto l = livro(impressora.porta());
    QSignalSpy concluida(l.get(), &LivroEtiquetas::reimpressaoConcluida);
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 3; }));
    vive(*l, 12);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {numero(12)});
    l->reimprime({11, 9});
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(3)), (QStringList {numero(12), numero(9), numero(11)}));
    ASSERT_TRUE(aguarda([&] { return concluida.size() == 1; }));
    EXPECT_EQ(concluida.at(0).at(0).toInt(), 2);
    EXPECT_EQ(concluida.at(0).at(1).toInt(), 0);
    EXPECT_EQ(situacoes(), "9:reimpressa 10:devida 11:reimpressa 12:impressa");
    EXPECT_EQ(coluna(9, "reimpressoes").toInt(), 1);
    EXPECT_FALSE(coluna(9, "data_reimpressao").isNull());
    ASSERT_TRUE(aguarda([&] { return l->pendentes() == 1; }));
    EXPECT_EQ(ListaEtiquetasDevidas(QStringLiteral("DEMO-ESTACAO")).size(), 1);
    EXPECT_EQ(ListaEtiquetasDevidas(QStringLiteral("DEMO-ESTACAO")).value(0).causa, "impressora desligada");
}

// What a run queued and never printed is owed: a run that ended (nobody holds its lock) is found
// by the next start, and a run that stops makes its own queue owed; a run still alive (its lock
// held) keeps its queue.
TEST_F(Livro, ARunsUnprintedQueueIsOwedAndNeverPrintedByTheNext)
{
    Impressora impressora;
    QSqlDatabase outra = testdb::open(testdb::name(), QStringLiteral("outra_execucao"));
    ASSERT_TRUE(QSqlQuery(outra).exec("select pg_advisory_lock(7215001, 424242)"));
    linhas({1, 2}, 1717); // a run that ended
    linhas({3}, 424242); // a run alive on another session
    {
        auto l = livro(impressora.porta());
        ASSERT_TRUE(aguarda([&] { return l->pendentes() == 2; })) << situacoes().toStdString();
        EXPECT_EQ(coluna(1, "causa").toString(), "não impressa na execução anterior da estação");
        vive(*l, 9);
        EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {numero(9)});
        // A printer that is away at the end: the run's live labels are left.
        impressora.comportamento(sim::PrinterBehaviour::Offline);
        vive(*l, 10);
        vive(*l, 11);
        ASSERT_TRUE(aguarda([] { return coluna(10, "tentativas").toInt() >= 1; }));
        l->para();
    }
    EXPECT_EQ(situacoes(), "1:devida 2:devida 3:fila 9:impressa 10:devida 11:devida");
    for (const int e : {10, 11}) {
        // Its last failure, or the stop when it was never tried.
        const QString causa = coluna(e, "causa").toString();
        EXPECT_TRUE(coluna(e, "tentativas").toInt() > 0 ? causa.startsWith("Problemas ao abrir a porta")
                                                        : causa == "a estação foi encerrada antes de imprimi-la")
            << causa.toStdString();
    }
    impressora.comportamento(sim::PrinterBehaviour::Accept);
    auto depois = livro(impressora.porta());
    ASSERT_TRUE(aguarda([&] { return depois->pendentes() == 4; }));
    vive(*depois, 12);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(2)), (QStringList {numero(9), numero(12)}));
    EXPECT_EQ(coluna(3, "situacao").toString(), "fila");
    outra.close();
}

// A label that cannot be made (its layout does not exist) is owed with its cause at once, and the
// next one prints.
TEST_F(Livro, ALabelThatCannotBeMadeIsOwedAndDoesNotHoldUpTheNext)
{
    Impressora impressora;
    auto l = livro(impressora.porta());
    vive(*l, 1, QStringLiteral("77"));
    vive(*l, 9);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {numero(9)});
    ASSERT_TRUE(aguarda([] { return situacoes() == "1:devida 9:impressa"; })) << situacoes().toStdString();
    EXPECT_EQ(coluna(1, "causa").toString(), "Verifique a existência do Layout Informado(77)!");
}

// The session ends right after the printer took the label (the layout's use is stamped then): the
// label is recorded printed once the database is back and never sent again; the workstation's lock
// went with the old session and is not released on the new one.
TEST_F(Livro, ALabelPrintedJustBeforeItsSessionEndsIsNotPrintedAgain)
{
    static QStringList avisos;
    avisos.clear();
    const QtMessageHandler anterior
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
              if (m.contains(QLatin1String("lock")) || m.contains(QLatin1String("trava")))
                  avisos << m;
          });
    Impressora impressora;
    labelstest::layoutZpl(
        941, "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\"", "^XA^FO10,10^BCN,50,Y,N,N^FD<<N>>^FS^XZ");
    testdb::exec(
        "alter function trumo_ven.pkg_layout_exp_setar_data_utilizacao(numeric) "
        "rename to pkg_layout_exp_setar_data_utilizacao_real;"
        "create function trumo_ven.pkg_layout_exp_setar_data_utilizacao(p numeric) returns void "
        "language plpgsql security definer as $$ begin perform pg_terminate_backend(pg_backend_pid()); end $$");
    auto l = livro(impressora.porta());
    vive(*l, 9, QStringLiteral("941"));
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(1)), QStringList {"00000009003"});
    ASSERT_TRUE(aguarda([] { return coluna(9, "situacao").toString() == "impressa"; })) << situacoes().toStdString();
    testdb::exec("drop function trumo_ven.pkg_layout_exp_setar_data_utilizacao(numeric);"
                 "alter function trumo_ven.pkg_layout_exp_setar_data_utilizacao_real(numeric) "
                 "rename to pkg_layout_exp_setar_data_utilizacao");
    vive(*l, 10);
    EXPECT_EQ(numeros(impressora.aguardaTrabalhos(2)), (QStringList {"00000009003", numero(10)}));
    l.reset();
    qInstallMessageHandler(anterior);
    EXPECT_EQ(impressora.trabalhos().size(), 2) << "a label the printer took is never printed again";
    EXPECT_TRUE(avisos.filter("don't own").isEmpty()) << avisos.join("\n").toStdString();
}

// Two stations of one workstation print their live labels on its printer, one at a time: each box
// once, each station's in its box order.
TEST_F(Livro, TwoLedgersOfOneWorkstationPrintEachBoxOnce)
{
    Impressora impressora;
    auto a = livro(impressora.porta());
    auto b = livro(impressora.porta());
    linhas({9, 10, 11}, a->execucao());
    linhas({12, 13, 14}, b->execucao());
    a->confirma(11);
    b->confirma(14);
    const QStringList impressas = numeros(impressora.aguardaTrabalhos(6, 60000));
    ASSERT_EQ(impressas.size(), 6) << situacoes().toStdString();
    QStringList daA, daB;
    for (const QString &n : impressas)
        (n.startsWith("00000009") || n.startsWith("00000010") || n.startsWith("00000011") ? daA : daB) << n;
    EXPECT_EQ(daA, (QStringList {numero(9), numero(10), numero(11)}));
    EXPECT_EQ(daB, (QStringList {numero(12), numero(13), numero(14)}));
    ASSERT_TRUE(aguarda([] { return situacoes().count("impressa") == 6; }));
}

// A raw TCP printer has a label when it answered the host-status request after it without a fault.
// A printer that stalls, closes the connection, answers nothing, or is paused or out of paper has
// not (the latter two get the label cancelled, so that it never comes out later on another box).
// With the request off, the acknowledgement of the bytes is all there is.
TEST_F(Livro, ARawLabelIsPrintedOnlyWhenThePrinterSaysSo)
{
    setTemposImpressora({3000, 500});
    const QByteArray etiqueta = "^XA^FX" + QByteArray(4000, 'x') + "^XZ";
    const struct
    {
        sim::PrinterBehaviour comportamento;
        bool situacao;
        const char *falha; // part of the failure; null: printed
    } casos[] = {
        {sim::PrinterBehaviour::Accept, true, nullptr},
        {sim::PrinterBehaviour::Stall, true, "não respondeu ao pedido de situação (~HS) em 500 ms"},
        {sim::PrinterBehaviour::Refuse, true, ""},
        {sim::PrinterBehaviour::Mute, true, "não respondeu ao pedido de situação (~HS) em 500 ms"},
        {sim::PrinterBehaviour::Paused, true, "a impressora está pausada: etiqueta cancelada"},
        {sim::PrinterBehaviour::PaperOut, true, "a impressora está sem papel: etiqueta cancelada"},
        {sim::PrinterBehaviour::Mute, false, nullptr},
        {sim::PrinterBehaviour::Stall, false, "sem confirmação após 500 ms"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1, ~HS %2").arg(int(c.comportamento)).arg(c.situacao).toStdString());
        setPedeSituacaoImpressora(c.situacao);
        Impressora impressora(c.comportamento);
        const auto endereco = EnderecoDaPorta(impressora.porta());
        ASSERT_TRUE(endereco);
        QString falha;
        try {
            EnviaTcp(*endereco, etiqueta);
        } catch (const FalhaImpressora &f) {
            falha = f.detalhe();
            EXPECT_EQ(f.passo(), PassoImpressora::Enviar) << falha.toStdString();
        }
        if (!c.falha) {
            EXPECT_TRUE(falha.isEmpty()) << falha.toStdString();
            EXPECT_EQ(impressora.aguardaTrabalhos(1).value(0), etiqueta) << "the job, without the status request";
            continue;
        }
        EXPECT_FALSE(falha.isEmpty());
        EXPECT_TRUE(falha.contains(QString::fromUtf8(c.falha))) << falha.toStdString();
        if (c.comportamento == sim::PrinterBehaviour::Paused || c.comportamento == sim::PrinterBehaviour::PaperOut) {
            ASSERT_TRUE(aguarda([&] { return impressora.cancelados() == 1; }));
            EXPECT_EQ(impressora.retidos(), 0);
            impressora.comportamento(sim::PrinterBehaviour::Accept);
            EXPECT_TRUE(impressora.trabalhos().isEmpty()) << "a cancelled label never comes out late";
        }
    }
    setPedeSituacaoImpressora(true);
}

// The printer's host status: three strings framed by STX and ETX; the paper-out and pause flags in
// the first, head-up and ribbon-out in the second.
TEST(SituacaoImpressora, HostStatusFlags)
{
    const auto resposta = [](const char *um, const char *dois) {
        return QByteArray("\x02") + um + "\x03\r\n\x02" + dois + "\x03\r\n\x02" + "1234,0\x03\r\n";
    };
    const char *pronta1 = "030,0,0,1245,000,0,0,0,000,0,0,0";
    const char *pronta2 = "001,0,0,0,1,2,6,0,00000000,1,000";
    const struct
    {
        QByteArray bytes;
        RespostaSituacao leitura;
        const char *falhas;
    } casos[] = {
        {resposta(pronta1, pronta2), RespostaSituacao::Lida, ""},
        {"lixo" + resposta(pronta1, pronta2), RespostaSituacao::Lida, ""},
        {resposta("030,1,0,1245,000,0,0,0,000,0,0,0", pronta2), RespostaSituacao::Lida, "sem papel"},
        {resposta("030,0,1,1245,000,0,0,0,000,0,0,0", pronta2), RespostaSituacao::Lida, "pausada"},
        {resposta(pronta1, "001,0,1,1,1,2,6,0,00000000,1,000"), RespostaSituacao::Lida, "sem fita, cabeça aberta"},
        {resposta(pronta1, pronta2).left(40), RespostaSituacao::Incompleta, ""},
        {QByteArray(), RespostaSituacao::Incompleta, ""},
        {resposta("030,x,0", pronta2), RespostaSituacao::Ilegivel, ""},
        {resposta("030", pronta2), RespostaSituacao::Ilegivel, ""},
    };
    for (const auto &c : casos) {
        SituacaoImpressora s;
        EXPECT_EQ(LeSituacaoImpressora(c.bytes, &s), c.leitura) << c.bytes.toHex(' ').toStdString();
        EXPECT_EQ(s.falhas(), QString::fromUtf8(c.falhas)) << c.bytes.toHex(' ').toStdString();
    }
    EXPECT_EQ(LeSituacaoImpressora(sim::PrinterSink::hostStatus(sim::PrinterBehaviour::Accept), nullptr),
        RespostaSituacao::Lida);
}

namespace {
// An operator who leaves the printer's message open: it stays on screen (a loop of its own, as a
// modal window's) until the printer has printed again.
class MensagemAberta : public labelstest::Mensagens
{
public:
    std::function<void()> aCada;
    std::function<bool()> fechaQuando;
    bool fechadaDepois = false;
    void standardMessage(const QString &text, int fontSize, bool som) override
    {
        labelstest::Mensagens::standardMessage(text, fontSize, som);
        QEventLoop loop;
        QTimer relogio;
        const QDeadlineTimer prazo(labelstest::kPrazoMs);
        QObject::connect(&relogio, &QTimer::timeout, &loop, [&] {
            aCada();
            if (fechaQuando() || prazo.hasExpired())
                loop.quit();
        });
        relogio.start(20);
        loop.exec();
        fechadaDepois = fechaQuando();
    }
};
} // namespace

// The printer's message never holds the labels: with the message still open, the printer that
// comes back prints the label.
TEST_F(Livro, TheOpenPrinterMessageHoldsNothing)
{
    Impressora impressora;
    impressora.comportamento(sim::PrinterBehaviour::Offline);
    MensagemAberta operador;
    operador.aCada = [&] {
        if (coluna(9, "tentativas").toInt() >= 2 && impressora.conexoes() == 0)
            impressora.comportamento(sim::PrinterBehaviour::Accept);
    };
    operador.fechaQuando = [&] { return !impressora.trabalhos().isEmpty(); };
    auto l = livro(impressora.porta());
    vive(*l, 9);
    ASSERT_TRUE(aguarda([&] { return !operador.textos().isEmpty(); }));
    ASSERT_TRUE(aguarda([&] { return operador.fechadaDepois; }));
    EXPECT_EQ(numeros(impressora.trabalhos()), QStringList {numero(9)});
}
