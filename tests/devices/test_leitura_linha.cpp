// Controller messages as reading strings, the station's controller server (who may connect, how
// many, where replies go, closing, garbage) and the controller client's framing, on loopback.
#include "ControllerClient.h"
#include "ControllerServer.h"
#include "Errors.h"
#include "LeituraLinha.h"
#include "MessageFramer.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Checks the text conversions of a reading first, as plain calls compared with expected strings,
// then the controller link over real loopback sockets. In the server tests a ControllerServer
// accepts QTcpSocket peers and puts each framed message in a MessageQueue with the number of its
// connection, which the test hands back to reply(). The last test swaps the roles: a
// ControllerClient connects to a plain QTcpServer. Both ends live in the test's thread, so waits
// for the server or client go through qWaitFor, a spy or mensagens, which run the event loop that
// accepts connections and reads data.
TEST(LeituraLinha, NumbersInTheRegionalForm)
{
    EXPECT_EQ(CompletaZeros("1234", 9), "000001234");
    EXPECT_EQ(CompletaZeros("1234567890", 9), "1234567890");
    EXPECT_EQ(CompletaZeros("", 3), "000");

    // A dot is a group mark and a comma the decimal mark, so "1.234" is 1234 and "1.234,5" is
    // 1234.5. Unreadable text, the empty string included, gives the caller's default, here -1.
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
    // The flag alone tells a failure. It is still true when "103a50" is read, so the call has to
    // clear it, and the digits before the letter are not accepted as a number.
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
    // The fields lie at fixed columns: 3 to 9 hold idAlfa, 11 to 16 the product code, 17 to 19 the
    // complement, and the weight starts at 21. Columns 1, 2, 10 and 20 go into none of the fields
    // checked here.
    const MensagemAplipack m = MensagemAplipack::le(msg);
    EXPECT_EQ(m.idAlfa, "P200101");
    EXPECT_EQ(m.codigoProduto, "001234");
    EXPECT_EQ(m.complemento, "012");
    EXPECT_EQ(m.peso, "12.34");
    const QString gramas = PesoAplipackEmGramas(m.peso);
    EXPECT_EQ(gramas, "12340");
    // The code 001234 is padded to nine digits, then come 1000002101, "R1", the complement 012,
    // "%", and the grams closed by "g".
    EXPECT_EQ(ComporLeituraAplipack(m, "1000002101", gramas), "0000012341000002101R1012%12340g");

    EXPECT_THROW(PesoAplipackEmGramas("12a34"), trumo::Error);
    EXPECT_THROW(PesoAplipackEmGramas(""), trumo::Error);
    // Starts as a copy of the valid message, so the letter in the product code is the only thing
    // that can make the composition throw.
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
    // An empty error text gives the 200 reply, any text here a 400 one. The literal is cut after
    // \xf3 because "d" is a hex digit and would be read as part of the escape.
    EXPECT_EQ(RespostaTorfresma("ERROR_0004: Código não gerado"),
        QByteArray("400: ERROR_0004: C\xf3"
                   "digo n\xe3o gerado"));
    EXPECT_EQ(DeAnsi(QByteArray("Transa\xe7\xe3o")), "Transação");
}

namespace {
// True means only that the system completed the TCP handshake. The server may not have looked at
// the peer yet, so a connection it is about to refuse also passes here.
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
    // The spy has to exist before the first peer connects, since it records only signals emitted
    // after its creation.
    QSignalSpy refused(&server, &ControllerServer::refused);

    server.setAllowedHost("127.0.0.2");
    QTcpSocket intruso;
    ASSERT_TRUE(connectTo(intruso, server.serverPort()));
    ASSERT_TRUE(refused.wait(5000));
    EXPECT_EQ(refused.first().first().toString(), "127.0.0.1");
    // The state is tested first because waitForDisconnected returns false on a socket that is
    // already unconnected.
    EXPECT_TRUE(intruso.state() == QAbstractSocket::UnconnectedState || intruso.waitForDisconnected(5000));
    EXPECT_EQ(server.clientCount(), 0);

