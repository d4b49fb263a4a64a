#pragma once

// The read stage of an "Aplipack" line's box.
#include "LeituraLinha.h"
#include "Rejeicao.h"

namespace station {

// The read stage of an "Aplipack" box: what the controller's message says, without the database.
struct LeituraAplipack
{
    MensagemAplipack mensagem;
    QString gramas; // the weight in grams, in the regional form
    // The message says the box was not read (ERROR_0023), has no pre-label code (ERROR_0001) or
    // no weight (ERROR_0002, which wins over a missing code); empty: none.
    trumo::TRejeicao recusa;
};

LeituraAplipack LeAplipack(const QString &mensagem);

} // namespace station
