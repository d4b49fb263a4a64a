// Every kind of line end to end on the demo workstation: a serial line with a simulated label
// reader and scale on pseudo-terminals, an "Asuan" line through the PLC simulator, and the box
// and error labels printed to a simulated TCP printer.
#include "../opc/SimuladorPlc.h"
#include "DadosEtiqueta.h"
#include "Dialogs.h"
#include "EtiquetasDevidas.h"
#include "GeraEtiquetaProducao.h"
#include "ImpressaoEstacao.h"
#include "JanelaTeste.h"
#include "LeituraLinha.h"
#include "PainelEtiqueta.h"
#include "PrinterSink.h"
#include "ProducaoAutomatizada.h"
#include "SerialSim.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

int registros()
{
    return testdb::scalar("select count(*) from trumo_pcp.producao_automatica").toInt();
}

QVariant ultimo(const QString &coluna)
{
    return testdb::scalar(QStringLiteral("select %1 from trumo_pcp.producao_automatica "
                                         "order by id_producao_automatica desc limit 1")
                              .arg(coluna));
}

// The demo workstation's station window on a line, monitored and started.
class Estacao
{
public:
    explicit Estacao(int linha)
    {
        qputenv("ClientName", "DEMO-ESTACAO");
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        QApplication::processEvents();
        teste().cbMonitorar()->click();
        teste().escolheLinha(linha);
        teste().btnInicio()->click();
    }
    ~Estacao()
    {
        if (janela->running())
            teste().btnInicio()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !teste().thread(); }, 10000));
        janela->close();
        qunsetenv("ClientName");
    }
    // The window as tests reach it.
    JanelaTeste teste() const { return JanelaTeste(*janela); }

    std::unique_ptr<TF_ProducaoAutomatizada> janela;
};

quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// A serial line: the reader's packet and the scale's weight make a box that is registered, with
// its record and stock entry; a label of an unknown pre-label is rejected.
TEST(Linhas, SerialBoxFromTheReaderAndTheScale)
{
    sim::PtyPair leitorPty, balancaPty;
    sim::ReaderSim leitor;
    leitor.attach(&leitorPty);
    sim::ScaleSim balanca(sim::FrameLayout(), 50);
    balanca.attach(&balancaPty);
    testdb::exec(
        QStringLiteral("update trumo_pcp.parametro_balanca set porta_leitor = '%1' where estacao = 'DEMO-ESTACAO';"
                       "update trumo_pcp.parametro_balanca_item set porta = '%2' where id_parametro_balanca_item = 1;"
                       "update trumo_pcp.linha_producao set timeout_pesagem = 400, imprime_etiqueta_erro = 0 "
                       "where id_linha_producao = 1")
            .arg(leitorPty.slavePath(), balancaPty.slavePath()));
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Estacao e(1);
    ui::Dialogs::setInstance(nullptr);
    ASSERT_TRUE(e.janela->running()) << dialogos.shown.join("\n").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.teste().status() == QString("ERP Disponível - Aguardando..."); }, 5000))
        << ::testing::PrintToString(e.teste().status());

    balanca.setWeight(20350);
    balanca.start();
    const int antes = registros();
    leitor.sendPacket("0000101011000001105R1012%");
    ASSERT_TRUE(QTest::qWaitFor([&] { return registros() == antes + 1; }, 10000));
    EXPECT_EQ(ultimo("mensagem_erro").toString(), "Gerado Lote Entrada");
    EXPECT_EQ(ultimo("string_plc").toString(), "0000101011000001105R1012%20350g");
    const QVariant entrada = ultimo("id_lote_entrada");
    ASSERT_FALSE(entrada.isNull());
    EXPECT_NEAR(testdb::scalar(QStringLiteral("select peso + tara_total from trumo_pcp.lote_entrada "
                                              "where id_lote_entrada = %1")
                                   .arg(entrada.toString()))
                    .toDouble(),
        20.35, 0.0005);

    leitor.sendPacket("0000101011000001999R1012%");
    ASSERT_TRUE(QTest::qWaitFor([&] { return registros() == antes + 2; }, 10000));
    EXPECT_EQ(ultimo("mensagem_erro").toString(), "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
}

