// The scale frame decoder and the TCP frame assembly, on frame texts alone.
#include "RotinaBalanca.h"

#include <QString>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The expected values are those the decoder reports right after this frame, so they depend on the
// frames before it in the same case.
struct Leitura
{
    const char *quadro;
    double peso;
    bool estavel;
    bool processada = true;
};

struct CasoDecodificacao
{
    const char *nome;
    // Runs after the common settings, so it can override one of them or replace the whole decoder;
    // nullptr keeps the layout as it is.
    std::function<void(TBalanca &)> ajuste; // changes to the common layout
    std::vector<Leitura> leituras;
};

// Weight at 2, six characters, three decimals; stable after two equal readings; any length.
TBalanca Decodificador(const CasoDecodificacao &c)
{
    // Positions count from 1: in "+012345" the field starting at 2 is "012345", which three
    // implied decimals turn into 12.345.
    TBalanca b;
    b.setPosicaoInicioPeso(2);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(0);
    b.setQuantidadeVerificacoesPeso(2);
    b.setTamanhoBuffer(0);
    // Calling an empty std::function throws, so cases without an adjustment must be skipped here.
    if (c.ajuste)
        c.ajuste(b);
    return b;
}

// GoogleTest finds this overload by argument-dependent lookup and shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const CasoDecodificacao &c, std::ostream *os)
{
    *os << c.nome;
}

class Decodificacao : public ::testing::TestWithParam<CasoDecodificacao>
{
};

TEST_P(Decodificacao, PesoEstabilidadeEHistorico)
{
    const CasoDecodificacao &c = GetParam();
    // One decoder serves all the frames of a case, because the kept weight and the count of equal
    // readings carry over from frame to frame.
    TBalanca b = Decodificador(c);
    for (size_t i = 0; i < c.leituras.size(); ++i) {
        const Leitura &l = c.leituras[i];
        b.processarString(QString::fromLatin1(l.quadro));
        SCOPED_TRACE(testing::Message() << "quadro " << i + 1 << ": \"" << l.quadro << "\"");
        EXPECT_NEAR(double(b.Peso()), l.peso, 1e-9);
        EXPECT_EQ(b.PesoEstavel(), l.estavel);
        EXPECT_EQ(b.StringProcessada(), l.processada);
    }
}

// A written point or comma sets the decimals itself, so "12.345" is not scaled again. A sign or a
// blank among the digits rejects the field: "0-12345" yields "-12345", and the 12.345 expected
// there is the previous weight.
const CasoDecodificacao kCasos[] = {
    {"TresIguais", nullptr, {{"+012345", 12.345, false}, {"+012345", 12.345, false}, {"+012345", 12.345, true}}},
    // The letter rejects the field: the previous weight counts again, as an equal reading.
    {"LetraNoPeso", nullptr, {{"+012345", 12.345, false}, {"+01234X", 12.345, false}, {"+01234X", 12.345, true}}},
    {"PontoDecimalEBranco", nullptr, {{" 12.345", 12.345, false}}},
    {"VirgulaDecimal", [](TBalanca &b) { b.setPosicaoInicioPeso(1); }, {{"12,345", 12.345, false}}},
    {"SinalNoPeso", nullptr, {{"+012345", 12.345, false}, {"0-12345", 12.345, false}}},
    {"BrancoEntreDigitos", nullptr, {{"+012345", 12.345, false}, {"+0123 5", 12.345, false}}},
    {"CampoVazio", nullptr, {{"+", 0, false}}},
    {"TamanhoDoQuadro", [](TBalanca &b) { b.setTamanhoBuffer(10); },
        {{"+012345678", 12.345, false}, {"+01234567", 12.345, false, false}, {"+020000000", 20.0, false}}},
    // The stability character is taken from the frame as received; the weight after CR and LF go.
    {"EstabilidadeNoLF",
        [](TBalanca &b) {
            // In the second frame the field is "+01234", rejected for its sign, so 12.345 is again
            // the weight kept from the first frame.
            b.setUtilizaEstabilizacaoBalanca(1);
            b.setPosicaoCaracterEstabilizacao(1);
            b.setCaracterPesoEstavel(QStringLiteral("\n"));
        },
        {{"\n+012345", 12.345, true}, {"I+012345\r", 12.345, false}}},
    {"CaracterVazioForaDoQuadro",
        [](TBalanca &b) {
            // Position 50 lies past the end of these seven-character frames; with no stable
            // character set, both readings still count as stable although the weight changes.
            b.setUtilizaEstabilizacaoBalanca(1);
            b.setPosicaoCaracterEstabilizacao(50);
            b.setCaracterPesoEstavel(QString());
        },
        {{"+012345", 12.345, true}, {"+020000", 20.0, true}}},
    {"CaracterDaBalanca",
        [](TBalanca &b) {
            // The match is case-sensitive, and a single matching frame is enough: no run of equal
            // readings is needed in this mode.
            b.setUtilizaEstabilizacaoBalanca(1);
            b.setPosicaoCaracterEstabilizacao(1);
            b.setCaracterPesoEstavel(QStringLiteral("E"));
        },
        {{"I012345", 12.345, false}, {"E012345", 12.345, true}, {"e012345", 12.345, false}}},
    {"SemRegraNuncaEstavel", [](TBalanca &b) { b.setQuantidadeVerificacoesPeso(0); },
        {{"+012345", 12.345, false}, {"+012345", 12.345, false}}},
    {"OutroModoNuncaEstavel", [](TBalanca &b) { b.setUtilizaEstabilizacaoBalanca(2); },
        {{"+012345", 12.345, false}, {"+012345", 12.345, false}, {"+012345", 12.345, false}}},
    {"ProtocoloSempreEstavel",
        [](TBalanca &b) {
            // The same zero count leaves SemRegraNuncaEstavel unstable, so stability here comes
            // from the protocol flag alone, even when the weight jumps to 20.
            b.setQuantidadeVerificacoesPeso(0);
            b.setUtilizaProtocoloPrt1(true);
        },
        {{"+012345", 12.345, true}, {"+020000", 20.0, true}}},
    // A decoder left at its zero settings reads no field: every frame gives the previous weight.
    {"SemConfiguracao", [](TBalanca &b) { b = TBalanca(); }, {{"+012345", 0, false}, {"E020000\r", 0, false}}},
};

