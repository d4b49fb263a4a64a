// The tag handshake of an "Asuan" line against the line's PLC, driven as the reading thread and
// the window drive it.
#include "ConexaoOPC.h"
#include "Rejeicao.h"
#include "SimuladorPlc.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>

#include <future>
#include <gtest/gtest.h>

using namespace opc;
using namespace trumo::erro;

namespace {

// Takes the connection object through the exchange of boxes with a simulated PLC, then breaks that
// exchange at chosen points. The normal order is to load the library, connect, add the 34 items,
// write 1 to the station's flag, poll until a text comes, write 0 and then 1 again. Tag 101 is the
// station's flag, tag 100 the PLC's, and the characters lie in 32 registers from 200 on. The
// failure cases check which action and error come back and whether the connection can still be
// used.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Each box has 31 characters, so it fits the 32 data slots with one to spare. The three differ,
// which makes a box read twice or out of order visible.
const QString kCaixa1 = QStringLiteral("0000202021000004101C1014%23150g");
const QString kCaixa2 = QStringLiteral("0000202021000004102C1014%22980g");
const QString kCaixa3 = QStringLiteral("0000202021000004103C1015%23310g");

// The unit with the monitor lines it gave.
struct Estacao
{
    Estacao()
        : conexao([this](const QString &linha) {
              // The lines can come from another thread, as when a test polls through std::async,
              // so the list is locked here and in monitor().
              QMutexLocker trava(&mutex);
              linhas << linha;
          })
    {
    }

    QStringList monitor()
    {
        QMutexLocker trava(&mutex);
        // Hands the lines over and leaves the list empty, so each call returns just what was
        // written since the one before.
        return std::exchange(linhas, {});
    }

    // Creation: library, connection, the 34 items; the failed items' records.
    void cria(const QString &servidor)
    {
        // The fatal assertions need a function that returns void. They leave this function but not
        // the test that called it.
        ASSERT_TRUE(conexao.CarregaBiblioteca().ok());
        const Resultado r = conexao.ConectaServidorOPC(servidor);
        ASSERT_TRUE(r.ok()) << r.motivo.toStdString();
        ASSERT_TRUE(conexao
                        .AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
                            [this](const Resultado &r) { registros << r.erro.texto; })
                        .ok());
        ASSERT_TRUE(registros.isEmpty()) << registros.join(u'\n').toStdString();
        // Drops the set-up lines, so that a test compares only what its own polls wrote.
        monitor();
    }

    Resultado escreve(const QString &valor)
    {
        return conexao.EscreveItemOPC(QStringLiteral("101"), TConexaoOPC::SlotEscrita, valor);
    }

    // Polls as the cycle does until a reading (or an error) comes.
    Leitura proxima(int ms = 10000)
    {
        QDeadlineTimer prazo(ms);
        for (;;) {
            Leitura l = conexao.GetValue();
            // An empty text with an ok result means that the flag is still down. After the
            // deadline that same empty reading is returned, so callers must check the text and not
            // just the result.
            if (!l.texto.isEmpty() || !l.resultado.ok() || l.desconectada || prazo.hasExpired())
                return l;
            conexao.AguardaIntervalo();
        }
    }

    QMutex mutex;
    QStringList linhas;
    QStringList registros;
    // Declared last, so it is built after the mutex and the lists its callback uses and destroyed
    // before them.
    TConexaoOPC conexao;
};

