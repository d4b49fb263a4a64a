// The tag library itself, called through its C interface against the line's PLC.
#include "SimuladorPlc.h"
#include "wtclient.h"

#include <QDateTime>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

constexpr auto kCaixa = "0000202021000004101C1014%23150g";

std::string ultimoErro()
{
    char texto[512];
    GetOPCLastError(texto, sizeof texto);
    return texto;
}

struct Leitura
{
    int r = -1;
    std::string valor;
    int qualidade = 0;
    int64_t tempo = 0;
};

Leitura le(int conexao, int grupo, int item)
{
    Leitura l;
    char valor[16];
    l.r = ReadOPCItem(conexao, grupo, item, valor, sizeof valor, &l.tempo, &l.qualidade);
    l.valor = valor;
    return l;
}

quint16 portaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// A connection with its group, closed at the end.
struct Conexao
{
    explicit Conexao(const QString &servidor)
    {
        handle = ConnectOPC("", servidor.toLatin1().constData(), -1);
        int32_t taxa = 0;
        float banda = 0;
        grupo = AddOPCGroup(handle, "", &taxa, &banda);
    }
    ~Conexao() { DisconnectOPC(handle); }
    int item(const char *nome) { return AddOPCItem(handle, grupo, nome); }

    int32_t handle;
    int32_t grupo;
};

} // namespace

TEST(WtClient, ListsReadsAndWritesTheRegistersOfTheServer)
{
    SimuladorPlc plc(SimuladorPlc::opcoes(), kCaixa);
    Conexao c(plc.nome());
    ASSERT_GT(c.handle, 0) << ultimoErro();
    ASSERT_GT(c.grupo, 0);

    // The PLC serves registers 0 to 231: the run from address 0.
    EXPECT_EQ(NumberOfOPCItems(c.handle), 232);
    char nome[8];
    EXPECT_EQ(GetOPCItemName(c.handle, 0, nome, sizeof nome), 1);
    EXPECT_STREQ(nome, "0");
    EXPECT_EQ(GetOPCItemName(c.handle, 231, nome, sizeof nome), 3);
    EXPECT_STREQ(nome, "231");
    EXPECT_EQ(GetOPCItemName(c.handle, 232, nome, sizeof nome), -1);
    EXPECT_EQ(GetOPCItemName(c.handle, 231, nome, 3), -1); // no room for the NUL

    const int flagPlc = c.item("100");
    const int flagEstacao = c.item(" 101 ");
    const int primeiro = c.item("200[0]");
    const int ultimo = c.item("200 [ 31 ]");
    ASSERT_GT(flagPlc, 0) << ultimoErro();
    ASSERT_GT(flagEstacao, 0);
    ASSERT_GT(primeiro, 0);
    ASSERT_GT(ultimo, 0);
    EXPECT_NE(flagPlc, flagEstacao);

    // Nothing shown yet: a plain register reads its 0, a character register reads empty.
    EXPECT_EQ(le(c.handle, c.grupo, flagPlc).valor, "0");
    const Leitura vazio = le(c.handle, c.grupo, primeiro);
    EXPECT_EQ(vazio.r, 0);
    EXPECT_EQ(vazio.valor, "");
    EXPECT_EQ(vazio.qualidade, WTCLIENT_QUALITY_GOOD);

    // The station says it is ready; the PLC shows its box.
    ASSERT_EQ(WriteOPCItem(c.handle, c.grupo, flagEstacao, "1", 0), 0) << ultimoErro();
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.registerValue(100) == 1; }));
    EXPECT_EQ(le(c.handle, c.grupo, flagPlc).valor, "1");
    const Leitura primeiraLetra = le(c.handle, c.grupo, primeiro);
    EXPECT_EQ(primeiraLetra.valor, "48");
    EXPECT_EQ(le(c.handle, c.grupo, ultimo).valor, ""); // the string has 31 characters

    // The read's time, as an OLE date of local time, is now.
    double data = 0;
    ASSERT_EQ(ConvertFileTimeToVBDate(primeiraLetra.tempo, &data), 0);
    const QDateTime agora = QDateTime::currentDateTime();
    const double esperado = QDate(1899, 12, 30).daysTo(agora.date()) + agora.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(data, esperado, 5.0 / 86400);
    EXPECT_EQ(ConvertFileTimeToVBDate(primeiraLetra.tempo, nullptr), -1);

    // Values: decimal text only; the PLC keeps its own registers.
    EXPECT_EQ(WriteOPCItem(c.handle, c.grupo, flagEstacao, "0", 0), 0);
    EXPECT_EQ(plc.registro(101), 0);
    EXPECT_EQ(WriteOPCItem(c.handle, c.grupo, flagEstacao, "-1", 0), 0);
    EXPECT_EQ(plc.registro(101), 65535);
    for (const char *recusado : {"", "abc", "1.5", "65536", "-32769", "1 2", "+1"}) {
        EXPECT_EQ(WriteOPCItem(c.handle, c.grupo, flagEstacao, recusado, 0), -1) << recusado;
        EXPECT_EQ(plc.registro(101), 65535) << recusado;
    }
    EXPECT_EQ(WriteOPCItem(c.handle, c.grupo, flagPlc, "0", 0), -1);
    EXPECT_NE(ultimoErro().find("Illegal data address"), std::string::npos) << ultimoErro();

    // Item names: an address, or an address and an index, within the registers served.
    for (const char *nome : {"", "abc", "-1", "65536", "200[", "200[x]", "200[1", "[3]", "65535[1]", "232", "1000"})
        EXPECT_EQ(c.item(nome), -1) << nome;
    EXPECT_EQ(AddOPCItem(c.handle, c.grupo + 1000, "100"), -1);

    // A removed item, a removed group, a closed connection are gone.
    EXPECT_EQ(RemoveOPCItem(c.handle, c.grupo, ultimo), 0);
    EXPECT_EQ(le(c.handle, c.grupo, ultimo).r, -1);
    EXPECT_EQ(RemoveOPCItem(c.handle, c.grupo, ultimo), -1);
    EXPECT_EQ(RemoveOPCGroup(c.handle, c.grupo), 0);
    EXPECT_EQ(le(c.handle, c.grupo, primeiro).r, -1);
    EXPECT_EQ(DisconnectOPC(c.handle), 0);
    EXPECT_EQ(NumberOfOPCItems(c.handle), -1);
    EXPECT_EQ(DisconnectOPC(c.handle), -1);
}

