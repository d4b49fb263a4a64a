#pragma once

#include "LeituraSerial.h"

namespace db {
class Query;
}

namespace station {

// The pre-label a serial line's label names, and its line: ERROR_0004 when there is no such
// pre-label, ERROR_0014 when its line is not found. `preEtiqueta` holds the reader's pre-label
// lookup (sql::PreEtiquetaLeitor); `linha` is the line statement (bind id_linha_producao), left
// on the box's line.
LinhaDaEtiqueta ResolveEtiquetaSerial(db::Query &preEtiqueta, db::Query &linha, double idPreEtiqueta);

} // namespace station