    QTcpSocket deNovo;
    ASSERT_TRUE(connectTo(deNovo, server.serverPort()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deNovo.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(refused.count(), 1) << "each peer is reported once";

    // The allowed host changes while the server listens. Each round waits for the count to fall
    // back to 0, so that the 1 of the next round can only be its own connection.
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        server.setAllowedHost(host);
        QTcpSocket controlador;
        ASSERT_TRUE(connectTo(controlador, server.serverPort())) << host.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 1; }, 5000))
            << ::testing::PrintToString(server.clientCount());
        controlador.disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 0; }, 5000))
            << ::testing::PrintToString(server.clientCount());
    }
    EXPECT_EQ(refused.count(), 1);

    // No host, or one that does not resolve: nobody, not anybody.
    for (const QString &host : {QString(), QStringLiteral("  "), QStringLiteral("nao-existe.invalid")}) {
        // Blanks count as no host, and names under the reserved .invalid domain do not resolve.
        server.setAllowedHost(host);
        QTcpSocket qualquer;
        ASSERT_TRUE(connectTo(qualquer, server.serverPort()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return qualquer.state() == QAbstractSocket::UnconnectedState; }, 5000))
            << host.toStdString();
        EXPECT_EQ(server.clientCount(), 0);
    }
    // One refusal from the first host setting plus one for each of the three settings in the loop
    // makes 4.
    EXPECT_EQ(refused.count(), 4) << "a new host reports its refusals afresh";
}

// Whole messages of one connection, taken from the queue with a deadline.
QStringList mensagens(MessageQueue &fila, int quantas, quint64 *conexao = nullptr)
{
    QStringList out;
    QDeadlineTimer prazo(5000);
    // Ends with enough messages or after five seconds, so a missing message shows up as a shorter
    // list instead of a hang.
    while (out.size() < quantas && !prazo.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Empties the queue each time, so the list can be longer than asked for; an unexpected
        // extra message then fails the comparison. The number handed out is that of the last
        // message taken.
        while (auto m = fila.take()) {
            out << m->text;
            if (conexao)
                *conexao = m->connection;
        }
    }
    return out;
}

// Past the limit new connections are refused; the established ones, the controller waiting for
// its reply among them, stay.
TEST(ControllerServer, PastTheLimitNewConnectionsAreRefusedAndNoneIsDropped)
{
    // Declared before the server, which is given its address, so that it is destroyed after it.
    MessageQueue fila;
    ControllerServer server;
    server.setQueue(&fila);
    server.setAllowedHost("127.0.0.1");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy cheio(&server, &ControllerServer::full);
    QTcpSocket controlador;
    ASSERT_TRUE(connectTo(controlador, server.serverPort()));
    controlador.write("caixa\r\n");
    quint64 conexao = 0;
    ASSERT_EQ(mensagens(fila, 1, &conexao), QStringList({"caixa"}));

    std::vector<std::unique_ptr<QTcpSocket>> outras;
    // With the controller already connected this makes kMaxConnections + 4 peers, hence four
    // refusals.
    for (int i = 0; i < ControllerServer::kMaxConnections + 3; ++i) {
        outras.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectTo(*outras.back(), server.serverPort()));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return cheio.count() == 4; }, 5000)) << cheio.count();
    EXPECT_EQ(server.clientCount(), ControllerServer::kMaxConnections);
    EXPECT_TRUE(server.reply(conexao, "200"));
    ASSERT_TRUE(controlador.waitForReadyRead(5000));
    EXPECT_EQ(controlador.readAll(), "200");
    int fechadas = 0;
    // The || binds tighter than the ?:, so a socket counts as 1 if it is already closed or closes
    // within 200 ms. Those still open use up the whole wait.
    for (auto &s : outras)
        fechadas += s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(200) ? 1 : 0;
    EXPECT_EQ(fechadas, 4) << "the newest were closed, not the established";
}

TEST(ControllerServer, RepliesGoBackOnTheConnectionTheMessageCameFrom)
{
    MessageQueue fila;
    ControllerServer server;
    server.setQueue(&fila);
    server.setAllowedHost("127.0.0.1");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket ocioso, controlador;
    ASSERT_TRUE(connectTo(ocioso, server.serverPort()));
    // Waiting for the count of 1 fixes the order: the idle socket is the server's first connection
    // before the controller arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 1; }, 5000))
        << ::testing::PrintToString(server.clientCount());
    ASSERT_TRUE(connectTo(controlador, server.serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 2; }, 5000))
        << ::testing::PrintToString(server.clientCount());

    // Two boxes in one write, a third split over two writes.
    controlador.write("0000202011000003101R1008%15679g0000202011000003102R1008%15823g00002020110000");
    controlador.flush();
    quint64 conexao = 0;
    // Only two messages may come out. The 14 characters "00002020110000" have no closing "g" and
    // must be kept until the next write adds "03103R1008%15882g".
    EXPECT_EQ(mensagens(fila, 2, &conexao),
        QStringList({"0000202011000003101R1008%15679g", "0000202011000003102R1008%15823g"}));
    controlador.write("03103R1008%15882g");
    EXPECT_EQ(mensagens(fila, 1), QStringList({"0000202011000003103R1008%15882g"}));

    EXPECT_TRUE(server.reply(conexao, "200"));
    ASSERT_TRUE(controlador.waitForReadyRead(5000));
    EXPECT_EQ(controlador.readAll(), "200");
    // Runs the event loop for a moment, so that a reply sent to the wrong socket would have time
    // to arrive and be counted.
    QTest::qWait(50);
    EXPECT_EQ(ocioso.bytesAvailable(), 0) << "an idle first connection never takes another's reply";

    controlador.disconnectFromHost();
    // The server must have noticed the disconnection before the next reply; until then the
    // connection number could still be valid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 1; }, 5000))
        << ::testing::PrintToString(server.clientCount());
    EXPECT_FALSE(server.reply(conexao, "400")) << "a vanished sender's reply is not given to another connection";
    QTest::qWait(50);
    EXPECT_EQ(ocioso.bytesAvailable(), 0);
}

