// The box checks that need nothing but the box, and the error table: no database, no socket.
#include "Caixa.h"
#include "CodigosErro.h"
#include "Errors.h"
#include "LeituraAplipack.h"

#include <gtest/gtest.h>

using namespace station;

namespace {
// Exercises the box checks on boxes filled by hand, then the error table and the Aplipack reading.
// caixaCom stores the same text raw and parsed, as the checks work from the box alone. The check
// tests read an empty optional as acceptance and otherwise compare the rejection, mostly by its
// code, with 0 standing for no refusal. Where several checks follow one another, the first refusal
// is kept and the later checks are skipped.
TCaixa caixaCom(const QString &leitura)
{
    TCaixa c;
    c.FRetorno = leitura;
    c.leitura = TLeitura::le(leitura);
    return c;
}

// Gives an accepted box a visible text too, so a failure message shows that nothing was refused.
std::string texto(const std::optional<TRejeicao> &r)
{
    return r ? r->texto.toStdString() : std::string("(none)");
}
} // namespace

TEST(Verificacoes, CodeSerialWeightAndPiecesFromTheReading)
{
    // The text splits into code 000012345, serial 0000004711, temperature R, line type 1, one
    // character that is not tested here, pieces 12 and, after the percent sign, 10350 grams. The
    // serial's last digit is the first character of the second literal.
    TCaixa c = caixaCom("000012345000000471"
                        "1R1x12%10350g");
    EXPECT_FALSE(VerificaCodigoProduto(c));
    EXPECT_FALSE(VerificaSerial(c));
    EXPECT_FALSE(VerificaPeso(c));
    EXPECT_FALSE(VerificaPecas(c, true));
    EXPECT_EQ(c.FCodigoProduto(), "12345");
    EXPECT_EQ(c.leitura.serial, 4711);
    EXPECT_EQ(c.leitura.temperatura, u'R');
    EXPECT_EQ(c.leitura.tipoLinha, u'1');
    EXPECT_EQ(c.leitura.pecas, 12);
    EXPECT_EQ(c.leitura.gramas, 10350);
    EXPECT_EQ(c.leitura.texto, c.FRetorno);
}

TEST(Verificacoes, ReadingFaultsAndTheirCodes)
{
    // In "0000202011000003101R1008%15000g" the code is 000020201, the serial 1000003101 and the
    // pieces 08. The other rows spoil one field of such a reading at a time. Pieces "00" are
    // refused with 10 only when plc is true, but "x8" or two blanks are refused with 10 either
    // way.
    struct
    {
        const char *leitura;
        bool plc;
        int codigo; // 0: passes every check below
    } casos[] = {
        {"0000000001000003101R1008%15000g", false, 1}, // product code 0
        {"0000202010000000000R1008%15000g", false, 1}, // serial all zeros
        {"000020201", false, 1}, // no serial at all
        {"0000202011000003101R1008%15a00g", false, 2}, // a letter among the grams
        {"0000202011000003101R1008%0g", false, 2}, // not above 0
        {"0000202011000003101R1008%-5g", false, 2}, {"0000202011000003101R1008%", false, 2}, // no weight
        {"0000202011000003101R1000%15000g", true, 10}, // no pieces on a PLC line
        {"0000202011000003101R1000%15000g", false, 0}, // "00" passes elsewhere
        {"0000202011000003101R1008%15,5g", false, 0}, // regional decimal comma
        // A piece count that cannot be read is a missing one, on every kind of line.
        {"0000202011000003101R10x8%15000g", false, 10},
        {"0000202011000003101R10x8%15000g", true, 10},
        {"0000202011000003101R10  %15000g", false, 10},
    };
    for (const auto &k : casos) {
        TCaixa c = caixaCom(k.leitura);
        // The order of the checks matters for the expected codes: "000020201" has neither serial
        // nor weight, and it must give 1 from the serial check before the weight check could give
        // 2.
        std::optional<TRejeicao> r = VerificaCodigoProduto(c);
        if (!r)
            r = VerificaSerial(c);
        if (!r)
            r = VerificaPeso(c);
        if (!r)
            r = VerificaPecas(c, k.plc);
        EXPECT_EQ(r ? r->codigo : 0, k.codigo) << k.leitura << ": " << texto(r);
        if (r) {
            EXPECT_EQ(*r, Rejeicao(k.codigo)) << k.leitura;
        }
    }
}

TEST(Verificacoes, ACodeOrSerialThatIsNotANumberIsAnUnreadPreLabel)
{
    // The third reading is split after \x7f because a hexadecimal escape takes in every hex digit
    // that follows, so 03101 would become part of it. The last one starts with a full-width zero,
    // which is a digit in Unicode but not in ASCII, and it must be refused as well.
    for (const char *leitura : {"00002A2011000003101R1008%15000g", "0000202011000003X01R1008%15000g",
             "0000202011000\x7f"
             "03101R1008%15000g",
             "０00020201100000310R1008%15000g"}) {
        // The full-width zero is three bytes in UTF-8. Decoded as Latin-1 it would become three
        // characters and move the fields after it.
        TCaixa c = caixaCom(QString::fromUtf8(leitura));
        std::optional<TRejeicao> r = VerificaCodigoProduto(c);
        if (!r)
            r = VerificaSerial(c);
        // An empty optional differs from any rejection, so a reading that passes both checks fails
        // here too.
        EXPECT_EQ(r, erro::ERROR_0001) << leitura;
    }
}