QStringList linhasDeEspera(const QString &flag)
{
    // The six lines a poll writes up to the flag test. With the flag at 0 they are all of its
    // output; with 1 the lines of the data slots follow.
    return {QStringLiteral("Inicio GetValue(PLC)"),
        QStringLiteral("Info: Aguardando DSR = Valida DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""),
        QStringLiteral("Valor DTR(PLC) Dentro For: ") + flag, QStringLiteral("Valor DTR(PLC) Fora: ") + flag,
        QStringLiteral("Pesar DTR(PLC): Fora ") + flag, QStringLiteral("GetValue Posições 0 - 31")};
}

quint16 portaFechada()
{
    QTcpServer s;
    // The system picks a free port, and the server's destruction on return closes it, so a
    // connection to it is refused.
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

} // namespace

TEST(ConexaoOPC, ConnectsAndAddsTheThirtyFourItems)
{
    SimuladorPlc plc;
    Estacao e;
    ASSERT_TRUE(e.conexao.CarregaBiblioteca().ok());
    ASSERT_TRUE(e.conexao.ConectaServidorOPC(plc.nome()).ok());
    const int conexao = e.conexao.myconnectionhandle();
    const int grupo = e.conexao.mygrouphandle();
    ASSERT_GT(conexao, 0);
    ASSERT_GT(grupo, 0);
    // The server announces 232 items, but the list read back keeps the first 100, named 0 to 99.
    const QStringList esperadas
        = {QStringLiteral("myconnectionhandle: %1").arg(conexao), QStringLiteral("mygrouphandle: %1").arg(grupo),
            QStringLiteral("mynumitems: 232"), QStringLiteral("mygrouphandle: %1").arg(grupo)};
    EXPECT_EQ(e.monitor(), esperadas);
    const QStringList itens = e.conexao.itensServidor();
    ASSERT_EQ(itens.size(), 100);
    EXPECT_EQ(itens.first(), "0");
    EXPECT_EQ(itens.last(), "99");

    int chamadas = 0;
    EXPECT_TRUE(e.conexao
                    .AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
                        [&](const Resultado &) { ++chamadas; })
                    .ok());
    EXPECT_EQ(chamadas, 0);
    EXPECT_EQ(e.conexao.mynumselecteditems(), 34);
    QSet<int> handles;
    for (int slot : {98, 99})
        handles << e.conexao.myitemhandle(slot);
    for (int slot = 0; slot <= 31; ++slot)
        handles << e.conexao.myitemhandle(slot);
    // The two flag slots and the 32 data slots give 34 different handles, so no slot shares one. 0
    // is what a slot without an item holds.
    EXPECT_EQ(handles.size(), 34);
    EXPECT_FALSE(handles.contains(0));
}

TEST(ConexaoOPC, AFlagAtZeroReadsNoDataSlot)
{
    SimuladorPlc plc;
    Estacao e;
    e.cria(plc.nome());
    const int antes = plc.leiturasDeDados();
    const Leitura l = e.conexao.GetValue();
    EXPECT_TRUE(l.texto.isEmpty());
    EXPECT_TRUE(l.resultado.ok());
    EXPECT_FALSE(l.desconectada);
    EXPECT_EQ(e.monitor(), linhasDeEspera(QStringLiteral("0")));
    // Compared with the count before the poll, so that reads made during set-up would not matter.
    EXPECT_EQ(plc.leiturasDeDados(), antes);
    EXPECT_EQ(e.conexao.myitemdata(99), "0");
    EXPECT_EQ(e.conexao.myquality(), WTCLIENT_QUALITY_GOOD);
    EXPECT_GT(e.conexao.mytimestamp(), 40000.0); // an OLE date of this century
}

TEST(ConexaoOPC, EmptyCharacterSlotsAreSkipped)
{
    // Three characters fill slots 0 to 2 and leave slots 3 to 31 empty.
    SimuladorPlc plc(SimuladorPlc::opcoes(), QStringLiteral("012"));
    Estacao e;
    e.cria(plc.nome());
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    const Leitura l = e.proxima();
    EXPECT_EQ(l.texto, "012");
    EXPECT_TRUE(l.resultado.ok());

    QStringList linhas = e.monitor();
    const QStringList espera = linhasDeEspera(QStringLiteral("1"));
    // Polls that came before the flag went up.
    while (linhas.size() > espera.size() && linhas.mid(0, 6) == linhasDeEspera(QStringLiteral("0")))
        linhas = linhas.mid(6);
    QStringList esperadas = espera;
    esperadas << QStringLiteral("Try Peso") << QStringLiteral("Linha Peso myitemdata0: 48");
    // The slots hold character codes: 48, 49 and 50 are "0", "1" and "2". From slot 3 on, value()
    // gives an empty string, so those slots still have a monitor line but add nothing to the text.
    const QStringList valores = {"48", "49", "50"};
    for (int slot = 0; slot <= 31; ++slot)
        esperadas
            << QStringLiteral("\"GetValue myitemdata%1\" : valor retornado %2").arg(slot).arg(valores.value(slot));
    EXPECT_EQ(linhas, esperadas);
}