TEST(ControllerServer, ClosingWritesThePendingRepliesFirst)
{
    MessageQueue fila;
    ControllerServer server;
    server.setQueue(&fila);
    server.setAllowedHost("127.0.0.1");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket controlador;
    ASSERT_TRUE(connectTo(controlador, server.serverPort()));
    controlador.write("caixa\r\n");
    quint64 conexao = 0;
    ASSERT_EQ(mensagens(fila, 1, &conexao), QStringList({"caixa"}));

    const QByteArray grande(256 * 1024, 'x'); // more than one write of the socket
    EXPECT_TRUE(server.reply(conexao, grande));
    server.closeAll();
    EXPECT_FALSE(server.isListening());
    QByteArray recebido;
    QDeadlineTimer prazo(10000);
    // Reads until the server's close arrives. The short waits let the ten-second deadline be
    // checked, and the read after the loop takes what came together with the close.
    while (controlador.state() == QAbstractSocket::ConnectedState && !prazo.hasExpired()) {
        controlador.waitForReadyRead(100);
        recebido += controlador.readAll();
    }
    recebido += controlador.readAll();
    EXPECT_EQ(recebido.size(), grande.size());
    EXPECT_EQ(controlador.state(), QAbstractSocket::UnconnectedState);
}

TEST(ControllerServer, GarbageWithoutAnEndIsDroppedAndTheConnectionKept)
{
    MessageQueue fila;
    ControllerServer server;
    server.setQueue(&fila);
    server.setAllowedHost("127.0.0.1");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket controlador;
    ASSERT_TRUE(connectTo(controlador, server.serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 1; }, 5000))
        << ::testing::PrintToString(server.clientCount());
    // The digits exceed the framer's limit without any end. The line feed sent next closes off
    // what is left of them, so the good message starts clean and is the only one delivered.
    controlador.write(QByteArray(MessageFramer::kLimit + 100, '9'));
    controlador.write("\n0000202011000003101R1008%15679g");
    EXPECT_EQ(mensagens(fila, 1), QStringList({"0000202011000003101R1008%15679g"}));
    EXPECT_EQ(server.clientCount(), 1);
}

TEST(ControllerClient, FramesAplipackMessagesAndKeepsEveryOne)
{
    MessageQueue fila;
    QTcpServer controlador;
    ASSERT_TRUE(controlador.listen(QHostAddress::LocalHost, 0));
    ControllerClient cliente;
    cliente.setQueue(&fila);
    cliente.connectTo(QStringLiteral("127.0.0.1"), controlador.serverPort());
    ASSERT_TRUE(controlador.waitForNewConnection(5000));
    // The socket belongs to the QTcpServer that returned it and is deleted with it, so the test
    // must not delete it.
    QTcpSocket *s = controlador.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(cliente.isConnected(), 5000);
    // Messages with line ends, one longer than its fields, and one without an end that the
    // controller's silence ends.
    s->write("00P300103 020201012 20.00\r\n00 NO LEIDO 0000000 00.00 ilegivel\r\n00P300104 020201012 20.01\r\n");
    s->write("00P300105 020201012 20.02");
    s->flush();
    // The fourth message has no line end, so this wait also covers the silence after which the
    // client delivers it. The "NO LEIDO" message is queued like the others, with its extra text.
    EXPECT_EQ(mensagens(fila, 4),
        QStringList({"00P300103 020201012 20.00", "00 NO LEIDO 0000000 00.00 ilegivel", "00P300104 020201012 20.01",
            "00P300105 020201012 20.02"}));
    cliente.stop();
    EXPECT_FALSE(cliente.isConnected());
}
