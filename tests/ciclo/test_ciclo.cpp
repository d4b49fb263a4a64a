// The production cycle end to end: the station window on the demo plant with a running reading
// thread, and the line controller played by a real socket on loopback.
#include "Connections.h"
#include "Dialogs.h"
#include "GeraEtiquetaProducao.h"
#include "JanelaTeste.h"
#include "LeituraLinha.h"
#include "PrinterSink.h"
#include "ProducaoAutomatizada.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

void novaPreEtiqueta(qint64 id, int linha, const QString &produto, const QString &alfa = QString())
{
    testdb::exec(QStringLiteral("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                "codigo_produto, sequencial_produto, peso_liquido) select %1, %2, %3, codigo_produto, "
                                "sequencial_produto, peso_liquido from trumo_ven.produto where codigo_produto = '%4'")
                     .arg(id)
                     .arg(alfa.isEmpty() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(alfa))
                     .arg(linha)
                     .arg(produto));
}

QVariant registro(const QString &coluna, qint64 idPreEtiqueta)
{
    return testdb::scalar(QStringLiteral("select %1 from trumo_pcp.producao_automatica where id_pre_etiqueta = %2 "
                                         "order by id_producao_automatica desc limit 1")
                              .arg(coluna)
                              .arg(idPreEtiqueta));
}

QString ultimaMensagem()
{
    return testdb::scalar(
        "select mensagem_erro from trumo_pcp.producao_automatica order by id_producao_automatica desc limit 1")
        .toString();
}

int registros()
{
    return testdb::scalar("select count(*) from trumo_pcp.producao_automatica").toInt();
}

// The demo workstation (the station's workstation while this lives) with its label printer on a
// sink of this test, labels paced without the weighing-confirmation pause: the box number of
// every box label it kept.
class Impressora
{
public:
    Impressora()
    {
        qputenv("TRUMO_LABEL_PAUSE_MS", "0");
        qputenv("ClientName", "DEMO-ESTACAO");
        sim::PrinterSinkOptions o;
        o.port = 0;
        o.directory = pasta.path();
        o.idleMs = 60000; // the station closes every job; a slow thread must not end one
        sink = std::make_unique<sim::PrinterSink>(o);
        sink->afterSave = [this](const QString &, const QByteArray &job) {
            static const QRegularExpression codigo(QStringLiteral("\\^BC[^^]*\\^FD([^^]*)\\^FS"));
            const QString numero = codigo.match(QString::fromUtf8(job)).captured(1);
            if (!numero.isEmpty()) // error labels carry no box number
                numeros << numero;
        };
        QString erro;
        if (!sink->start(&erro))
            throw std::runtime_error(erro.toStdString());
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set porta_impressora_1 = "
                                    "'tcp://127.0.0.1:%1' where estacao = 'DEMO-ESTACAO'")
                         .arg(sink->port()));
    }
    ~Impressora()
    {
        qunsetenv("TRUMO_LABEL_PAUSE_MS");
        qunsetenv("ClientName");
    }

    // The numbers of the boxes registered since the demo's, as the printer should have them.
    static QStringList registradas()
    {
        return testdb::scalar("select string_agg(numero_caixa, ',' order by numero_caixa) from "
                              "trumo_pcp.lote_entrada where id_lote_entrada > 14")
            .toString()
            .split(u',', Qt::SkipEmptyParts);
    }
    QStringList impressas() const
    {
        QStringList n = numeros;
        n.sort();
        return n;
    }

    QTemporaryDir pasta;
    std::unique_ptr<sim::PrinterSink> sink;
    QStringList numeros;
};

// The demo's "Torfresma" line (3, product 20201, 6 to 9 pieces, about 15 kg) with a controller
// connected to the station.
class Torfresma
{
public:
    Torfresma()
    {
        porta = portaLivre();
        testdb::exec(
            QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
                .arg(porta));
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        QApplication::processEvents();
        teste().cbMonitorar()->click();
        teste().escolheLinha(3);
        teste().btnInicio()->click();
        controlador.connectToHost(QHostAddress::LocalHost, porta);
        if (!controlador.waitForConnected(5000))
            throw std::runtime_error("controller could not connect");
        QDeadlineTimer prazo(5000);
        while (teste().dispositivos()->ssServerAutomatizacao->clientCount() == 0 && !prazo.hasExpired())
            QTest::qWait(20);
        if (teste().dispositivos()->ssServerAutomatizacao->clientCount() == 0)
            throw std::runtime_error("the station did not take the controller");
    }
    ~Torfresma()
    {
        if (janela->running())
            teste().btnInicio()->click();
        janela->close();
    }

    // Sends one reading string and returns the station's reply ("" when none within the time).
    QString envia(const QString &leitura, int espera = 10000)
    {
        controlador.write(ParaAnsi(leitura));
        controlador.flush();
        QByteArray resposta;
        QDeadlineTimer prazo(espera);
        while (!prazo.hasExpired()) {
            QTest::qWait(20);
            if (controlador.bytesAvailable()) {
                resposta += controlador.readAll();
                QTest::qWait(60); // the reply carries no terminator: it is whole once quiet
                resposta += controlador.readAll();
                break;
            }
        }
        return DeAnsi(resposta);
    }

    // The window as tests reach it.
    JanelaTeste teste() const { return JanelaTeste(*janela); }

    quint16 porta = 0;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    QTcpSocket controlador;
};

QString leitura(const QString &produto, const QString &serial, const QString &pecas, const QString &gramas)
{
    return produto + serial + QStringLiteral("R10") + pecas + QStringLiteral("%") + gramas + QStringLiteral("g");
}

// Replies carry no terminator: a burst is cut in front of every "200: " and "400: ".
QStringList respostas(QTcpSocket &s, int quantas, int espera = 10000, int resto = 100)
{
    QString texto;
    const auto separa = [&] {
        QStringList out;
        qsizetype inicio = -1;
        for (qsizetype i = 0; i + 5 <= texto.size(); ++i) {
            const QString p = texto.mid(i, 5);
            if (p == QLatin1String("200: ") || p == QLatin1String("400: ")) {
                if (inicio >= 0)
                    out << texto.mid(inicio, i - inicio);
                inicio = i;
            }
        }
        if (inicio >= 0)
            out << texto.mid(inicio);
        return out;
    };
    QDeadlineTimer prazo(espera);
    while (separa().size() < quantas && !prazo.hasExpired()) {
        QTest::qWait(20);
        texto += DeAnsi(s.readAll());
    }
    QTest::qWait(resto);
    texto += DeAnsi(s.readAll());
    return separa();
}

} // namespace

