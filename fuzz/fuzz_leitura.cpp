// The reading string as any controller may send it: decoded as the station decodes it, read by
// position, and put through every check that needs nothing but the box.
#include "Caixa.h"
#include "Errors.h"
#include "LeituraLinha.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool regional = [] {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        return true;
    }();
    (void)regional;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    station::TCaixa c;
    c.FRetorno = DeAnsi(bytes);
    const bool plc = size > 0 && (data[0] & 1);
    try {
        if (!station::VerificaCodigoProduto(c) && !station::VerificaSerial(c) && !station::VerificaPeso(c)
            && !station::VerificaPecas(c, plc)) {
            c.peca_minima = 1;
            c.peca_maxima = 99;
            c.peso_minimo = 0;
            c.peso_maximo = 1e9;
            station::VerificaLimitesPecas(c);
            station::VerificaPesoLiquido(c);
        }
    } catch (const trumo::Error &) {
        // A piece count that is not a number ends the cycle as it always has.
    }
    TextoParaReal(c.FRetorno, 0);
    return 0;
}
