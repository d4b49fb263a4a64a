/*
 * Turns a pre-label id into its production line and that line's settings, using two statements the
 * caller owns. The pre-label query supplies the line id for the second query, and the first empty
 * result ends the work with its error code.
 */
#include "ResolucaoSerial.h"

#include "CodigosErro.h"
#include "Query.h"

namespace station {

LinhaDaEtiqueta ResolveEtiquetaSerial(db::Query &preEtiqueta, db::Query &linha, double idPreEtiqueta)
{
    LinhaDaEtiqueta r;
    preEtiqueta.close();
    preEtiqueta.setReal(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
    preEtiqueta.open();
    if (preEtiqueta.isEmpty()) {
        r.vERRO = erro::ERROR_0004;
        return r;
    }
    r.vLinhaProducao = preEtiqueta.field(QStringLiteral("id_linha_producao")).toInt();

    linha.close();
    linha.setReal(QStringLiteral("id_linha_producao"), *r.vLinhaProducao);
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
