// Texts between the station and its line controllers: the reading string and "Aplipack" messages
// by position, the "Torfresma" reply, regional numbers and the ANSI code page.
#include "LeituraLinha.h"

#include "Errors.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// Converts fixed-position device texts to fields and back. An "Aplipack" message is cut by
// MensagemAplipack::le, and ComporLeituraAplipack rebuilds its fields as a reading string with the
// offsets LeituraCaixa::le expects, so the two must change together. Numbers follow the
// application's default locale, without thousands separators.
QLocale regional()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}
} // namespace

QString CompletaZeros(const QString &texto, int tamanho)
{
    // Longer texts come back whole, never cut: "7" at width 3 gives "007", "1234" stays.
    return texto.size() >= tamanho ? texto : QString(tamanho - texto.size(), QLatin1Char('0')) + texto;
}

QString NumeroRegional(double valor)
{
    return regional().toString(valor, 'g', 15);
}

double LeNumeroRegional(const QString &texto, bool *ok)
{
    // Device texts are 8-bit: a digit from another script is noise, never a number.
    for (QChar c : texto) {
        if (c.unicode() > 127) {
            if (ok)
                *ok = false;
            return 0;
        }
    }
    return regional().toDouble(texto.trimmed(), ok);
}

double TextoParaReal(const QString &texto, double padrao)
{
    // Dots can be dropped as thousands separators only where the decimal mark is a comma: there
    // "1.234,5" reads as 1234.5.
    if (QLocale().decimalPoint() != QLatin1String(","))
        return padrao;
    QString semPontos = texto;
    semPontos.remove(QLatin1Char('.'));
    bool ok = false;
    const double v = LeNumeroRegional(semPontos, &ok);
    return ok ? v : padrao;
}

LeituraCaixa LeituraCaixa::le(const QString &leitura)
{
    LeituraCaixa l;
    l.codigoProduto = leitura.mid(0, 9);
    l.serial = leitura.mid(9, 10);
    l.temperatura = leitura.mid(19, 1);
    l.tipoLinha = leitura.mid(20, 1);
    l.pecas = leitura.mid(22, 2);
    // Positions 21 and 24 are skipped. mid() past the end gives an empty text, so a short reading
    // leaves fields empty instead of failing.
    l.peso = leitura.mid(25);
    const qsizetype g = l.peso.indexOf(QLatin1Char('g'));
    if (g >= 0)
        l.peso.remove(g, 1);
    return l;
}

MensagemAplipack MensagemAplipack::le(const QString &mensagem)
{
    MensagemAplipack m;
    m.idAlfa = mensagem.mid(2, 7);
    m.codigoProduto = mensagem.mid(10, 6);
    m.complemento = mensagem.mid(16, 3);
    m.peso = mensagem.mid(20, 5);
    return m;
}

QString PesoAplipackEmGramas(const QString &pesoKg)
{
    QString texto = pesoKg;
    // With a comma locale, "12.34" becomes "12,34" and returns as "12340".
    const int ponto = texto.indexOf(QLatin1Char('.'));
    if (ponto >= 0)
        texto[ponto] = QLatin1Char(',');
    bool ok = false;
    const double kg = LeNumeroRegional(texto, &ok);
    if (!ok)
        throw trumo::Error(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
    return NumeroRegional(kg * 1000);
}

QString ComporLeituraAplipack(const MensagemAplipack &m, const QString &numeroCaixa, const QString &gramas)
{
    bool ok = false;
    // Going through a number drops blanks and old padding: "001234" becomes 1234, then
    // "000001234".
    const qlonglong codigo = m.codigoProduto.trimmed().toLongLong(&ok);
    if (!ok)
        throw trumo::Error(QStringLiteral("'%1' is not a valid integer value").arg(m.codigoProduto));
    // 9 + 10 + 2 + 3 + 1 characters put the weight at position 25; this holds only while
    // numeroCaixa has at most ten characters and the complement exactly three.
    return CompletaZeros(QString::number(codigo), 9) + CompletaZeros(numeroCaixa, 10) + QStringLiteral("R1")
        + m.complemento + QLatin1Char('%') + gramas + QLatin1Char('g');
}

QByteArray ParaAnsi(const QString &texto)
{
    QStringEncoder enc("Windows-1252");
    // Latin-1 stands in where Qt lacks this codec; the two differ only in bytes 0x80 to 0x9F.
    if (!enc.isValid())
        return texto.toLatin1();
    return enc.encode(texto);
}

QString DeAnsi(const QByteArray &bytes)
{
    QStringDecoder dec("Windows-1252");
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

QByteArray RespostaTorfresma(const QString &vERRO)
{
    // An empty vERRO means success; "x" is answered as "400: x".
    return ParaAnsi(vERRO.isEmpty() ? kRespostaOk : QStringLiteral("400: ") + vERRO);
}
