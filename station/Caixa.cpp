#include "Caixa.h"

#include "Errors.h"
#include "LeituraLinha.h"

namespace station {

double NumeroObrigatorio(const QString &texto)
{
    bool ok = false;
    const double v = LeNumeroRegional(texto, &ok);
    if (!ok)
        throw trumo::Error(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
    return v;
}

double PecasDaCaixa(const TCaixa &c)
{
    return NumeroObrigatorio(c.FPecas);
}

// A code or serial that is not a number is a pre-label that could not be read: one noisy byte
// must not stop the line.
std::optional<TRejeicao> VerificaCodigoProduto(TCaixa &c)
{
    bool ok = false;
    const double codigo = LeNumeroRegional(LeituraCaixa::le(c.FRetorno).codigoProduto, &ok);
    if (!ok) {
        c.FCodigoProduto.clear();
        return erro::ERROR_0001;
    }
    c.FCodigoProduto = NumeroRegional(codigo);
    if (c.FCodigoProduto.isEmpty() || c.FCodigoProduto == QLatin1String("0"))
        return erro::ERROR_0001;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaSerial(TCaixa &c)
{
    c.FNumeroCaixa = LeituraCaixa::le(c.FRetorno).serial;
    if (c.FNumeroCaixa.isEmpty() || c.FNumeroCaixa == QLatin1String("0000000000"))
        return erro::ERROR_0001;
    bool ok = false;
    LeNumeroRegional(c.FNumeroCaixa, &ok);
    if (!ok)
        return erro::ERROR_0001;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaAmostra(const TCaixa &c)
{
    if (c.preEtiquetaEncontrada && c.amostraPendente)
        return erro::ERROR_0018;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaPeso(TCaixa &c)
{
    const LeituraCaixa l = LeituraCaixa::le(c.FRetorno);
    c.FTemperatura = l.temperatura;
    c.FTipoLinha = l.tipoLinha;
    c.FPeso = l.peso;
    bool ok = false;
    c.Peso_Gravar = LeNumeroRegional(c.FPeso, &ok) / 1000;
    if (!ok) {
        c.Peso_Gravar = 0;
        return erro::ERROR_0002;
    }
    if (!(c.Peso_Gravar > 0))
        return erro::ERROR_0002;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaPecas(TCaixa &c, bool linhaPlc)
{
    c.FPecas = LeituraCaixa::le(c.FRetorno).pecas;
    if (linhaPlc && (c.FPecas.isEmpty() || c.FPecas == QLatin1String("00")))
        return erro::ERROR_0010;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaLimitesPecas(const TCaixa &c)
{
    const double pecas = PecasDaCaixa(c);
    if (pecas < c.peca_minima)
        return erro::ERROR_0011;
    if (pecas > c.peca_maxima)
        return erro::ERROR_0012;
    return std::nullopt;
}

std::optional<TRejeicao> VerificaPesoLiquido(TCaixa &c)
{
    c.Peso_Gravar -= c.p_tara;
    if (!c.permite_peso_padrao || c.tipo_peso_padrao != QLatin1String("V")) {
        if (c.Peso_Gravar < c.peso_minimo)
            return erro::ERROR_0008;
        if (c.Peso_Gravar > c.peso_maximo)
            return erro::ERROR_0009;
        return std::nullopt;
    }
    c.vPesoPadraoReal = c.Peso_Gravar;
    const double minimo = c.peso_liquido - c.variacao_peso_padrao_minimo;
    const double maximo = c.peso_liquido + c.variacao_peso_padrao_maximo;
    if (minimo <= c.Peso_Gravar && c.Peso_Gravar <= maximo) {
        c.Peso_Gravar = c.peso_liquido;
        return std::nullopt;
    }
    return erro::ERROR_0015;
}

} // namespace station