TEST(Verificacoes, PieceLimitsAndNetWeight)
{
    // The ordinary limits apply to the weight after the tare: 15.679 - 0.679 = 15.0 lies between
    // 10 and 20, while 10.5 - 0.6 = 9.9 is too light although the gross weight is above 10. Piece
    // limits of 0 and 0 do not mean unlimited, as a single piece already exceeds the maximum and
    // gives 12.
    struct
    {
        const char *nome;
        const char *pecas;
        int minima, maxima;
        double bruto, tara, pesoMinimo, pesoMaximo;
        bool padraoVariavel;
        int codigo;
        double gravado; // the weight registered when accepted
    } casos[] = {
        {"within", "08", 6, 9, 15.679, 0.679, 10, 20, false, 0, 15.0},
        {"too few pieces", "05", 6, 9, 15, 0, 10, 20, false, 11, 0},
        {"too many pieces", "12", 6, 9, 15, 0, 10, 20, false, 12, 0},
        {"no piece limits: any piece is too many", "01", 0, 0, 15, 0, 10, 20, false, 12, 0},
        {"too light after the tare", "08", 6, 9, 10.5, 0.6, 10, 20, false, 8, 0},
        {"too heavy", "08", 6, 9, 20.1, 0, 10, 20, false, 9, 0},
        {"standard weight within the band", "08", 6, 9, 10.25, 0, 99, 99, true, 0, 10.0},
        {"standard weight at the band's top", "08", 6, 9, 10.3, 0, 99, 99, true, 0, 10.0},
        {"standard weight above the band", "08", 6, 9, 10.301, 0, 0, 0, true, 15, 0},
        {"standard weight below the band", "08", 6, 9, 9.799, 0, 0, 0, true, 15, 0},
    };
    for (const auto &k : casos) {
        TCaixa c;
        c.leitura.pecas = QString::fromLatin1(k.pecas).toInt();
        c.peca_minima = k.minima;
        c.peca_maxima = k.maxima;
        c.pesoBruto = k.bruto;
        c.p_tara = k.tara;
        c.peso_minimo = k.pesoMinimo;
        c.peso_maximo = k.pesoMaximo;
        // A variable standard weight of 10 allows 10 - 0.2 = 9.8 up to 10 + 0.3 = 10.3, top
        // included. Inside the band 10 is registered whatever the scale showed; outside it the
        // refusal is 15. The limits of 99 in two of these cases show that peso_minimo and
        // peso_maximo are not applied here.
        if (k.padraoVariavel) {
            c.permite_peso_padrao = 1;
            c.tipo_peso_padrao = "V";
            c.peso_liquido = 10;
            c.variacao_peso_padrao_minimo = 0.2;
            c.variacao_peso_padrao_maximo = 0.3;
        }
        std::optional<TRejeicao> r = VerificaLimitesPecas(c);
        if (!r) {
            // VerificaPesoLiquido receives only the box, so the results of PesaCaixa must be
            // copied into it first.
            const TPesosCaixa pesos = PesaCaixa(c);
            c.pesoLiquido = pesos.liquido;
            c.Peso_Gravar = pesos.registrado;
            c.vPesoPadraoReal = pesos.padraoReal;
            r = VerificaPesoLiquido(c);
        }
        EXPECT_EQ(r ? r->codigo : 0, k.codigo) << k.nome << ": " << texto(r);
        if (!r) {
            // A tolerance is needed because differences such as 15.679 - 0.679 are not exact in
            // binary floating point.
            EXPECT_NEAR(c.Peso_Gravar, k.gravado, 1e-9) << k.nome;
            // The weight really measured is kept beside the registered standard, for example 10.25
            // beside 10, and stays 0 for ordinary boxes. The standard cases have no tare, so gross
            // and net are the same there.
            EXPECT_NEAR(c.vPesoPadraoReal, k.padraoVariavel ? k.bruto : 0, 1e-9) << k.nome;
            EXPECT_NEAR(c.pesoLiquido, k.bruto - k.tara, 1e-9) << k.nome;
        }
    }
}

TEST(Verificacoes, SampleNotCollectedOnlyForAFoundPreLabel)
{
    TCaixa c;
    // The pending sample alone does not refuse the box; the refusal needs both flags.
    c.amostraPendente = true;
    EXPECT_FALSE(VerificaAmostra(c));
    c.preEtiquetaEncontrada = true;
    EXPECT_EQ(VerificaAmostra(c), erro::ERROR_0018);
}