// An "Asuan" line: the PLC raises its flag with a box's characters, the station lowers its own
// while it works on the box (1, 0, 1 per box) and registers it; a letter in a data register is
// ERROR_9997 and the box is not registered.
TEST(Linhas, AsuanBoxThroughThePlcTags)
{
    SimuladorPlc plc(SimuladorPlc::opcoes(), QStringLiteral("0000202021000004104R1014%22750g\n"));
    testdb::exec(
        QStringLiteral("update trumo_pcp.parametro_balanca set plc_tag_server = '%1' "
                       "where estacao = 'DEMO-ESTACAO';"
                       "update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 4")
            .arg(plc.nome()));
    const int antes = registros();
    Estacao e(4);
    ASSERT_TRUE(e.janela->running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return registros() == antes + 1; }, 15000));
    EXPECT_EQ(ultimo("mensagem_erro").toString(), "Gerado Lote Entrada")
        << ultimo("mensagem_erro").toString().toStdString();
    EXPECT_EQ(ultimo("string_plc").toString(), "0000202021000004104R1014%22750g");
    EXPECT_FALSE(ultimo("id_lote_entrada").isNull());
    EXPECT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.stationFlagWrites().size() >= 3; }));
    const QVector<int> escritas = plc.escritasDaEstacao();
    ASSERT_GE(escritas.size(), 3);
    EXPECT_EQ(escritas.mid(0, 3), QVector<int>({1, 0, 1})) << "ready, busy with the box, ready again";

    e.teste().btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.teste().thread(); }, 10000));
    EXPECT_EQ(plc.escritasDaEstacao().last(), 0) << "the stop leaves the station's flag at 0";
}

TEST(Linhas, AsuanLetterInADataRegisterIsRejected)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.lettersEvery = 1;
    SimuladorPlc plc(o, QStringLiteral("0000202021000004105R1014%22750g\n"));
    testdb::exec(
        QStringLiteral("update trumo_pcp.parametro_balanca set plc_tag_server = '%1' "
                       "where estacao = 'DEMO-ESTACAO';"
                       "update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 4")
            .arg(plc.nome()));
    const int antes = registros();
    Estacao e(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registros() > antes; }, 15000));
    EXPECT_EQ(ultimo("mensagem_erro").toString(),
        "ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada");
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.producao_automatica where id_pre_etiqueta = 1000004105 "
                             "and id_lote_entrada is not null")
                  .toInt(),
        0);
}

// A tag server that is not configured, or is not an address: the set-up's warning, and the station
// does not start. (One that is merely not answering is waited for: test_falhas.)
TEST(Linhas, AsuanMissingOrMalformedServerStopsTheStart)
{
    for (const QString &servidor : {QStringLiteral("null"), QStringLiteral("'127.0.0.1:porta'")}) {
        SCOPED_TRACE(servidor.toStdString());
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set plc_tag_server = %1 "
                                    "where estacao = 'DEMO-ESTACAO'")
                         .arg(servidor));
        ui::RecordingDialogs dialogos;
        ui::Dialogs::setInstance(&dialogos);
        Estacao e(4);
        ui::Dialogs::setInstance(nullptr);
        EXPECT_FALSE(e.janela->running());
        EXPECT_FALSE(e.teste().thread());
        EXPECT_EQ(
            dialogos.shown.filter("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada").size(), 1)
            << dialogos.shown.join("\n").toStdString();
    }
}

namespace {
// The demo workstation's printer on a sink of this test; the Torfresma line on a free port.
class ComImpressora
{
public:
    ComImpressora()
    {
        sim::PrinterSinkOptions o;
        o.port = 0;
        o.directory = pasta.path();
        o.idleMs = 60000; // the station closes every job; a slow thread must not end one
        sink = std::make_unique<sim::PrinterSink>(o);
        QString erro;
        if (!sink->start(&erro))
            throw std::runtime_error(erro.toStdString());
        porta = portaLivre();
        testdb::exec(
            QStringLiteral("update trumo_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%1' "
                           "where estacao = 'DEMO-ESTACAO';"
                           "update trumo_pcp.linha_producao set port_automatizacao = %2 where id_linha_producao = 3")
                .arg(sink->port())
                .arg(porta));
    }
    QString envia(QTcpSocket &c, const QString &leitura, int respostas = 1)
    {
        c.write(ParaAnsi(leitura));
        QString texto;
        QDeadlineTimer prazo(15000);
        while (!prazo.hasExpired()) {
            QTest::qWait(20);
            texto += DeAnsi(c.readAll());
            if (texto.count(QLatin1String("00: ")) >= respostas)
                break;
        }
        QTest::qWait(100);
        return texto + DeAnsi(c.readAll());
    }
    QStringList arquivos() const { return QDir(pasta.path()).entryList(QDir::Files, QDir::Name); }
    QByteArray conteudo(const QString &nome) const
    {
        QFile f(QDir(pasta.path()).filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir pasta;
    std::unique_ptr<sim::PrinterSink> sink;
    quint16 porta = 0;
};
} // namespace

// A registered box's label reaches the printer with the box's values; a rejected box on a line
// that asks for it gets its error label there too, before its reply. A preview of either, made
// afterwards from what the database keeps, is byte for byte what the printer received.
TEST(Linhas, BoxAndErrorLabelsReachThePrinter)
{
    ComImpressora impressora;
    testdb::exec("update trumo_pcp.parametro_numero_etiqueta set formato_numero_caixa = null, imprime_empresa = 0;"
                 "select setval('trumo_pcp.sq_numero_caixa', 4320);"
                 "update trumo_pcp.linha_producao set imprime_etiqueta_erro = 1 where id_linha_producao = 3");
    Estacao e(3);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));

