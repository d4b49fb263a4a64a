// A box's reading string read once, and the checks and weights that need nothing but the box.
#include "Caixa.h"

#include "Errors.h"
#include "LeituraLinha.h"

#include <cmath>
#include <limits>

namespace station {

double NumeroObrigatorio(const QString &texto)
{
    bool ok = false;
    const double v = LeNumeroRegional(texto, &ok);
    if (!ok)
        throw trumo::Error(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
    return v;
}

namespace {

// A whole number of the reading string; none when the text is not one.
template <typename T> std::optional<T> inteiro(const QString &texto)
{
    bool ok = false;
    const double v = LeNumeroRegional(texto, &ok);
    if (!ok || v != std::trunc(v) || std::abs(v) > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(v);
}

QChar caractere(const QString &texto, qsizetype posicao)
{
    return posicao < texto.size() ? texto.at(posicao) : QChar();
}

} // namespace

TLeitura TLeitura::le(const QString &texto)
{
    const LeituraCaixa partes = LeituraCaixa::le(texto);
    TLeitura l;
    l.texto = texto;
    l.codigoProduto = inteiro<qint64>(partes.codigoProduto);
    l.serial = inteiro<qint64>(partes.serial);
    l.temperatura = caractere(texto, 19);
    l.tipoLinha = caractere(texto, 20);
    l.pecas = inteiro<int>(partes.pecas);
    bool ok = false;
    const double gramas = LeNumeroRegional(partes.peso, &ok);
    if (ok && std::abs(gramas) < 1e15)
        l.gramas = std::llround(gramas);
    return l;
}

// A code or serial that is not a number is a pre-label that could not be read: one noisy byte
// must not stop the line.
std::optional<TRejeicao> VerificaCodigoProduto(const TCaixa &c)
{
    if (!c.leitura.codigoProduto || *c.leitura.codigoProduto == 0)
        return erro::ERROR_0001;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaSerial(const TCaixa &c)
{
    if (!c.leitura.serial || *c.leitura.serial == 0)
        return erro::ERROR_0001;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaAmostra(const TCaixa &c)
{
    if (c.preEtiquetaEncontrada && c.amostraPendente)
        return erro::ERROR_0018;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaPeso(const TCaixa &c)
{
    if (!c.leitura.gramas || *c.leitura.gramas <= 0)
        return erro::ERROR_0002;
    return std::nullopt;
}

// A piece count that cannot be read is refused like a missing one, on every kind of line: the
// line goes on.
std::optional<TRejeicao> VerificaPecas(const TCaixa &c, bool exigida)
{
    if (!c.leitura.pecas || (exigida && *c.leitura.pecas == 0))
        return erro::ERROR_0010;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaLimitesPecas(const TCaixa &c)
{
    const int pecas = c.leitura.pecas.value_or(0);
    if (pecas < c.peca_minima)
        return erro::ERROR_0011;
    if (pecas > c.peca_maxima)
        return erro::ERROR_0012;
    return std::nullopt;
}

TPesosCaixa PesaCaixa(const TCaixa &c)
{
    TPesosCaixa p;
    p.liquido = c.pesoBruto - c.p_tara;
    p.registrado = p.liquido;
    if (c.permite_peso_padrao && c.tipo_peso_padrao == QLatin1String("V")) {
        const double minimo = c.peso_liquido - c.variacao_peso_padrao_minimo;
        const double maximo = c.peso_liquido + c.variacao_peso_padrao_maximo;
        if (minimo <= p.liquido && p.liquido <= maximo) {
            p.registrado = c.peso_liquido;
            p.padraoReal = p.liquido;
        }
    }
    return p;
}

std::optional<TRejeicao> VerificaPesoLiquido(const TCaixa &c)
{
    if (!c.permite_peso_padrao || c.tipo_peso_padrao != QLatin1String("V")) {
        if (c.pesoLiquido < c.peso_minimo)
            return erro::ERROR_0008;
        if (c.pesoLiquido > c.peso_maximo)
            return erro::ERROR_0009;
        return std::nullopt;
    }
    const double minimo = c.peso_liquido - c.variacao_peso_padrao_minimo;
    const double maximo = c.peso_liquido + c.variacao_peso_padrao_maximo;
    if (minimo <= c.pesoLiquido && c.pesoLiquido <= maximo)
        return std::nullopt;
    return erro::ERROR_0015;
}

} // namespace station