TEST(Ciclo, GoodBoxIsRegisteredNumberedAndAnswered)
{
    testdb::exec("update trumo_pcp.parametro_numero_etiqueta set formato_numero_caixa = null, imprime_empresa = 0");
    testdb::exec("select setval('trumo_pcp.sq_numero_caixa', 1233)");
    Torfresma t;
    const QString msg = leitura("000020201", "1000003101", "08", "15679");
    EXPECT_EQ(t.envia(msg), "200: Transação OK");

    EXPECT_EQ(registro("mensagem_erro", 1000003101).toString(), "Gerado Lote Entrada");
    EXPECT_EQ(registro("string_plc", 1000003101).toString(), msg);
    EXPECT_EQ(registro("id_linha_producao", 1000003101).toInt(), 3);
    EXPECT_EQ(registro("id_tabela_pcp", 1000003101).toInt(), 1003);
    EXPECT_EQ(registro("usuario_criacao", 1000003101).toString(), qEnvironmentVariable("PGUSER").toUpper());
    const QString entrada = registro("id_lote_entrada", 1000003101).toString();
    ASSERT_FALSE(entrada.isEmpty());
    const auto coluna = [&](const char *c) {
        return testdb::scalar(
            QStringLiteral("select %1 from trumo_pcp.lote_entrada where id_lote_entrada = %2").arg(c, entrada));
    };
    EXPECT_EQ(coluna("numero_caixa").toString(), "00001234");
    EXPECT_EQ(coluna("quantidade").toInt(), 8);
    EXPECT_EQ(coluna("id_tabela_pcp").toInt(), 1003);
    EXPECT_EQ(coluna("id_item_tabela_pcp").toInt(), 2003);
    EXPECT_EQ(coluna("id_linha_producao").toInt(), 3);
    EXPECT_EQ(coluna("tipo_embalagem").toString(), "1");
    EXPECT_EQ(coluna("producao").toInt(), 1);
    EXPECT_EQ(coluna("estorno").toInt(), 0);
    EXPECT_TRUE(coluna("peso_padrao_real").isNull());
    EXPECT_TRUE(coluna("nome_terminal").toString() == t.teste().edtestacao()->text());
    EXPECT_NEAR(coluna("peso").toDouble() + coluna("tara_total").toDouble(), 15.679, 0.0005)
        << "net weight = measured weight less the tare";
    EXPECT_FALSE(coluna("data_validade").isNull());
    EXPECT_EQ(testdb::scalar(
                  QStringLiteral("select codigo_especie from trumo_mat.tipo_movimentacao t join trumo_pcp.parametros p "
                                 "on p.producao = t.codigo_tipo_movimentacao where p.codigo_empresa = 1"))
                  .toString(),
        coluna("especie_movimento").toString());

    // The same pre-label again is a used box.
    EXPECT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15700")),
        "400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
}

TEST(Ciclo, RejectedBoxesGetTheirErrorRecordAndReply)
{
    novaPreEtiqueta(1000003201, 3, "20201");
    novaPreEtiqueta(1000003202, 3, "20201");
    novaPreEtiqueta(1000003203, 3, "20201");
    novaPreEtiqueta(1000003204, 5, "30301");
    Torfresma t;
    struct Caso
    {
        QString leitura, resposta;
    };
    const Caso casos[] = {
        {leitura("000020201", "0000000000", "08", "15000"), "ERROR_0001: Não leitura de pré-etiqueta na balança"},
        {leitura("000000000", "1000003201", "08", "15000"), "ERROR_0001: Não leitura de pré-etiqueta na balança"},
        {leitura("000020201", "1000003201", "08", "15a00"), "ERROR_0002: Não leitura de peso na balança"},
        {leitura("000020201", "1000003201", "08", "0"), "ERROR_0002: Não leitura de peso na balança"},
        {"0000202011000003201R1008%", "ERROR_0002: Não leitura de peso na balança"},
        {leitura("000020201", "1000009999", "08", "15000"),
            "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"},
        {leitura("000020201", "1000003202", "12", "15000"), "ERROR_0012: Quantidade de peças acima do permitido"},
        {leitura("000020201", "1000003202", "00", "15000"), "ERROR_0011: Quantidade de peças abaixo do permitido"},
        {leitura("000020201", "1000003203", "08", "40000"), "ERROR_0009: Peso acima do permitido"},
        {leitura("000020201", "1000003203", "08", "5000"), "ERROR_0008: Peso abaixo do permitido"},
        {leitura("000030301", "1000003204", "08", "12000"),
            "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática"},
    };
    for (const Caso &c : casos) {
        const int antes = registros();
        EXPECT_EQ(t.envia(c.leitura), "400: " + c.resposta) << c.leitura.toStdString();
        EXPECT_EQ(registros(), antes + 1) << c.leitura.toStdString();
        EXPECT_EQ(ultimaMensagem(), c.resposta);
    }
    EXPECT_TRUE(t.janela->running()) << "box errors never stop the station";
}

// Columns of the error record: the line as a number (null when unknown), the pre-label unless
// the box does not exist, the production date as text.
TEST(Ciclo, ErrorRecordColumns)
{
    Torfresma t;
    t.envia(leitura("000020201", "1000009999", "08", "15000"));
    const QString ultimo = "(select max(id_producao_automatica) from trumo_pcp.producao_automatica)";
    const auto coluna = [&](const char *c) {
        return testdb::scalar(
            QStringLiteral("select %1 from trumo_pcp.producao_automatica where id_producao_automatica = %2")
                .arg(c, ultimo));
    };
    EXPECT_TRUE(coluna("id_pre_etiqueta").isNull());
    EXPECT_TRUE(coluna("id_linha_producao").isNull()) << "no line known before the first pre-label";
    EXPECT_TRUE(coluna("id_lote_entrada").isNull());
    EXPECT_TRUE(coluna("data_producao").isNull());

    t.envia(leitura("000020201", "1000003102", "12", "15000"));
    EXPECT_EQ(coluna("id_pre_etiqueta").toLongLong(), 1000003102);
    EXPECT_EQ(coluna("id_linha_producao").toInt(), 3);
    EXPECT_EQ(coluna("id_tabela_pcp").toInt(), 1003);
    const QString inicioDia = testdb::scalar(
        "select to_char(hora_inicio_dia, 'HH24:MI') from trumo_pcp.parametros where codigo_empresa = 1")
                                  .toString();
    EXPECT_EQ(coluna("data_producao").toDate(),
        DiaProducao(inicioDia, QTime::currentTime().toString("HH:mm"), QDate::currentDate()));
    EXPECT_TRUE(coluna("id_lote_entrada").isNull());

    t.envia(leitura("000020201", "1000009999", "08", "15000"));
    EXPECT_EQ(coluna("id_linha_producao").toInt(), 3) << "an unknown pre-label is recorded on the last box's line";
    EXPECT_TRUE(coluna("id_tabela_pcp").isNull()) << "but not with its order";
}

// A controller whose boxes arrive glued in one read, or one box over two reads: every box gets
// its own reply and record, in order.
TEST(Ciclo, SeveralBoxesInOneWriteEachGetTheirReplyAndRecord)
{
    for (qint64 id = 1000003301; id <= 1000003306; ++id)
        novaPreEtiqueta(id, 3, "20201");
    Torfresma t;
    const int antes = registros();
    t.controlador.write(ParaAnsi(
        leitura("000020201", "1000003301", "08", "15679") + leitura("000020201", "1000003302", "08", "15701")));
    EXPECT_EQ(respostas(t.controlador, 2), QStringList({"200: Transação OK", "200: Transação OK"}));
    EXPECT_EQ(registros(), antes + 2);

    t.controlador.write(ParaAnsi(leitura("000020201", "1000003303", "08", "15650") + "\r\n"
        + leitura("000020201", "1000009999", "08", "15650") + "\r\n" + leitura("000020201", "1000003304", "08", "15655")
        + "\r\n"));
    EXPECT_EQ(respostas(t.controlador, 3),
        QStringList({"200: Transação OK", "400: ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)",
            "200: Transação OK"}));
    EXPECT_EQ(registros(), antes + 5);

    const QByteArray dividida = ParaAnsi(leitura("000020201", "1000003305", "08", "15670"));
    t.controlador.write(dividida.left(17));
    t.controlador.flush();
    t.controlador.write(dividida.mid(17));
    t.controlador.flush();
    EXPECT_EQ(respostas(t.controlador, 1), QStringList({"200: Transação OK"}));
    EXPECT_EQ(registro("string_plc", 1000003305).toString(), QString::fromLatin1(dividida));
    for (qint64 id = 1000003301; id <= 1000003305; ++id)
        EXPECT_EQ(testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.lote_entrada le join "
                                                "trumo_pcp.producao_automatica pa using (id_lote_entrada) "
                                                "where pa.id_pre_etiqueta = %1")
                                     .arg(id))
                      .toInt(),
            id == 1000009999 ? 0 : 1)
            << id;
}