    EXPECT_EQ(impressora.envia(controlador, "0000202011000003101R1008%15679g"), "200: Transação OK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return impressora.sink->jobsSaved() == 1; }, 15000))
        << ::testing::PrintToString(impressora.sink->jobsSaved());
    const QByteArray etiqueta = impressora.conteudo(impressora.arquivos().first());
    EXPECT_TRUE(etiqueta.startsWith("^XA") || etiqueta.contains("^XA")) << etiqueta.left(200).toStdString();
    EXPECT_TRUE(etiqueta.contains("00004321")) << "the box number";
    EXPECT_FALSE(etiqueta.contains("<<")) << "every marker substituted";
    const QString numeroCaixa = testdb::scalar("select numero_caixa from trumo_pcp.lote_entrada le join "
                                               "trumo_pcp.producao_automatica pa using (id_lote_entrada) "
                                               "where pa.id_pre_etiqueta = 1000003101")
                                    .toString();
    const auto previa = [](double layout, const QString &caixa) {
        const QString alias = QStringLiteral("Data_Base");
        return labels::TextosEtiqueta(labels::EtiquetaParaPrevia(layout, caixa, alias), alias);
    };
    EXPECT_EQ(previa(1, numeroCaixa), QList<QByteArray> {etiqueta.chopped(2)});
    // The window shows it, and a click shows it at the printer's resolution.
    PainelEtiqueta *painel = e.teste().pnEtiqueta();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painel->imagem().size() == QSize(812, 812); }, 10000))
        << ::testing::PrintToString(painel->imagem().size());
    QTest::mouseClick(painel, Qt::LeftButton);
    ASSERT_TRUE(painel->ampliada() && painel->ampliada()->isVisible());
    const QLabel *ampliada = painel->ampliada()->findChild<QLabel *>();
    ASSERT_TRUE(ampliada);
    EXPECT_EQ(ampliada->pixmap().size(), QSize(812, 812));

    EXPECT_EQ(impressora.envia(controlador, "0000202011000003999R1008%15679g"),
        "400: ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
    EXPECT_EQ(impressora.sink->jobsSaved(), 2) << "the error label is printed before the reply";
    const QString idRegistro = ultimo("id_producao_automatica").toString();
    const QByteArray etiquetaErro = impressora.conteudo(impressora.arquivos().last());
    EXPECT_TRUE(etiquetaErro.contains(idRegistro.toLatin1())) << "the error label carries its record's id";
    EXPECT_EQ(previa(3, idRegistro), QList<QByteArray> {etiquetaErro.chopped(2)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return painel->imagem().size() == QSize(812, 406); }, 10000))
        << ::testing::PrintToString(painel->imagem().size());
    EXPECT_EQ(ampliada->pixmap().size(), QSize(812, 406)) << "the enlarged view follows";
}

namespace {
// The box number a box label carries in its first Code 128.
QString numeroNaEtiqueta(const QByteArray &zpl)
{
    static const QRegularExpression codigo(QStringLiteral("\\^BC[^^]*\\^FD([^^]*)\\^FS"));
    return codigo.match(QString::fromUtf8(zpl)).captured(1);
}

QString numeroCaixa(qint64 preEtiqueta)
{
    return testdb::scalar(QStringLiteral("select le.numero_caixa from trumo_pcp.lote_entrada le join "
                                         "trumo_pcp.producao_automatica pa using (id_lote_entrada) where "
                                         "pa.id_pre_etiqueta = %1 and pa.mensagem_erro = 'Gerado Lote Entrada'")
                              .arg(preEtiqueta))
        .toString();
}

QVariant livro(qint64 preEtiqueta, const char *coluna)
{
    return testdb::scalar(
        QStringLiteral("select e.%1 from trumo_pcp.etiqueta_caixa e join trumo_pcp.producao_automatica "
                       "pa using (id_lote_entrada) where pa.id_pre_etiqueta = %2 and "
                       "pa.mensagem_erro = 'Gerado Lote Entrada'")
            .arg(QLatin1String(coluna))
            .arg(preEtiqueta));
}
} // namespace

