// An "Aplipack" controller message read into its pre-label code and weight in grams, or the refusal
// it carries.
#include "LeituraAplipack.h"

#include "CodigosErro.h"
#include "Errors.h"
#include "LogEsteira.h"
#include "StationLogging.h"

namespace station {

LeituraAplipack LeAplipack(const QString &mensagem)
{
    LeituraAplipack r;
    if (MensagemAplipack::naoLeido(mensagem)) {
        r.recusa = erro::ERROR_0023;
        return r;
    }
    r.mensagem = MensagemAplipack::le(mensagem);
    if (r.mensagem.idAlfa.isEmpty() || r.mensagem.idAlfa == QLatin1String("000000"))
        r.recusa = erro::ERROR_0001;
    // A weight that is not a number is a weight the station could not read, as on every other
    // line: the box is refused and the line goes on.
    try {
        r.gramas = PesoAplipackEmGramas(r.mensagem.peso);
    } catch (const trumo::Error &) {
        qCInfo(lcCiclo).noquote() << "Aplipack weight is not a number:" << EscapaControle(r.mensagem.peso);
    }
    if (r.gramas.isEmpty() || r.gramas == QLatin1String("00000") || r.gramas == QLatin1String("000000"))
        r.recusa = erro::ERROR_0002;
    return r;
}

} // namespace station
