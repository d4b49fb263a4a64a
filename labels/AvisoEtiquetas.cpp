// The label notifier's single instance and the dpi of a printer resolution code.
#include "AvisoEtiquetas.h"

#include <QString>

namespace labels {

AvisoEtiquetas &AvisoEtiquetas::instancia()
{
    static AvisoEtiquetas aviso;
    return aviso;
}

int DpiDaResolucao(const QString &codigo)
{
    if (codigo == QLatin1String("1"))
        return 203;
    if (codigo == QLatin1String("2"))
        return 300;
    if (codigo == QLatin1String("3"))
        return 600;
    return 0;
}

} // namespace labels
