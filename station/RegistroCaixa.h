#pragma once

// The registration stage's statements: the ids, the stock entry, the station record, the label's
// savepoint, and whether a stock entry reached the database.
#include "Query.h"

#include <QStringList>

namespace station {

struct ConsultasRegistro
{
    ConsultasRegistro();
    QStringList textos() const;

    db::Query Q_SqLoteEntrada, Q_SqProducaoAutomatica, Q_InsereLoteEntrada, Q_InsereProducao_Automatica,
        Q_EntradaGravada, Q_PontoEtiqueta, Q_VoltaAoPontoEtiqueta;
};

} // namespace station