TEST(ConexaoOPC, ALetterInADataSlotIsError9997)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    // With 1 the very first box has the letter, so no good box has to be read before it.
    o.lettersEvery = 1;
    SimuladorPlc plc(o, kCaixa1);
    Estacao e;
    e.cria(plc.nome());
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    const Leitura l = e.proxima();
    EXPECT_EQ(l.resultado.acao, Acao::ErroDaCaixa);
    EXPECT_EQ(l.resultado.erro, ERROR_9997);
    EXPECT_TRUE(l.texto.isEmpty());
    // The failure comes before the first slot's value is written to the monitor, so the line that
    // opens the data part is the last one.
    EXPECT_TRUE(e.monitor().endsWith(QStringLiteral("Try Peso")));
}

// No server, or a name that is not an address: a fault of the settings, which the operator hears of.
TEST(ConexaoOPC, AMissingOrMalformedServerWarnsAndStopsTheStation)
{
    for (const QString &servidor : {QString(), QStringLiteral("plc-da-linha:porta")}) {
        SCOPED_TRACE(servidor.toStdString());
        Estacao e;
        ASSERT_TRUE(e.conexao.CarregaBiblioteca().ok());
        const Resultado r = e.conexao.ConectaServidorOPC(servidor);
        EXPECT_EQ(r.acao, Acao::AvisoEParada);
        EXPECT_EQ(r.erro, ERROR_9995);
        EXPECT_TRUE(r.motivo.contains("invalid server name")) << r.motivo.toStdString();
        EXPECT_EQ(e.conexao.myconnectionhandle(), -1);
        EXPECT_EQ(e.monitor().first(), QStringLiteral("myconnectionhandle: -1"));
        // The connection step has said it all: the items and the stop's write add nothing.
        EXPECT_TRUE(e.conexao
                        .AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
                            [&](const Resultado &r) { e.registros << r.erro.texto; })
                        .ok());
        EXPECT_TRUE(e.registros.isEmpty());
        // Without a connection the write is skipped and counts as ok. After a failed library load
        // the same write returns Falha.
        EXPECT_TRUE(e.escreve(QStringLiteral("0")).ok());
        e.conexao.DesconectarThread();
        e.conexao.DesconectarThread();
        EXPECT_EQ(e.conexao.myconnectionhandle(), -1);
    }
}

// A PLC that is not there yet at a well-formed address: nothing to warn of or record; the items
// named meanwhile are all added at the first connection that succeeds, and the handshake works.
TEST(ConexaoOPC, AnAbsentServerIsConnectedToWithEveryItemWhenItComes)
{
    const quint16 porta = portaFechada();
    Estacao e;
    ASSERT_TRUE(e.conexao.CarregaBiblioteca().ok());
    const Resultado r = e.conexao.ConectaServidorOPC(QStringLiteral("127.0.0.1:%1").arg(porta));
    EXPECT_EQ(r.acao, Acao::ServidorAusente);
    EXPECT_TRUE(r.erro.isEmpty());
    EXPECT_TRUE(r.motivo.contains(QStringLiteral("127.0.0.1:%1").arg(porta))) << r.motivo.toStdString();
    EXPECT_EQ(e.conexao.myconnectionhandle(), -1);
    EXPECT_TRUE(e.conexao
                    .AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
                        [&](const Resultado &r) { e.registros << r.erro.texto; })
                    .ok());
    EXPECT_TRUE(e.registros.isEmpty());
    EXPECT_TRUE(e.escreve(QStringLiteral("1")).ok()) << "nothing to write to yet";
    QString motivo;
    EXPECT_FALSE(e.conexao.Reconecta(&motivo)) << "still away";
    EXPECT_FALSE(motivo.isEmpty());

    sim::PlcOptions o = SimuladorPlc::opcoes();
    // The server starts on the port that refused the connection earlier, so Reconecta succeeds
    // with the address it already has.
    o.port = porta;
    SimuladorPlc plc(o, kCaixa1);
    ASSERT_TRUE(e.conexao.Reconecta(&motivo)) << motivo.toStdString();
    EXPECT_GT(e.conexao.myconnectionhandle(), 0);
    EXPECT_EQ(e.conexao.mynumselecteditems(), 34);
    QSet<int> handles;
    for (int slot : {98, 99})
        handles << e.conexao.myitemhandle(slot);
    for (int slot = 0; slot <= 31; ++slot)
        handles << e.conexao.myitemhandle(slot);
    EXPECT_EQ(handles.size(), 34);
    EXPECT_FALSE(handles.contains(0));
    // The earlier write of 1 had no server to go to and was not kept, so the station must raise
    // its flag again before a box comes.
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    EXPECT_EQ(e.proxima().texto, kCaixa1);
}

