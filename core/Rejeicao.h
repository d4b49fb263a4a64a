#pragma once

// The error table and the one outcome type of a refusal or failure, shared by the device layer,
// the PLC tags, the labels and the station.
#include <QString>
#include <QVariant>

#include <span>

// A refusal holds its code, its whole text (code, colon, blank, description; a few are composed
// with the box's data) and, where one was added, the cause behind it; the station record's
// message, the controller's reply and the grid's colour all derive from it. Texts live only in
// the table: nothing reads a code back out of a refusal's text.
namespace trumo {

// How the grid paints the rows of a code (the legend's two colours).
enum class CorErro { Nenhuma, Geral, CaixaUsada };

struct TRejeicao
{
    int codigo = 0; // 0: the box is good
    QString texto; // the whole text as stored and sent
    // What was added to the table's text (a packet read, a server's message); empty when the
    // text is the table's own.
    QString causa;

    bool isEmpty() const { return codigo == 0 && texto.isEmpty(); }
    void clear() { *this = TRejeicao(); }
    CorErro cor() const;
    // The same refusal: same code and text (the cause is already part of the text).
    bool operator==(const TRejeicao &o) const { return codigo == o.codigo && texto == o.texto; }
};

// A row of the error table.
struct CodigoErro
{
    int codigo;
    const char *texto; // the text a box carries (UTF-8)
    // The printed error table's description; null: the text without its "ERROR_nnnn: " prefix.
    const char *descricaoTabela;
    // Example readings of the printed table (C product code, S serial, T temperature, P pieces).
    const char *exemplo1;
    const char *exemplo2;
    // Why the printed table's description differs from the text, where it does on purpose.
    const char *porQue;
};

std::span<const CodigoErro> TabelaErros();
// "ERROR_nnnn" of a code.
QString NomeCodigo(int codigo);
// The table's rejection for a code; an unknown code throws std::out_of_range.
TRejeicao Rejeicao(int codigo);
// A rejection whose text is composed for the box; it must begin with the code's name.
TRejeicao Rejeicao(int codigo, const QString &texto);
// The table's text of a code, a colon, a blank and the cause, as sent and stored.
TRejeicao RejeicaoComCausa(int codigo, const QString &causa);
// ERROR_9999 with what went wrong after its text (simplified; none when empty): a failure that
// is not one of the box's checks.
TRejeicao ErroGeral(const QString &causa);
// The printed table's description of a row.
QString DescricaoTabela(const CodigoErro &c);

CorErro CorDoCodigo(int codigo);
// The code a stored station record's message carries: a message containing "ERROR" gives the
// number in its characters 7 to 10 (0 when they are not one); any other message, 0. Records
// written by other programs follow the same convention, so the grid reads every record alike.
// Only for records read from the database: a refusal in hand carries its code.
int CodigoDaMensagem(const QVariant &mensagem);

namespace erro {
inline const TRejeicao ERROR_0001 = Rejeicao(1);
inline const TRejeicao ERROR_0002 = Rejeicao(2);
inline const TRejeicao ERROR_0004 = Rejeicao(4);
inline const TRejeicao ERROR_0005 = Rejeicao(5);
inline const TRejeicao ERROR_0006 = Rejeicao(6);
inline const TRejeicao ERROR_0008 = Rejeicao(8);
inline const TRejeicao ERROR_0009 = Rejeicao(9);
inline const TRejeicao ERROR_0010 = Rejeicao(10);
inline const TRejeicao ERROR_0011 = Rejeicao(11);
inline const TRejeicao ERROR_0012 = Rejeicao(12);
inline const TRejeicao ERROR_0014 = Rejeicao(14);
inline const TRejeicao ERROR_0015 = Rejeicao(15);
inline const TRejeicao ERROR_0016 = Rejeicao(16);
inline const TRejeicao ERROR_0017 = Rejeicao(17);
inline const TRejeicao ERROR_0018 = Rejeicao(18);
inline const TRejeicao ERROR_0019 = Rejeicao(19);
inline const TRejeicao ERROR_0020 = Rejeicao(20);
inline const TRejeicao ERROR_0021 = Rejeicao(21);
inline const TRejeicao ERROR_0023 = Rejeicao(23);
inline const TRejeicao ERROR_9992 = Rejeicao(9992);
inline const TRejeicao ERROR_9993 = Rejeicao(9993);
inline const TRejeicao ERROR_9994 = Rejeicao(9994);
inline const TRejeicao ERROR_9995 = Rejeicao(9995);
inline const TRejeicao ERROR_9996 = Rejeicao(9996);
inline const TRejeicao ERROR_9997 = Rejeicao(9997);
inline const TRejeicao ERROR_9999 = Rejeicao(9999);
} // namespace erro

} // namespace trumo
