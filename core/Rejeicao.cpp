// The station's error table: every refusal code's text (marked for translation), its printed
// description and example readings, and the refusals and grid colours made from it.
#include "Rejeicao.h"

#include <stdexcept>

namespace trumo {

namespace {

// Shared by the rows where the example shows a complete reading. Rows 1 and 2 spell out their own,
// with zeros standing where the label or the weight was not read.
constexpr const char *kLeitura1 = "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g";
// The same reading in its second form: the label's characters, a percent sign, then the weight.
constexpr const char *kLeitura2 = "CCCCCCCCCSSSSSSSSSSTPP%12345g";

// The texts are marked for the language catalogues: the window shows them translated, records and
// replies keep them as they are.
constexpr CodigoErro kTabela[] = {
    {1, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0001: Não leitura de pré-etiqueta na balança"), nullptr,
        "CB1_Balanza = 0000000000000000000000 Peso = 12345g", "0000000000000000000000%12345g", nullptr},
    {2, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0002: Não leitura de peso na balança"), nullptr,
        "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g", "CCCCCCCCCSSSSSSSSSSTPP%00000g", nullptr},
    {3, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0003: Peso fora do range ou diferente com o primário"), nullptr,
        kLeitura1, kLeitura2, nullptr},
    {4, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"), nullptr,
        kLeitura1, kLeitura2, nullptr},
    {5, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"),
        nullptr, kLeitura1, kLeitura2, nullptr},
    // No weight part: the order is looked up before the box is weighed on the line.
    {6, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0006: Código sem ordem de produção"), nullptr, kLeitura1,
        "CCCCCCCCCSSSSSSSSSSTPP", nullptr},
    {7, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0007: Peso médio não coincide com pesagem"), nullptr, kLeitura1,
        kLeitura2, nullptr},
    {8, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0008: Peso abaixo do permitido"), nullptr, kLeitura1, kLeitura2,
        nullptr},
    {9, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0009: Peso acima do permitido"), nullptr, kLeitura1, kLeitura2,
        nullptr},
    {10, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0010: Não leitura de quantidade de peças"),
        "ERROR_0010: Não leitura de quantidade de peças", kLeitura1, "CCCCCCCCCSSSSSSSSSST00%12345g",
        "the plants' printed tables show this row with its code twice; operators compare them line by line"},
    {11, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0011: Quantidade de peças abaixo do permitido"), nullptr, nullptr,
        nullptr, nullptr},
    {12, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0012: Quantidade de peças acima do permitido"), nullptr, nullptr,
        nullptr, nullptr},
    {13, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0013: Quantidade de OP acima do permitido"), nullptr, nullptr, nullptr,
        nullptr},
    {14,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática"),
        nullptr, nullptr, nullptr, nullptr},
    {15,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos"),
        nullptr, nullptr, nullptr, nullptr},
    {16, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0016: Item já concluído!"), nullptr, nullptr, nullptr, nullptr},
    {17,
        QT_TRANSLATE_NOOP("CodigosErro",
            "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria "
            "prima que entrou na produção!"),
        nullptr, nullptr, nullptr, nullptr},
    {18, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0018: Coleta de amostra não realizada!"), nullptr, nullptr, nullptr,
        nullptr},
    {19,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos."),
        nullptr, nullptr, nullptr, nullptr},
    {20, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0020: Caixa selecionada para amostra."),
        "Caixa selecionada para Coleta de Amostra.", nullptr, nullptr,
        "the printed table reads as an instruction to the operator (the box goes to sample collection); records and "
        "replies keep the text every earlier record of the plant carries, so that they can be searched alike"},
    {21,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"),
        "O.P já atingiu a quantidade de peso programada para este produto.", nullptr, nullptr,
        "the printed table states the rule for any order; records and replies keep the text every earlier record of "
        "the plant carries, so that they can be searched alike"},
    {22, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0022: Falta pesar o restante da O.P"), "Falta pesar o restante da O.P",
        nullptr, nullptr,
        "a box never carries this bare text: the lot step composes it with the open order and the weight still "
        "missing"},
    {23, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_0023: Não leitura de pré-etiqueta na Aplipack"), nullptr, nullptr,
        nullptr, nullptr},
    {9992, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_9992: Erro na impressão da etiqueta testeira"), nullptr, nullptr,
        nullptr, nullptr},
    {9993,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente"),
        nullptr, nullptr, nullptr, nullptr},
    {9994, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros"),
        nullptr, nullptr, nullptr, nullptr},
    {9995, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_9995: Tag referente ao servidor divergente ou não parametrizada"),
        nullptr, nullptr, nullptr, nullptr},
    {9996,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada"),
        nullptr, nullptr, nullptr, nullptr},
    {9997,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada"),
        nullptr, nullptr, nullptr, nullptr},
    {9998,
        QT_TRANSLATE_NOOP(
            "CodigosErro", "ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada"),
        nullptr, nullptr, nullptr, nullptr},
    {9999, QT_TRANSLATE_NOOP("CodigosErro", "ERROR_9999: Erro geral"), nullptr, nullptr, nullptr, nullptr},
};

// Finds a code's row, the lookup behind each refusal made from the table. The reference points
// into a constant array that lives as long as the program, so callers may keep it.
const CodigoErro &linha(int codigo)
{
    // A scan rather than an index, because the codes have gaps: 23 is followed by 9992.
    for (const CodigoErro &c : kTabela) {
        if (c.codigo == codigo)
            return c;
    }
    // Codes 0 and 24, for example, end here. The constants in the header's erro namespace are
    // built through this lookup during static initialisation, where an exception cannot be caught,
    // so removing the row of one of them would end the program at startup.
    throw std::out_of_range("unknown station error code " + std::to_string(codigo));
}

} // namespace

// A view of the table itself, in its written order and without copying; it stays valid for the
// whole run.
std::span<const CodigoErro> TabelaErros()
{
    return kTabela;
}

QString NomeCodigo(int codigo)
{
    // Pads with zeros to four digits: 5 gives ERROR_0005 and 9999 gives ERROR_9999. The table is
    // not consulted, so an unknown code gets a name too.
    return QStringLiteral("ERROR_%1").arg(codigo, 4, 10, QLatin1Char('0'));
}

TRejeicao Rejeicao(int codigo)
{
    // The cause is left empty, as nothing is added to the table's text.
    return {codigo, QString::fromUtf8(linha(codigo).texto)};
}

TRejeicao Rejeicao(int codigo, const QString &texto)
{
    // Called only for its exception: an unknown code is refused even when the text is composed by
    // the caller.
    linha(codigo);
    // Only the name is compared, not the wording after it. The prefix must stand at the very start
    // because CodigoDaMensagem later reads the digits from a fixed position in the stored text.
    if (!texto.startsWith(NomeCodigo(codigo)))
        throw std::invalid_argument("a composed rejection must begin with its code");
    return {codigo, texto};
}

TRejeicao RejeicaoComCausa(int codigo, const QString &causa)
{
    // With code 9999 and cause "timeout" the text becomes "ERROR_9999: Erro geral: timeout", and
    // the cause is also kept by itself. It is added exactly as given, so an empty one would leave
    // a dangling colon; ErroGeral tests for that before calling.
    return {codigo, QString::fromUtf8(linha(codigo).texto) + QStringLiteral(": ") + causa, causa};
}

TRejeicao ErroGeral(const QString &causa)
{
    // Trims the ends and turns each run of white space, line breaks included, into one blank, so a
    // message of several lines fits on one.
    const QString c = causa.simplified();
    // A cause of nothing but white space is empty by now and gives the plain table text.
    return c.isEmpty() ? Rejeicao(9999) : RejeicaoComCausa(9999, c);
}

QString DescricaoTabela(const CodigoErro &c)
{
    // Rows 10, 20, 21 and 22 bring their own description, which is returned whole; for row 10 that
    // includes the code.
    if (c.descricaoTabela)
        return QString::fromUtf8(c.descricaoTabela);
    const QString texto = QString::fromUtf8(c.texto);
    // Cuts after the first colon and blank, so the second colon in row 9993 stays in its
    // description. Each row's text must contain that separator: without it indexOf gives -1 and
    // the cut would start at the second character.
    return texto.mid(texto.indexOf(QLatin1String(": ")) + 2);
}

// Works on the number alone and never throws, so codes read from stored records can be passed even
// when the table has no such row.
CorErro CorDoCodigo(int codigo)
{
    // An already used box is the one code with a colour to itself, which is why the range below
    // leaves out 5.
    if (codigo == 5)
        return CorErro::CaixaUsada;
    // The range also covers numbers without a row, such as 24 or 5000.
    if ((codigo >= 1 && codigo <= 4) || (codigo >= 6 && codigo <= 9999))
        return CorErro::Geral;
    // Reached by 0, the good box, and by negative numbers or those above 9999.
    return CorErro::Nenhuma;
}

CorErro TRejeicao::cor() const
{
    // Derived from the code at each call, so it cannot disagree with it; the text plays no part.
    return CorDoCodigo(codigo);
}

int CodigoDaMensagem(const QVariant &mensagem)
{
    // A null database value counts as a record without an error.
    if (mensagem.isNull())
        return 0;
    // The digits are taken by position, so leading blanks would shift them.
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QLatin1String("ERROR")))
        return 0;
    bool ok = false;
    // Skips the six characters of "ERROR_" and takes four: "ERROR_0005: ..." gives "0005", then 5.
    // When the word stands further on, as in "Falha ERROR_0005", the four characters are "ERRO",
    // the conversion fails and the result is 0.
    const int codigo = texto.mid(6, 4).toInt(&ok);
    return ok ? codigo : 0;
}

} // namespace trumo