namespace {

// The operator's reprint from the owed labels' list: the boxes chosen (all when none is named).
void reimprimePelaLista(TF_ProducaoAutomatizada &janela, const QStringList &caixas = {})
{
    ui::RecordingDialogs dialogos;
    dialogos.onShowModal = [&](QDialog &d) {
        auto *lista = qobject_cast<TF_EtiquetasDevidas *>(&d);
        if (!lista)
            return int(QDialog::Rejected);
        if (caixas.isEmpty()) {
            lista->btnReimprimirTodas->click();
            return lista->result();
        }
        for (int linha = 0; linha < lista->grade->model()->rowCount(); ++linha) {
            if (caixas.contains(lista->grade->model()->index(linha, 0).data().toString()))
                lista->grade->selectionModel()->select(
                    lista->grade->model()->index(linha, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        lista->btnReimprimirSelecionadas->click();
        return lista->result();
    };
    ui::Dialogs::setInstance(&dialogos);
    JanelaTeste(janela).btnReimprimirPendentes()->click();
    ui::Dialogs::setInstance(nullptr);
    EXPECT_EQ(dialogos.shown.filter("janela|Etiquetas pendentes").size(), 1) << dialogos.shown.join("\n").toStdString();
}
} // namespace

// A box label that cannot be prepared: the box stays registered and its label owed, and its
// controller hears one reply for it, its ERROR_9992 rejection, with one error record (naming the
// stock entry) and one error label. The next box is answered on its own. Once the cause is mended
// the operator reprints the owed label from the list.
TEST(Linhas, ABoxLabelThatCannotBePreparedIsOneError9992)
{
    ComImpressora impressora;
    testdb::exec("alter table trumo_pcp.item_tabela_pcp rename column id_layout_exp_reprocesso to sem_layout");
    Estacao e(3);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));
    const int antes = registros();
    EXPECT_EQ(impressora.envia(controlador, "0000202011000003101R1008%15679g"),
        "400: ERROR_9992: Erro na impressão da etiqueta testeira");
    EXPECT_EQ(registros(), antes + 2);
    EXPECT_EQ(testdb::scalar("select string_agg(mensagem_erro || ':' || (id_lote_entrada is not null), '|' "
                             "order by id_producao_automatica) "
                             "from trumo_pcp.producao_automatica where id_pre_etiqueta = 1000003101")
                  .toString(),
        "Gerado Lote Entrada:true|ERROR_9992: Erro na impressão da etiqueta testeira:true");
    EXPECT_EQ(testdb::scalar("select count(distinct id_lote_entrada) from trumo_pcp.producao_automatica "
                             "where id_pre_etiqueta = 1000003101")
                  .toInt(),
        1)
        << "the error record names the box's stock entry";
    EXPECT_EQ(livro(1000003101, "situacao").toString(), "devida") << "the box stays registered, its label owed";
    EXPECT_FALSE(livro(1000003101, "causa").toString().isEmpty());
    EXPECT_EQ(impressora.sink->jobsSaved(), 1) << "one error label";
    const QString registroErro = ultimo("id_producao_automatica").toString();
    EXPECT_TRUE(impressora.conteudo(impressora.arquivos().first()).contains(registroErro.toLatin1()));
    QTRY_COMPARE_WITH_TIMEOUT(e.teste().lblEtiquetasPendentes()->text(), QString("Etiquetas pendentes: 1"), 10000);

    testdb::exec("alter table trumo_pcp.item_tabela_pcp rename column sem_layout to id_layout_exp_reprocesso");
    EXPECT_EQ(impressora.envia(controlador, "0000202011000003102R1008%15679g"), "200: Transação OK");
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 2, 15000);
    EXPECT_EQ(numeroNaEtiqueta(impressora.conteudo(impressora.arquivos().last())), numeroCaixa(1000003102));
    ASSERT_TRUE(e.teste().btnReimprimirPendentes()->isEnabled());
    reimprimePelaLista(*e.janela);
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 3, 15000);
    EXPECT_EQ(numeroNaEtiqueta(impressora.conteudo(impressora.arquivos().last())), numeroCaixa(1000003101));
    QTRY_COMPARE_WITH_TIMEOUT(e.teste().lblEtiquetasPendentes()->text(), QString("Etiquetas pendentes: 0"), 10000);
    EXPECT_FALSE(e.teste().btnReimprimirPendentes()->isEnabled());
    EXPECT_EQ(livro(1000003101, "situacao").toString(), "reimpressa");
}