// The reply goes back where the box came from: an idle connection opened first never takes it.
TEST(Ciclo, RepliesGoToTheConnectionTheBoxCameFrom)
{
    Torfresma t;
    QTcpSocket segundo;
    segundo.connectToHost(QHostAddress::LocalHost, t.porta);
    ASSERT_TRUE(segundo.waitForConnected(5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return t.teste().dispositivos()->ssServerAutomatizacao->clientCount() == 2; }, 5000))
        << ::testing::PrintToString(t.teste().dispositivos()->ssServerAutomatizacao->clientCount());
    segundo.write(ParaAnsi(leitura("000020201", "1000003101", "08", "15679")));
    EXPECT_EQ(respostas(segundo, 1), QStringList({"200: Transação OK"}));
    EXPECT_EQ(t.controlador.bytesAvailable(), 0) << "the idle first connection got someone else's reply";
}

// A stop (or the periodic recycle) right after a box arrives: the box is either taken, registered
// and answered before its connection closes, or not taken at all; never registered unanswered.
TEST(Ciclo, AStopNeverLeavesARegisteredBoxWithoutItsReply)
{
    for (int i = 0; i < 6; ++i) {
        const qint64 id = 1000003401 + i;
        novaPreEtiqueta(id, 3, "20201");
        Torfresma t;
        t.controlador.write(ParaAnsi(leitura("000020201", QString::number(id), "08", "15679")));
        t.controlador.flush();
        QTest::qWait(i * 3);
        t.teste().btnInicio()->click();
        QByteArray recebido;
        QDeadlineTimer prazo(10000);
        while (t.controlador.state() == QAbstractSocket::ConnectedState && !prazo.hasExpired()) {
            t.controlador.waitForReadyRead(50);
            QApplication::processEvents();
            recebido += t.controlador.readAll();
        }
        recebido += t.controlador.readAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.teste().thread(); }, 5000));
        const bool registrada = registro("id_lote_entrada", id).isValid() && !registro("id_lote_entrada", id).isNull();
        EXPECT_EQ(DeAnsi(recebido), registrada ? QStringLiteral("200: Transação OK") : QString())
            << "after " << i * 3 << " ms";
    }
}

// A line of a second company: its boxes take that company's movement kind and inspection number,
// whatever company the window's parameters were opened for.
TEST(Ciclo, BoxesOfAnotherCompanyTakeThatCompanysParameters)
{
    testdb::exec("insert into trumo_fis.empresa (codigo_empresa, razao_social, nome_fantasia, sif) "
                 "values (2, 'Frigorífico Serra Alta', 'Serra Alta', 5678)");
    testdb::exec("insert into trumo.usuario_empresa (usuario, codigo_empresa) values (upper(session_user), 2)");
    testdb::exec("insert into trumo_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie) "
                 "values (7, 'Entrada de produção filial', 'F')");
    testdb::exec("insert into trumo_pcp.parametros (codigo_empresa, producao, hora_inicio_dia) "
                 "select 2, 7, hora_inicio_dia from trumo_pcp.parametros where codigo_empresa = 1");
    testdb::exec("update trumo_pcp.linha_producao set codigo_empresa = 2 where id_linha_producao = 3");
    testdb::exec("update trumo_pcp.tabela_pcp set codigo_empresa = 2 where id_tabela_pcp = 1003");
    Torfresma t;
    ASSERT_EQ(t.teste().Q_Parametros().field("producao").toInt(), 1) << "the window opened company 1's parameters";
    ASSERT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15679")), "200: Transação OK");
    const QString entrada = registro("id_lote_entrada", 1000003101).toString();
    const auto coluna = [&](const char *c) {
        return testdb::scalar(
            QStringLiteral("select %1 from trumo_pcp.lote_entrada where id_lote_entrada = %2").arg(c, entrada));
    };
    EXPECT_EQ(coluna("tipo_movimento").toInt(), 7);
    EXPECT_EQ(coluna("especie_movimento").toString(), "F");
    EXPECT_EQ(coluna("codigo_sif").toInt(), 5678);
}

TEST(Ciclo, ARepeatedMessageIsOneBox)
{
    Torfresma t;
    const QString msg = leitura("000020201", "1000003101", "08", "15679");
    EXPECT_EQ(t.envia(msg), "200: Transação OK");
    const int depois = registros();
    EXPECT_EQ(t.envia(msg, 1500), "") << "the message already consumed is ignored";
    EXPECT_EQ(registros(), depois);
    EXPECT_EQ(t.envia(leitura("000020201", "1000003102", "08", "15600")), "200: Transação OK");
}

TEST(Ciclo, StandardWeightBand)
{
    testdb::exec("update trumo_ven.produto set permite_peso_padrao = 1, tipo_peso_padrao = 'V', peso_liquido = 15, "
                 "variacao_peso_padrao_minimo = 0.2, variacao_peso_padrao_maximo = 0.3 where codigo_produto = '20201'");
    novaPreEtiqueta(1000003301, 3, "20201");
    Torfresma t;
    // The tare of the box, from a box registered without the standard weight.
    testdb::exec("update trumo_ven.produto set permite_peso_padrao = 0 where codigo_produto = '20201'");
    ASSERT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15800")), "200: Transação OK");
    const double tara
        = testdb::scalar("select tara_total from trumo_pcp.lote_entrada order by id_lote_entrada desc limit 1")
              .toDouble();
    testdb::exec("update trumo_ven.produto set permite_peso_padrao = 1 where codigo_produto = '20201'");

    const QString gramas = QString::number(qRound((15.250 + tara) * 1000));
    ASSERT_EQ(t.envia(leitura("000020201", "1000003102", "08", gramas)), "200: Transação OK");
    EXPECT_DOUBLE_EQ(
        testdb::scalar("select peso from trumo_pcp.lote_entrada order by id_lote_entrada desc limit 1").toDouble(),
        15.0);
    EXPECT_NEAR(
        testdb::scalar("select peso_padrao_real from trumo_pcp.lote_entrada order by id_lote_entrada desc limit 1")
            .toDouble(),
        15.25, 0.0005);

    const QString acima = QString::number(qRound((15.301 + tara) * 1000));
    EXPECT_EQ(t.envia(leitura("000020201", "1000003103", "08", acima)),
        "400: ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos");
}

// A code or serial that is not a number is a box whose pre-label could not be read: it gets its
// record and its reply, and the line goes on. The control bytes of such a message are stored
// visibly, and a message longer than the record's column is cut with a marker.
TEST(Ciclo, ANoisyMessageIsRejectedAndTheLineGoesOn)
{
    Torfresma t;
    const QString erro = "400: ERROR_0001: Não leitura de pré-etiqueta na balança";
    struct
    {
        const char *nome;
        QByteArray mensagem;
        QString guardada; // string_plc as stored
    } casos[] = {
        {"letter in the code", "00002A2011000003101R1008%15000g", "00002A2011000003101R1008%15000g"},
        {"shifted fields", "0000-20201100000310R1008%15000g", "0000-20201100000310R1008%15000g"},
        {"NUL in the serial", QByteArray("0000202011000\0003101R1008%15000g", 31),
            "0000202011000\\x003101R1008%15000g"},
        {"letter in the serial", "00002020110000031X1R1008%15000g", "00002020110000031X1R1008%15000g"},
        {"binary",
            QByteArray("\xff\x01\xfe\x80"
                       "bcdefghijklmnopqrstuvwxyz%1g"),
            QString::fromUtf8("ÿ\\x01þ€bcdefghijklmnopqrstuvwxyz%1g")},
    };
    for (const auto &c : casos) {
        const int antes = registros();
        t.controlador.write(c.mensagem + "\r\n");
        EXPECT_EQ(respostas(t.controlador, 1), QStringList({erro})) << c.nome;
        EXPECT_EQ(registros(), antes + 1) << c.nome;
        EXPECT_EQ(ultimaMensagem(), erro.mid(5)) << c.nome;
        EXPECT_EQ(testdb::scalar("select string_plc from trumo_pcp.producao_automatica "
                                 "order by id_producao_automatica desc limit 1")
                      .toString(),
            c.guardada)
            << c.nome;
        EXPECT_TRUE(t.janela->running()) << c.nome;
    }
    // Longer than the record's column: cut, with a marker saying how long it was.
    const QString longa = "00002A201" + QString(4080, '7') + "g";
    t.controlador.write(ParaAnsi(longa));
    EXPECT_EQ(respostas(t.controlador, 1), QStringList({erro}));
    const QString guardada = testdb::scalar("select string_plc from trumo_pcp.producao_automatica "
                                            "order by id_producao_automatica desc limit 1")
                                 .toString();
    EXPECT_EQ(guardada.size(), 4000);
    EXPECT_TRUE(guardada.startsWith("00002A2017777"));
    EXPECT_TRUE(guardada.endsWith("...[cortado: 4090 caracteres]")) << guardada.right(40).toStdString();
    EXPECT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15679")), "200: Transação OK");
}

