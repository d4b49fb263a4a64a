// Decoding scale frames into a weight in kilograms and a stability flag, and assembling a TCP
// scale's frames out of its chunks.
#include "RotinaBalanca.h"

#include <QLocale>

#include <cmath>
#include <exception>

namespace {

// Copy(texto, posicao, quantidade) with 1-based positions: a position below 1 counts from the
// first character, one beyond the end gives the empty text.
QString Copia(const QString &texto, int posicao, int quantidade)
{
    if (posicao < 1)
        posicao = 1;
    if (quantidade <= 0 || posicao > texto.size())
        return QString();
    return texto.mid(posicao - 1, quantidade);
}

void RemovePrimeiro(QString &texto, QChar c)
{
    const qsizetype i = texto.indexOf(c);
    if (i >= 0)
        texto.remove(i, 1);
}

// The field as a number in the regional format, blanks around it allowed; ok false when it is
// not one. Plain digits read the same in every format and take the short way.
long double ComoNumero(const QString &campo, bool *ok)
{
    const QString t = campo.trimmed();
    if (!t.isEmpty() && t.size() <= 18) {
        qint64 v = 0;
        bool digitos = true;
        for (QChar c : t) {
            if (c < u'0' || c > u'9') {
                digitos = false;
                break;
            }
            v = v * 10 + (c.unicode() - u'0');
        }
        if (digitos) {
            *ok = true;
            return static_cast<long double>(v);
        }
    }
    QLocale regional;
    regional.setNumberOptions(regional.numberOptions() | QLocale::RejectGroupSeparator);
    const double v = regional.toDouble(t, ok);
    return v;
}

} // namespace

QString SomenteNumeros(const QString &texto)
{
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

long double TBalanca::fatorDecimais() const
{
    return std::pow(10.0L, static_cast<long double>(FCasasDecimaisPeso));
}

QString TBalanca::lerCaracterEstabilizacao(const QString &quadro) const
{
    return Copia(quadro, FPosicaoCaracterEstabilizacao, 1);
}

long double TBalanca::lerPeso(const QString &quadro)
{
    QString limpo = quadro;
    limpo.remove(QLatin1Char('\r'));
    limpo.remove(QLatin1Char('\n'));
    QString campo = Copia(limpo, FPosicaoInicioPeso, FTamanhoPeso);
    RemovePrimeiro(campo, u',');
    RemovePrimeiro(campo, u'.');
    QString verificacao = campo;
    RemovePrimeiro(verificacao, u'.');
    verificacao.remove(QLatin1Char(' '));
    // A sign, a letter or any other character in the field: the frame's weight is not used.
    if (SomenteNumeros(campo) != verificacao)
        return FPesoAnterior;
    bool ok = false;
    const long double valor = ComoNumero(campo, &ok);
    if (!ok)
        return FPesoAnterior;
    m_pesoDoQuadro = true;
    return valor / fatorDecimais();
}

void TBalanca::processarString(const QString &quadro)
{
    FStringProcessada = false;
    m_pesoDoQuadro = false;
    if (FTamanhoBuffer > 0 && quadro.size() != FTamanhoBuffer) {
        FPeso = FPesoAnterior;
        FPesoEstavel = FPesoEstavelAnterior;
        return;
    }
    try {
        FPeso = lerPeso(quadro);
        if (FPeso == FPesoAnterior)
            ++QuantidadeVezesPesoVerificado;
        else
            QuantidadeVezesPesoVerificado = 0;

        if (FUtilizaEstabilizacaoBalanca == 1 && lerCaracterEstabilizacao(quadro) == FCaracterPesoEstavel)
            FPesoEstavel = true;
        else if (FUtilizaEstabilizacaoBalanca != 0)
            FPesoEstavel = false;
        else
            FPesoEstavel = QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso;
        if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
            FPesoEstavel = false;
        if (FUtilizaProtocoloPrt1)
            FPesoEstavel = true;

        FPesoAnterior = FPeso;
        FPesoEstavelAnterior = FPesoEstavel;
        FStringProcessada = true;
    } catch (const std::exception &) {
        FPeso = FPesoAnterior;
        FPesoEstavel = FPesoEstavelAnterior;
        FStringProcessada = false;
        m_pesoDoQuadro = false;
    }
}

bool TBalanca::geraStringLeitura(const QString &pedaco, QString &saida)
{
    try {
        const int tamanho = FTamanhoBuffer > 0 ? FTamanhoBuffer : 25;
        FStringSerial += pedaco;
        if (FStringSerial.size() < tamanho)
            return false;
        bool quadro = false;
        qsizetype inicio = -1;
        for (qsizetype i = 0; i < FStringSerial.size(); ++i) {
            if (FStringSerial[i].unicode() == FCaracterInicioString) {
                inicio = i;
                break;
            }
        }
        if (inicio < 0) {
            saida.clear();
        } else if (FStringSerial.size() - (inicio + 1) < tamanho) {
            FStringSerial.remove(0, inicio);
            saida.clear();
        } else {
            saida = FStringSerial.mid(inicio + 1, tamanho);
            FStringSerial.remove(0, inicio + 1 + tamanho);
            quadro = true;
        }
        if (FStringSerial.size() > 200)
            FStringSerial = FStringSerial.right(200);
        return quadro;
    } catch (const std::exception &) {
        FStringSerial.clear();
        saida.clear();
        return false;
    }
}