TEST(WtClient, LettersInACharacterRegisterReadAsThemselves)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.lettersEvery = 1;
    SimuladorPlc plc(o, kCaixa);
    Conexao c(plc.nome());
    const int estacao = c.item("101");
    const int primeiro = c.item("200[0]");
    const int segundo = c.item("200[1]");
    ASSERT_EQ(WriteOPCItem(c.handle, c.grupo, estacao, "1", 0), 0);
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.registerValue(100) == 1; }));
    EXPECT_EQ(le(c.handle, c.grupo, primeiro).valor, "A");
    EXPECT_EQ(le(c.handle, c.grupo, segundo).valor, "48");
}

// A caller tells a server that may answer later from a name that never will by the kind of the
// failure, not by its text.
TEST(WtClient, AnUnreachableOrMisnamedServerGivesMinusOneAndSaysWhichKind)
{
    const QByteArray fechada = QByteArray("127.0.0.1:") + QByteArray::number(portaFechada());
    EXPECT_EQ(ConnectOPC("", fechada.constData(), -1), -1);
    EXPECT_NE(ultimoErro().find("127.0.0.1"), std::string::npos) << ultimoErro();
    EXPECT_EQ(GetOPCLastErrorKind(), WTCLIENT_ERROR_UNREACHABLE) << ultimoErro();
    // A documentation address nobody answers at: no reply in time, or no route to it.
    EXPECT_EQ(ConnectOPC("", "192.0.2.1:502", -1), -1);
    EXPECT_EQ(GetOPCLastErrorKind(), WTCLIENT_ERROR_UNREACHABLE) << ultimoErro();

    for (const char *nome : {"", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:x", "::1:502", "[::1"}) {
        EXPECT_EQ(ConnectOPC("", nome, -1), -1) << nome;
        EXPECT_EQ(GetOPCLastErrorKind(), WTCLIENT_ERROR_INVALID) << nome << ": " << ultimoErro();
    }
    EXPECT_EQ(ConnectOPC("", nullptr, -1), -1);
    EXPECT_EQ(GetOPCLastErrorKind(), WTCLIENT_ERROR_INVALID);
    // Nothing works on a connection that does not exist.
    EXPECT_EQ(AddOPCGroup(-1, "", nullptr, nullptr), -1);
    EXPECT_EQ(NumberOfOPCItems(-1), -1);
    EXPECT_EQ(AddOPCItem(-1, 1, "100"), -1);
    EXPECT_EQ(le(-1, 1, 1).r, -1);
    EXPECT_EQ(le(-1, 1, 1).qualidade, WTCLIENT_QUALITY_COMM_FAILURE);
    EXPECT_EQ(GetOPCLastErrorKind(), WTCLIENT_ERROR_INVALID);
}

TEST(WtClient, ADroppedServerFailsTheCallAndEveryLaterOneUntilConnectedAgain)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.dropEvery = 1;
    SimuladorPlc plc(o, kCaixa);
    Conexao c(plc.nome());
    const int estacao = c.item("101");
    const int antes = c.item("200[15]");
    const int meio = c.item("200[16]");
    ASSERT_EQ(WriteOPCItem(c.handle, c.grupo, estacao, "1", 0), 0);
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.registerValue(100) == 1; }));
    EXPECT_EQ(le(c.handle, c.grupo, antes).valor, "52");
    // Known at once, not after a time-out: the error says which.
    const Leitura caiu = le(c.handle, c.grupo, meio);
    EXPECT_EQ(caiu.r, -1);
    EXPECT_EQ(caiu.valor, "");
    EXPECT_NE(ultimoErro().find("connection lost"), std::string::npos) << ultimoErro();
    EXPECT_EQ(GetOPCLastErrorKind(), WTCLIENT_ERROR_UNREACHABLE);
    // The server is still there, but the library does not reconnect by itself.
    EXPECT_EQ(le(c.handle, c.grupo, antes).r, -1);
    EXPECT_EQ(WriteOPCItem(c.handle, c.grupo, estacao, "1", 0), -1);

    Conexao outra(plc.nome());
    const int meio2 = outra.item("200[16]");
    EXPECT_EQ(le(outra.handle, outra.grupo, meio2).valor, "49");
}