// A piece count that is not a number is refused like a missing one (ERROR_0010), with its record
// and reply, and the line goes on.
TEST(Ciclo, AnUnreadablePieceCountIsRefusedAndTheLineGoesOn)
{
    Torfresma t;
    const int antes = registros();
    EXPECT_EQ(t.envia("0000202011000003101R101x%15000g"),
        "400: ERROR_0010: Não leitura de quantidade de peças");
    EXPECT_EQ(registros(), antes + 1);
    EXPECT_EQ(ultimaMensagem(), "ERROR_0010: Não leitura de quantidade de peças");
    EXPECT_EQ(testdb::scalar(
                  "select string_plc from trumo_pcp.producao_automatica order by id_producao_automatica desc limit 1")
                  .toString(),
        "0000202011000003101R101x%15000g");
    EXPECT_TRUE(t.janela->running());
    EXPECT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15679")), "200: Transação OK");
}

TEST(Ciclo, StopWhileWaitingEndsTheThreadWritesTheLogAndNoRecord)
{
    Torfresma t;
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.teste().status() == QString("ERP Disponível - Aguardando..."); }, 5000))
        << ::testing::PrintToString(t.teste().status());
    QPointer<TThreadLeitura> thread = t.teste().thread();
    QString arquivoLog;
    // Runs on the thread itself: the guard is the test's, read on this thread only.
    TThreadLeitura *const leitura = thread;
    QObject::connect(
        leitura, &QThread::finished, leitura, [&arquivoLog, leitura] { arquivoLog = leitura->arquivoLog(); },
        Qt::DirectConnection);
    const int antes = registros();
    t.teste().btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thread; }, 5000));
    EXPECT_EQ(registros(), antes);
    EXPECT_FALSE(t.teste().dispositivos()->ssServerAutomatizacao->isListening());
    // The monitor log of the cycle is saved in the temporary folder.
    EXPECT_TRUE(QFileInfo(arquivoLog).fileName().startsWith("logEsteira")) << arquivoLog.toStdString();
    EXPECT_TRUE(arquivoLog.endsWith(".doc"));
    EXPECT_TRUE(arquivoLog.startsWith(QDir::tempPath()));
    QFile f(arquivoLog);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(texto.contains(": Inicio do Execute"));
    EXPECT_TRUE(texto.contains(": Inicia While"));
}

TEST(Ciclo, ControllerFromAnotherHostIsRefused)
{
    testdb::exec("update trumo_pcp.linha_producao set host_automatizacao = '127.0.0.2' where id_linha_producao = 3");
    try {
        Torfresma t;
        FAIL() << "a controller from another host was accepted";
    } catch (const std::runtime_error &) {
    }
}

// "Aplipack": the station connects to the controller and composes the reading string.
TEST(Ciclo, AplipackMessagesBecomeBoxes)
{
    Impressora impressora; // the status line shows the controller's state only while the labels print
    QTcpServer controlador;
    ASSERT_TRUE(controlador.listen(QHostAddress::LocalHost, 0));
    testdb::exec(QStringLiteral("update trumo_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                                "port_automatizacao = %1 where id_linha_producao = 2")
                     .arg(controlador.serverPort()));
    // Standard weight off for a plain weight check; the demo's destination samples the first
    // box of the day on this line, so collection is not in the way either.
    testdb::exec("update trumo_ven.produto set permite_peso_padrao = 0 where codigo_produto = '10102'");
    testdb::exec("update trumo_pec.destino_abate set utiliza_separacao_lote = 0");
    auto janela = std::make_unique<TF_ProducaoAutomatizada>();
    const JanelaTeste jt(*janela);
    janela->show();
    QApplication::processEvents();
    jt.cbMonitorar()->click();
    jt.escolheLinha(2);
    jt.btnInicio()->click();
    ASSERT_TRUE(controlador.waitForNewConnection(5000));
    QTcpSocket *estacao = controlador.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return jt.status() == QString("ERP Disponível - Aguardando Retorno Server Aplipack..."); }, 5000))
        << ::testing::PrintToString(jt.status());

    const auto envia = [&](const QString &m) {
        const int antes = registros();
        estacao->write(m.toLatin1());
        estacao->flush();
        QTest::qWait(50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return registros() > antes; }, 5000));
    };
    //                   1234567890123456789012345
    const QString boa = "00P200101 010102010 18.45";
    envia(boa);
    EXPECT_EQ(ultimaMensagem(), "Gerado Lote Entrada");
    EXPECT_EQ(registro("string_plc", 1000002101).toString(), "0000101021000002101R1010%18450g");

    // Messages are taken in order: once the next one has its record, the repeat was seen.
    const int depois = registros();
    // Ended by its line end; the next one by the controller's silence.
    estacao->write((boa + "\r\n").toLatin1());
    const QString naoLido = "00 NO LEIDO 0000000 00.00";
    envia(naoLido);
    EXPECT_EQ(registros(), depois + 1) << "a repeated message is the same box";
    EXPECT_EQ(ultimaMensagem(), "ERROR_0023: Não leitura de pré-etiqueta na Aplipack");
    EXPECT_EQ(testdb::scalar(
                  "select string_plc from trumo_pcp.producao_automatica order by id_producao_automatica desc limit 1")
                  .toString(),
        naoLido);

    envia("00P299999 010102010 18.45");
    EXPECT_EQ(ultimaMensagem(), "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");

    // The controller drops the connection: the station connects again by itself and goes on.
    estacao->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return jt.status() == QString("Sem conexão com o controlador Aplipack - reconectando..."); }, 5000))
        << ::testing::PrintToString(jt.status());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controlador.hasPendingConnections(); }, 10000));
    estacao = controlador.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return jt.status() != "Sem conexão com o controlador Aplipack - reconectando..."; }, 5000));
    envia("00P200102 010102010 18.41");
    EXPECT_EQ(ultimaMensagem(), "Gerado Lote Entrada");
    EXPECT_TRUE(jt.monitor().contains("Conectado ao controlador Aplipack"));

    jt.btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jt.thread(); }, 5000));
}