// The name becomes part of the test name, so each nome must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Quadros, Decodificacao, ::testing::ValuesIn(kCasos), [](const auto &info) { return std::string(info.param.nome); });

TEST(Decodificacao, PesoDoQuadroDizSeOPesoVeioDoQuadro)
{
    TBalanca b;
    b.setPosicaoInicioPeso(2);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.processarString(QStringLiteral("+012345"));
    EXPECT_TRUE(b.PesoDoQuadro());
    b.processarString(QStringLiteral("+01234X"));
    // Peso() alone cannot tell a fresh reading from a kept one: after the rejected field it still
    // gives 12.345, and only this flag changes.
    EXPECT_FALSE(b.PesoDoQuadro());
    EXPECT_NEAR(double(b.Peso()), 12.345, 1e-9);
}

TEST(Decodificacao, SomenteNumeros)
{
    // Signs and separators vanish too, so "-3.4" contributes "34"; the result is a run of digits,
    // not the number that was written.
    EXPECT_EQ(SomenteNumeros(QStringLiteral("a1b2-3.4 5é")), QStringLiteral("12345"));
    EXPECT_EQ(SomenteNumeros(QString()), QString());
}

// --- Frame assembly from TCP chunks ----------------------------------------------------------

struct Pedaco
{
    QString texto;
    QString saida; // the output after the call ("antes" when left as it was)
    bool quadro;
};

struct CasoMontagem
{
    const char *nome;
    int inicio;
    int tamanho;
    std::vector<Pedaco> pedacos;
};

void PrintTo(const CasoMontagem &c, std::ostream *os)
{
    *os << c.nome;
}

class Montagem : public ::testing::TestWithParam<CasoMontagem>
{
};

TEST_P(Montagem, SaidaACadaPedaco)
{
    const CasoMontagem &c = GetParam();
    // The decoder buffers unfinished text between calls, so the chunks of a case must reach the
    // same object in order.
    TBalanca b;
    b.setCaracterInicioString(c.inicio);
    b.setTamanhoBuffer(qint16(c.tamanho));
    for (size_t i = 0; i < c.pedacos.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pedaço " << i + 1);
        // Reset before each call, so that an output left untouched can be told from one that was
        // emptied.
        QString saida = QStringLiteral("antes");
        EXPECT_EQ(b.geraStringLeitura(c.pedacos[i].texto, saida), c.pedacos[i].quadro);
        EXPECT_EQ(saida, c.pedacos[i].saida);
    }
}

// Kept apart from the text that follows because a hex escape takes in every hex digit after it:
// "\x020123" in one literal would not be character 2 followed by "0123".
const QString STX = QStringLiteral("\x02");
const QString kAntes = QStringLiteral("antes");

// In these cases the output stays untouched while the buffer holds fewer characters than the frame
// length, and is emptied once it holds that many without a complete frame. With length 0, taken as
// 25, the start character and 23 x make 24: untouched. One more x makes 25: emptied, as the start
// character is not part of the frame. The y completes it. When one chunk brings two frames, a
// further call with empty text delivers the second.
const CasoMontagem kMontagens[] = {
    {"QuadroEmTresPedacos", 2, 10,
        {{QStringLiteral("ab"), kAntes, false}, {STX + QStringLiteral("0123"), kAntes, false},
            {QStringLiteral("456789xyz"), QStringLiteral("0123456789"), true},
            // xyz stayed; the next start character drops it, and the frame waits for its end.
            {STX + QStringLiteral("ABCDEFG"), QString(), false},
            {QStringLiteral("HIJ"), QStringLiteral("ABCDEFGHIJ"), true}}},
    {"DoisQuadrosNumPedaco", 2, 10,
        {{STX + QStringLiteral("0123456789") + STX + QStringLiteral("ABCDEFGHIJ"), QStringLiteral("0123456789"), true},
            {QString(), QStringLiteral("ABCDEFGHIJ"), true}, {QString(), kAntes, false}}},
    {"SemCaracterDeInicio", 2, 10,
        {{QStringLiteral("0123456789AB"), QString(), false}, {QStringLiteral("CD"), QString(), false}}},
    // Without NUL characters in the stream a start code of 0 never finds a frame, however long.
    {"InicioZeroSemNul", 0, 0,
        {{QString(120, u'a'), QString(), false}, {QString(120, u'b'), QString(), false},
            {QString(120, u'c'), QString(), false}}},
    {"TamanhoPadrao25", 2, 0,
        {{STX + QString(23, u'x'), kAntes, false}, {QStringLiteral("x"), QString(), false},
            {QStringLiteral("y"), QString(24, u'x') + QStringLiteral("y"), true}}},
};

INSTANTIATE_TEST_SUITE_P(
    Pedacos, Montagem, ::testing::ValuesIn(kMontagens), [](const auto &info) { return std::string(info.param.nome); });

} // namespace