TEST(WtClient, ASlowServerTimesOutAndALateReplyIsNeverTakenForAnother)
{
    SimuladorPlc plc(SimuladorPlc::opcoes(), "ABCD");
    Conexao c(plc.nome());
    const int estacao = c.item("101");
    int letra[4];
    for (int i = 0; i < 4; ++i)
        letra[i] = c.item(QStringLiteral("200[%1]").arg(i).toLatin1().constData());
    ASSERT_EQ(WriteOPCItem(c.handle, c.grupo, estacao, "1", 0), 0);
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.registerValue(100) == 1; }));

    // The reply comes after the library's time-out: the read gives up rather than wait for it.
    plc.no([&] { plc.servidor().setSlowMs(1500); });
    EXPECT_EQ(le(c.handle, c.grupo, letra[0]).r, -1);
    EXPECT_NE(ultimoErro().find("timed out"), std::string::npos) << ultimoErro();

    // The late reply (65) is waiting when the next read asks: the reads fail or read their own
    // register, never another's.
    plc.no([&] { plc.servidor().setSlowMs(0); });
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return quint64(s.repliesSent()) == s.requestCount(); }));
    const char *esperado[] = {"65", "66", "67", "68"};
    int certas = 0;
    for (int volta = 0; volta < 40 && certas < 8; ++volta) {
        const int i = volta % 4;
        const Leitura l = le(c.handle, c.grupo, letra[i]);
        if (l.r == 0) {
            EXPECT_EQ(l.valor, esperado[i]);
            ++certas;
        }
    }
    EXPECT_EQ(certas, 8);
}