TEST(CodigosErro, OneTableForTextsRepliesColoursAndThePrintedTable)
{
    EXPECT_EQ(erro::ERROR_0005.texto, "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    EXPECT_EQ(erro::ERROR_0005.cor(), CorErro::CaixaUsada);
    EXPECT_EQ(erro::ERROR_0014.cor(), CorErro::Geral);
    EXPECT_EQ(erro::ERROR_9999.texto, "ERROR_9999: Erro geral");
    EXPECT_EQ(TRejeicao().cor(), CorErro::Nenhuma);
    // A code outside the table throws, and so does a text of one's own that lacks the code's
    // prefix. The longer text for 22 is accepted because it begins with ERROR_0022.
    EXPECT_THROW(Rejeicao(24), std::out_of_range);
    EXPECT_THROW(Rejeicao(22, "Falta pesar"), std::invalid_argument);
    EXPECT_EQ(Rejeicao(22, "ERROR_0022: Operação não permitida! A O.P ( 200000 )").codigo, 22);

    int linhas = 0;
    for (const CodigoErro &c : TabelaErros()) {
        ++linhas;
        const QString t = QString::fromUtf8(c.texto);
        EXPECT_TRUE(t.startsWith(NomeCodigo(c.codigo) + ": ")) << c.texto;
        // Both fields are set or both are null, so a new row with its own printed wording must
        // also fill porQue.
        EXPECT_EQ(c.descricaoTabela != nullptr, c.porQue != nullptr)
            << c.texto << ": a wording of the printed table's own says why";
    }
    // The count is fixed on purpose: adding or removing a row of the table means changing it here.
    EXPECT_EQ(linhas, 31);
    const auto linha = [](int codigo) {
        for (const CodigoErro &c : TabelaErros())
            if (c.codigo == codigo)
                return c;
        return CodigoErro {};
    };
    // Codes 4 and 20 print without the ERROR_ prefix that every texto carries, so their wording
    // comes from descricaoTabela. Code 10 keeps the prefix.
    EXPECT_EQ(DescricaoTabela(linha(4)), "Código não gerado no encaixotamento (Caixa não existe)");
    EXPECT_EQ(DescricaoTabela(linha(10)), "ERROR_0010: Não leitura de quantidade de peças");
    EXPECT_EQ(DescricaoTabela(linha(20)), "Caixa selecionada para Coleta de Amostra.");
}

TEST(CodigosErro, StoredMessagesGiveTheirCode)
{
    // In "ERROR_0005: ..." characters 7 to 10 are 0005, which gives 5. Leading blanks do not
    // count, as the row for 14 shows, and a message without a code, or a null one, gives 0.
    struct
    {
        QVariant mensagem;
        int codigo;
    } casos[] = {
        {QString("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"), 5},
        {QString("  ERROR_0014: Linha de produção não está ativa"), 14},
        {QString("ERROR_0022: Operação não permitida! A O.P ( 200000 )"), 22},
        {QString("ERROR_9999: Erro geral: conexão perdida"), 9999},
        {QString("XERROR_0005: deslocada"), 0}, // characters 7-10 are "_000"
        {QString("Gerado Lote Entrada"), 0},
        {QVariant(), 0},
    };
    for (const auto &c : casos)
        EXPECT_EQ(CodigoDaMensagem(c.mensagem), c.codigo) << c.mensagem.toString().toStdString();
}

// The read stage of an "Aplipack" box: the message alone decides a refusal, before any lookup.
TEST(Verificacoes, AplipackReadingRefusals)
{
    // In the first message characters 21 to 25 are 12.34, which become 12340 grams. NO LEIDO gives
    // 23 even behind a readable weight, and a refused message leaves the grams empty.
    struct Caso
    {
        const char *mensagem;
        int codigo; // 0: read
        const char *gramas;
    };
    //                          1234567890123456789012345
    const Caso casos[] = {
        {"XXP200101Y001234012Z12.34", 0, "12340"},
        {"01 NO LEIDO 0000", 23, ""},
        {"XXP200101Y001234012Z12.34 NO LEIDO", 23, ""},
        {"XXP200101Y001234012Z1X.00", 2, ""},
        {"XXP200101Y001234012Z", 2, ""},
        {"XXP200101Y001234012Z00.00", 0, "0"}, // a weight of nothing is the weight check's
        {"XX000000", 2, ""}, // no code, no weight: the weight's refusal wins
        {"XX", 2, ""},
    };
    for (const Caso &c : casos) {
        const LeituraAplipack l = LeAplipack(QString::fromLatin1(c.mensagem));
        // The refusal of a message that was read has no code in its text, so CodigoDaMensagem
        // gives 0 for it.
        EXPECT_EQ(CodigoDaMensagem(l.recusa.texto), c.codigo) << c.mensagem;
        EXPECT_EQ(l.gramas, QString::fromLatin1(c.gramas)) << c.mensagem;
    }
}