// A box's registration commits whole or not at all: a station record that cannot be written
// leaves no stock entry behind (its controller hears "400"), so a resend registers the box once.
TEST(Ciclo, RegistrationIsAllOrNothing)
{
    testdb::exec("create table public.falha_registro (id numeric)");
    testdb::exec("create function public.recusa_registro() returns trigger language plpgsql as $$ "
                 "begin if exists (select 1 from public.falha_registro) and new.mensagem_erro = 'Gerado Lote Entrada' "
                 "then raise exception 'registro recusado'; end if; return new; end $$");
    testdb::exec("create trigger recusa before insert on trumo_pcp.producao_automatica "
                 "for each row execute function public.recusa_registro()");
    testdb::exec("insert into public.falha_registro values (1)");
    testdb::exec("grant all on public.falha_registro to trumo_user");
    const int entradas = testdb::scalar("select count(*) from trumo_pcp.lote_entrada").toInt();
    {
        Torfresma t;
        EXPECT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15679")),
            "400: ERROR_9999: Erro geral: ERROR: registro recusado CONTEXT: PL/pgSQL function recusa_registro() line 1 "
            "at RAISE (P0001)");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.janela->running(); }, 5000));
    }
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.lote_entrada").toInt(), entradas)
        << "no stock entry without its station record";
    EXPECT_TRUE(
        ultimaMensagem().startsWith("ERROR_9999: Erro geral: ") && ultimaMensagem().contains("registro recusado"))
        << "the thread's exception record says why: " << ultimaMensagem().toStdString();
    EXPECT_TRUE(testdb::scalar("select id_lote_entrada from trumo_pcp.producao_automatica "
                               "order by id_producao_automatica desc limit 1")
                    .isNull())
        << "the record names no stock entry that was never kept";

    testdb::exec("delete from public.falha_registro");
    Torfresma t;
    EXPECT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15679")), "200: Transação OK");
    EXPECT_EQ(t.envia(leitura("000020201", "1000003101", "08", "15680")),
        "400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.lote_entrada").toInt(), entradas + 1);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.producao_automatica "
                             "where id_pre_etiqueta = 1000003101 and id_lote_entrada is not null")
                  .toInt(),
        1);
}

// Two stations on one database fed the same pre-labels at once: each pre-label is registered
// once; the station that comes second answers that the box was used. Both stations are of one
// workstation: each registered box's label is printed once on its printer.
TEST(Ciclo, TwoStationsRegisterEachPreLabelOnce)
{
    Impressora impressora;
    const quint16 portaB = portaLivre();
    testdb::exec(QStringLiteral("insert into trumo_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, "
                                "ativa, codigo_almoxarifado_producao, fornecedor_esteira_automat, "
                                "utiliza_esteira_automatizada, tipo_processo, codigo_fabrica, imprime_etiqueta_erro, "
                                "timeout_pesagem, host_automatizacao, port_automatizacao) "
                                "values (6, 1, 'LINHA 6 - TORFRESMA B', 1, 103, 'Torfresma', 1, 'D', '006', 0, 3000, "
                                "'127.0.0.1', %1)")
                     .arg(portaB));
    testdb::exec("insert into trumo_pcp.usuario_linha_producao (usuario, id_linha_producao) "
                 "select usuario, 6 from trumo_pcp.usuario_linha_producao where id_linha_producao = 3");
    const int n = 12;
    for (int i = 0; i < n; ++i)
        novaPreEtiqueta(1000003501 + i, 3, "20201");
    Torfresma a;
    auto b = std::make_unique<TF_ProducaoAutomatizada>();
    const JanelaTeste jb(*b);
    b->show();
    QApplication::processEvents();
    jb.escolheLinha(6);
    jb.btnInicio()->click();
    QTcpSocket controladorB;
    controladorB.connectToHost(QHostAddress::LocalHost, portaB);
    ASSERT_TRUE(controladorB.waitForConnected(5000));

    QByteArray todas;
    for (int i = 0; i < n; ++i)
        todas += ParaAnsi(leitura("000020201", QString::number(1000003501 + i), "08", "15679"));
    a.controlador.write(todas);
    controladorB.write(todas);
    const QStringList ra = respostas(a.controlador, n, 30000);
    const QStringList rb = respostas(controladorB, n, 30000);
    ASSERT_EQ(ra.size(), n);
    ASSERT_EQ(rb.size(), n);
    for (int i = 0; i < n; ++i) {
        const QStringList par = {ra[i], rb[i]};
        EXPECT_EQ(par.count("200: Transação OK"), 1)
            << i << ": " << ra[i].toStdString() << " / " << rb[i].toStdString();
        EXPECT_EQ(par.count("400: ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"), 1) << i;
    }
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.producao_automatica where id_pre_etiqueta between "
                             "1000003501 and 1000003512 and id_lote_entrada is not null")
                  .toInt(),
        n);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.lote_entrada le where not exists (select 1 from "
                             "trumo_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada)")
                  .toInt(),
        0)
        << "no stock entry without its record";
    QTRY_VERIFY_WITH_TIMEOUT(
        a.janela->etiquetasPendentes() == 0 && b->etiquetasPendentes() == 0 && impressora.numeros.size() >= n, 30000);
    EXPECT_EQ(impressora.impressas(), Impressora::registradas());
    EXPECT_EQ(impressora.impressas().size(), n);
    jb.btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jb.thread(); }, 5000));
}

// The database goes away while boxes flow: the box in hand and every box meanwhile are refused
// with ERROR_9999 and leave nothing half-written; the station keeps its controller, says what is
// happening once, and carries on by itself when the database is back.
TEST(Ciclo, ADatabaseOutageIsWaitedFor)
{
    Impressora impressora; // the status line shows the cycle's text only while the labels print
    for (qint64 id = 1000003601; id <= 1000003604; ++id)
        novaPreEtiqueta(id, 3, "20201");
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Torfresma t;
    ASSERT_EQ(t.envia(leitura("000020201", "1000003601", "08", "15679")), "200: Transação OK");
    const int antes = registros();

    const QString banco = testdb::name();
    const int proprio = testdb::scalar("select pg_backend_pid()").toInt();
    QSqlDatabase admin = testdb::open("postgres", "outage_admin");
    const auto adminExec = [&](const QString &sql) {
        QSqlQuery q(admin);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    };
    adminExec(QStringLiteral("alter database %1 allow_connections false").arg(banco));
    adminExec(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' and pid <> %2")
            .arg(banco)
            .arg(proprio));

    const QString recusa = t.envia(leitura("000020201", "1000003602", "08", "15679"));
    EXPECT_TRUE(recusa.startsWith("400: ERROR_9999: Erro geral: ")) << recusa.toStdString();
    EXPECT_TRUE(t.envia(leitura("000020201", "1000003603", "08", "15679")).startsWith("400: ERROR_9999: Erro geral"));
    EXPECT_TRUE(t.janela->running());
    EXPECT_EQ(t.teste().status(), "Banco de dados indisponível - caixas recusadas, reconectando...");

    adminExec(QStringLiteral("alter database %1 allow_connections true").arg(banco));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.teste().status() == "ERP Disponível - Aguardando..."; }, 15000));
    EXPECT_EQ(t.envia(leitura("000020201", "1000003602", "08", "15679")), "200: Transação OK")
        << "the refused box is registered when the line sends it again";
    EXPECT_EQ(registros(), antes + 1) << "nothing was kept of the refused boxes";
    ui::Dialogs::setInstance(nullptr);
    EXPECT_EQ(dialogos.shown.filter("banco de dados está indisponível").size(), 1)
        << dialogos.shown.join("\n").toStdString();
    // The monitor takes the thread's lines in batches, a few times a second.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return t.teste().monitor().contains("Banco de dados disponível novamente"); }, 5000));
    admin.close();
}

