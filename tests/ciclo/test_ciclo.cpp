// The production cycle end to end: the station window on the demo plant with a running reading
// thread, and the line controller played by a real socket on loopback.
#include "Dialogs.h"
#include "LeituraLinha.h"
#include "ProducaoAutomatizada.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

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
        janela->cbMonitorar->click();
        janela->DBLookupComboBox1->setCurrentIndex(janela->DBLookupComboBox1->findData(3));
        janela->btnInicio->click();
        controlador.connectToHost(QHostAddress::LocalHost, porta);
        if (!controlador.waitForConnected(5000))
            throw std::runtime_error("controller could not connect");
        QDeadlineTimer prazo(5000);
        while (janela->ssServerAutomatizacao->clientCount() == 0 && !prazo.hasExpired())
            QTest::qWait(20);
        if (janela->ssServerAutomatizacao->clientCount() == 0)
            throw std::runtime_error("the station did not take the controller");
    }
    ~Torfresma()
    {
        if (janela->running())
            janela->btnInicio->click();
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

    quint16 porta = 0;
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    QTcpSocket controlador;
};

QString leitura(const QString &produto, const QString &serial, const QString &pecas, const QString &gramas)
{
    return produto + serial + QStringLiteral("R10") + pecas + QStringLiteral("%") + gramas + QStringLiteral("g");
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
    EXPECT_TRUE(coluna("nome_terminal").toString() == t.janela->edtestacao->text());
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

TEST(Ciclo, AProductCodeThatIsNotANumberStopsTheStationWithARecord)
{
    Torfresma t;
    const int antes = registros();
    EXPECT_EQ(t.envia("00002A201" + QStringLiteral("1000003101R1008%15000g"), 1500), "") << "no reply";
    QTRY_VERIFY_WITH_TIMEOUT(!t.janela->running(), 5000);
    EXPECT_TRUE(t.janela->vErroThread);
    EXPECT_EQ(t.janela->edtprogresso->text(), "Parado");
    EXPECT_EQ(registros(), antes + 1);
    EXPECT_EQ(testdb::scalar(
                  "select string_plc from trumo_pcp.producao_automatica order by id_producao_automatica desc limit 1")
                  .toString(),
        "00002A2011000003101R1008%15000g");
    QTRY_VERIFY_WITH_TIMEOUT(!ThreadLeitura, 5000);
    EXPECT_FALSE(t.janela->ssServerAutomatizacao->isListening()) << "devices released";
}

TEST(Ciclo, StopWhileWaitingEndsTheThreadWritesTheLogAndNoRecord)
{
    Torfresma t;
    QTRY_COMPARE_WITH_TIMEOUT(t.janela->edtprogresso->text(), QString("ERP Disponível - Aguardando..."), 5000);
    QPointer<TThreadLeitura> thread = ThreadLeitura;
    QString arquivoLog;
    QObject::connect(
        thread, &QThread::finished, thread, [&] { arquivoLog = thread->arquivoLog(); }, Qt::DirectConnection);
    const int antes = registros();
    t.janela->btnInicio->click();
    QTRY_VERIFY_WITH_TIMEOUT(!thread, 5000);
    EXPECT_EQ(registros(), antes);
    EXPECT_FALSE(t.janela->ssServerAutomatizacao->isListening());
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
    janela->show();
    QApplication::processEvents();
    janela->DBLookupComboBox1->setCurrentIndex(janela->DBLookupComboBox1->findData(2));
    janela->btnInicio->click();
    ASSERT_TRUE(controlador.waitForNewConnection(5000));
    QTcpSocket *estacao = controlador.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(
        janela->edtprogresso->text(), QString("ERP Disponível - Aguardando Retorno Server Aplipack..."), 5000);

    const auto envia = [&](const QString &m) {
        const int antes = registros();
        estacao->write(m.toLatin1());
        estacao->flush();
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(registros() > antes, 5000);
    };
    //                   1234567890123456789012345
    const QString boa = "00P200101 010102010 18.45";
    envia(boa);
    EXPECT_EQ(ultimaMensagem(), "Gerado Lote Entrada");
    EXPECT_EQ(registro("string_plc", 1000002101).toString(), "0000101021000002101R1010%18450g");

    const int depois = registros();
    estacao->write(boa.toLatin1());
    QTest::qWait(600);
    EXPECT_EQ(registros(), depois) << "a repeated message is the same box";

    const QString naoLido = "00 NO LEIDO 0000000 00.00";
    envia(naoLido);
    EXPECT_EQ(ultimaMensagem(), "ERROR_0023: Não leitura de pré-etiqueta na Aplipack");
    EXPECT_EQ(testdb::scalar(
                  "select string_plc from trumo_pcp.producao_automatica order by id_producao_automatica desc limit 1")
                  .toString(),
        naoLido);

    envia("00P299999 010102010 18.45");
    EXPECT_EQ(ultimaMensagem(), "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");

    janela->btnInicio->click();
    QTRY_VERIFY_WITH_TIMEOUT(!ThreadLeitura, 5000);
}
