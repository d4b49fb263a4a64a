#pragma once

// The resolve stage of a box: its pre-label and its line, and whether a station registered it.
#include "LeituraSerial.h"
#include "Query.h"

#include <QStringList>
#include <QVariant>

#include <optional>

struct StationContext;

namespace station {

// The lookups of a box's label, on statements the caller holds. ERROR_0004 when there is no such
// pre-label, ERROR_0014 when its line is not one of the user's automated lines. `linha` is the
// line statement (bind id_linha_producao), left on the box's line for the checks.

// A serial line's label: `preEtiqueta` holds the reader's pre-label lookup (sql::PreEtiquetaLeitor).
LinhaDaEtiqueta ResolveEtiquetaSerial(db::Query &preEtiqueta, db::Query &linha, double idPreEtiqueta);
// An "Aplipack" controller's pre-label code: `preEtiquetaAlfa` holds sql::Q_PreEtiquetaAlfa.
LinhaDaEtiqueta ResolveEtiquetaAplipack(db::Query &preEtiquetaAlfa, db::Query &linha, const QString &idAlfa);
// The box's line alone.
LinhaDaEtiqueta ResolveLinha(db::Query &linha, int idLinhaProducao);

// The pre-label of a box read by its number.
struct PreEtiquetaCaixa
{
    int idLinhaProducao = 0;
    QVariant codigoEmpresa;
    // Marked as a sample and not collected yet.
    bool amostraPendente = false;
};

// The reading thread's resolve stage, on statements of its own on the thread's session. The line
// it opened last stays open: it is the line of the box that named one last (THerancaCaixa::
// vLinhaProducao), whose fields a box refused before its own line is known still takes; before
// any, the line the station runs.
class ResolucaoLinha
{
public:
    explicit ResolucaoLinha(const StationContext &contexto);
    ResolucaoLinha(const ResolucaoLinha &) = delete;
    ResolucaoLinha &operator=(const ResolucaoLinha &) = delete;

    LinhaDaEtiqueta porSerial(double idPreEtiqueta);
    LinhaDaEtiqueta porCodigo(const QString &idAlfa);
    LinhaDaEtiqueta linha(int idLinhaProducao);
    // The line the station runs, until a box names its own.
    void abreSelecionada();
    // A station already registered this pre-label.
    bool utilizada(qint64 idPreEtiqueta);
    // The pre-label by its number; none when there is no such pre-label.
    std::optional<PreEtiquetaCaixa> preEtiqueta(qint64 idPreEtiqueta);

    // A field of the open line (empty when that line was not found), else of the station's line.
    QVariant campo(const QString &nome) const;

    QStringList textos() const;

private:
    const StationContext &m_contexto;
    db::Query Q_PreEtiquetaCaixa, Q_PreEtiquetaAlfa, Q_PreEtiquetaLeitor, Q_CaixaUtilizada, Q_LinhaProducao;
};

} // namespace station
