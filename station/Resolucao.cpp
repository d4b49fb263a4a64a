#include "Resolucao.h"

#include "CodigosErro.h"
#include "Query.h"
#include "Rotinas.h"

namespace station {

namespace {
// The pre-label the open lookup found, and its line.
LinhaDaEtiqueta DaPreEtiqueta(db::Query &preEtiqueta, db::Query &linha)
{
    if (preEtiqueta.isEmpty()) {
        LinhaDaEtiqueta r;
        r.vERRO = erro::ERROR_0004;
        return r;
    }
    LinhaDaEtiqueta r = ResolveLinha(linha, preEtiqueta.field(QStringLiteral("id_linha_producao")).toInt());
    r.idPreEtiqueta = trumo::NumeroTexto(preEtiqueta.field(QStringLiteral("id_pre_etiqueta")));
    return r;
}
} // namespace

LinhaDaEtiqueta ResolveEtiquetaSerial(db::Query &preEtiqueta, db::Query &linha, double idPreEtiqueta)
{
    preEtiqueta.close();
    preEtiqueta.setReal(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
    preEtiqueta.open();
    return DaPreEtiqueta(preEtiqueta, linha);
}

LinhaDaEtiqueta ResolveEtiquetaAplipack(db::Query &preEtiquetaAlfa, db::Query &linha, const QString &idAlfa)
{
    preEtiquetaAlfa.close();
    preEtiquetaAlfa.setText(QStringLiteral("vIdAlfanumerico"), idAlfa.isEmpty() ? QStringLiteral("0") : idAlfa);
    preEtiquetaAlfa.open();
    return DaPreEtiqueta(preEtiquetaAlfa, linha);
}

LinhaDaEtiqueta ResolveLinha(db::Query &linha, int idLinhaProducao)
{
    LinhaDaEtiqueta r;
    r.vLinhaProducao = idLinhaProducao;
    linha.close();
    linha.setReal(QStringLiteral("id_linha_producao"), idLinhaProducao);
    linha.open();
    if (linha.isEmpty()) {
        r.vERRO = erro::ERROR_0014;
        return r;
    }
    r.timeoutPesagem = linha.field(QStringLiteral("timeout_pesagem")).toInt();
    r.vImprimiEtiquetaErro = linha.field(QStringLiteral("imprime_etiqueta_erro")).toInt();
    return r;
}

} // namespace station
