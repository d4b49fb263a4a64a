// A label template's markers replaced by a data row's values: any template, any column names and
// values (the first line of the input is the template, then name=value lines).
#include "EtiquetaZPL.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype quebra = texto.indexOf(QLatin1Char('\n'));
    const QString modelo = quebra < 0 ? texto : texto.left(quebra);
    QList<std::pair<QString, QVariant>> colunas;
    if (quebra >= 0) {
        const QStringList linhas = texto.mid(quebra + 1).split(QLatin1Char('\n'));
        for (const QString &l : linhas) {
            const qsizetype igual = l.indexOf(QLatin1Char('='));
            if (igual > 0 && colunas.size() < 32)
                colunas.append({l.left(igual), QVariant(l.mid(igual + 1))});
        }
    }
    labels::SubstituiMarcadores(modelo, colunas);
    return 0;
}