TEST(ConexaoOPC, WithoutTheLibraryEveryStepFailsAsAFailedCall)
{
    QTemporaryDir vazia;
    Estacao e;
    const Resultado carga = e.conexao.CarregaBiblioteca(vazia.path());
    EXPECT_EQ(carga.acao, Acao::ErroComRegistro);
    EXPECT_EQ(carga.erro, ERROR_9994);
    EXPECT_EQ(carga.motivo, QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"libwtclient.so\"!"));

    const Resultado conexao = e.conexao.ConectaServidorOPC(QStringLiteral("127.0.0.1:1502"));
    // An address that cannot be parsed gives AvisoEParada; here the address is well formed and the
    // missing library is the cause.
    EXPECT_EQ(conexao.acao, Acao::Erro); // no warning, no stop
    EXPECT_EQ(conexao.erro, ERROR_9995);

    EXPECT_TRUE(e.conexao
                    .AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
                        [&](const Resultado &r) {
                            EXPECT_EQ(r.acao, Acao::ErroComRegistro);
                            e.registros << r.erro.texto;
                        })
                    .ok());
    // Each of the 34 items fails separately and is handed to the callback, yet the call as a whole
    // returns ok: failures that could be recorded do not fail it.
    EXPECT_EQ(e.registros, QStringList(34, ERROR_9996.texto));

    const Leitura l = e.conexao.GetValue();
    EXPECT_TRUE(l.texto.isEmpty());
    EXPECT_EQ(l.resultado.acao, Acao::ErroDaCaixa);
    EXPECT_EQ(l.resultado.erro, ERROR_9996);
    EXPECT_EQ(e.escreve(QStringLiteral("1")).acao, Acao::Falha);
    e.conexao.DesconectarThread();
}

TEST(ConexaoOPC, ATagTheServerDoesNotHaveIsError9996AndAFailedRecordIs9993)
{
    SimuladorPlc plc;
    Estacao e;
    ASSERT_TRUE(e.conexao.CarregaBiblioteca().ok());
    ASSERT_TRUE(e.conexao.ConectaServidorOPC(plc.nome()).ok());

    // The server has 232 registers, so 5000 does not exist.
    const Resultado r = e.conexao.AdicionaItemOPC(QStringLiteral("5000"), TConexaoOPC::SlotIdentificador);
    EXPECT_EQ(r.acao, Acao::ErroComRegistro);
    EXPECT_EQ(r.erro, ERROR_9996);
    EXPECT_EQ(e.conexao.myitemhandle(TConexaoOPC::SlotIdentificador), 0);

    // Data tags past the registers: the first failure's record cannot be written.
    int registros = 0;
    const Resultado itens = e.conexao.AdicionaItensOPC(
        QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("220"), [&](const Resultado &falha) {
            EXPECT_EQ(falha.erro, ERROR_9996);
            // Throwing stands for a record that cannot be written. It must end the adding at once
            // with error 9993, so the callback runs a single time although later tags would fail
            // as well.
            if (++registros == 1)
                throw std::runtime_error("record not written");
        });
    EXPECT_EQ(itens.acao, Acao::ErroComRegistro);
    EXPECT_EQ(itens.erro, ERROR_9993);
    EXPECT_EQ(registros, 1);
    // 1 + 2 + slots 0 to 12 (register 232 is the first one past the server's).
    EXPECT_EQ(e.conexao.mynumselecteditems(), 1 + 2 + 13);
}

