// The serial side of the simulator: frame layouts, the split of a reading string between the
// reader and the scale, a settling scale, and linha_sim --mode serial on real pseudo-terminals.
#include "SerialSim.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct CasoQuadro
{
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *nome;
    QString padrao;
    int decimais;
    int gramas;
    bool estavel;
    sim::WeightFault defeito;
    QByteArray esperado;
};

// GoogleTest finds this through the type's namespace; without it a failing case would be shown as
// a dump of the struct's bytes.
void PrintTo(const CasoQuadro &c, std::ostream *os)
{
    *os << c.nome;
}

class Quadros : public ::testing::TestWithParam<CasoQuadro>
{
};

TEST_P(Quadros, Layout)
{
    const CasoQuadro &c = GetParam();
    sim::FrameLayout l;
    l.pattern = c.padrao;
    l.decimals = c.decimais;
    EXPECT_EQ(sim::buildFrame(l, c.gramas, c.estavel, c.defeito), c.esperado);
}

// The weight goes out in units of the last decimal: 12345 g with two decimals gives 01234, the
// last digit dropped and not rounded up. {P7} shows the point and pads with a blank on the left. A
// fault keeps the field's six places: the sign replaces the first digit of 012345, the letter the
// last. The Stx text is split because a C++ hex escape would take the E and the digits after it as
// its own.
INSTANTIATE_TEST_SUITE_P(Balanca, Quadros,
    ::testing::Values(
        CasoQuadro {"Padrao", QStringLiteral("{E}{W6}\\r"), 3, 20350, true, sim::WeightFault::None, "E020350\r"},
        CasoQuadro {"Instavel", QStringLiteral("{E}{W6}\\r"), 3, 20350, false, sim::WeightFault::None, "I020350\r"},
        CasoQuadro {"Sinal", QStringLiteral("{S}{W6}"), 3, 12345, true, sim::WeightFault::None, "+012345"},
        CasoQuadro {"DuasCasas", QStringLiteral("{W5}"), 2, 12345, true, sim::WeightFault::None, "01234"},
        CasoQuadro {"Ponto", QStringLiteral("{P7}\\r\\n"), 3, 12345, true, sim::WeightFault::None, " 12.345\r\n"},
        CasoQuadro {"Stx", QStringLiteral("\\x02{E}{W6}"), 3, 17250, true, sim::WeightFault::None,
            "\x02"
            "E017250"},
        CasoQuadro {"SinalNoCampo", QStringLiteral("0{W6}"), 3, 12345, true, sim::WeightFault::Sign, "0-12345"},
        CasoQuadro {"LetraNoCampo", QStringLiteral("+{W6}"), 3, 12345, true, sim::WeightFault::Letter, "+01234X"}),
    [](const auto &info) { return std::string(info.param.nome); });

TEST(Quadros, LayoutInvalido)
{
    // An unknown field, a width of zero, an unclosed brace and an unknown escape, in that order.
    for (const char *p : {"{X}", "{W0}", "{E", "\\q"}) {
        sim::FrameLayout l;
        l.pattern = QString::fromLatin1(p);
        EXPECT_THROW(sim::checkLayout(l), std::invalid_argument) << p;
    }
    EXPECT_THROW(sim::scaleModeFromName(QStringLiteral("dancing")), std::invalid_argument);
}

TEST(Quadros, LeituraDivididaEntreLeitorEBalanca)
{
    const sim::SerialBox caixa = sim::splitReading(QStringLiteral("0000101011000001101R1012%20350g"));
    EXPECT_EQ(caixa.packet, QStringLiteral("0000101011000001101R1012%"));
    EXPECT_EQ(caixa.grams, 20350);
    // Nothing follows the percent sign here, so the weight is -1, which can't be mistaken for a
    // box of 0 g.
    const sim::SerialBox curta = sim::splitReading(QStringLiteral("000010101100000110R1012%"));
    EXPECT_EQ(curta.packet, QStringLiteral("000010101100000110R1012%"));
    EXPECT_EQ(curta.grams, -1);
}

TEST(BalancaSimulada, AcomodaAteOPesoEEntaoFicaEstavel)
{
    sim::ScaleSim balanca(sim::FrameLayout(), 10);
    balanca.setMode(sim::ScaleMode::Settle);
    balanca.setSettleMs(300);
    QList<QByteArray> quadros;
    // Connected before start(), so that the first frame kept is one from before the weight
    // settled.
    QObject::connect(&balanca, &sim::ScaleSim::frameSent, [&](const QByteArray &q) { quadros << q; });
    balanca.setWeight(10000);
    balanca.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !quadros.isEmpty() && quadros.last() == "E010000\r"; }, 5000));
    EXPECT_TRUE(quadros.first().startsWith('I'));
    EXPECT_LT(quadros.first().mid(1, 6).toInt(), 10000);
}

// Reads what arrives on a device until `fim` is seen or the time runs out.
QByteArray leDispositivo(const QString &caminho, const QByteArray &fim, int ms)
{
    const int fd = ::open(caminho.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    // Raw mode switches off line buffering, echo and the turning of CR into LF; with the last in
    // force a marker ending in CR would not be found.
    termios t {};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    QByteArray lido;
    QDeadlineTimer prazo(ms);
    // The marker is sought in the whole of what has arrived, so one split between two reads is
    // still found. When time runs out the caller gets the bytes read so far.
    while (!prazo.hasExpired() && !lido.contains(fim)) {
        char b[256];
        const ssize_t n = ::read(fd, b, sizeof b);
        if (n > 0)
            lido.append(b, int(n));
        else
            QTest::qWait(5);
    }
    ::close(fd);
    return lido;
}

TEST(SimSerial, ImprimeAsPortasEEnviaAsCaixas)
{
    QProcess p;
    p.start(QStringLiteral(LINHA_SIM_PROGRAM),
        {"--mode", "serial", "--product", "10101", "--first-pre-label", "1000001101", "--count", "2", "--pieces", "12",
            "--weight-min", "20.350", "--interval", "300", "--hold", "200", "--rate", "20"});
    ASSERT_TRUE(p.waitForStarted());
    QString saida;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            saida += QString::fromUtf8(p.readAllStandardOutput());
            // Output may arrive in pieces; two line ends mean that both port lines are whole.
            return saida.count(u'\n') >= 2;
        },
        10000));
    const QStringList linhas = saida.split(u'\n');
    ASSERT_TRUE(linhas[0].startsWith(QStringLiteral("leitor: /dev/"))) << saida.toStdString();
    ASSERT_TRUE(linhas[1].startsWith(QStringLiteral("balança: /dev/"))) << saida.toStdString();
    // mid(8) drops "leitor: " and leaves the device path. Reading goes on to the end of the second
    // box's packet, so both packets are in hand for the check.
    const QByteArray leitor = leDispositivo(linhas[0].mid(8), "1000001102R1012%\r", 5000);
    EXPECT_TRUE(leitor.contains("0000101011000001101R1012%\r0000101011000001102R1012%\r")) << leitor.constData();
    ASSERT_TRUE(p.waitForFinished(10000));
    saida += QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(saida.contains(QStringLiteral("caixa 2: 0000101011000001102R1012% -> balança 20.350 kg\n")));
    // The number of frames depends on timing, so the check stops before it.
    EXPECT_TRUE(saida.contains(QStringLiteral("resumo: caixas 2, lixo 0, quadros da balança ")));
}

} // namespace
