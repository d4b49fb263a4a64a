#pragma once

#include "LeituraSerial.h"

namespace db {
class Query;
}

namespace station {

// The resolve stage's lookups of a box's label: its pre-label and its line, on the reading
// thread's statements. ERROR_0004 when there is no such pre-label, ERROR_0014 when its line is
// not one of the user's automated lines. `linha` is the line statement (bind id_linha_producao),
// left on the box's line for the checks.

// A serial line's label: `preEtiqueta` holds the reader's pre-label lookup (sql::PreEtiquetaLeitor).
LinhaDaEtiqueta ResolveEtiquetaSerial(db::Query &preEtiqueta, db::Query &linha, double idPreEtiqueta);
// An "Aplipack" controller's pre-label code: `preEtiquetaAlfa` holds sql::Q_PreEtiquetaAlfa.
LinhaDaEtiqueta ResolveEtiquetaAplipack(db::Query &preEtiquetaAlfa, db::Query &linha, const QString &idAlfa);
// The box's line alone.
LinhaDaEtiqueta ResolveLinha(db::Query &linha, int idLinhaProducao);

} // namespace station
