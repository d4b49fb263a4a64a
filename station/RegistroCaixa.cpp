// The registration stage's statements, made from their texts (RegistroStatements.h).
#include "RegistroCaixa.h"

#include "RegistroStatements.h"

namespace station {

// Only the texts are set here; each execution still has to bind its own :name values. The sql::
// prefix matters, because a bare Q_InsereLoteEntrada would name the member instead of the text.
ConsultasRegistro::ConsultasRegistro()
{
    Q_SqLoteEntrada.setSql(QString::fromUtf8(sql::SqLoteEntrada));
    Q_SqProducaoAutomatica.setSql(QString::fromUtf8(sql::SqProducaoAutomatica));
    Q_InsereLoteEntrada.setSql(QString::fromUtf8(sql::Q_InsereLoteEntrada));
    Q_InsereProducao_Automatica.setSql(QString::fromUtf8(sql::Q_InsereProducao_Automatica));
    Q_EntradaGravada.setSql(QString::fromUtf8(sql::EntradaGravada));
    Q_PontoEtiqueta.setSql(QString::fromUtf8(sql::PontoEtiqueta));
    Q_VoltaAoPontoEtiqueta.setSql(QString::fromUtf8(sql::VoltaAoPontoEtiqueta));
}

// Lists the texts in the order the constructor sets them; TThreadLeitura::textos appends them
// after the other stages' texts.
QStringList ConsultasRegistro::textos() const
{
    return {Q_SqLoteEntrada.sql(), Q_SqProducaoAutomatica.sql(), Q_InsereLoteEntrada.sql(),
        Q_InsereProducao_Automatica.sql(), Q_EntradaGravada.sql(), Q_PontoEtiqueta.sql(),
        Q_VoltaAoPontoEtiqueta.sql()};
}

} // namespace station