// The reading thread is recycled while the database is away (the recycle timer made far shorter
// than the outage): the recycle waits for the database instead of starting a thread that cannot
// open its line, so the station neither stops nor shows an error window, and the line goes on
// once the database is back.
TEST(Ciclo, ARecycleDuringADatabaseOutageWaitsForTheDatabase)
{
    for (qint64 id = 1000003901; id <= 1000003903; ++id)
        novaPreEtiqueta(id, 3, "20201");
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Torfresma t;
    int reciclagens = 0;
    QObject::connect(t.teste().TimerThread(), &QTimer::timeout, [&] { ++reciclagens; });
    ASSERT_EQ(t.envia(leitura("000020201", "1000003901", "08", "15679")), "200: Transação OK");

    const QString banco = testdb::name();
    const int proprio = testdb::scalar("select pg_backend_pid()").toInt();
    QSqlDatabase admin = testdb::open("postgres", "recycle_admin");
    const auto adminExec = [&](const QString &sql) {
        QSqlQuery q(admin);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    };
    adminExec(QStringLiteral("alter database %1 allow_connections false").arg(banco));
    adminExec(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' and pid <> %2")
            .arg(banco)
            .arg(proprio));
    EXPECT_TRUE(t.envia(leitura("000020201", "1000003902", "08", "15679")).startsWith("400: ERROR_9999: Erro geral"));
    // Several recycles come while the database is away.
    t.teste().TimerThread()->setInterval(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reciclagens >= 3; }, 30000));
    t.teste().TimerThread()->setInterval(3600000);
    EXPECT_TRUE(t.janela->running());
    EXPECT_EQ(t.teste().status(), "Banco de dados indisponível - caixas recusadas, reconectando...");
    EXPECT_EQ(t.controlador.state(), QAbstractSocket::ConnectedState) << "no recycle while the database is away";

    adminExec(QStringLiteral("alter database %1 allow_connections true").arg(banco));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return t.teste().monitor().contains("Banco de dados disponível novamente"); }, 30000));
    EXPECT_EQ(t.envia(leitura("000020201", "1000003902", "08", "15679")), "200: Transação OK");
    EXPECT_EQ(t.envia(leitura("000020201", "1000003903", "08", "15679")), "200: Transação OK");
    EXPECT_TRUE(t.janela->running());
    ui::Dialogs::setInstance(nullptr);
    EXPECT_TRUE(dialogos.shown.filter(QRegularExpression("^erro\\|")).isEmpty())
        << dialogos.shown.join("\n").toStdString();
    admin.close();
}

// Recycles while boxes flow: the controller's connection stays open through them and every box
// sent just after a recycle began gets its one reply and its record, from whichever thread takes it.
TEST(Ciclo, ARecycleKeepsTheControllersConnectionAndAnswersEveryBox)
{
    const int n = 12;
    for (int i = 1; i <= n; ++i)
        novaPreEtiqueta(1000007000 + i, 3, "20201");
    Torfresma t;
    int reciclagens = 0;
    QObject::connect(t.teste().TimerThread(), &QTimer::timeout, [&] { ++reciclagens; });
    t.teste().TimerThread()->setInterval(150);
    for (int i = 1; i <= n; ++i) {
        const int antes = reciclagens;
        ASSERT_TRUE(QTest::qWaitFor([&] { return reciclagens > antes; }, 30000));
        const QString caixa = leitura("000020201", QString::number(1000007000 + i), "08", "15679");
        EXPECT_EQ(t.envia(caixa, 20000), "200: Transação OK") << "box " << i;
        ASSERT_EQ(t.controlador.state(), QAbstractSocket::ConnectedState) << "after box " << i;
    }
    t.teste().TimerThread()->setInterval(3600000);
    EXPECT_TRUE(t.janela->running());
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.producao_automatica where id_pre_etiqueta "
                             "between 1000007001 and 1000007012 and mensagem_erro = 'Gerado Lote Entrada'")
                  .toInt(),
        n);
}

// A port still taken at start: the warning, a status and monitor line saying the station is not
// listening, and a listen that is tried again until the port is free.
TEST(Ciclo, APortInUseIsTriedAgain)
{
    QTcpServer intruso;
    ASSERT_TRUE(intruso.listen(QHostAddress::Any, 0));
    testdb::exec(
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
            .arg(intruso.serverPort()));
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    auto janela = std::make_unique<TF_ProducaoAutomatizada>();
    const JanelaTeste jt(*janela);
    janela->show();
    QApplication::processEvents();
    jt.cbMonitorar()->click();
    jt.escolheLinha(3);
    jt.btnInicio()->click();
    ui::Dialogs::setInstance(nullptr);
    ASSERT_EQ(dialogos.shown.size(), 1);
    EXPECT_TRUE(
        dialogos.shown.first().startsWith(".:: Advertência ::.|Não foi possível abrir a porta de comunicação \""));
    EXPECT_TRUE(janela->running());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return jt.status().startsWith("A estação não está escutando o controlador"); }, 5000));
    EXPECT_FALSE(jt.dispositivos()->ssServerAutomatizacao->isListening());

    intruso.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return jt.dispositivos()->ssServerAutomatizacao->isListening(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return jt.status() == QString("ERP Disponível - Aguardando..."); }, 5000))
        << ::testing::PrintToString(jt.status());
    EXPECT_TRUE(jt.monitor().contains("Escutando o controlador na porta"));
    jt.btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jt.thread(); }, 5000));
}

// A short rough day: 300 boxes, a malformed message every 100, the controller's connection dropped
// once, the database away for boxes 101 to 109 (back before box 110 is sent); then the ledger:
// every "200" one stock entry and one success record, every other reply its record, ERROR_9999
// boxes nothing, no box unanswered, and every registered box's label printed once, none owed. The
// outage is counted in boxes, so every box's reply is known.
TEST(Soak, AShortRoughDayKeepsItsLedger)
{
    Impressora impressora;
    const int n = 300;
    testdb::exec(
        QStringLiteral("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, "
                       "sequencial_produto, peso_liquido, amostra) select 1000200000 + g, 3, codigo_produto, "
                       "sequencial_produto, peso_liquido, 'N' from trumo_ven.produto, generate_series(1, %1) g "
                       "where codigo_produto = '20201';"
                       "update trumo_pcp.item_tabela_pcp set quantidade_produzir = 100000 "
                       "where id_item_tabela_pcp = 2003")
            .arg(n));
    Torfresma t;
    const QString banco = testdb::name();
    const int proprio = testdb::scalar("select pg_backend_pid()").toInt();
    QSqlDatabase admin = testdb::open("postgres", "soak_admin");
    const auto adminExec = [&](const QString &sql) {
        QSqlQuery q(admin);
        if (!q.exec(sql))
            ADD_FAILURE() << q.lastError().text().toStdString();
    };
    const auto malformada = [](int i) { return i % 100 == 50; };
    const auto foraDoAr = [](int i) { return i >= 101 && i <= 109; };
    struct Entrada
    {
        int i;
        QString enviada, resposta;
    };
    std::vector<Entrada> livro;
    for (int i = 1; i <= n; ++i) {
        if (i == 150) { // the controller drops its connection and comes back
            t.controlador.disconnectFromHost();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return t.controlador.state() == QAbstractSocket::UnconnectedState; }, 5000));
            t.controlador.connectToHost(QHostAddress::LocalHost, t.porta);
            ASSERT_TRUE(t.controlador.waitForConnected(5000));
        }
        if (i == 101) {
            adminExec(QStringLiteral("alter database %1 allow_connections false").arg(banco));
            adminExec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' "
                                     "and pid <> %2")
                          .arg(banco)
                          .arg(proprio));
        }
        if (i == 110) {
            adminExec(QStringLiteral("alter database %1 allow_connections true").arg(banco));
            // However long the station takes to notice, the next box comes when it is back.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return t.teste().monitor().contains("Banco de dados disponível novamente"); }, 30000));
        }
        const QString caixa = malformada(i) ? QStringLiteral("00002X201%1R1008%15500g").arg(1000200000 + i)
                                            : leitura("000020201", QString::number(1000200000 + i), "08", "15600");
        t.controlador.write(ParaAnsi(caixa));
        const QStringList r = respostas(t.controlador, 1, 20000, 0);
        livro.push_back({i, caixa, r.value(0)});
    }
    admin.close();
    int ok = 0;
    for (const Entrada &e : livro) {
        SCOPED_TRACE(e.enviada.toStdString() + " -> " + e.resposta.toStdString());
        ASSERT_FALSE(e.resposta.isEmpty()) << "no reply";
        const int sucesso
            = testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.producao_automatica pa join "
                                            "trumo_pcp.lote_entrada le using (id_lote_entrada) where "
                                            "pa.string_plc = '%1' and pa.mensagem_erro = 'Gerado Lote Entrada'")
                                 .arg(e.enviada))
                  .toInt();
        if (foraDoAr(e.i)) {
            EXPECT_TRUE(e.resposta.startsWith("400: ERROR_9999: Erro geral: ")) << "box " << e.i;
            EXPECT_EQ(sucesso, 0);
        } else if (malformada(e.i)) {
            ASSERT_TRUE(e.resposta.startsWith("400: ")) << "box " << e.i;
            EXPECT_FALSE(e.resposta.startsWith("400: ERROR_9999")) << "box " << e.i;
            EXPECT_EQ(testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.producao_automatica where "
                                                    "string_plc = '%1' and mensagem_erro = '%2'")
                                         .arg(e.enviada, e.resposta.mid(5)))
                          .toInt(),
                1);
        } else {
            EXPECT_EQ(e.resposta, "200: Transação OK") << "box " << e.i;
            EXPECT_EQ(sucesso, 1);
            ++ok;
        }
    }
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.lote_entrada le where not exists (select 1 from "
                             "trumo_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada)")
                  .toInt(),
        0);
    QTRY_VERIFY_WITH_TIMEOUT(t.janela->etiquetasPendentes() == 0 && impressora.numeros.size() >= ok, 60000);
    EXPECT_EQ(impressora.impressas(), Impressora::registradas()) << "every registered box labelled once";
}

