#include "ControllerServer.h"
#include "Errors.h"
#include "LeituraLinha.h"
#include "Rotinas.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

TEST(LeituraLinha, NumbersInTheRegionalForm)
{
    EXPECT_EQ(CompletaZeros("1234", 9), "000001234");
    EXPECT_EQ(CompletaZeros("1234567890", 9), "1234567890");
    EXPECT_EQ(CompletaZeros("", 3), "000");

    struct Caso
    {
        QString texto;
        double valor;
    };
    const Caso reais[]
        = {{"1.234", 1234}, {"1.234,5", 1234.5}, {"0000004711", 4711}, {"12,5", 12.5}, {"abc", -1}, {"", -1}};
    for (const Caso &c : reais)
        EXPECT_EQ(TextoParaReal(c.texto, -1), c.valor) << c.texto.toStdString();

    EXPECT_EQ(NumeroRegional(12.345), "12,345");
    EXPECT_EQ(NumeroRegional(12.34 * 1000), "12340");
    EXPECT_EQ(NumeroRegional(12345.6), "12345,6");
    bool ok = false;
    EXPECT_EQ(LeNumeroRegional("10350", &ok), 10350);
    EXPECT_TRUE(ok);
    LeNumeroRegional("103a50", &ok);
    EXPECT_FALSE(ok);
    LeNumeroRegional("1.035", &ok);
    EXPECT_FALSE(ok) << "group marks are not part of a reading";
    EXPECT_EQ(trumo::TrimPadrao(QString("\x02  abc \r\n")), "abc");
}

TEST(LeituraLinha, AplipackMessageBecomesAReadingString)
{
    //                     1234567890123456789012345
    const QString msg = "XXP200101Y001234012Z12.34";
    const MensagemAplipack m = MensagemAplipack::le(msg);
    EXPECT_EQ(m.idAlfa, "P200101");
    EXPECT_EQ(m.codigoProduto, "001234");
    EXPECT_EQ(m.complemento, "012");
    EXPECT_EQ(m.peso, "12.34");
    const QString gramas = PesoAplipackEmGramas(m.peso);
    EXPECT_EQ(gramas, "12340");
    EXPECT_EQ(ComporLeituraAplipack(m, "1000002101", gramas), "0000012341000002101R1012%12340g");

    EXPECT_THROW(PesoAplipackEmGramas("12a34"), trumo::Error);
    EXPECT_THROW(PesoAplipackEmGramas(""), trumo::Error);
    MensagemAplipack semCodigo = m;
    semCodigo.codigoProduto = "00A234";
    EXPECT_THROW(ComporLeituraAplipack(semCodigo, "1", gramas), trumo::Error);
    EXPECT_TRUE(MensagemAplipack::naoLeido("01 NO LEIDO 0000"));
    EXPECT_FALSE(MensagemAplipack::naoLeido(msg));
    EXPECT_EQ(MensagemAplipack::le("curta").peso, "");
}

TEST(LeituraLinha, TorfresmaRepliesInWindows1252WithoutTerminator)
{
    EXPECT_EQ(RespostaTorfresma(""), QByteArray("200: Transa\xe7\xe3o OK"));
    EXPECT_EQ(RespostaTorfresma("ERROR_0004: Código não gerado"),
        QByteArray("400: ERROR_0004: C\xf3"
                   "digo n\xe3o gerado"));
    EXPECT_EQ(DeAnsi(QByteArray("Transa\xe7\xe3o")), "Transação");
}

namespace {
bool connectTo(QTcpSocket &s, quint16 port)
{
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(5000);
}
} // namespace

TEST(ControllerServer, OnlyTheConfiguredHostMayConnect)
{
    ControllerServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy refused(&server, &ControllerServer::refused);

    server.setAllowedHost("127.0.0.2");
    QTcpSocket intruso;
    ASSERT_TRUE(connectTo(intruso, server.serverPort()));
    ASSERT_TRUE(refused.wait(5000));
    EXPECT_EQ(refused.first().first().toString(), "127.0.0.1");
    EXPECT_TRUE(intruso.state() == QAbstractSocket::UnconnectedState || intruso.waitForDisconnected(5000));
    EXPECT_EQ(server.clientCount(), 0);

    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QString()}) {
        server.setAllowedHost(host);
        QTcpSocket controlador;
        ASSERT_TRUE(connectTo(controlador, server.serverPort())) << host.toStdString();
        QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, 5000);
        controlador.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 0, 5000);
    }
    EXPECT_EQ(refused.count(), 1);
}

TEST(ControllerServer, RepliesGoToTheFirstConnectedClient)
{
    ControllerServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy received(&server, &ControllerServer::received);
    QTcpSocket primeiro, segundo;
    ASSERT_TRUE(connectTo(primeiro, server.serverPort()));
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, 5000);
    ASSERT_TRUE(connectTo(segundo, server.serverPort()));
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 2, 5000);

    segundo.write("mensagem");
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toByteArray(), "mensagem");

    EXPECT_TRUE(server.sendToFirstClient("200"));
    ASSERT_TRUE(primeiro.waitForReadyRead(5000));
    EXPECT_EQ(primeiro.readAll(), "200");
    EXPECT_EQ(segundo.bytesAvailable(), 0);

    primeiro.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, 5000);
    EXPECT_TRUE(server.sendToFirstClient("400"));
    ASSERT_TRUE(segundo.waitForReadyRead(5000));
    EXPECT_EQ(segundo.readAll(), "400");

    server.closeAll();
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(server.sendToFirstClient("x"));
}