// A late label is a wrong label. The printer is off while two boxes are registered: both are
// answered at once, the status shows the printer's fault, and once the printer is back the third
// box's label is the only one it gets: the first two are owed, listed for the operator, who
// reprints the one chosen.
TEST(Linhas, AfterAPrinterOutageTheNextBoxGetsItsOwnLabel)
{
    ComImpressora impressora;
    ASSERT_TRUE(impressora.sink->setBehaviour(sim::PrinterBehaviour::Offline));
    testdb::exec("update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 3");
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Estacao e(3);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));
    for (const char *caixa : {"0000202011000003101R1008%15679g", "0000202011000003102R1008%15431g"})
        EXPECT_EQ(impressora.envia(controlador, caixa), "200: Transação OK");
    QTRY_VERIFY_WITH_TIMEOUT(e.teste().status().contains("Impressora com falha: Problemas ao abrir a porta"), 10000);
    EXPECT_EQ(e.janela->estadoStatus(), TF_ProducaoAutomatizada::EstadoStatus::Falha);
    QTRY_VERIFY_WITH_TIMEOUT(livro(1000003101, "situacao").toString() == "devida", 10000);

    ASSERT_TRUE(impressora.sink->setBehaviour(sim::PrinterBehaviour::Accept));
    EXPECT_EQ(impressora.envia(controlador, "0000202011000003103R1008%15502g"), "200: Transação OK");
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 1, 20000);
    EXPECT_EQ(numeroNaEtiqueta(impressora.conteudo(impressora.arquivos().first())), numeroCaixa(1000003103));
    QTRY_COMPARE_WITH_TIMEOUT(e.teste().lblEtiquetasPendentes()->text(), QString("Etiquetas pendentes: 2"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!e.teste().status().contains("Impressora"), 10000);
    EXPECT_EQ(livro(1000003102, "situacao").toString(), "devida");
    ui::Dialogs::setInstance(nullptr);
    EXPECT_EQ(dialogos.shown.filter("Problemas ao abrir a porta").size(), 1)
        << "the operator hears of the printer once: " << dialogos.shown.join("\n").toStdString();

    reimprimePelaLista(*e.janela, {numeroCaixa(1000003101)});
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 2, 20000);
    EXPECT_EQ(numeroNaEtiqueta(impressora.conteudo(impressora.arquivos().last())), numeroCaixa(1000003101));
    QTRY_COMPARE_WITH_TIMEOUT(e.teste().lblEtiquetasPendentes()->text(), QString("Etiquetas pendentes: 1"), 10000);
    EXPECT_EQ(livro(1000003101, "situacao").toString(), "reimpressa");
    EXPECT_EQ(livro(1000003102, "situacao").toString(), "devida");
    EXPECT_EQ(impressora.sink->jobsSaved(), 2);
}