namespace {

// A session of the test's own on the test database, beside the station's.
class Sessao
{
public:
    explicit Sessao(const QString &nome) : m_db(testdb::open(testdb::name(), nome)) { }
    ~Sessao() { m_db.close(); }
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    int numero(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0).toInt();
    }
    int pid() { return numero(QStringLiteral("select pg_backend_pid()")); }

private:
    QSqlDatabase m_db;
};

// The box's ledger: "200" and registered once, or refused with ERROR_9999 and its cause, with the
// record of that refusal and nothing registered.
void confereLivro(const QString &caixa, const QString &resposta)
{
    const int registrada = testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.producao_automatica pa join "
                                                         "trumo_pcp.lote_entrada le using (id_lote_entrada) "
                                                         "where pa.string_plc = '%1' and pa.mensagem_erro = "
                                                         "'Gerado Lote Entrada'")
                                              .arg(caixa))
                               .toInt();
    if (resposta == QStringLiteral("200: Transação OK")) {
        EXPECT_EQ(registrada, 1) << "registered once";
        return;
    }
    EXPECT_TRUE(resposta.startsWith(QLatin1String("400: ERROR_9999: Erro geral: "))) << resposta.toStdString();
    EXPECT_EQ(registrada, 0);
    QSqlQuery q(testdb::host());
    q.prepare("select count(*) from trumo_pcp.producao_automatica where string_plc = ? and mensagem_erro = ?");
    q.addBindValue(caixa);
    q.addBindValue(resposta.mid(5));
    ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toInt(), 1) << "the refusal's record; records of the box: "
                                     << testdb::scalar(
                                            QStringLiteral("select string_agg(mensagem_erro, ' | ') from "
                                                           "trumo_pcp.producao_automatica where string_plc = '%1'")
                                                .arg(caixa))
                                            .toString()
                                            .toStdString();
}

} // namespace

// The station's database sessions ended from outside (an administrator, a fail-over) at every
// step of a box and between boxes: the station never crashes, and every box is either registered
// with its "200" or refused with ERROR_9999 and the cause, with its record and its "400"; a session
// ended between boxes costs no box.
TEST(Ciclo, EndedSessionsNeverCrashTheStationAndEveryBoxKeepsItsLedger)
{
    // The waits for the test's locks last until the sessions are ended.
    qputenv("TRUMO_DB_LOCK_TIMEOUT_MS", "0");
    testdb::exec("insert into trumo_pcp.item_tabela_pcp_producao (id_item_tabela_pcp) values (2003) "
                 "on conflict do nothing");
    const struct
    {
        const char *trava; // what holds the box (null: the session ends between boxes)
        const char *onde;
    } rodadas[] = {
        {"lock table trumo_pcp.parametro_numero_etiqueta in access exclusive mode", "numbering"},
        {"lock table trumo_pcp.pre_etiqueta in access exclusive mode", "checks"},
        {"select 1 from trumo_pcp.item_tabela_pcp_producao where id_item_tabela_pcp = 2003 for update", "stock entry"},
        {"lock table trumo_pcp.producao_automatica in share mode", "station record"},
        {nullptr, "between boxes"},
    };
    const int voltas = 3;
    const int caixas = int(std::size(rodadas)) * voltas + 1;
    for (int i = 0; i < caixas; ++i)
        novaPreEtiqueta(1000003701 + i, 3, "20201");
    Torfresma t;
    Sessao trava(QStringLiteral("trava")), admin(QStringLiteral("admin"));
    const QString daEstacao = QStringLiteral("from pg_stat_activity where datname = current_database() and "
                                             "backend_type = 'client backend' and pid <> all(array[%1, %2, %3])")
                                  .arg(testdb::scalar("select pg_backend_pid()").toInt())
                                  .arg(trava.pid())
                                  .arg(admin.pid());
    const QString encerra = QStringLiteral("select count(pg_terminate_backend(pid, 10000)) ") + daEstacao;
    int n = 0;
    for (int volta = 0; volta < voltas; ++volta) {
        for (const auto &r : rodadas) {
            const QString caixa = leitura("000020201", QString::number(1000003701 + n++), "08", "15679");
            SCOPED_TRACE(QStringLiteral("%1, box %2").arg(QLatin1String(r.onde)).arg(n).toStdString());
            // Only the reading thread's session is the station's then: the labels are done.
            ASSERT_TRUE(labels::TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(30000)));
            if (r.trava) {
                trava.exec(QStringLiteral("begin"));
                trava.exec(QString::fromLatin1(r.trava));
                t.controlador.write(ParaAnsi(caixa));
                QTRY_VERIFY_WITH_TIMEOUT(
                    admin.numero(QStringLiteral("select count(*) ") + daEstacao + " and wait_event_type = 'Lock'") > 0,
                    20000);
                EXPECT_GT(admin.numero(encerra), 0);
                trava.exec(QStringLiteral("rollback"));
            } else {
                EXPECT_GT(admin.numero(encerra), 0);
                t.controlador.write(ParaAnsi(caixa));
            }
            const QStringList resposta = respostas(t.controlador, 1, 20000);
            ASSERT_EQ(resposta.size(), 1) << resposta.join(" | ").toStdString();
            confereLivro(caixa, resposta[0]);
            if (r.trava)
                EXPECT_NE(resposta[0], "200: Transação OK") << "the box was held when its session ended";
            else
                EXPECT_EQ(resposta[0], "200: Transação OK");
        }
    }
    ASSERT_TRUE(t.janela->running());
    const QString ultima = leitura("000020201", QString::number(1000003701 + n), "08", "15679");
    EXPECT_EQ(t.envia(ultima), "200: Transação OK");
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.lote_entrada le where not exists (select 1 from "
                             "trumo_pcp.producao_automatica pa where pa.id_lote_entrada = le.id_lote_entrada)")
                  .toInt(),
        0)
        << "no stock entry without its record";
    qunsetenv("TRUMO_DB_LOCK_TIMEOUT_MS");
}