TEST(ConexaoOPC, DisconnectingTwiceIsHarmlessAndEndsAPoll)
{
    SimuladorPlc plc;
    Estacao e;
    e.cria(plc.nome());
    e.conexao.DesconectarThread();
    EXPECT_EQ(e.conexao.myconnectionhandle(), -1);
    EXPECT_EQ(e.conexao.mynumselecteditems(), 0);
    EXPECT_EQ(e.conexao.myitemhandle(98), 0);
    // Read on the server's thread, which owns the counter. The same number at the end shows that
    // neither the second disconnect nor the poll and write after it sent a request.
    const quint64 pedidos = plc.no([&] { return plc.servidor().requestCount(); });
    e.conexao.DesconectarThread();
    EXPECT_EQ(e.conexao.myconnectionhandle(), -1);
    const Leitura l = e.conexao.GetValue();
    EXPECT_TRUE(l.desconectada);
    EXPECT_TRUE(l.resultado.ok());
    EXPECT_TRUE(e.escreve(QStringLiteral("0")).ok());
    EXPECT_EQ(plc.no([&] { return plc.servidor().requestCount(); }), pedidos);
}

TEST(ConexaoOPC, AStopDuringAPollEndsItWithoutAnError)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    SimuladorPlc plc(o, kCaixa1);
    Estacao e;
    e.cria(plc.nome());
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    // The flag must be up before the replies are slowed, so that the poll goes straight on to the
    // data slots.
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.registerValue(100) == 1; }));
    plc.no([&] { plc.servidor().setSlowMs(100); });
    auto poll = std::async(std::launch::async, [&] { return e.conexao.GetValue(); });
    // The first data read shows that the poll is in the middle of a box. With 32 slots and slowed
    // replies it is still there when the stop comes.
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.dataReads() > 0; }));
    e.conexao.DesconectarThread();
    const Leitura l = poll.get();
    EXPECT_TRUE(l.desconectada);
    // The characters read so far are discarded at a stop, whereas a dropped connection returns
    // them for the error record.
    EXPECT_TRUE(l.texto.isEmpty());
    EXPECT_TRUE(l.resultado.ok());
}

TEST(ConexaoOPC, EveryBoxSeesTheStationFlagGoOneZeroOne)
{
    SimuladorPlc plc(SimuladorPlc::opcoes(), QStringList {kCaixa1, kCaixa2, kCaixa3}.join(u'\n'));
    Estacao e;
    e.cria(plc.nome());
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok()); // Aguardando at the start of the cycle
    QStringList lidas;
    for (int caixa = 0; caixa < 3; ++caixa) {
        const Leitura l = e.proxima();
        ASSERT_TRUE(l.resultado.ok()) << l.resultado.motivo.toStdString();
        ASSERT_FALSE(l.texto.isEmpty());
        lidas << l.texto;
        ASSERT_TRUE(e.escreve(QStringLiteral("0")).ok()); // Sincronizar
        // The PLC lowers its flag once it sees the station busy: the box is not read twice.
        ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.registerValue(100) == 0; }));
        // The station is still at 0 and the PLC's flag is down, so a poll at this point must find
        // nothing.
        EXPECT_TRUE(e.conexao.GetValue().texto.isEmpty());
        ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok()); // Aguardando after the box
    }
    EXPECT_EQ(lidas, (QStringList {kCaixa1, kCaixa2, kCaixa3}));
    // The opening 1 and then a 0 and a 1 for each of three boxes make seven writes. A missing 0
    // would hide from the PLC that a box was taken.
    EXPECT_EQ(plc.escritasDaEstacao(), (QVector<int> {1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(plc.no([&] { return plc.servidor().boxesTaken(); }), 3);
}

TEST(ConexaoOPC, APlcThatNeverLowersItsFlagGetsTheSameBoxReadAgain)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.neverLower = true;
    // No second box during the test.
    SimuladorPlc plc(o, kCaixa1 + QStringLiteral("\n#!sleep 60000\n") + kCaixa2);
    Estacao e;
    e.cria(plc.nome());
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_EQ(e.proxima().texto, kCaixa1);
        ASSERT_TRUE(e.escreve(QStringLiteral("0")).ok());
        ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    }
    // The box is read twice, and only the second reading counts as a repeat.
    EXPECT_EQ(plc.no([&] { return plc.servidor().rereads(); }), 1);
}