// A station that starts prints nothing an earlier run left: the labels the last run could not
// print are owed (the window counts them from the start), and the first box of the new run gets
// its own label.
TEST(Linhas, ANewRunNeverPrintsTheLastRunsQueue)
{
    ComImpressora impressora;
    ASSERT_TRUE(impressora.sink->setBehaviour(sim::PrinterBehaviour::Offline));
    testdb::exec("update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 3");
    qputenv("TRUMO_LABEL_RETRY_MS", "600000"); // the newest label stays its box's for the whole run
    {
        Estacao e(3);
        QTcpSocket controlador;
        controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
        ASSERT_TRUE(controlador.waitForConnected(5000));
        for (const char *caixa : {"0000202011000003101R1008%15679g", "0000202011000003102R1008%15431g"})
            EXPECT_EQ(impressora.envia(controlador, caixa), "200: Transação OK");
        QTRY_VERIFY_WITH_TIMEOUT(livro(1000003101, "situacao").toString() == "devida", 10000);
        EXPECT_EQ(livro(1000003102, "situacao").toString(), "fila") << "the newest, still its box's";
        e.teste().btnInicio()->click();
    }
    qunsetenv("TRUMO_LABEL_RETRY_MS");
    EXPECT_EQ(livro(1000003102, "situacao").toString(), "devida");
    EXPECT_FALSE(livro(1000003102, "causa").toString().isEmpty()) << "its printer's failure, or the stop";

    ASSERT_TRUE(impressora.sink->setBehaviour(sim::PrinterBehaviour::Accept));
    Estacao e(3);
    QTRY_COMPARE_WITH_TIMEOUT(e.teste().lblEtiquetasPendentes()->text(), QString("Etiquetas pendentes: 2"), 10000);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));
    EXPECT_EQ(impressora.envia(controlador, "0000202011000003103R1008%15502g"), "200: Transação OK");
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 1, 20000);
    EXPECT_EQ(numeroNaEtiqueta(impressora.conteudo(impressora.arquivos().first())), numeroCaixa(1000003103));
    QTRY_VERIFY_WITH_TIMEOUT(livro(1000003103, "situacao").toString() == "impressa", 10000);
    EXPECT_EQ(impressora.sink->jobsSaved(), 1);
}

// A printer that takes the label but cannot print it now (paused, out of paper) says so: the
// label is cancelled on the printer and owed, and nothing comes out later when the printer
// resumes, on whatever box is under it then.
TEST(Linhas, APausedPrinterNeverPrintsTheLabelLate)
{
    ComImpressora impressora;
    ASSERT_TRUE(impressora.sink->setBehaviour(sim::PrinterBehaviour::Paused));
    testdb::exec("update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 3");
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Estacao e(3);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));
    EXPECT_EQ(impressora.envia(controlador, "0000202011000003101R1008%15679g"), "200: Transação OK");
    QTRY_VERIFY_WITH_TIMEOUT(impressora.sink->jobsCancelled() >= 1, 15000);
    EXPECT_EQ(impressora.sink->jobsHeld(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        e.teste().status().contains("Impressora com falha: Problemas ao enviar dados para a impressora ! "
                                    "(a impressora está pausada: etiqueta cancelada)"),
        10000);
    // The next box's label goes first: the first one is owed.
    EXPECT_EQ(impressora.envia(controlador, "0000202011000003102R1008%15431g"), "200: Transação OK");
    QTRY_VERIFY_WITH_TIMEOUT(livro(1000003101, "situacao").toString() == "devida", 10000);
    EXPECT_TRUE(livro(1000003101, "causa").toString().contains("pausada"))
        << livro(1000003101, "causa").toString().toStdString();
    ASSERT_TRUE(impressora.sink->setBehaviour(sim::PrinterBehaviour::Accept));
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 1, 20000);
    EXPECT_EQ(numeroNaEtiqueta(impressora.conteudo(impressora.arquivos().first())), numeroCaixa(1000003102));
    ui::Dialogs::setInstance(nullptr);
}

// A printer slower than the line: more live labels waiting than the setting allows shows in the
// status line with their count, while the printer is busy, so that the line is slowed.
TEST(Linhas, APrinterSlowerThanTheLineSaysSo)
{
    ComImpressora impressora;
    testdb::exec("update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 3");
    labels::TGeraEtiquetaTesteira::setPausaConfirmacao(600000); // a printer that takes ten minutes a label
    qputenv("TRUMO_LABEL_QUEUE_WARN", "1");
    Estacao e(3);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, impressora.porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));
    for (const char *caixa :
        {"0000202011000003101R1008%15679g", "0000202011000003102R1008%15431g", "0000202011000003103R1008%15502g"})
        EXPECT_EQ(impressora.envia(controlador, caixa), "200: Transação OK");
    QTRY_COMPARE_WITH_TIMEOUT(impressora.sink->jobsSaved(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        e.teste().status().contains("Impressora mais lenta que a linha: 3 etiquetas aguardando"), 10000);
    EXPECT_EQ(e.teste().lblEtiquetasPendentes()->property("aguardando").toInt(), 3);
    EXPECT_EQ(e.janela->estadoStatus(), TF_ProducaoAutomatizada::EstadoStatus::Falha);
    qunsetenv("TRUMO_LABEL_QUEUE_WARN");
    labels::TGeraEtiquetaTesteira::TerminaTodas();
    labels::TGeraEtiquetaTesteira::setPausaConfirmacao(-1);
}
