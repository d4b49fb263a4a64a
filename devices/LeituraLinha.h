#pragma once

// Texts that travel between the station and its line controllers, and the regional number
// conversions the reading string relies on.
#include <QByteArray>
#include <QString>

// The text left-padded with "0" to the length; unchanged when already as long or longer.
QString CompletaZeros(const QString &texto, int tamanho);

// The text as a number in the regional format, dropping every "." (group marks) first; the
// default when it is not a number.
double TextoParaReal(const QString &texto, double padrao);

// A number in the regional format, shortest form with up to 15 significant digits and no group
// separators (the form the reading string carries: 12,345 kg; 12340 g).
QString NumeroRegional(double valor);
// Parses the regional form (decimal comma, no group marks); ok false when it is not a number.
double LeNumeroRegional(const QString &texto, bool *ok);

// The reading string of a box, by character positions (the same for every controller).
struct LeituraCaixa
{
    QString codigoProduto; // 1-9
    QString serial; // 10-19: the pre-label's id_pre_etiqueta
    QString temperatura; // 20
    QString tipoLinha; // 21
    QString pecas; // 23-24
    QString peso; // 26 to the end, its first "g" removed: grams in the regional form

    static LeituraCaixa le(const QString &leitura);
};

// An "Aplipack" controller message, by character positions.
struct MensagemAplipack
{
    QString idAlfa; // 3-9: the pre-label's alphanumeric identifier
    QString codigoProduto; // 11-16
    QString complemento; // 17-19: copied into positions 22-24 of the reading string
    QString peso; // 21-25: kilograms with "."

    static MensagemAplipack le(const QString &mensagem);
    static bool naoLeido(const QString &mensagem) { return mensagem.contains(QLatin1String("NO LEIDO")); }
};

// Kilograms with a "." as in the controller's message to grams in the regional form; throws
// trumo::Error when it is not a number.
QString PesoAplipackEmGramas(const QString &pesoKg);

// The reading string of an "Aplipack" box: product code to 9 digits, box number to 10, "R", "1",
// the three copied characters, "%", the grams and "g". Throws trumo::Error when the product
// code is not a number.
QString ComporLeituraAplipack(const MensagemAplipack &m, const QString &numeroCaixa, const QString &gramas);

// The reply to a "Torfresma" controller, in Windows-1252 and without a terminator.
inline const QString kRespostaOk = QStringLiteral("200: Transação OK");
QByteArray RespostaTorfresma(const QString &vERRO);
QByteArray ParaAnsi(const QString &texto);
QString DeAnsi(const QByteArray &bytes);