TEST(ConexaoOPC, AServerDroppedMidBoxGivesError9997AndNeverAWholeBox)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.dropEvery = 1;
    SimuladorPlc plc(o, kCaixa1);
    Estacao e;
    e.cria(plc.nome());
    ASSERT_TRUE(e.escreve(QStringLiteral("1")).ok());
    const Leitura l = e.proxima();
    EXPECT_EQ(l.resultado.acao, Acao::ErroDaCaixa);
    EXPECT_EQ(l.resultado.erro, ERROR_9997);
    // 16 of the 31 characters arrived, so a text alone does not prove a whole box: callers must
    // look at the result first.
    EXPECT_EQ(l.texto, kCaixa1.left(16)); // what came before the drop, for the error record
    // The connection stays lost: every later poll fails on the flag.
    const Leitura depois = e.conexao.GetValue();
    // This poll fails on the flag with 9996, not in the data with 9997. A lost connection goes on
    // failing, unlike a deliberate disconnect, after which polls and writes are ok.
    EXPECT_EQ(depois.resultado.erro, ERROR_9996);
    EXPECT_EQ(e.escreve(QStringLiteral("0")).acao, Acao::Falha);

    // A caller that recovers connects again with the same items and reads the whole box.
    QString motivo;
    ASSERT_TRUE(e.conexao.Reconecta(&motivo)) << motivo.toStdString();
    // Still 34 and not 68: reconnecting starts the items afresh instead of adding to the old ones.
    EXPECT_EQ(e.conexao.mynumselecteditems(), 34);
    // No new write of 1 is needed: the write of 0 failed, so the last one that succeeded was the 1
    // from before the drop.
    EXPECT_EQ(e.proxima().texto, kCaixa1);
}

TEST(ConexaoOPC, TheWaitBetweenPollsEndsAtAStop)
{
    Estacao e;
    auto espera = std::async(std::launch::async, [&] { e.conexao.AguardaIntervalo(std::chrono::seconds(30)); });
    // The stop may come before the other thread has begun to wait, and the wait must end in that
    // order too.
    e.conexao.DesconectarThread();
    ASSERT_EQ(espera.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a 30 s wait cut short";
}

// Counted in requests, not in time: the first item's request times out, and the lost connection
// fails every later item without asking the server again.
TEST(ConexaoOPC, AServerThatDoesNotAnswerCostsOneTimeOutAtSetUp)
{
    sim::PlcOptions o = SimuladorPlc::opcoes();
    // Longer than the library waits for a reply, so the request is given up before the server
    // answers.
    o.slowMs = 3000;
    SimuladorPlc plc(o);
    Estacao e;
    ASSERT_TRUE(e.conexao.CarregaBiblioteca().ok());
    // The connection itself needs no reply.
    ASSERT_TRUE(e.conexao.ConectaServidorOPC(plc.nome()).ok());
    EXPECT_TRUE(e.monitor().contains(QStringLiteral("mynumitems: -1")));
    EXPECT_TRUE(e.conexao
                    .AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
                        [&](const Resultado &r) { e.registros << r.erro.texto; })
                    .ok());
    EXPECT_EQ(e.registros, QStringList(34, ERROR_9996.texto));
    // Waits for the server to count the first request before the exact comparison; an item that
    // asked again would make it more than 1.
    ASSERT_TRUE(plc.aguarda([](sim::PlcServer &s) { return s.requestCount() >= 1; }));
    EXPECT_EQ(plc.no([&] { return plc.servidor().requestCount(); }), 1u);
}
