// The resolve stage: a box's pre-label by serial or by code, its line, and whether a station
// registered it already.
#include "Resolucao.h"

#include "CicloStatements.h"
#include "CodigosErro.h"
#include "OrdemProducaoStatements.h"
#include "Rotinas.h"
#include "StationContext.h"

namespace station {

namespace {
// The pre-label the open lookup found, and its line.
LinhaDaEtiqueta DaPreEtiqueta(db::Query &preEtiqueta, db::Query &linha)
{
    // With no pre-label there is no line to look up, so vLinhaProducao stays unset and the line
    // statement keeps its earlier row.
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

// Closes the lookup before binding, so that open runs it again for this id, then lets
// DaPreEtiqueta go on to the line.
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
    // An empty code is looked up as "0", so the bind never receives an empty text.
    preEtiquetaAlfa.setText(QStringLiteral("vIdAlfanumerico"), idAlfa.isEmpty() ? QStringLiteral("0") : idAlfa);
    preEtiquetaAlfa.open();
    return DaPreEtiqueta(preEtiquetaAlfa, linha);
}

// Records the line number before the lookup, so a refusal still tells which line was asked for.
// The statement is left open on the result, which ResolucaoLinha::campo reads later.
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
    // A null in either column reads as 0 through toInt.
    r.timeoutPesagem = linha.field(QStringLiteral("timeout_pesagem")).toInt();
    r.vImprimiEtiquetaErro = linha.field(QStringLiteral("imprime_etiqueta_erro")).toInt();
    return r;
}

// Keeps a reference to contexto, not a copy, so the context must outlive this object.
ResolucaoLinha::ResolucaoLinha(const StationContext &contexto) : m_contexto(contexto)
{
    Q_PreEtiquetaCaixa.setSql(QString::fromUtf8(sql::Q_PreEtiquetaCaixa));
    Q_PreEtiquetaAlfa.setSql(QString::fromUtf8(sql::Q_PreEtiquetaAlfa));
    Q_PreEtiquetaLeitor.setSql(QString::fromUtf8(sql::PreEtiquetaLeitor));
    Q_CaixaUtilizada.setSql(QString::fromUtf8(sql::Q_CaixaUtilizada));
    Q_LinhaProducao.setSql(QString::fromUtf8(sql::Q_LinhaProducao));
}

QStringList ResolucaoLinha::textos() const
{
    return {Q_PreEtiquetaCaixa.sql(), Q_PreEtiquetaAlfa.sql(), Q_PreEtiquetaLeitor.sql(), Q_CaixaUtilizada.sql(),
        Q_LinhaProducao.sql()};
}

LinhaDaEtiqueta ResolucaoLinha::porSerial(double idPreEtiqueta)
{
    return ResolveEtiquetaSerial(Q_PreEtiquetaLeitor, Q_LinhaProducao, idPreEtiqueta);
}

LinhaDaEtiqueta ResolucaoLinha::porCodigo(const QString &idAlfa)
{
    return ResolveEtiquetaAplipack(Q_PreEtiquetaAlfa, Q_LinhaProducao, idAlfa);
}

LinhaDaEtiqueta ResolucaoLinha::linha(int idLinhaProducao)
{
    return ResolveLinha(Q_LinhaProducao, idLinhaProducao);
}

// Puts the station's own line in the same statement that porSerial, porCodigo and linha use, so
// the next box resolved to a line replaces it.
void ResolucaoLinha::abreSelecionada()
{
    Q_LinhaProducao.close();
    Q_LinhaProducao.setReal(
        QStringLiteral("id_linha_producao"), m_contexto.linha.value(QStringLiteral("id_linha_producao")).toDouble());
    Q_LinhaProducao.open();
}

// The id is bound as a double, which holds whole numbers exactly up to 2^53. Any row found counts
// as registered.
bool ResolucaoLinha::utilizada(qint64 idPreEtiqueta)
{
    Q_CaixaUtilizada.setReal(QStringLiteral("id_pre_etiqueta"), double(idPreEtiqueta));
    Q_CaixaUtilizada.open();
    return !Q_CaixaUtilizada.isEmpty();
}

std::optional<PreEtiquetaCaixa> ResolucaoLinha::preEtiqueta(qint64 idPreEtiqueta)
{
    db::Query &q = Q_PreEtiquetaCaixa;
    q.setReal(QStringLiteral("id_pre_etiqueta"), double(idPreEtiqueta));
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    PreEtiquetaCaixa p;
    p.idLinhaProducao = q.field(QStringLiteral("id_linha_producao")).toInt();
    p.codigoEmpresa = q.field(QStringLiteral("codigo_empresa"));
    // Pending needs both conditions: "S" with no collection date gives true, while "S" with a
    // date, or any other mark, gives false.
    p.amostraPendente = q.field(QStringLiteral("amostra")).toString() == QLatin1String("S")
        && q.field(QStringLiteral("data_coleta_amostra")).isNull();
    return p;
}

QVariant ResolucaoLinha::campo(const QString &nome) const
{
    // An open statement with no row, as after ERROR_0014, also falls back to the station's line. A
    // caller therefore gets that line's value, not one from the refused line.
    if (Q_LinhaProducao.isOpen() && !Q_LinhaProducao.isEmpty())
        return Q_LinhaProducao.field(nome);
    return m_contexto.linha.value(nome);
}

} // namespace station