// A lock held elsewhere holds neither the line nor the window. A box whose registration meets a
// row lock past the lock time-out is refused with ERROR_9999 and the cause, with its record and
// reply, and is registered when sent again once the lock is gone. With a table locked outright,
// the window's refresh gives up within the time-out (the grid keeps its rows, no dialog) and a box
// still gets its reply although its record cannot be written.
TEST(Ciclo, LocksHoldNeitherTheLineNorTheWindow)
{
    qputenv("TRUMO_DB_LOCK_TIMEOUT_MS", "250");
    db::Connections::applyTimeOuts(testdb::host());
    testdb::exec("insert into trumo_pcp.item_tabela_pcp_producao (id_item_tabela_pcp) values (2003) "
                 "on conflict do nothing");
    for (qint64 id = 1000003801; id <= 1000003803; ++id)
        novaPreEtiqueta(id, 3, "20201");
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Torfresma t;
    Sessao trava(QStringLiteral("trava"));
    ASSERT_EQ(t.envia(leitura("000020201", "1000003801", "08", "15679")), "200: Transação OK");

    const QString segunda = leitura("000020201", "1000003802", "08", "15679");
    trava.exec(QStringLiteral("begin"));
    trava.exec(QStringLiteral("select 1 from trumo_pcp.item_tabela_pcp_producao where id_item_tabela_pcp = 2003 "
                              "for update"));
    const QString recusa = t.envia(segunda);
    EXPECT_EQ(recusa, "400: ERROR_9999: Erro geral: canceling statement due to lock timeout");
    confereLivro(segunda, recusa);
    trava.exec(QStringLiteral("rollback"));
    EXPECT_EQ(t.envia(segunda), "200: Transação OK") << "the refused box, sent again";

    // A table the window reads, locked outright. A watchman ends the lock should the window hang.
    t.teste().btnatualizar()->click();
    const int linhas = t.teste().MainTable()->rowCount();
    ASSERT_GE(linhas, 3);
    trava.exec(QStringLiteral("begin"));
    trava.exec(QStringLiteral("lock table trumo_pcp.producao_automatica in access exclusive mode"));
    std::atomic<bool> pronto {false}, vigiaLiberou {false};
    std::thread vigia([&, pid = trava.pid()] {
        QDeadlineTimer prazo(60000);
        while (!pronto && !prazo.hasExpired())
            QThread::msleep(20);
        if (pronto)
            return;
        vigiaLiberou = true;
        QSqlDatabase db = testdb::open(testdb::name(), QStringLiteral("vigia"));
        QSqlQuery(db).exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        db.close();
    });
    t.teste().btnatualizar()->click();
    EXPECT_FALSE(vigiaLiberou) << "the window's refresh waited for the lock";
    EXPECT_EQ(t.teste().MainTable()->rowCount(), linhas) << "the grid keeps its rows";
    const QString terceira = leitura("000020201", "1000003803", "08", "15679");
    EXPECT_EQ(t.envia(terceira), "400: ERROR_9999: Erro geral: canceling statement due to lock timeout");
    EXPECT_FALSE(vigiaLiberou);
    pronto = true;
    vigia.join();
    trava.exec(QStringLiteral("rollback"));
    EXPECT_EQ(t.envia(terceira), "200: Transação OK");
    EXPECT_TRUE(t.janela->running());
    ui::Dialogs::setInstance(nullptr);
    // The labels' printer of the test workstation is away: those are the only dialogs.
    EXPECT_EQ(dialogos.shown.filter("impressora").size(), dialogos.shown.size())
        << dialogos.shown.join("\n").toStdString();
    qunsetenv("TRUMO_DB_LOCK_TIMEOUT_MS");
}

// Round after round of the station's sessions ended while its controller sends boxes back to back,
// each round somewhere else in a box (opening a session, setting it up, inside the box, between
// boxes): the reading thread goes on through every one, every box gets one reply that matches
// its ledger, and the line still registers boxes afterwards.
TEST(Ciclo, RoundsOfLostSessionsNeverStopTheLine)
{
    Impressora impressora;
    const int caixas = 150;
    for (int i = 0; i <= caixas; ++i)
        novaPreEtiqueta(1000006001 + i, 3, "20201");
    Torfresma t;
    const QString encerra
        = QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where datname = "
                         "current_database() and backend_type = 'client backend' and pid <> %1 and pid <> "
                         "pg_backend_pid()")
              .arg(testdb::scalar("select pg_backend_pid()").toInt());
    std::atomic<int> enviadas {0}, rodadas {0};
    std::atomic<bool> fim {false};
    std::thread carrasco([&] {
        {
            QSqlDatabase db = testdb::open(testdb::name(), QStringLiteral("carrasco"));
            // Rounds at random moments while boxes come: inside a box, while a session is being
            // opened or set up, between boxes.
            while (!fim) {
                if (enviadas.load() > 0) {
                    QSqlQuery(db).exec(encerra);
                    ++rodadas;
                }
                QThread::usleep(QRandomGenerator::global()->bounded(25000));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("carrasco"));
    });
    const auto para = [&] {
        if (!fim.exchange(true))
            carrasco.join();
    };
    const auto guarda = qScopeGuard(para);
    int registradas = 0;
    for (int i = 0; i < caixas; ++i) {
        const QString caixa = leitura("000020201", QString::number(1000006001 + i), "08", "15679");
        ++enviadas;
        const QString resposta = t.envia(caixa, 30000);
        ASSERT_FALSE(resposta.isEmpty()) << "box " << i << " got no reply after " << rodadas << " rounds";
        // Registered once with its "200", or refused and not registered; a refusal's record is
        // missing only when no session could be had for it (the database counts as away then).
        const auto contagem = [&](const QString &mensagem) {
            return testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.producao_automatica pa where "
                                                 "pa.string_plc = '%1' and pa.mensagem_erro like '%2'")
                                      .arg(caixa, mensagem))
                .toInt();
        };
        if (resposta == QStringLiteral("200: Transação OK")) {
            EXPECT_EQ(contagem("Gerado Lote Entrada"), 1) << caixa.toStdString();
            ++registradas;
        } else {
            EXPECT_TRUE(resposta.startsWith("400: ERROR_9999: Erro geral: ")) << resposta.toStdString();
            EXPECT_EQ(contagem("Gerado Lote Entrada"), 0) << caixa.toStdString();
            EXPECT_LE(contagem("ERROR_9999%"), 1) << caixa.toStdString();
        }
    }
    para();
    RecordProperty("rodadas", rodadas.load());
    RecordProperty("registradas", registradas);
    ASSERT_TRUE(t.janela->running());
    // Once the sessions are left alone, the line registers again (the station may still be waiting
    // out a pause before it tries the database again).
    const QString depois = leitura("000020201", QString::number(1000006001 + caixas), "08", "15679");
    QString resposta;
    for (QDeadlineTimer prazo(30000); resposta != QStringLiteral("200: Transação OK") && !prazo.hasExpired();) {
        const QString anterior = resposta;
        resposta = t.envia(depois, 30000);
        ASSERT_FALSE(resposta.isEmpty()) << "after " << anterior.toStdString();
    }
    EXPECT_EQ(resposta, "200: Transação OK");
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.producao_automatica where mensagem_erro like "
                             "'ERROR_9999%' and string_plc is null")
                  .toInt(),
        0)
        << "no exception record: the thread never stopped";
}
